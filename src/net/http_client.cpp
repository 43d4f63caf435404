#include "net/http_client.h"

#include <openssl/ssl.h>
#include <openssl/x509v3.h>

#include <boost/asio/as_tuple.hpp>
#include <boost/asio/co_spawn.hpp>
#include <boost/asio/connect.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/ssl/context.hpp>
#include <boost/asio/ssl/stream.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/asio/use_awaitable.hpp>
#include <boost/asio/write.hpp>
#include <exception>
#include <span>
#include <variant>
#include <vector>

#include "net/failure_boundary.h"
#include "net/http_reply.h"
#include "net/http_reply_reader.h"
#include "net/http_request.h"
#include "net/http_text.h"
#include "version.h"

namespace quillora::net {

namespace {

namespace asio = boost::asio;
namespace ssl = asio::ssl;
using tcp = asio::ip::tcp;
using boost::system::error_code;
using Clock = std::chrono::steady_clock;

// Every wait reports its error as a value: a failed GET is an answer, not an exception.
constexpr auto kAsTuple = asio::as_tuple(asio::use_awaitable);

// What one connection brought back: the reply the client acts on, or why there is none.
struct Problem {
    std::string reason;
};
using Exchange = std::variant<HttpReply, Problem>;

// Ends whatever the connection is waiting for once it has made no progress for a while.
// Progress only notes the time; the timer is set again when it runs out, so a long reply
// read in many pieces costs no system call per piece for its time-out.
class SilenceWatch {
public:
    SilenceWatch(tcp::socket& socket) : socket_(socket), timer_(socket.get_executor()) {}
    ~SilenceWatch() { stop(); }
    SilenceWatch(const SilenceWatch&) = delete;
    SilenceWatch& operator=(const SilenceWatch&) = delete;

    // Watches from now on for `limit` of silence.
    void start(std::chrono::milliseconds limit) {
        limit_ = limit;
        fired_ = false;
        progress();
        arm();
    }
    void progress() { last_ = Clock::now(); }
    // A new limit, counted from the last progress.
    void setLimit(std::chrono::milliseconds limit) {
        if (limit != limit_) {
            limit_ = limit;
            arm();
        }
    }
    void stop() { timer_.cancel(); }
    // Whether the last wait ended because the silence ran out.
    bool fired() const { return fired_; }

private:
    void arm() {
        timer_.expires_at(last_ + limit_);
        timer_.async_wait([this](const error_code& error) {
            if (error) {
                return;  // stopped or set again; `this` may be gone
            }
            if (Clock::now() - last_ < limit_) {
                arm();
                return;
            }
            fired_ = true;
            error_code ignored;
            socket_.cancel(ignored);
        });
    }

