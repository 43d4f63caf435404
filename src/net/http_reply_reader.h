#pragma once

// Reading one HTTP reply from the bytes a connection brings, with no I/O of its own: the
// client feeds it from a plain or a TLS socket, a fuzzer feeds it whatever it likes. It
// decides, from the status and the framing, whether a body is read and what an end of the
// connection or a silence means, and it bounds everything a peer could make it hold.

#include <boost/beast/core/flat_buffer.hpp>
#include <boost/beast/http/basic_parser.hpp>
#include <chrono>
#include <cstddef>
#include <memory>
#include <optional>
#include <span>
#include <string>

#include "net/http_client.h"
#include "net/socket_stream.h"

namespace quillora::net {

// The reply the client acts on: its status, the headers it reads, and the body with its
// transfer and content codings already undone.
struct HttpReply {
    unsigned status = 0;
    std::string contentType;
    std::string location;
    std::string body;
};

class ContentDecoder;

class ReplyReader {
public:
    enum class State { NeedMore, Done, Failed };
    // How a connection can stop bringing bytes; Silent: no byte for silenceLimit().
    using End = StreamEnd;

    explicit ReplyReader(const HttpOptions& options);
    ~ReplyReader();
    ReplyReader(const ReplyReader&) = delete;
    ReplyReader& operator=(const ReplyReader&) = delete;

    // Room for the next bytes from the connection; then received() says how many came.
    std::span<char> space();
    void received(std::size_t count);
    // The connection brings no more bytes.
    void ended(End end);

    State state() const { return state_; }
    // Whether the head of the reply the client acts on is in (interim replies do not count).
    bool headDone() const { return body_ != Body::Undecided || state_ != State::NeedMore; }
    // Whether the body is one that only the end of the connection ends.
    bool readsUntilClose() const { return body_ == Body::UntilClose; }
    // How long the connection may stay silent now before ended(End::Silent) is due: the
    // data time-out, or the silence that ends a body without framing.
    std::chrono::milliseconds silenceLimit() const;

    // Once Done.
    HttpReply& reply() { return reply_; }
    // Once Failed: a phrase that completes "... failed: ".
    const std::string& problem() const { return problem_; }

private:
    class Parser;
    enum class Body { Undecided, None, Framed, UntilClose };

    void parse();
    void decideBody();
    void finishMessage();
    void fail(std::string problem);
    void failWith(const boost::beast::error_code& error);

    const HttpOptions& options_;
    boost::beast::flat_buffer buffer_;
    // A read takes what the kernel has, up to the room given. A reply, as the service's
    // are, fits a few small blocks, which the allocator hands out again request after
    // request without asking the kernel for pages; a long one is read in large blocks
    // once it has shown that it is long, so that it costs few system calls.
    static constexpr std::size_t kSmallReadBlock = 16 * 1024;
    static constexpr std::size_t kLargeReadBlock = 256 * 1024;
    static constexpr std::size_t kLongReply = 1024 * 1024;
    std::size_t readBlock_ = kSmallReadBlock;
    std::size_t received_ = 0;
    std::unique_ptr<Parser> parser_;
    int interimReplies_ = 0;
    Body body_ = Body::Undecided;
    State state_ = State::NeedMore;
    HttpReply reply_;
    std::string problem_;
};

}  // namespace quillora::net
