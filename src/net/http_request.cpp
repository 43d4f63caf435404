#include "net/http_request.h"

#include <boost/url/parse.hpp>
#include <boost/url/url.hpp>
#include <charconv>

#include "net/http_ascii.h"

namespace quillora::net {

namespace urls = boost::urls;

namespace {

constexpr unsigned short kHttpPort = 80;
constexpr unsigned short kHttpsPort = 443;

bool isWebScheme(urls::scheme scheme) {
    return scheme == urls::scheme::http || scheme == urls::scheme::https;
}

// Boost.URL wraps a port beyond 65535 around instead of refusing it.
std::optional<unsigned short> portFromText(std::string_view text, unsigned short defaultPort) {
    if (text.empty()) {
        return defaultPort;  // "host:" names the default port
    }
    unsigned value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (error != std::errc() || end != text.data() + text.size() || value == 0 || value > 65535) {
        return std::nullopt;
    }
    return static_cast<unsigned short>(value);
}

// `url` without the ".." segments that would climb above the root. Boost.URL's resolve
// keeps them ("../../x" against "/a/b" gives "/../x"); RFC 3986's remove_dot_segments
// drops them ("/x"). Only leading ones can be left after resolve. The URL is cut, not
// rebuilt, as setting a path that begins with "//" makes Boost.URL write "/.//".
std::string withoutClimbAboveRoot(const urls::url& url) {
    const std::string_view buffer = url.buffer();
    const std::string_view path = url.encoded_path();
    std::size_t climb = 0;
    for (;;) {
        const std::string_view rest = path.substr(climb);
        if (rest.starts_with("/../")) {
            climb += 3;  // the "/" that follows begins what is left
        } else if (rest == "/..") {
            climb += 3;
            break;
        } else {
            break;
        }
    }
    if (climb == 0) {
        return std::string(buffer);
    }
    const std::size_t at = static_cast<std::size_t>(path.data() - buffer.data());
    std::string cut(buffer);
    // A path that was nothing but climbing leaves the root.
    cut.replace(at, climb, climb == path.size() ? "/" : "");
    return cut;
}

}  // namespace

std::string hostHeaderValue(std::string_view host, unsigned short port) {
    std::string value = lowerAscii(host);
    if (port != kHttpPort && port != kHttpsPort) {
        value += ':';
        value += std::to_string(port);
    }
    return value;
}

std::variant<HttpTarget, UrlProblem> parseHttpUrl(std::string_view url) {
    const auto parsed = urls::parse_uri(url);
    if (!parsed) {
        return UrlProblem{"it is not a valid URL"};
    }
    if (!isWebScheme(parsed->scheme_id())) {
        return UrlProblem{"it is not an http or https URL"};
    }
    if (!parsed->has_authority() || parsed->encoded_host().empty() ||
        parsed->host_type() == urls::host_type::ipvfuture) {
        return UrlProblem{"it names no host to connect to"};
    }
    const bool tls = parsed->scheme_id() == urls::scheme::https;
    const unsigned short defaultPort = tls ? kHttpsPort : kHttpPort;
    const std::optional<unsigned short> port =
        parsed->has_port() ? portFromText(parsed->port(), defaultPort) : defaultPort;
    if (!port) {
        return UrlProblem{"its port is not a number from 1 to 65535"};
    }
    HttpTarget target;
    // An IPv6 literal is connected to without its brackets; a name is looked up decoded.
    target.host =
        parsed->host_type() == urls::host_type::name ? parsed->host() : parsed->host_address();
    target.port = *port;
    target.tls = tls;
    target.hostHeader = hostHeaderValue(parsed->encoded_host(), *port);
    target.target = parsed->encoded_path().empty() ? "/" : std::string(parsed->encoded_path());
    if (parsed->has_query()) {
        target.target += '?';
        target.target += parsed->encoded_query();
    }
    return target;
}

std::variant<std::string, UrlProblem> resolveRedirect(std::string_view currentUrl,
                                                      std::string_view location) {
    const auto base = urls::parse_uri(currentUrl);
    const auto reference = urls::parse_uri_reference(location);
    urls::url next;
    if (!base || !reference || !urls::resolve(*base, *reference, next)) {
        return UrlProblem{"the redirect's Location \"" + std::string(location) +
                          "\" is not a valid URL"};
    }
    if (!isWebScheme(next.scheme_id())) {
        return UrlProblem{"the redirect leads to \"" + std::string(next.buffer()) +
                          "\", which is not an http or https URL"};
    }
    return withoutClimbAboveRoot(next);
}

std::string requestHead(const HttpTarget& target, std::string_view userAgent) {
    std::string head;
    head.reserve(target.target.size() + target.hostHeader.size() + userAgent.size() + 200);
    head.append("GET ").append(target.target).append(" HTTP/1.1\r\n");
    head.append("Accept: */*\r\n");
    head.append("Accept-Encoding: gzip\r\n");
    head.append("Accept-Charset: ISO-8859-1,utf-8;q=0.7,*;q=0.7\r\n");
    head.append("Accept-Language: en-us,en;q=0.5\r\n");
    head.append("User-Agent: ").append(userAgent).append("\r\n");
    head.append("Host: ").append(target.hostHeader).append("\r\n");
    head.append("Connection: Keep-Alive\r\n");
    head.append("\r\n");
    return head;
}

}  // namespace quillora::net
