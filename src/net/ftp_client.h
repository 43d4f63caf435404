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
    void setPassive(bool passive);
    void setTls(bool tls);

    // Connects and logs in.
    bool connect();
    // Stores the local file under `remoteName` in the log-in directory.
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
