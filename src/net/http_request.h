#pragma once

// What the client puts on the wire for one GET: where to connect and the exact request
// head. Pure functions, so the byte-exact rules can be checked without a socket.

#include <optional>
#include <string>
#include <string_view>
#include <variant>

namespace quillora::net {

// An "http://" or "https://" URL taken apart for one request.
struct HttpTarget {
    std::string host;        // for resolving and connecting: no brackets around IPv6
    unsigned short port;     // 80 (443 for https) unless the URL names one
    bool tls = false;        // https: TLS with the server's certificate checked
    std::string hostHeader;  // the Host line's value
    std::string target;      // the request line's path and query, exactly as the URL has them
};

// The Host line's value: the host in lower case, ":port" only for a port other than the
// two default ports, 80 and 443.
std::string hostHeaderValue(std::string_view host, unsigned short port);

// Why a URL cannot be fetched: a phrase that completes "... failed: ", such as
// "it is not an http or https URL".
struct UrlProblem {
    std::string reason;
};

std::variant<HttpTarget, UrlProblem> parseHttpUrl(std::string_view url);

// Where a redirect leads: the Location header resolved against the URL that answered it.
std::variant<std::string, UrlProblem> resolveRedirect(std::string_view currentUrl,
                                                      std::string_view location);

// The request line and the fixed header lines, in their fixed order, with the empty
// line that ends the head.
std::string requestHead(const HttpTarget& target, std::string_view userAgent);

}  // namespace quillora::net
