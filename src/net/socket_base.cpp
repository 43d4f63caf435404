/*
 * A descriptor that closes itself and a bounded poll() wait, shared by the socket code, plus text
 * helpers for errno values and durations. Each wait is measured against an absolute deadline, so
 * retries never stretch it.
 */
#include "net/socket_base.h"

#include <poll.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

namespace quillora::net {

FileDescriptor::~FileDescriptor() {
    reset();
}

// Setting fd_ to -1 after closing makes a second reset, or the destructor after a reset, do
// nothing.
void FileDescriptor::reset() noexcept {
    if (fd_ >= 0) {
        ::close(fd_);
        fd_ = -1;
    }
}

short waitUntil(int fd, short events, Clock::time_point deadline) {
    for (;;) {
        // Rounding up keeps a wait with 0.3 ms left at 1 ms instead of returning 0 before the
        // deadline.
        const auto left =
            std::chrono::ceil<std::chrono::milliseconds>(deadline - Clock::now()).count();
        if (left <= 0) {
            return 0;
        }
        pollfd watched{fd, events, 0};
        // Capped at 1 << 30 ms so the time left fits poll()'s int.
        const int ready = ::poll(&watched, 1, static_cast<int>(std::min<long long>(left, 1 << 30)));
        if (ready > 0) {
            return watched.revents;
        }
        // EINTR loops, and the time left is worked out afresh.
        if (ready < 0 && errno != EINTR) {
            return POLLERR;
        }
    }
}

std::string errnoText(int error) {
    return std::strerror(error);
}

std::string durationText(std::chrono::milliseconds duration) {
    // 20000 ms gives "20 s"; 1500 ms gives "1500 ms".
    return duration.count() % 1000 == 0 ? std::to_string(duration.count() / 1000) + " s"
                                        : std::to_string(duration.count()) + " ms";
}

}  // namespace quillora::net
