#pragma once

// What the client makes of a reply: which statuses give text, which are followed, which
// fail, how long an unframed body is waited for, and how its codings are undone.

#include <chrono>
#include <cstddef>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <variant>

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

// The most codings other than "identity" that one body may carry, its transfer and
// content codings together. Each gzip layer holds a zlib state of tens of KiB, and a
// 64 KiB head could name thousands; a server packs a body once, twice at the most.
inline constexpr int kMaxStackedCodings = 4;

// Undoes the codings of a body as its bytes arrive, so that a packed body never has to be
// held beside its unpacked form: a chain of decoders, each streaming what it unpacks into
// the next, the last one into the body. Every layer stops once what it gives would pass
// the limit.
class ContentDecoder {
public:
    // The chain for a reply whose Transfer-Encoding and Content-Encoding fields list
    // these codings (repeated fields joined by commas, in order). The transfer codings
    // are undone first, the last listed first; the parser undoes a final "chunked"
    // (`chunked` says it does), which may stand nowhere else. Then the content codings,
    // likewise the last listed first. Known are "gzip" (with its old alias "x-gzip") and
    // "identity"; any other coding, or more than kMaxStackedCodings layers, and there is
    // no decoder but a phrase that completes "... failed: " and names the reason.
    static std::variant<std::unique_ptr<ContentDecoder>, std::string> forCodings(
        std::string_view transferEncoding, bool chunked, std::string_view contentEncoding,
        std::size_t limit);
    virtual ~ContentDecoder() = default;
    ContentDecoder(const ContentDecoder&) = delete;
    ContentDecoder& operator=(const ContentDecoder&) = delete;

    // Whether the result differs from the bytes fed in.
    virtual bool transforms() const = 0;
    // Appends what `bytes` decode to; false once they are damaged or the result would
    // pass the limit, and problem() says which.
    virtual bool feed(std::string_view bytes, std::string& out) = 0;
    // False when a coded stream was cut short.
    virtual bool finish(std::string& out) = 0;

    const std::string& problem() const { return problem_; }

protected:
    // `next` takes what this one decodes; without one, it goes to the body.
    ContentDecoder(std::size_t limit, std::unique_ptr<ContentDecoder> next)
        : limit_(limit), next_(std::move(next)) {}
    bool fail(std::string problem) {
        problem_ = std::move(problem);
        return false;
    }
    // Hands `bytes` on unless all this one gave would pass the limit.
    bool pass(std::string_view bytes, std::string& out);
    // Finishes the layers after this one.
    bool finishNext(std::string& out);

private:
    std::size_t limit_;
    std::size_t given_ = 0;
    std::unique_ptr<ContentDecoder> next_;
    std::string problem_;
};

// A whole body with its Content-Encoding (a list, or repeated fields joined by commas)
// undone; nothing for a coding the client never asked for, for a gzip stream that is
// damaged or cut short, or past `limit`.
std::optional<std::string> decodeContent(std::string body, std::string_view contentEncoding,
                                         std::size_t limit = std::string().max_size());

}  // namespace quillora::net
