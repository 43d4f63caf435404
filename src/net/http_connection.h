#pragma once

// The one connection of a GET, plain or TLS, on a stream whose every wait ends by a
// deadline the client works out: the silence counted from the last byte of the reply, and
// the bounds on the whole head and on a slow body. A long reply read in large blocks
// costs a read a block and no timer at all, and a short request costs no more system
// calls than the socket's own.

#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <variant>

#include "net/http_client.h"
#include "net/http_request.h"
#include "net/socket_stream.h"

namespace quillora::net {

class HttpConnection {
public:
    // Connects to the target's host within the connect time-out, its addresses tried as
    // the dialler does. A plain connection may still be in the making when it comes back:
    // its first write waits for it, within the same time-out. A TLS one is made, and its
    // session set up to check the server's certificate against the trusted ones and the
    // host the URL names; handshake() then shakes hands. Why not: a phrase that completes
    // "... failed: ".
    static std::variant<std::unique_ptr<HttpConnection>, std::string> open(
        const HttpTarget& target, const HttpOptions& options);

    virtual ~HttpConnection() = default;

    // For TLS, the handshake, every byte of which counts against the silence; nothing to
    // do for a plain connection.
    virtual std::optional<std::string> handshake(const WaitLimits& limits) = 0;

    // Writes all of `bytes`; why not, when the connection broke or took nothing within
    // `limits`.
    virtual std::optional<std::string> sendAll(std::string_view bytes,
                                               const WaitLimits& limits) = 0;

    // Reads what has come of the reply, up to the size of `space`, waiting until
    // `deadline` at most: a count, or how the connection ended. Over TLS only the reply's
    // own bytes count, and only the server's close_notify is an orderly close.
    virtual Stream::Received receive(std::span<char> space, Clock::time_point deadline) = 0;

    // Whether the connection is TLS: then silence cannot end a reply as a close would.
    virtual bool secure() const = 0;
};

}  // namespace quillora::net
