#pragma once

// A connected TCP socket, used in blocking style: every wait is one poll() that ends by a
// deadline worked out from the caller's limits, never by a timer of its own.

#include <algorithm>
#include <chrono>
#include <cstddef>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "net/socket_base.h"
#include "net/socket_dial.h"

namespace quillora::net {

// How long one wait for the peer may last: until `silence` has passed since the last
// byte that counted, and never past `bound`.
struct WaitLimits {
    std::chrono::milliseconds silence;
    Clock::time_point bound = Clock::time_point::max();

    Clock::time_point deadlineFrom(Clock::time_point lastByte) const {
        return lastByte + silence < bound ? lastByte + silence : bound;
    }

    // Limits that end at `deadline`, whatever moves before it.
    static WaitLimits until(Clock::time_point deadline) {
        const auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - Clock::now());
        return {std::max(left, std::chrono::milliseconds::zero()), deadline};
    }
};

// How a connection can stop bringing bytes.
enum class StreamEnd {
    Closed,  // an orderly close by the peer
    Reset,   // an abortive close, or a broken connection
    Silent,  // nothing came by the deadline
};

// Why bytes could not be written.
struct SendProblem {
    enum class Kind {
        NotConnected,  // the connection that was still being made failed: see `connect`
        Stalled,       // nothing could be written within the limits
        Broken,        // the connection broke: `reason` in the system's words
    };
    Kind kind;
    DialFailure connect;
    std::string reason;
};

class Stream {
public:
    explicit Stream(Dialled dialled);

    int fd() const { return socket_.get(); }

    // Writes all of `bytes`. A connection still being made is first waited for, until
    // its connect deadline; then each wait lasts as `limits` allow, the silence counted
    // from the last byte written. `written`, when given, counts what went, also when
    // the rest could not.
    std::optional<SendProblem> sendAll(std::string_view bytes, const WaitLimits& limits,
                                       std::size_t* written = nullptr);

    // Reads what has come, up to the size of `space`, waiting until `deadline` at most.
    struct Received {
        std::size_t count = 0;
        std::optional<StreamEnd> end;
    };
    Received receive(std::span<char> space, Clock::time_point deadline);
    // Reads what has already come, up to the size of `space`, without waiting: a count of
    // 0 and no end when nothing has.
    Received receiveArrived(std::span<char> space);

    // Ends the sending side and waits until the peer has taken every byte and closed its
    // side in order. Bytes the peer sends meanwhile are passed over; they and every byte
    // it acknowledges count as progress. Nothing when it did; otherwise how the connection
    // ended instead: Reset for an abortive close, Closed for an orderly one before every
    // byte was taken, Silent when neither came within `limits`.
    std::optional<StreamEnd> finishSending(const WaitLimits& limits);

    // Closes at once with a reset, so that the peer cannot take what it got for all.
    void abort();

private:
    FileDescriptor socket_;
    bool connecting_;
    Clock::time_point connectDeadline_;
    std::chrono::milliseconds connectTimeout_;
    // After a read that filled its space more is likely waiting, so the read comes
    // first; otherwise a poll saves a read that would find nothing.
    bool likelyReadable_ = false;
};

}  // namespace quillora::net
