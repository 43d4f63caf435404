#pragma once

// A real FTP server (tests/support/ftp_server.py on pyftpdlib) in a process of its own,
// listening on loopback for as long as this object lives. It serves one account out of
// one folder and logs every command it receives.

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace quillora::testing {

struct FtpServerOptions {
    // The loopback address asked for; when its port is already taken, a following
    // address of 127/8 is used (see `address()`).
    std::string address = "127.0.0.1";
    // Empty: 21 when this process may bind it, an ephemeral port otherwise.
    std::optional<std::uint16_t> port;
    std::string userName = "quillora-upload";
    std::string password = "upload-secret";
    // The account's folder, where uploads land. Empty: a fresh temporary folder,
    // removed with the server.
    std::filesystem::path directory;
};

class FtpServerProcess {
public:
    // The password as the command log shows it.
    static constexpr const char* kPasswordMask = "***";

    // Returns once the server listens; throws std::runtime_error when it cannot start.
    explicit FtpServerProcess(FtpServerOptions options = {});
    ~FtpServerProcess();
    FtpServerProcess(const FtpServerProcess&) = delete;
    FtpServerProcess& operator=(const FtpServerProcess&) = delete;

    const std::string& address() const { return address_; }
    std::uint16_t port() const { return port_; }
    const std::string& userName() const { return options_.userName; }
    const std::string& password() const { return options_.password; }
    const std::filesystem::path& directory() const { return options_.directory; }

    // Every command line received so far, oldest first, PASS's argument as kPasswordMask.
    // A command is logged before the server answers it.
    std::vector<std::string> commands() const;

    // Ends the server; the destructor does it otherwise.
    void stop();

private:
    FtpServerOptions options_;
    std::filesystem::path scratch_;  // the command log, and the folder when none was given
    std::string address_;
    std::uint16_t port_ = 0;
    int pid_ = -1;
    int stdinPipe_ = -1;  // the server ends when this closes, even if we die first
};

}  // namespace quillora::testing
