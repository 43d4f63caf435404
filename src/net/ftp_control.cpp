#include "net/ftp_control.h"

#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>

#include <utility>
#include <variant>
#include <vector>

namespace quillora::net {

FtpControl::FtpControl(const FtpOptions& options, std::string& lastError)
    : options_(options), lastError_(lastError), reader_(options) {}

FtpControl::Opened FtpControl::open(const std::string& host, std::uint16_t port) {
    close();
    const std::string where = host + " port " + std::to_string(port);
    // A name that cannot be looked up is no failure of the socket: trying it again at
    // once would not help.
    auto addresses = resolveHost(host, port, options_.resolver);
    if (const auto* problem = std::get_if<std::string>(&addresses)) {
        fail("cannot look up " + host + ": " + *problem);
        return Opened::failed;
    }
    auto dialled = dial(std::get<std::vector<Endpoint>>(addresses), options_.connectTimeout);
    if (const auto* failure = std::get_if<DialFailure>(&dialled)) {
        fail("cannot connect to " + where + ": " + failure->reason);
        return Opened::socketFailure;
    }
    Dialled& connected = std::get<Dialled>(dialled);
    server_ = connected.peer;
    // A command goes out in one write; none waits for the one before to be acknowledged.
    const int on = 1;
    ::setsockopt(connected.socket.get(), IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
    stream_.emplace(std::move(connected));

    // The reply wait fails the greeting itself; only a connection lost without any
    // greeting counts as the socket-level failure worth a second try.
    FtpReplyWait wait = startWait("greeting");
    std::optional<FtpReply> greeting = finalReply(wait);
    if (!greeting) {
        return connectionLost_ ? Opened::socketFailure : Opened::failed;
    }
    if (!greeting->positive()) {
        close();
        fail("the server at " + where + " refused the connection: " + quoted(*greeting));
        return Opened::failed;
    }
    return Opened::ready;
}

void FtpControl::close() noexcept {
    stream_.reset();
    reader_.clear();
}

bool FtpControl::send(std::string_view verb, std::string_view argument) {
    std::string line(verb);
    if (!argument.empty()) {
        line += ' ';
        line += argument;
    }
    line += "\r\n";
    if (auto problem = stream_->sendAll(line, WaitLimits{options_.replyTimeout})) {
        // The argument is not quoted: for PASS it is the password.
        close();
        return fail("sending " + std::string(verb) +
                    " failed: " + describeSendProblem(*problem, options_.replyTimeout));
    }
    return true;
}

std::optional<FtpReply> FtpControl::exchange(std::string_view verb, std::string_view argument) {
    if (!send(verb, argument)) {
        return std::nullopt;
    }
    FtpReplyWait wait = startWait("reply to " + std::string(verb));
    return finalReply(wait);
}

std::optional<FtpReply> FtpControl::settle(FtpReplyOutcome outcome) {
    if (auto* reply = std::get_if<FtpReply>(&outcome)) {
        return std::move(*reply);
    }
    auto& failure = std::get<FtpReplyFailure>(outcome);
    close();
    connectionLost_ = failure.connectionLost;
    fail(std::move(failure.reason));
    return std::nullopt;
}

std::optional<FtpReply> FtpControl::nextReply(FtpReplyWait& wait) {
    connectionLost_ = false;
    return settle(reader_.next(*stream_, wait));
}

std::optional<FtpReply> FtpControl::finalReply(FtpReplyWait& wait) {
    connectionLost_ = false;
    return settle(reader_.final(*stream_, wait));
}

std::optional<FtpReply> FtpControl::finalArrived(FtpReplyWait& wait) {
    std::optional<FtpReplyOutcome> arrived = reader_.finalArrived(*stream_, wait);
    if (!arrived) {
        return std::nullopt;
    }
    return settle(std::move(*arrived));
}

bool FtpControl::fail(std::string text) {
    lastError_ = std::move(text);
    return false;
}

std::string FtpControl::quoted(const FtpReply& reply) const {
    // We never put the secret in a message ourselves, but a server may echo it back.
    std::string text = maskSecret(reply.text, secret_);
    for (char& c : text) {
        if (c == '\n') {
            c = ' ';
        }
    }
    return "\"" + text + "\"";
}

std::string describeSendProblem(const SendProblem& problem, std::chrono::milliseconds silence) {
    switch (problem.kind) {
        case SendProblem::Kind::Stalled:
            return "nothing could be written for " + durationText(silence);
        case SendProblem::Kind::NotConnected:
            return problem.connect.reason;
        case SendProblem::Kind::Broken:
            break;
    }
    return problem.reason;
}

}  // namespace quillora::net
