#pragma once

// Finding a server and connecting to it, for both clients. A name may have several
// addresses, and one of them may drop connection requests without a word: waiting out
// each in turn would spend the whole connect time-out on the first. So the attempts
// overlap as RFC 8305 ("Happy Eyeballs") has it: the next address is tried when the one
// before has failed or has not answered within a short delay, the earlier attempts stay
// open, the first connection made wins and the others are closed, all within the one
// connect time-out.

#include <sys/socket.h>

#include <chrono>
#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <variant>
#include <vector>

#include "net/socket_base.h"

namespace quillora::net {

struct Endpoint {
    sockaddr_storage address{};
    socklen_t length = 0;

    int family() const { return address.ss_family; }
    Endpoint withPort(std::uint16_t port) const;

    static std::optional<Endpoint> fromAddress(std::string_view address, std::uint16_t port);
};

// Where a host name leads: its addresses, or why there are none (a phrase such as "Name or
// service not known"). The system's resolver serves unless a test puts another in place.
using Resolver = std::function<std::variant<std::vector<Endpoint>, std::string>(
    const std::string& host, std::uint16_t port)>;

// An IP literal as it is; a name through `resolver`, or the system's when it is empty.
std::variant<std::vector<Endpoint>, std::string> resolveHost(const std::string& host,
                                                             std::uint16_t port,
                                                             const Resolver& resolver = {});

// How long an attempt has before the next address is tried beside it: RFC 8305's
// recommended delay.
inline constexpr std::chrono::milliseconds kConnectionAttemptDelay{250};

// A socket that connect() was called on.
struct Dialled {
    FileDescriptor socket;
    // Still being made when it was handed over: the first write finds out how that ended,
    // and waits for it until `deadline` (the connect time-out, `timeout`, counted from the
    // start of the dial).
    bool pending = false;
    Clock::time_point deadline{};
    std::chrono::milliseconds timeout{};
    // The address it was made to: a client that opens a second connection to the same
    // server (FTP's data connection) goes there.
    Endpoint peer{};
};

struct DialFailure {
    // No address took the connection within the time-out; otherwise each one refused or
    // failed, and `reason` is the last one's, in the system's words.
    bool timedOut = false;
    std::string reason;
};

// Connects to one of `endpoints` (in the order given, address families taking turns)
// within `timeout`. With `mayHandOverPending`, an attempt that is the only one left is
// handed over while it is still being made, so that the caller's first write waits for it
// only if it must: on loopback or a near server it need not, and the connection costs no
// more system calls than the socket's own.
std::variant<Dialled, DialFailure> dial(std::span<const Endpoint> endpoints,
                                        std::chrono::milliseconds timeout,
                                        bool mayHandOverPending = false);

// How a connection being made has ended once poll() saw `seen` on its socket (0: nothing
// before its deadline): nothing when it is made.
std::optional<DialFailure> connectOutcome(int fd, short seen, std::chrono::milliseconds timeout);

}  // namespace quillora::net
