#include "net/http_reply_reader.h"

#include <sys/mman.h>

#include <cstdint>
#include <variant>

#include <boost/beast/http/error.hpp>
#include <boost/beast/http/field.hpp>

#include "net/http_reply.h"

namespace quillora::net {

namespace beast = boost::beast;
namespace http = beast::http;

namespace {

// An error page's header may run long, but no reply of the service's needs more. The
// same bound holds for the bytes that wait for the parser outside the head and the body:
// a chunk's size line and the trailer, which it takes only whole and does not bound.
constexpr std::uint32_t kHeaderLimit = 64 * 1024;

// A long body is written once, front to back, into memory the kernel has yet to hand
// out: in large pages that costs a fault every 2 MiB instead of every 4 KiB.
void preferLargePages(std::string& body) {
    constexpr std::uintptr_t kLargePage = 2 * 1024 * 1024;
    if (body.capacity() < 4 * kLargePage) {
        return;
    }
    const auto start = reinterpret_cast<std::uintptr_t>(body.data());
    const std::uintptr_t first = (start + kLargePage - 1) & ~(kLargePage - 1);
    const std::uintptr_t end = (start + body.capacity()) & ~(kLargePage - 1);
    if (end > first) {
        ::madvise(reinterpret_cast<void*>(first), end - first, MADV_HUGEPAGE);
    }
}

}  // namespace

// Beast's parser, taking from each reply only what the client reads and handing the body,
// as it arrives, to the decoders that undo its codings.
class ReplyReader::Parser final : public http::basic_parser<false> {
public:
    Parser(HttpReply& reply, std::uint64_t bodyLimit) : reply_(reply) {
        header_limit(kHeaderLimit);
        body_limit(bodyLimit);
    }

    // Every Transfer-Encoding and every Content-Encoding field, each kind joined by commas
    // in the order they came: one list, however the server spread it over fields.
    const std::string& transferEncoding() const { return transferEncoding_; }
    const std::string& contentEncoding() const { return contentEncoding_; }

    // Called once the header is in and the body is to be read.
    void expectBody(std::unique_ptr<ContentDecoder> decoder) { decoder_ = std::move(decoder); }

    // Why the body could not be taken, when that was the decoder's doing.
    const std::string& bodyProblem() const { return bodyProblem_; }

private:
    void on_request_impl(http::verb, beast::string_view, beast::string_view, int,
                         beast::error_code&) override {}

    void on_response_impl(int code, beast::string_view, int, beast::error_code&) override {
        reply_.status = static_cast<unsigned>(code);
    }

    void on_field_impl(http::field name, beast::string_view, beast::string_view value,
                       beast::error_code&) override {
        // Fields of a chunked body's trailer come here too. Only the head says how the
        // body is read: a field that arrives after it changes nothing.
        if (is_header_done()) {
            return;
        }
        // Fields of a chunked body's trailer come here too. Only the head says how the
        // body is read: a field that arrives after it changes nothing.
        if (is_header_done()) {
            return;
        }
        // The first of repeated fields counts, as a message's lookup would give it.
        const auto keepFirst = [&](std::string& into, bool& seen) {
            if (!seen) {
                into.assign(value.data(), value.size());
                seen = true;
            }
        };
        // A list may come as repeated fields; each of their items counts, in order.
        const auto addItems = [&](std::string& into) {
            into.append(into.empty() ? "" : ",").append(value.data(), value.size());
        };
        switch (name) {
            case http::field::content_type:
                keepFirst(reply_.contentType, seenContentType_);
                break;
            case http::field::transfer_encoding:
                addItems(transferEncoding_);
                break;
            case http::field::content_encoding:
                addItems(contentEncoding_);
                break;
            case http::field::location:
                keepFirst(reply_.location, seenLocation_);
                break;
            default:
                break;
        }
    }

    void on_header_impl(beast::error_code&) override {}

    void on_body_init_impl(const boost::optional<std::uint64_t>& length,
                           beast::error_code&) override {
        // The announced length has passed the body limit by now, and nothing more is
        // reserved than the bytes that will come: a body that stays as it arrives is
        // then held in exactly its own size.
        if (length && decoder_ && !decoder_->transforms()) {
            reply_.body.reserve(static_cast<std::size_t>(*length));
            preferLargePages(reply_.body);
        }
    }

    std::size_t on_body_impl(beast::string_view bytes, beast::error_code& error) override {
        take(bytes, error);
        return bytes.size();
    }

    void on_chunk_header_impl(std::uint64_t, beast::string_view, beast::error_code&) override {}

    std::size_t on_chunk_body_impl(std::uint64_t, beast::string_view bytes,
                                   beast::error_code& error) override {
        take(bytes, error);
        return bytes.size();
    }

    void on_finish_impl(beast::error_code& error) override {
        if (decoder_ && !decoder_->finish(reply_.body)) {
            bodyProblem_ = decoder_->problem();
            error = http::error::bad_content_length;
        }
    }

    void take(beast::string_view bytes, beast::error_code& error) {
        if (decoder_ && !decoder_->feed({bytes.data(), bytes.size()}, reply_.body)) {
            bodyProblem_ = decoder_->problem();
            // Any error stops the parser; bodyProblem_ says which it was.
            error = http::error::body_limit;
        }
    }

