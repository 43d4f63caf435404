#pragma once

// A small synchronous FTP client for one job: log in, store one file, log out,
// with exactly the command sequence the upload server expects.

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "net/socket_dial.h"

namespace quillora::net {

struct FtpOptions {
    // The control connection's addresses are tried as the dialler does, all within this;
    // so is the data connection.
    std::chrono::milliseconds connectTimeout{std::chrono::seconds(60)};
    // Silence that fails any wait for a reply or for data.
    std::chrono::milliseconds replyTimeout{std::chrono::seconds(60)};
    // Pause before the one repeat of a connect that failed before any greeting.
    std::chrono::milliseconds reconnectDelay{std::chrono::milliseconds(500)};

    // What a server may make one reply cost us. A server that keeps talking re-arms the
    // silence time-out for ever; these bounds end the step instead, like a time-out.
    // Preliminary (1xx) replies that one command may draw before its final reply; a
    // command needs one or two.
    int maxPreliminaryReplies = 8;
    // The longest wait for one final reply, preliminary ones included, however steadily
    // its lines trickle in. After a file's last byte it bounds the close of the data
    // connection and the reply that ends the transfer together.
    std::chrono::milliseconds maxReplyDuration{std::chrono::seconds(120)};
    // The most bytes one reply may take, line breaks included: the longest feature lists
    // and banners are a few KiB.
    std::size_t maxReplySize = 64 * 1024;

    // Where host names lead; the system's resolver when empty.
    Resolver resolver{};
};

class FtpClient {
public:
    explicit FtpClient(FtpOptions options = {});
    ~FtpClient();
    FtpClient(const FtpClient&) = delete;
    FtpClient& operator=(const FtpClient&) = delete;

    void setHost(std::string host);
    void setPort(std::uint16_t port);
    void setUserName(std::string userName);
    void setPassword(std::string password);
    // Transfers are always passive, and always plain: with passive mode off or TLS on,
    // connect() fails at once and says why in lastError().
    void setPassive(bool passive);
    void setTls(bool tls);

    // Connects and logs in.
    // A connection lost before the greeting is tried once more after reconnectDelay.
    // SYST and FEAT only inform: whatever becomes of them does not fail the connect, and
    // when they cost the connection, the upload that follows fails and says so.
    bool connect();
    // Stores the local file under `remoteName` in the log-in directory.
    // Blanks, tabs and line breaks are taken off the ends of both first. The name goes out as the
    // bytes given (UTF-8 here), whether or not the server lists UTF8. A path that is no regular
    // file, or a name with "/" or a line break inside, fails before anything is sent.
    // It succeeds only when every byte was written, the server acknowledged them all and
    // closed the data connection in order, and its reply after that is positive: a server
    // that ends the transfer before the file's end arrived has not got the file.
    bool upload(std::string_view localPath, std::string_view remoteName);
    // Sends QUIT and closes; failures here are ignored.
    void disconnect();

    // None of these throws: whatever goes wrong inside is that call's failure.

    // What went wrong last; never shows the password.
    const std::string& lastError() const noexcept;

private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

}  // namespace quillora::net