    tcp::socket& socket_;
    asio::steady_timer timer_;
    Clock::time_point last_;
    std::chrono::milliseconds limit_{};
    bool fired_ = false;
};

// Resolving is synchronous: a GET blocks its caller anyway, and an IP literal, the
// common case, needs no lookup at all.
std::variant<std::vector<tcp::endpoint>, Problem> endpointsFor(const HttpTarget& target,
                                                               const asio::any_io_executor& ex) {
    error_code error;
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

// How a failed read left the connection, for the reader.
ReplyReader::End endOf(const error_code& error, const SilenceWatch& watch) {
    if (watch.fired()) {
        return ReplyReader::End::Silent;
    }
    // A TLS peer that closes without saying so (stream_truncated) may have been cut off by
    // someone on the path: only an orderly close can end a body.
    return error == asio::error::eof ? ReplyReader::End::Closed : ReplyReader::End::Reset;
}

// Sends the head and reads the reply on a connection that is ready for it.
template <typename Stream>
asio::awaitable<Exchange> exchangeOn(Stream& stream, SilenceWatch& watch, const std::string& head,
                                     const HttpOptions& options) {
    watch.start(options.dataTimeout);
    const auto [writeError, written] =
        co_await asio::async_write(stream, asio::buffer(head), kAsTuple);
    if (watch.fired()) {
        co_return Problem{"the request could not be sent for " + durationText(options.dataTimeout)};
    }
    if (writeError) {
        co_return Problem{"sending the request failed (" + writeError.message() + ")"};
    }

    ReplyReader reader(options);
    watch.start(reader.silenceLimit());
    while (reader.state() == ReplyReader::State::NeedMore) {
        const std::span<char> space = reader.space();
        const auto [error, count] =
            co_await stream.async_read_some(asio::buffer(space.data(), space.size()), kAsTuple);
        if (count > 0) {
            watch.progress();
            reader.received(count);
        }
        if (reader.state() != ReplyReader::State::NeedMore) {
            break;
        }
        if (error) {
            reader.ended(endOf(error, watch));
            break;
        }
        watch.setLimit(reader.silenceLimit());
    }
    watch.stop();
    if (reader.state() == ReplyReader::State::Failed) {
        co_return Problem{reader.problem()};
    }
    co_return std::move(reader.reply());
}

// The TLS of an https URL: the system's trust store (and the extra certificates the
// options name), the server's certificate checked against the host the URL names.
std::variant<std::unique_ptr<ssl::context>, Problem> tlsContext(const HttpOptions& options) {
    auto context = std::make_unique<ssl::context>(ssl::context::tls_client);
    SSL_CTX_set_min_proto_version(context->native_handle(), TLS1_2_VERSION);
    error_code error;
    context->set_default_verify_paths(error);
    if (!error && !options.extraTrustedCertificates.empty()) {
        context->load_verify_file(options.extraTrustedCertificates, error);
    }
    if (error) {
        return Problem{"the trusted certificates could not be loaded (" + error.message() + ")"};
    }
    context->set_verify_mode(ssl::verify_peer);
    return context;
}

bool expectServer(SSL* tls, const HttpTarget& target) {
    error_code error;
    asio::ip::make_address(target.host, error);
    if (!error) {
        // An address is checked against the certificate's IP entries; it takes no SNI.
        return X509_VERIFY_PARAM_set1_ip_asc(SSL_get0_param(tls), target.host.c_str()) == 1;
    }
    return SSL_set_tlsext_host_name(tls, target.host.c_str()) == 1 &&
           SSL_set1_host(tls, target.host.c_str()) == 1;
}

// Parameters by value: the coroutine runs after the call that made it has returned.
asio::awaitable<Exchange> exchange(HttpTarget target, HttpOptions options, std::string head) {
    tcp::socket socket(co_await asio::this_coro::executor);
    auto endpoints = endpointsFor(target, socket.get_executor());
    if (auto* problem = std::get_if<Problem>(&endpoints)) {
        co_return *problem;
    }

    SilenceWatch watch(socket);
    watch.start(options.connectTimeout);
    const auto [connectError, endpoint] = co_await asio::async_connect(
        socket, std::get<std::vector<tcp::endpoint>>(endpoints), kAsTuple);
    watch.stop();
    if (watch.fired()) {
        co_return Problem{"no connection to the server within " +
                          durationText(options.connectTimeout)};
    }
    if (connectError) {
        co_return Problem{"the server could not be reached (" + connectError.message() + ")"};
    }
    // The request goes out in one write and the client waits for the answer: nothing is
    // gained by letting the kernel hold small segments back.
    error_code ignored;
    socket.set_option(tcp::no_delay(true), ignored);

    if (!target.tls) {
        co_return co_await exchangeOn(socket, watch, head, options);
    }
    auto context = tlsContext(options);
    if (auto* problem = std::get_if<Problem>(&context)) {
        co_return *problem;
    }
    ssl::stream<tcp::socket&> tls(socket, *std::get<std::unique_ptr<ssl::context>>(context));
    if (!expectServer(tls.native_handle(), target)) {
        co_return Problem{"the server's name could not be set for TLS"};
    }
    watch.start(options.dataTimeout);
    const auto [handshakeError] = co_await tls.async_handshake(ssl::stream_base::client, kAsTuple);
    watch.stop();
    if (watch.fired()) {
        co_return Problem{"the TLS handshake did not finish within " +
                          durationText(options.dataTimeout)};
    }
    if (handshakeError) {
        co_return Problem{"the TLS handshake failed (" + handshakeError.message() + ")"};
    }
    co_return co_await exchangeOn(tls, watch, head, options);
}

// One connection, one request, its reply.
Exchange runExchange(asio::io_context& io, const HttpTarget& target, const HttpOptions& options) {
    Exchange result = Problem{"the request did not run"};
    std::exception_ptr thrown;
    io.restart();
    asio::co_spawn(io, exchange(target, options, requestHead(target, defaultUserAgent())),
                   [&](std::exception_ptr failure, Exchange outcome) {
                       thrown = failure;
                       if (!failure) {
                           result = std::move(outcome);
                       }
                   });
    io.run();
    if (thrown) {
        // For the failure boundary around the GET, like anything else thrown on the way.
        std::rethrow_exception(thrown);
    }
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
    impl_->lastError.clear();
    return withinFailureBoundary(impl_->lastError, "GET " + std::string(url),
                                 [&] { return getOrFail(url); });
}

std::optional<std::string> HttpClient::getOrFail(std::string_view url) {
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
        HttpReply& reply = std::get<HttpReply>(outcome);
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
                std::optional<std::string> text =
                    bodyText(std::move(reply.body), reply.contentType);
                if (!text) {
                    return fail("the body could not be read as text");
                }
                return text;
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
