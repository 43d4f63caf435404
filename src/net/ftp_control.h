#pragma once

// The control connection: opening it, commands out, replies in. Whatever fails is told
// in the last-error text the session gave it, and a failure that leaves the server's
// state unknown closes the connection.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "net/ftp_client.h"
#include "net/ftp_reply_reader.h"
#include "net/socket_stream.h"

namespace quillora::net {

class FtpControl {
public:
    // Both outlive the connection: they are the session's.
    FtpControl(const FtpOptions& options, std::string& lastError);

    // Never shown in a last error, even where a server echoes it back.
    void setSecret(std::string secret) { secret_ = std::move(secret); }

    enum class Opened {
        ready,
        // The connect failed, or the connection was lost before any greeting: a failure
        // of the socket, which a second try may get past.
        socketFailure,
        failed,
    };
    // Looks the host up, connects to one of its addresses within the connect time-out,
    // then reads the greeting.
    Opened open(const std::string& host, std::uint16_t port);

    bool isOpen() const { return stream_.has_value(); }
    // The address the connection was made to.
    const Endpoint& server() const { return server_; }
    void close() noexcept;

    // Sends one command line.
    bool send(std::string_view verb, std::string_view argument = {});
    // Sends a command and reads its final reply.
    std::optional<FtpReply> exchange(std::string_view verb, std::string_view argument = {});

    FtpReplyWait startWait(std::string awaited) const {
        return reader_.startWait(std::move(awaited));
    }
    std::optional<FtpReply> nextReply(FtpReplyWait& wait);
    std::optional<FtpReply> finalReply(FtpReplyWait& wait);
    // Looks only at what has arrived: a final reply that is there already. Nothing when
    // none is, and also after a failure, which closes the connection as ever.
    std::optional<FtpReply> finalArrived(FtpReplyWait& wait);

    // Sets the last error; always false, for `return control.fail(...)`.
    bool fail(std::string text);
    // The whole reply on one line, for the last-error text, the secret masked.
    std::string quoted(const FtpReply& reply) const;

private:
    // The reply, or nothing after the failure has been told and the connection closed.
    std::optional<FtpReply> settle(FtpReplyOutcome outcome);

    const FtpOptions& options_;
    std::string& lastError_;
    std::string secret_;
    std::optional<Stream> stream_;
    Endpoint server_;
    FtpReplyReader reader_;
    // Whether the last failed wait found the connection lost.
    bool connectionLost_ = false;
};

// Why bytes could not be written, in words for the last error.
std::string describeSendProblem(const SendProblem& problem, std::chrono::milliseconds silence);

}  // namespace quillora::net