    HttpReply& reply_;
    std::string transferEncoding_;
    std::string contentEncoding_;
    bool seenContentType_ = false;
    bool seenLocation_ = false;
    std::unique_ptr<ContentDecoder> decoder_;
    std::string bodyProblem_;
};

ReplyReader::ReplyReader(const HttpOptions& options)
    : options_(options), parser_(std::make_unique<Parser>(reply_, options.maxBodyBytes)) {}

ReplyReader::~ReplyReader() = default;

std::span<char> ReplyReader::space() {
    const auto room = buffer_.prepare(readBlock_);
    return {static_cast<char*>(room.data()), room.size()};
}

void ReplyReader::received(std::size_t count) {
    received_ += count;
    if (received_ >= kLongReply) {
        readBlock_ = kLargeReadBlock;
    }
    buffer_.commit(count);
    parse();
}

std::chrono::milliseconds ReplyReader::silenceLimit() const {
    if (body_ == Body::UntilClose) {
        return *unframedBodySilence(reply_.status, options_);
    }
    return options_.dataTimeout;
}

void ReplyReader::parse() {
    while (state_ == State::NeedMore && buffer_.size() > 0) {
        beast::error_code error;
        const std::size_t used = parser_->put(buffer_.data(), error);
        buffer_.consume(used);
        if (error == http::error::need_more) {
            // Past the head every byte of the body itself is taken as it comes, so what
            // is left waiting is a chunk's size line or the trailer.
            if (parser_->is_header_done() && buffer_.size() > kHeaderLimit) {
                fail("a chunk's size line or the trailer is longer than " +
                     std::to_string(kHeaderLimit) + " bytes");
            }
            return;
        }
        if (error) {
            failWith(error);
            return;
        }
        if (parser_->is_done()) {
            finishMessage();
        } else if (parser_->is_header_done() && body_ == Body::Undecided) {
            decideBody();
        } else if (used == 0) {
            return;
        }
    }
}

// The header is in: does a body follow that the client wants, and how does it end?
void ReplyReader::decideBody() {
    const StatusOutcome outcome = statusOutcome(reply_.status);
    if (outcome != StatusOutcome::Text && outcome != StatusOutcome::TextIfNotEmpty) {
        // A redirect or a failure is decided by its header alone.
        body_ = Body::None;
        state_ = State::Done;
        return;
    }
    const bool framed = parser_->chunked() || parser_->content_length().has_value();
    if (!framed && !unframedBodySilence(reply_.status, options_)) {
        // Such a reply has no body, even where bytes came along with its header.
        body_ = Body::None;
        state_ = State::Done;
        return;
    }
    // Every coding named is undone, or the GET fails: packed bytes are never the text.
    auto decoder = ContentDecoder::forCodings(parser_->transferEncoding(), parser_->chunked(),
                                              parser_->contentEncoding(), options_.maxBodyBytes);
    if (auto* problem = std::get_if<std::string>(&decoder)) {
        fail(std::move(*problem));
        return;
    }
    parser_->expectBody(std::move(std::get<std::unique_ptr<ContentDecoder>>(decoder)));
    body_ = framed ? Body::Framed : Body::UntilClose;
    // From here on every byte that arrives is body: one call takes all there is.
    parser_->eager(true);
}

void ReplyReader::finishMessage() {
    if (statusOutcome(reply_.status) != StatusOutcome::PassOver) {
        state_ = State::Done;
        return;
    }
    // An interim reply: the one that follows on the same connection counts. A server may
    // send a few; one that never stops sending them is not answering.
    if (++interimReplies_ > options_.maxInterimReplies) {
        fail("more than " + std::to_string(options_.maxInterimReplies) + " interim replies");
        return;
    }
    reply_ = HttpReply{};
    body_ = Body::Undecided;
    parser_ = std::make_unique<Parser>(reply_, options_.maxBodyBytes);
}

void ReplyReader::ended(End end) {
    if (state_ != State::NeedMore) {
        return;
    }
    if (body_ == Body::UntilClose && end != End::Reset) {
        // The server ends such a body by closing the connection or by falling silent.
        beast::error_code error;
        parser_->put_eof(error);
        if (error) {
            failWith(error);
            return;
        }
        state_ = State::Done;
        return;
    }
    if (end == End::Silent) {
        fail("the server sent no data for " + durationText(options_.dataTimeout));
        return;
    }
    // A reply cut short is no reply, whatever part of it had come.
    fail(end == End::Closed ? "the server closed the connection before the reply was complete"
                            : "the connection broke before the reply was complete");
}

void ReplyReader::fail(std::string problem) {
    state_ = State::Failed;
    problem_ = std::move(problem);
}

void ReplyReader::failWith(const beast::error_code& error) {
    if (!parser_->bodyProblem().empty()) {
        fail(parser_->bodyProblem());
    } else if (error == http::error::body_limit) {
        fail("the body is longer than " + std::to_string(options_.maxBodyBytes) + " bytes");
    } else if (error == http::error::header_limit) {
        fail("the reply's header is longer than " + std::to_string(kHeaderLimit) + " bytes");
    } else if (error == http::error::partial_message) {
        fail("the server closed the connection before the reply was complete");
    } else {
        fail("the reply is not valid HTTP (" + error.message() + ")");
    }
}

}  // namespace quillora::net
