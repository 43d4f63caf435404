#include "net/http_client.h"

#include <boost/asio/as_tuple.hpp>
#include <boost/asio/co_spawn.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/use_awaitable.hpp>
#include <boost/asio/write.hpp>
#include <boost/beast/core/error.hpp>
#include <boost/beast/core/flat_buffer.hpp>
#include <boost/beast/core/tcp_stream.hpp>
#include <boost/beast/http/error.hpp>
#include <boost/beast/http/parser.hpp>
#include <boost/beast/http/read.hpp>
#include <boost/beast/http/string_body.hpp>
#include <exception>
#include <variant>
#include <vector>

#include "net/http_reply.h"
#include "net/http_request.h"
#include "net/http_text.h"
#include "version.h"

namespace quillora::net {

namespace {

namespace asio = boost::asio;
namespace beast = boost::beast;
namespace http = beast::http;
using tcp = asio::ip::tcp;
using Parser = http::response_parser<http::string_body>;

// Every wait reports its error as a value: a failed GET is an answer, not an exception.
constexpr auto kAsTuple = asio::as_tuple(asio::use_awaitable);

// Service replies are short, but an error page's header may run long.
constexpr std::uint32_t kHeaderLimit = 64 * 1024;

// What one connection brought back: the reply the client acts on, or why there is none.
struct Reply {
    unsigned status = 0;
    std::string contentType;
    std::string contentEncoding;
    std::string location;
    std::string body;
};
struct Problem {
    std::string reason;
};
using Exchange = std::variant<Reply, Problem>;

std::string durationText(std::chrono::milliseconds duration) {
    return duration.count() % 1000 == 0 ? std::to_string(duration.count() / 1000) + " s"
                                        : std::to_string(duration.count()) + " ms";
}

Problem readProblem(const beast::error_code& error, const HttpOptions& options) {
    if (error == beast::error::timeout) {
        return {"the server sent no data for " + durationText(options.dataTimeout)};
    }
    if (error == http::error::end_of_stream || error == http::error::partial_message ||
        error == asio::error::eof || error == asio::error::connection_reset) {
        return {"the server closed the connection before the reply was complete"};
    }
    if (error.category() == http::make_error_code(http::error::bad_version).category()) {
        return {"the reply is not valid HTTP (" + error.message() + ")"};
    }
    return {"reading the reply failed (" + error.message() + ")"};
}

// Resolving is synchronous: a GET blocks its caller anyway, and an IP literal, the
// common case, needs no lookup at all.
std::variant<std::vector<tcp::endpoint>, Problem> endpointsFor(const HttpTarget& target,
                                                               const asio::any_io_executor& ex) {
    beast::error_code error;
    const asio::ip::address address = asio::ip::make_address(target.host, error);
    if (!error) {
        return std::vector<tcp::endpoint>{{address, target.port}};
    }
    tcp::resolver resolver(ex);
    const auto results = resolver.resolve(target.host, std::to_string(target.port),
                                          tcp::resolver::numeric_service, error);
    if (error || results.empty()) {
        return Problem{"the host \"" + target.host + "\" could not be found (" + error.message() +
                       ")"};
    }
    std::vector<tcp::endpoint> endpoints;
    for (const auto& entry : results) {
        endpoints.push_back(entry.endpoint());
    }
    return endpoints;
}

// Reads until `done()`, each read waiting at most `silence` for data.
template <typename Done>
asio::awaitable<beast::error_code> readUntil(beast::tcp_stream& stream, beast::flat_buffer& buffer,
                                             Parser& parser, std::chrono::milliseconds silence,
                                             Done done) {
    while (!done()) {
        stream.expires_after(silence);
        const auto [error, count] =
            co_await http::async_read_some(stream, buffer, parser, kAsTuple);
        if (error) {
            co_return error;
        }
    }
    co_return beast::error_code{};
}

Reply replyFrom(Parser& parser) {
    auto message = parser.release();
    Reply reply;
    reply.status = message.result_int();
    reply.contentType = std::string(message[http::field::content_type]);
    reply.contentEncoding = std::string(message[http::field::content_encoding]);
    reply.location = std::string(message[http::field::location]);
    reply.body = std::move(message.body());
    return reply;
}

// Reads the body that the status calls for, as far as its framing allows.
asio::awaitable<std::optional<Problem>> readBody(beast::tcp_stream& stream,
                                                 beast::flat_buffer& buffer, Parser& parser,
                                                 const HttpOptions& options) {
    const unsigned status = parser.get().result_int();
    const StatusOutcome outcome = statusOutcome(status);
    if (parser.is_done() ||
        (outcome != StatusOutcome::Text && outcome != StatusOutcome::TextIfNotEmpty)) {
        co_return std::nullopt;
    }
    if (parser.chunked() || parser.content_length()) {
        const beast::error_code error = co_await readUntil(
            stream, buffer, parser, options.dataTimeout, [&] { return parser.is_done(); });
        co_return error ? std::optional(readProblem(error, options)) : std::nullopt;
    }
    const std::optional<std::chrono::milliseconds> silence = unframedBodySilence(status, options);
    if (!silence) {
        // Such a reply has no body, even where bytes came along with its header.
        parser.get().body().clear();
        co_return std::nullopt;
    }
    // The body ends where the server stops: by closing (or resetting) the connection, or
    // by falling silent. Whatever arrived until then is the body.
    const beast::error_code error =
        co_await readUntil(stream, buffer, parser, *silence, [&] { return parser.is_done(); });
    if (error && error != beast::error::timeout && error != asio::error::connection_reset) {
        co_return readProblem(error, options);
    }
    co_return std::nullopt;
}

// Parameters by value: the coroutine runs after the call that made it has returned.
asio::awaitable<Exchange> exchange(HttpTarget target, HttpOptions options, std::string head) {
    beast::tcp_stream stream(co_await asio::this_coro::executor);
    auto endpoints = endpointsFor(target, stream.get_executor());
    if (auto* problem = std::get_if<Problem>(&endpoints)) {
        co_return *problem;
    }

    stream.expires_after(options.connectTimeout);
    const auto [connectError, endpoint] =
        co_await stream.async_connect(std::get<std::vector<tcp::endpoint>>(endpoints), kAsTuple);
    if (connectError == beast::error::timeout) {
        co_return Problem{"no connection to the server within " +
                          durationText(options.connectTimeout)};
    }
    if (connectError) {
        co_return Problem{"the server could not be reached (" + connectError.message() + ")"};
    }
    // The request goes out in one write and the client waits for the answer: nothing is
    // gained by letting the kernel hold small segments back.
    beast::error_code ignored;
    stream.socket().set_option(tcp::no_delay(true), ignored);

    stream.expires_after(options.dataTimeout);
    const auto [writeError, written] =
        co_await asio::async_write(stream, asio::buffer(head), kAsTuple);
    if (writeError == beast::error::timeout) {
        co_return Problem{"the request could not be sent for " + durationText(options.dataTimeout)};
    }
    if (writeError) {
        co_return Problem{"sending the request failed (" + writeError.message() + ")"};
    }

    beast::flat_buffer buffer;
    while (true) {
        Parser parser;
        parser.header_limit(kHeaderLimit);
        parser.body_limit(boost::none);
        parser.eager(true);
        const beast::error_code error = co_await readUntil(
            stream, buffer, parser, options.dataTimeout, [&] { return parser.is_header_done(); });
        if (error) {
            co_return readProblem(error, options);
        }
        if (statusOutcome(parser.get().result_int()) == StatusOutcome::PassOver) {
            continue;  // the real reply follows on the same connection
        }
        if (auto problem = co_await readBody(stream, buffer, parser, options)) {
            co_return *problem;
        }
        co_return replyFrom(parser);
    }
}

// One connection, one request, its reply.
Exchange runExchange(asio::io_context& io, const HttpTarget& target, const HttpOptions& options) {
    Exchange result = Problem{"the request did not run"};
    io.restart();
    asio::co_spawn(io, exchange(target, options, requestHead(target, defaultUserAgent())),
                   [&result](std::exception_ptr failure, Exchange outcome) {
                       if (!failure) {
                           result = std::move(outcome);
                           return;
                       }
                       try {
                           std::rethrow_exception(failure);
                       } catch (const std::exception& e) {
                           result = Problem{std::string("an unexpected error (") + e.what() + ")"};
                       } catch (...) {
                           result = Problem{"an unexpected error"};
                       }
                   });
    io.run();
    return result;
}

}  // namespace

std::string defaultUserAgent() {
    return std::string("Quillora/") + QUILLORA_VERSION;
}

struct HttpClient::Impl {
    HttpOptions options;
    std::string lastError;
};

HttpClient::HttpClient(HttpOptions options) : impl_(std::make_unique<Impl>()) {
    impl_->options = std::move(options);
}
HttpClient::~HttpClient() = default;

void HttpClient::setConnectTimeout(std::chrono::milliseconds timeout) {
    impl_->options.connectTimeout = timeout;
}

std::optional<std::string> HttpClient::get(std::string_view url) {
    const HttpOptions& options = impl_->options;
    std::string current(url);
    const auto fail = [&](const std::string& reason) {
        // The caller's URL says which request failed; after a redirect, where it failed too.
        impl_->lastError = "GET " + std::string(url) + " failed: " + reason;
        if (current != url) {
            impl_->lastError += " (redirected to " + current + ")";
        }
        impl_->lastError += ".";
        return std::nullopt;
    };
    impl_->lastError.clear();
    // One thread runs it: no locking inside Asio.
    asio::io_context io(1);
    for (int redirects = 0;; ++redirects) {
        if (current.size() > options.maxUrlLength) {
            return fail("the URL is longer than " + std::to_string(options.maxUrlLength) +
                        " bytes");
        }
        const auto parsed = parseHttpUrl(current);
        if (const auto* problem = std::get_if<UrlProblem>(&parsed)) {
            return fail(problem->reason);
        }
        Exchange outcome = runExchange(io, std::get<HttpTarget>(parsed), options);
        if (const auto* problem = std::get_if<Problem>(&outcome)) {
            return fail(problem->reason);
        }
        Reply& reply = std::get<Reply>(outcome);
        const std::string status = "the server answered status " + std::to_string(reply.status);
        switch (statusOutcome(reply.status)) {
            case StatusOutcome::Redirect: {
                if (redirects >= options.maxRedirects) {
                    return fail("more than " + std::to_string(options.maxRedirects) +
                                " redirects in a row");
                }
                if (reply.location.empty()) {
                    return fail(status + " without a Location");
                }
                auto next = resolveRedirect(current, reply.location);
                if (const auto* problem = std::get_if<UrlProblem>(&next)) {
                    return fail(problem->reason);
                }
                current = std::move(std::get<std::string>(next));
                continue;
            }
            case StatusOutcome::TextIfNotEmpty:
                if (reply.body.empty()) {
                    return fail(status + " without a body");
                }
                [[fallthrough]];
            case StatusOutcome::Text: {
                std::optional<std::string> body =
                    decodeContent(std::move(reply.body), reply.contentEncoding);
                if (!body) {
                    return fail("the body's content coding \"" + reply.contentEncoding +
                                "\" could not be undone");
                }
                return bodyText(*body, reply.contentType);
            }
            case StatusOutcome::PassOver:
            case StatusOutcome::Failure:
                return fail(status);
        }
    }
}

const std::string& HttpClient::lastError() const noexcept {
    return impl_->lastError;
}

}  // namespace quillora::net
