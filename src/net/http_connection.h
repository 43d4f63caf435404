#pragma once

// The one connection of a GET, plain or TLS. A GET blocks its caller, so the connection
// is written in blocking style on a non-blocking socket: every wait is one poll(), bounded
// by the connect time-out while the connection is made and then by the silence the
// caller allows, counted from the last byte that moved. A long reply
// read in large blocks costs a read a block and no timer at all, and a short request
// costs few more system calls than the socket calls themselves.

#include <chrono>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <variant>

#include "net/http_client.h"
#include "net/http_reply_reader.h"
#include "net/http_request.h"

namespace quillora::net {

class HttpConnection {
public:
    // Connects to the first of the target's addresses that takes the connection within the
    // connect time-out; for an https target, then shakes hands over TLS, the server's
    // certificate checked against the trusted ones and the host the URL names. Why not: a
    // phrase that completes "... failed: ".
    static std::variant<std::unique_ptr<HttpConnection>, std::string> open(
        const HttpTarget& target, const HttpOptions& options);

    virtual ~HttpConnection() = default;

    // Writes all of `bytes`; why not, when the connection broke or took nothing for
    // `silence`.
    virtual std::optional<std::string> sendAll(std::string_view bytes,
                                               std::chrono::milliseconds silence) = 0;

    // Reads what has come, up to the size of `space`, waiting at most `silence` since the
    // last byte moved: a count, or how the connection ended.
    struct Received {
        std::size_t count = 0;
        std::optional<ReplyReader::End> end;
    };
    virtual Received receive(std::span<char> space, std::chrono::milliseconds silence) = 0;
};

}  // namespace quillora::net
