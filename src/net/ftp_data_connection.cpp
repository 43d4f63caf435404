#include "net/ftp_data_connection.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <span>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

namespace quillora::net {

namespace {

// Large enough that a transfer costs a few system calls per block, small enough to stay
// in the cache between the read from the file and the write to the socket.
constexpr std::size_t kBlockSize = 256 * 1024;

}  // namespace

std::optional<std::string> FtpLocalFile::open(const std::string& path) {
    fd_ = FileDescriptor(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
    if (!fd_.valid()) {
        return "cannot open \"" + path + "\": " + errnoText(errno);
    }
    struct stat info {};
    if (::fstat(fd_.get(), &info) != 0) {
        return "cannot read the size of \"" + path + "\": " + errnoText(errno);
    }
    // A folder chosen as the attachment opens without complaint on Linux, but it has no
    // bytes to send; it fails here, like any file that cannot be read, so the send action
    // reports a failed transfer and nothing reaches the server.
    if (!S_ISREG(info.st_mode)) {
        return "\"" + path + "\" is not a regular file";
    }
    ::posix_fadvise(fd_.get(), 0, 0, POSIX_FADV_SEQUENTIAL);
    return std::nullopt;
}

ssize_t FtpLocalFile::read(char* buffer, std::size_t size) {
    ssize_t count = 0;
    do {
        count = ::read(fd_.get(), buffer, size);
    } while (count < 0 && errno == EINTR);
    return count;
}

std::optional<std::uint16_t> requestDataPort(FtpControl& control, bool epsvOffered) {
    if (epsvOffered) {
        std::optional<FtpReply> reply = control.exchange("EPSV");
        if (!reply) {
            return std::nullopt;
        }
        if (reply->positive()) {
            std::optional<std::uint16_t> port = parseEpsvPort(reply->text);
            if (!port) {
                control.fail("the EPSV reply names no port: " + control.quoted(*reply));
            }
            return port;
        }
    }
    std::optional<FtpReply> reply = control.exchange("PASV");
    if (!reply) {
        return std::nullopt;
    }
    if (!reply->positive()) {
        control.fail("the server refused a passive data connection: " + control.quoted(*reply));
        return std::nullopt;
    }
    std::optional<std::uint16_t> port = parsePasvPort(reply->text);
    if (!port) {
        control.fail("the PASV reply names no address and port: " + control.quoted(*reply));
    }
    return port;
}

std::optional<FtpDataConnection> FtpDataConnection::open(FtpControl& control,
                                                         const FtpOptions& options,
                                                         std::uint16_t port) {
    const Endpoint endpoint = control.server().withPort(port);
    auto dialled = dial(std::span(&endpoint, 1), options.connectTimeout);
    if (const auto* failure = std::get_if<DialFailure>(&dialled)) {
        control.fail("cannot open the data connection to port " + std::to_string(port) + ": " +
                     failure->reason);
        return std::nullopt;
    }
    return FtpDataConnection(control, options, std::move(std::get<Dialled>(dialled)));
}

bool FtpDataConnection::abandon() {
    stream_.abort();
    return false;
}

bool FtpDataConnection::declined(const std::string& remoteName, const FtpReply& reply) {
    return control_->fail("the server did not take \"" + remoteName +
                          "\": " + control_->quoted(reply));
}

bool FtpDataConnection::endedEarly(const std::string& remoteName, const FtpReply& reply) {
    if (!reply.positive()) {
        return declined(remoteName, reply);
    }
    return notTaken(remoteName, "it answered before the file was sent: " + control_->quoted(reply));
}

bool FtpDataConnection::store(FtpLocalFile& file, const std::string& path,
                              const std::string& remoteName) {
    if (!control_->send("STOR", remoteName)) {
        return abandon();
    }
    // STOR's first reply must be a preliminary one that lets the bytes go: a final reply
    // now, even a positive one, means the server has not got the file.
    FtpReplyWait wait = control_->startWait("reply to STOR");
    std::optional<FtpReply> reply = control_->nextReply(wait);
    if (!reply) {
        return abandon();
    }
    if (!reply->preliminary()) {
        abandon();
        if (!reply->positive()) {
            return control_->fail("the server refused to store \"" + remoteName +
                                  "\": " + control_->quoted(*reply));
        }
        return endedEarly(remoteName, *reply);
    }
    ++wait.preliminaries;
    if (!sendFile(file, path, remoteName)) {
        return abandon();
    }
    return finish(wait, remoteName);
}

bool FtpDataConnection::notTaken(const std::string& remoteName, const std::string& how) {
    return control_->fail("the server did not take the whole of \"" + remoteName + "\": " + how);
}

bool FtpDataConnection::sendFile(FtpLocalFile& file, const std::string& path,
                                 const std::string& remoteName) {
    std::vector<char> block(kBlockSize);
    for (;;) {
        const ssize_t count = file.read(block.data(), block.size());
        if (count < 0) {
            return control_->fail("reading \"" + path + "\" failed: " + errnoText(errno));
        }
        if (count == 0) {
            return true;
        }
        const std::string_view bytes(block.data(), static_cast<std::size_t>(count));
        if (auto problem = stream_.sendAll(bytes, WaitLimits{options_->replyTimeout})) {
            return notTaken(remoteName, "sending the file failed: " +
                                            describeSendProblem(*problem, options_->replyTimeout));
        }
    }
}

bool FtpDataConnection::finish(FtpReplyWait& wait, const std::string& remoteName) {
    // In stream mode only the end of the data connection tells the server where the file
    // ends, so a final reply that came before the last byte went cannot confirm the whole
    // file. Only what has arrived is looked at.
    if (std::optional<FtpReply> early = control_->finalArrived(wait)) {
        abandon();
        return endedEarly(remoteName, *early);
    }
    if (!control_->isOpen()) {
        return abandon();
    }
    // The kernel took the bytes, which says nothing of the server: only its orderly close
    // after it acknowledged every byte, our end of the file included, shows that it read
    // them all. One that closed or reset the connection unread has not got the file,
    // whatever it answers then.
    wait.awaited = "reply that ends the transfer";
    wait.deadline = Clock::now() + options_->maxReplyDuration;
    if (const auto end = stream_.finishSending(WaitLimits{options_->replyTimeout, wait.deadline})) {
        abandon();
        switch (*end) {
            case StreamEnd::Reset:
                return notTaken(remoteName, "it reset the data connection");
            case StreamEnd::Closed:
                return notTaken(remoteName,
                                "it closed the data connection before it had acknowledged every "
                                "byte");
            case StreamEnd::Silent:
                break;
        }
        if (Clock::now() >= wait.deadline) {
            return notTaken(remoteName, "the transfer did not end within " +
                                            durationText(options_->maxReplyDuration));
        }
        return notTaken(remoteName, "it neither read more nor closed the data connection for " +
                                        durationText(options_->replyTimeout));
    }
    std::optional<FtpReply> reply = control_->finalReply(wait);
    if (!reply) {
        return false;
    }
    return reply->positive() || declined(remoteName, *reply);
}

}  // namespace quillora::net
