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

}  // namespace quillora::testing
