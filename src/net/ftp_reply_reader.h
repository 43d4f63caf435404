#pragma once

// Reading replies off the control connection within the bounds a server cannot stretch:
// the silence, which every byte that arrives starts again; the longest wait for one
// final reply however steadily its lines trickle in; the preliminary replies one command
// may draw; and the size of one reply, which is all the bytes ever held for it.

#include <chrono>
#include <cstddef>
#include <optional>
#include <string>
#include <variant>

#include "net/ftp_client.h"
#include "net/ftp_text.h"
#include "net/socket_stream.h"

namespace quillora::net {

// One wait for a command's final reply (or the greeting), with the bounds it runs under.
struct FtpReplyWait {
    // What is waited for, as the last error names it: "greeting", "reply to USER".
    std::string awaited;
    Clock::time_point deadline;
    int preliminaries = 0;
};

// Why a wait ended without a reply. After any of these the connection's state is unknown.
struct FtpReplyFailure {
    std::string reason;
    // The connection closed or broke, rather than falling silent or speaking something else.
    bool connectionLost = false;
};

using FtpReplyOutcome = std::variant<FtpReply, FtpReplyFailure>;

class FtpReplyReader {
public:
    explicit FtpReplyReader(const FtpOptions& options);

    // A wait that starts now.
    FtpReplyWait startWait(std::string awaited) const;

    // The next reply, preliminary ones included.
    FtpReplyOutcome next(Stream& control, FtpReplyWait& wait);
    // The reply that ends a command, after any preliminary ones.
    FtpReplyOutcome final(Stream& control, FtpReplyWait& wait);
    // Looks only at what has arrived: the first final reply in it, or a failure; nothing
    // when no final reply is there yet.
    std::optional<FtpReplyOutcome> finalArrived(Stream& control, FtpReplyWait& wait);

    // For a new connection: what was read of the last one is dropped.
    void clear() noexcept;

private:
    // The next reply among the bytes received, a failure, or nothing when it has not
    // come whole yet.
    std::optional<FtpReplyOutcome> takeReceived(const FtpReplyWait& wait);
    // Counts a preliminary reply against the bound: a failure when it is one too many.
    std::optional<FtpReplyFailure> countPreliminary(FtpReplyWait& wait) const;
    FtpReplyFailure tooSlow(const FtpReplyWait& wait) const;

    std::chrono::milliseconds silence_;
    std::chrono::milliseconds maxDuration_;
    int maxPreliminaries_;
    std::size_t maxSize_;
    // Bytes read but not yet taken as a reply, and how far they have been looked at.
    std::string inbox_;
    FtpReplyScanner scanner_;
};

}  // namespace quillora::net
