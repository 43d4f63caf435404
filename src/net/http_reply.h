#pragma once

// What the client makes of a reply: which statuses give text, which are followed, which
// fail, how long an unframed body is waited for, and how its content coding is undone.

#include <chrono>
#include <cstddef>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "net/http_client.h"
#include "net/socket_base.h"

namespace quillora::net {

enum class StatusOutcome {
    PassOver,        // an interim reply: the one that follows counts
    Redirect,        // repeat the GET at the Location
    Text,            // the body, empty or not, is the result
    TextIfNotEmpty,  // the server's error page is the result; without one the GET fails
    Failure,
};

// 1xx are all passed over like 100; 3xx other than 301 and 302 fail, since the service
// never sends them and none of them hands over a reply.
StatusOutcome statusOutcome(unsigned status);

// How long silence may last before a body without Content-Length or chunked framing is
// taken as complete; nothing when such a body is not read at all.
std::optional<std::chrono::milliseconds> unframedBodySilence(unsigned status,
                                                             const HttpOptions& options);

// Undoes a body's content coding as its bytes arrive, so that a packed body never has to
// be held beside its unpacked form, and stops once the result would pass its limit.
class ContentDecoder {
public:
    // For "gzip" (and its old alias "x-gzip"), or for no coding or "identity"; nothing
    // for a coding the client never asked for.
    static std::unique_ptr<ContentDecoder> forCoding(std::string_view contentEncoding,
                                                     std::size_t limit);
    virtual ~ContentDecoder() = default;

    // Whether the result differs from the bytes fed in.
    virtual bool transforms() const = 0;
    // Appends what `bytes` decode to; false once they are damaged or the result would
    // pass the limit, and problem() says which.
    virtual bool feed(std::string_view bytes, std::string& out) = 0;
    // False when the coded stream was cut short.
    virtual bool finish(std::string& out) = 0;

    const std::string& problem() const { return problem_; }

protected:
    explicit ContentDecoder(std::size_t limit) : limit_(limit) {}
    bool fail(std::string problem) {
        problem_ = std::move(problem);
        return false;
    }
    // Appends `bytes` unless the result would pass the limit.
    bool append(std::string_view bytes, std::string& out);

private:
    std::size_t limit_;
    std::string problem_;
};

// A whole body with its Content-Encoding undone; nothing for a coding the client never
// asked for, for a gzip stream that is damaged or cut short, or past `limit`.
std::optional<std::string> decodeContent(std::string body, std::string_view contentEncoding,
                                         std::size_t limit = std::string().max_size());

}  // namespace quillora::net
