#include "net/http_client.h"

#include <span>
#include <variant>

#include "net/failure_boundary.h"
#include "net/http_connection.h"
#include "net/http_pace.h"
#include "net/http_reply.h"
#include "net/http_reply_reader.h"
#include "net/http_request.h"
#include "net/http_text.h"
#include "version.h"

namespace quillora::net {

namespace {

// What one connection brought back: the reply the client acts on, or why there is none.
struct Problem {
    std::string reason;
};
using Exchange = std::variant<HttpReply, Problem>;

// One connection, one request, its reply.
//
// Every wait ends by the earliest of three deadlines: the silence the reader allows,
// counted from the reply's last byte; the bound on the whole head; and, once a body is
// being read, the end of the window its rate is judged over.
Exchange exchange(const HttpTarget& target, const HttpOptions& options) {
    auto opened = HttpConnection::open(target, options);
    if (auto* problem = std::get_if<std::string>(&opened)) {
        return Problem{std::move(*problem)};
    }
    HttpConnection& connection = *std::get<std::unique_ptr<HttpConnection>>(opened);
    // The head's bound counts from the connection being made: a TLS one is made by now;
    // a plain one may still be in the making, and its first write finds out.
    std::optional<ReplyPace> pace;
    if (connection.secure()) {
        pace.emplace(options, Clock::now());
    }
    const auto limits = [&] {
        return WaitLimits{options.dataTimeout, pace ? pace->bound() : Clock::time_point::max()};
    };
    if (auto problem = connection.handshake(limits())) {
        return Problem{std::move(*problem)};
    }
    if (auto problem = connection.sendAll(requestHead(target, defaultUserAgent()), limits())) {
        return Problem{std::move(*problem)};
    }
    if (!pace) {
        pace.emplace(options, Clock::now());
    }
    ReplyReader reader(options);
    Clock::time_point lastByte = Clock::now();
    while (reader.state() == ReplyReader::State::NeedMore) {
        const Clock::time_point silenceEnd = lastByte + reader.silenceLimit();
        const Stream::Received received =
            connection.receive(reader.space(), std::min(silenceEnd, pace->bound()));
        const Clock::time_point now = Clock::now();
        if (received.count > 0) {
            lastByte = now;
            reader.received(received.count);
        } else if (received.end == StreamEnd::Silent && now < silenceEnd) {
            // Not silence: one of the pace's bounds has come.
        } else if (received.end == StreamEnd::Silent && connection.secure() &&
                   reader.readsUntilClose()) {
            // Over TLS only the server's close_notify ends such a body: silence may be
            // someone on the path holding the rest back.
            return Problem{"the server fell silent for " + durationText(reader.silenceLimit()) +
                           " inside a body that only the end of the TLS session ends"};
        } else {
            reader.ended(*received.end);
            break;
        }
        if (auto problem = pace->update(received.count, reader.headDone(), now);
            problem && reader.state() == ReplyReader::State::NeedMore) {
            return Problem{std::move(*problem)};
        }
    }
    if (reader.state() == ReplyReader::State::Failed) {
        return Problem{reader.problem()};
    }
    return std::move(reader.reply());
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
    for (int redirects = 0;; ++redirects) {
        if (current.size() > options.maxUrlLength) {
            return fail("the URL is longer than " + std::to_string(options.maxUrlLength) +
                        " bytes");
        }
        const auto parsed = parseHttpUrl(current);
        if (const auto* problem = std::get_if<UrlProblem>(&parsed)) {
            return fail(problem->reason);
        }
        Exchange outcome = exchange(std::get<HttpTarget>(parsed), options);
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
