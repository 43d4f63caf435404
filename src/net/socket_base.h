#pragma once

// What both clients' sockets share: a descriptor that closes itself, and one bounded wait.
// Every connection is a non-blocking socket used in blocking style: each wait is one
// poll() that ends by a deadline the caller works out, so a peer cannot hold a step for
// longer than the rules that step runs under.

#include <chrono>
#include <string>
#include <utility>

namespace quillora::net {

using Clock = std::chrono::steady_clock;

class FileDescriptor {
public:
    explicit FileDescriptor(int fd = -1) noexcept : fd_(fd) {}
    ~FileDescriptor();
    FileDescriptor(FileDescriptor&& other) noexcept : fd_(std::exchange(other.fd_, -1)) {}
    FileDescriptor& operator=(FileDescriptor&& other) noexcept {
        std::swap(fd_, other.fd_);
        return *this;
    }
    FileDescriptor(const FileDescriptor&) = delete;
    FileDescriptor& operator=(const FileDescriptor&) = delete;

    int get() const noexcept { return fd_; }
    bool valid() const noexcept { return fd_ >= 0; }
    void reset() noexcept;

private:
    int fd_;
};

// Waits until `fd` is ready for `events` or `deadline` has passed: what poll() saw, or 0
// for the latter. A poll that fails counts as an error seen; the call that follows tells.
short waitUntil(int fd, short events, Clock::time_point deadline);

// The system's words for an errno value.
std::string errnoText(int error);

// "20 s", or "1500 ms" where whole seconds would not be exact.
std::string durationText(std::chrono::milliseconds duration);

}  // namespace quillora::net
