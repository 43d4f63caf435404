/*
 * Builds the fax service's GET URLs from a fixed table that gives each request kind a scheme, a
 * path and its query keys in order. serviceRequestURL walks a row's keys, writing fixed values as
 * they stand and percent-encoding the caller's values one by one. It appends the optional "quill"
 * pair only for a send-fax request. Two helpers serve other callers: a prefix test for reply codes
 * and a "host:port" splitter with a fallback port.
 */
#include "core/protocol.h"

#include <array>
#include <cassert>
#include <vector>

namespace quillora {

namespace {

// A key of a request's query; a fixed value is written as it stands.
struct QueryKey {
    std::string_view name;
    std::optional<std::string_view> fixedValue = std::nullopt;
};

struct RequestRow {
    std::string_view scheme;
    std::string_view path;
    std::vector<QueryKey> keys;
};

const RequestRow& rowFor(ServiceRequest request) {
    // Rows are indexed by the enum's numeric value, so they must stay in ServiceRequest's
    // declaration order. at() throws std::out_of_range for a value past the last row.
    static const std::array<RequestRow, 8> rows{{
        {"http", "mobile/faxLogin.asp", {{"loginName"}, {"loginPass"}}},
        {"http", "mobile/forgotPass.asp", {{"loginName"}}},
        {"http",
         "mobile/faxRegister.asp",
         {{"pid", "152"}, {"loginName"}, {"loginPass"}, {"firstName"}, {"lastName"}}},
        {"http", "mobile/getCredits.asp", {{"Ver", "1.0b"}, {"userID"}, {"lpass"}}},
        {"http", "mobile/faxLog.asp", {{"UserID"}}},
        {"http",
         "mobile/sendFax.asp",
         {{"Ver", "1.0b"},
          {"UserID"},
          {"fromTxt"},
          {"faxNumber"},
          {"faxAttention"},
          {"country"},
          {"faxCoverTxt"},
          {"emailConfirmation"},
          {"UniqueFaxID"}}},
        {"https", "paypal/orderform.asp", {}},
        {"https", "ssl/payment.asp", {{"uid"}}},
    }};
    return rows.at(static_cast<std::size_t>(request));
}

// The RFC 3986 unreserved set. Every other byte, including "+", "/" and any byte of 0x80 or above,
// is percent-encoded.
bool isUnreserved(unsigned char byte) {
    return (byte >= 'A' && byte <= 'Z') || (byte >= 'a' && byte <= 'z') ||
           (byte >= '0' && byte <= '9') || byte == '-' || byte == '.' || byte == '_' || byte == '~';
}

}  // namespace

std::string encodeQueryValue(std::string_view value) {
    static constexpr char hex[] = "0123456789ABCDEF";
    std::string encoded;
    // Each input byte becomes at most three output characters, so this is the worst case.
    encoded.reserve(value.size() * 3);
    for (const char c : value) {
        const auto byte = static_cast<unsigned char>(c);
        if (isUnreserved(byte)) {
            encoded += c;
        } else {
            encoded += '%';
            // The high nibble, then the low one: a space (0x20) becomes "%20", and the byte 0xC3
            // becomes "%C3".
            encoded += hex[byte >> 4];
            encoded += hex[byte & 0x0F];
        }
    }
    return encoded;
}

std::string serviceRequestURL(std::string_view serviceHost, ServiceRequest request,
                              std::span<const std::string> values,
                              const std::optional<std::string>& remoteFileName) {
    const RequestRow& row = rowFor(request);
    std::string url;
    url.append(row.scheme).append("://").append(serviceHost).append("/").append(row.path);
    // Indexes values only for keys without a fixed value. For Credits, values {"u","p"} give
    // "?Ver=1.0b&userID=u&lpass=p".
    std::size_t nextValue = 0;
    char separator = '?';
    for (const QueryKey& key : row.keys) {
        url += separator;
        separator = '&';
        url.append(key.name).append("=");
        if (key.fixedValue) {
            url.append(*key.fixedValue);
        } else {
            // In builds without assert, a missing value leaves "key=" empty instead of reading
            // past the span. Extra values are ignored.
            assert(nextValue < values.size() && "a value for every key without a fixed value");
            if (nextValue < values.size()) {
                url.append(encodeQueryValue(values[nextValue]));
            }
            ++nextValue;
        }
    }
    // This is the only request that gets a pair outside its row. The pair always follows at least
    // one key, hence "&" and not "?".
    if (request == ServiceRequest::SendFax && remoteFileName) {
        url.append("&quill=").append(encodeQueryValue(*remoteFileName));
    }
    return url;
}

HostAndPort splitHostPort(std::string_view hostAndPort, unsigned short defaultPort) {
    const std::size_t colon = hostAndPort.rfind(':');
    // More than one colon means an IPv6 literal, so "::1" is returned whole with the default port.
    if (colon == std::string_view::npos || hostAndPort.find(':') != colon) {
        return {std::string(hostAndPort), defaultPort};  // no port, or an IPv6 address
    }
    const std::string_view digits = hostAndPort.substr(colon + 1);
    unsigned port = 0;
    for (const char c : digits) {
        // The check before multiplying keeps port at most 65535 going in, so a long digit string
        // cannot overflow unsigned.
        if (c < '0' || c > '9' || port > 65535) {
            return {std::string(hostAndPort), defaultPort};
        }
        port = port * 10 + static_cast<unsigned>(c - '0');
    }
    // "h:" (no digits), "h:0" and "h:70000" all fall back to the whole text and the default port.
    // "h:8080" gives host "h" and port 8080.
    if (digits.empty() || port == 0 || port > 65535) {
        return {std::string(hostAndPort), defaultPort};
    }
    return {std::string(hostAndPort.substr(0, colon)), static_cast<unsigned short>(port)};
}

bool replyBeginsWithCode(const std::optional<std::string>& reply, std::string_view code) {
    // An empty code never matches, although starts_with("") would be true.
    return reply && !reply->empty() && !code.empty() && reply->starts_with(code);
}

}  // namespace quillora
