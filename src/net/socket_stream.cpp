#include "net/socket_stream.h"

#include <linux/sockios.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <sys/socket.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <thread>

namespace quillora::net {

namespace {

// How often the end of a transfer looks at what the peer has acknowledged: while it has
// not closed, to count its reading as progress; once it has, for the acknowledgement of
// the last bytes, which comes at once from a peer that took them.
constexpr std::chrono::milliseconds kProgressCheck{100};
constexpr std::chrono::milliseconds kAfterCloseCheck{5};

bool wouldBlock(int error) {
    return error == EAGAIN || error == EWOULDBLOCK;
}

// Bytes written that the peer has not yet acknowledged, our FIN included.
int unacknowledged(int fd) {
    int count = 0;
    return ::ioctl(fd, SIOCOUTQ, &count) == 0 ? count : -1;
}

int pendingError(int fd) {
    int error = 0;
    socklen_t length = sizeof error;
    ::getsockopt(fd, SOL_SOCKET, SO_ERROR, &error, &length);
    return error;
}

}  // namespace

Stream::Stream(Dialled dialled)
    : socket_(std::move(dialled.socket)),
      connecting_(dialled.pending),
      connectDeadline_(dialled.deadline),
      connectTimeout_(dialled.timeout) {}

std::optional<SendProblem> Stream::sendAll(std::string_view bytes, const WaitLimits& limits,
                                           std::size_t* written) {
    Clock::time_point lastProgress = Clock::now();
    while (!bytes.empty()) {
        const ssize_t sent =
            ::send(socket_.get(), bytes.data(), bytes.size(), MSG_NOSIGNAL | MSG_DONTWAIT);
        if (sent > 0) {
            bytes.remove_prefix(static_cast<std::size_t>(sent));
            if (written) {
                *written += static_cast<std::size_t>(sent);
            }
            connecting_ = false;
            lastProgress = Clock::now();
        } else if (sent < 0 && wouldBlock(errno) && connecting_) {
            // Still being made: the silence starts once it is.
            if (auto failed = connectOutcome(socket_.get(),
                                             waitUntil(socket_.get(), POLLOUT, connectDeadline_),
                                             connectTimeout_)) {
                return SendProblem{SendProblem::Kind::NotConnected, std::move(*failed), {}};
            }
            connecting_ = false;
            lastProgress = Clock::now();
        } else if (sent < 0 && wouldBlock(errno)) {
            if (!waitUntil(socket_.get(), POLLOUT, limits.deadlineFrom(lastProgress))) {
                return SendProblem{SendProblem::Kind::Stalled, {}, {}};
            }
        } else if (sent < 0 && errno == EINTR) {
            continue;
        } else if (connecting_) {
            return SendProblem{SendProblem::Kind::NotConnected, {false, errnoText(errno)}, {}};
        } else {
            return SendProblem{SendProblem::Kind::Broken, {}, errnoText(sent < 0 ? errno : EPIPE)};
        }
    }
    return std::nullopt;
}

Stream::Received Stream::receive(std::span<char> space, Clock::time_point deadline) {
    for (;;) {
        if (!likelyReadable_ && !waitUntil(socket_.get(), POLLIN, deadline)) {
            return {0, StreamEnd::Silent};
        }
        const Received received = receiveArrived(space);
        if (received.count > 0 || received.end) {
            return received;
        }
    }
}

Stream::Received Stream::receiveArrived(std::span<char> space) {
    for (;;) {
        const ssize_t count = ::recv(socket_.get(), space.data(), space.size(), MSG_DONTWAIT);
        if (count > 0) {
            likelyReadable_ = static_cast<std::size_t>(count) == space.size();
            return {static_cast<std::size_t>(count), std::nullopt};
        }
        if (count == 0) {
            return {0, StreamEnd::Closed};
        }
        if (wouldBlock(errno)) {
            likelyReadable_ = false;
            return {};
        }
        if (errno != EINTR) {
            return {0, StreamEnd::Reset};
        }
    }
}

std::optional<StreamEnd> Stream::finishSending(const WaitLimits& limits) {
    if (::shutdown(socket_.get(), SHUT_WR) != 0) {
        return StreamEnd::Reset;
    }
    // The peer's close acknowledges what it had received by then. A peer that read to the
    // end, as it must, has acknowledged every byte and our own close with it; one that
    // closed without reading sends a reset as the rest arrives. Until it closes, every
    // byte it acknowledges is progress, as every byte it took was while they were written:
    // a slow peer may still be reading what the kernel holds for it.
    Clock::time_point lastProgress = Clock::now();
    int waiting = unacknowledged(socket_.get());
    bool peerClosed = false;
    std::array<char, 4096> passedOver;
    for (;;) {
        const Clock::time_point deadline = limits.deadlineFrom(lastProgress);
        const Clock::time_point look =
            std::min(deadline, Clock::now() + (peerClosed ? kAfterCloseCheck : kProgressCheck));
        if (peerClosed) {
            std::this_thread::sleep_until(look);
        } else {
            const Received received = receive(passedOver, look);
            if (received.count > 0) {
                lastProgress = Clock::now();
                continue;
            }
            if (received.end == StreamEnd::Reset) {
                return StreamEnd::Reset;
            }
            peerClosed = received.end == StreamEnd::Closed;
        }
        const int nowWaiting = unacknowledged(socket_.get());
        if (pendingError(socket_.get()) != 0 || nowWaiting < 0) {
            return StreamEnd::Reset;
        }
        if (nowWaiting == 0 && peerClosed) {
            return std::nullopt;
        }
        if (nowWaiting < waiting) {
            lastProgress = Clock::now();
        }
        waiting = nowWaiting;
        if (Clock::now() >= limits.deadlineFrom(lastProgress)) {
            return peerClosed ? StreamEnd::Closed : StreamEnd::Silent;
        }
    }
}

void Stream::abort() {
    const linger immediately{1, 0};
    ::setsockopt(socket_.get(), SOL_SOCKET, SO_LINGER, &immediately, sizeof immediately);
    socket_.reset();
}

}  // namespace quillora::net
