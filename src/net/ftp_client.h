#pragma once

// A small synchronous FTP client for one job: log in, store one file, log out,
// with exactly the command sequence the upload server expects.

#include <chrono>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

namespace quillora::net {

struct FtpOptions {
    std::chrono::milliseconds connectTimeout{std::chrono::seconds(60)};
    // Silence that fails any wait for a reply or for data.
    std::chrono::milliseconds replyTimeout{std::chrono::seconds(60)};
    // Pause before the one repeat of a connect that failed before any greeting.
    std::chrono::milliseconds reconnectDelay{std::chrono::milliseconds(500)};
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
    bool connect();
    // Stores the local file under `remoteName` in the log-in directory.
    // Blanks, tabs and line breaks are taken off the ends of both first. The name goes out as the
    // bytes given (UTF-8 here), whether or not the server lists UTF8. A path that is no regular
    // file, or a name with "/" or a line break inside, fails before anything is sent.
    bool upload(std::string_view localPath, std::string_view remoteName);
    // Sends QUIT and closes; failures here are ignored.
    void disconnect();

    // What went wrong last; never shows the password.
    const std::string& lastError() const noexcept;

private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

}  // namespace quillora::net
