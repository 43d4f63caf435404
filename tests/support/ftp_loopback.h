#pragma once

// Where the test FTP servers listen. Each test asks for a loopback address of its own,
// so that ctest can run tests side by side, on FTP's own port 21 where the process may
// bind it (CI runs as root) and on an ephemeral port otherwise.

#include <cstdint>
#include <functional>
#include <optional>
#include <string>

namespace quillora::testing {

enum class BindOutcome { bound, inUse, failed };

// Port 21 when this process may bind it, 0 (an ephemeral port) otherwise.
std::uint16_t defaultFtpTestPort();

// Calls `tryBind(address, port)` until it binds: first `preferredAddress` on `port`
// (empty: `defaultFtpTestPort()`); while the port is taken, the next addresses of 127/8;
// when that does not help or binding fails otherwise, an ephemeral port on the preferred
// address. False when nothing could be bound.
bool bindOnLoopback(const std::string& preferredAddress, std::optional<std::uint16_t> port,
                    const std::function<BindOutcome(const std::string&, std::uint16_t)>& tryBind);

// A loopback address and port where connection attempts meet one of the two ends a host
// can give them: refused at once (a bound socket that does not listen), or dropped without
// a word (a listener that never accepts, whose queue a connection of its own fills, so that
// the kernel drops every further attempt, as a firewall that says nothing does).
class ClosedPort {
public:
    enum class Kind { refuses, dropsAttempts };
    // Port 0: an ephemeral one. Throws std::runtime_error when it cannot be set up.
    ClosedPort(Kind kind, const std::string& address, std::uint16_t port = 0);
    ~ClosedPort();
    ClosedPort(const ClosedPort&) = delete;
    ClosedPort& operator=(const ClosedPort&) = delete;

    std::uint16_t port() const { return port_; }

private:
    void closeAll() noexcept;

    int socket_ = -1;
    int filler_ = -1;
    std::uint16_t port_ = 0;
};

}  // namespace quillora::testing
