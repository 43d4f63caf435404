#include "net/ftp_client.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <boost/asio/connect.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <cerrno>
#include <cstring>
#include <functional>
#include <optional>
#include <thread>
#include <utility>
#include <vector>

#include "net/failure_boundary.h"
#include "net/ftp_text.h"

namespace quillora::net {

namespace {

namespace asio = boost::asio;
using tcp = asio::ip::tcp;
using boost::system::error_code;
using std::chrono::milliseconds;
using Clock = std::chrono::steady_clock;

// Large enough that a transfer costs a few system calls per block, small enough to stay
// in the cache between the read from the file and the write to the socket.
constexpr std::size_t kBlockSize = 256 * 1024;
constexpr std::size_t kReadChunk = 4096;

std::string describe(const error_code& error) {
    return error.message();
}

std::string describeErrno(int error) {
    return std::strerror(error);
}

std::string millisecondsText(milliseconds duration) {
    return std::to_string(duration.count()) + " ms";
}

// A local file opened for reading, closed when it goes.
class LocalFile {
public:
    LocalFile() = default;
    ~LocalFile() {
        if (fd_ >= 0) {
            ::close(fd_);
        }
    }
    LocalFile(const LocalFile&) = delete;
    LocalFile& operator=(const LocalFile&) = delete;

    // The reason it cannot be sent, or nothing when it is open and sized.
    std::optional<std::string> open(const std::string& path) {
        fd_ = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
        if (fd_ < 0) {
            return "cannot open \"" + path + "\": " + describeErrno(errno);
        }
        struct stat info {};
        if (::fstat(fd_, &info) != 0) {
            return "cannot read the size of \"" + path + "\": " + describeErrno(errno);
        }
        // A folder chosen as the attachment opens without complaint on Linux, but it has
        // no bytes to send; it fails here, like any file that cannot be read, so the
        // send action reports a failed transfer and nothing reaches the server.
        if (!S_ISREG(info.st_mode)) {
            return "\"" + path + "\" is not a regular file";
        }
        ::posix_fadvise(fd_, 0, 0, POSIX_FADV_SEQUENTIAL);
        return std::nullopt;
    }

    // Bytes read into `buffer`; 0 at the end; -1 with errno set on failure.
    ssize_t read(char* buffer, std::size_t size) {
        ssize_t count = 0;
        do {
            count = ::read(fd_, buffer, size);
        } while (count < 0 && errno == EINTR);
        return count;
    }

private:
    int fd_ = -1;
};

}  // namespace

struct FtpClient::Impl {
    FtpOptions options;
    std::string host;
    std::uint16_t port = 21;
    std::string userName;
    std::string password;
    bool passive = true;
    bool tls = false;
    std::string lastError;

    // The connection's machinery. After an exception nothing in it can be trusted (a
    // handler may still point at a frame that is gone), so it is dropped whole and made
    // afresh when next needed.
    struct Link {
        Link() : control(io) {}
        asio::io_context io;
        tcp::socket control;
    };
    std::optional<Link> link_;
    // Control-connection bytes read but not yet taken as a reply.
    std::string inbox;
    asio::ip::address serverAddress;
    FtpFeatures features;
    // Why the connection went while SYST or FEAT were asked, which did not fail the log-in.
    std::string lostDuringLogIn;
    // Whether the last failed wait for a reply found the connection broken, rather than
    // silent or speaking something else.
    bool connectionBroke = false;

    // One wait for a command's final reply (or the greeting), with the bounds it runs under.
    struct ReplyWait {
        std::string awaited;
        Clock::time_point deadline;
        int preliminaries = 0;
    };

    enum class Opened { ready, socketFailure, failed };

    Link& link() {
        if (!link_) {
            link_.emplace();
        }
        return *link_;
    }
    asio::io_context& io() { return link().io; }
    tcp::socket& control() { return link().control; }

    void dropLink() noexcept {
        link_.reset();
        inbox.clear();
    }

    bool fail(std::string text) {
        lastError = std::move(text);
        return false;
    }

    // Runs `work` so that nothing it throws leaves the client: the exception becomes this
    // call's failure and the connection is given up.
    template <typename Work>
    bool guarded(std::string_view context, Work&& work) {
        bool settled = false;
        const bool done = withinFailureBoundary(lastError, context, [&] {
            const bool result = work();
            settled = true;
            return result;
        });
        if (!settled) {
            dropLink();
        }
        return done;
    }

    // The whole reply on one line, for the last-error text. We never put the password in
    // a message ourselves, but a server may echo it back.
    std::string quoted(const FtpReply& reply) const {
        std::string text = maskSecret(reply.text, password);
        for (char& c : text) {
            if (c == '\n') {
                c = ' ';
            }
        }
        return "\"" + text + "\"";
    }

    // Runs the one operation that was just started until it completes. When `limit`
    // passes first, `abandon` makes it complete (with an error) and the answer is false.
    bool runFor(milliseconds limit, const std::function<void()>& abandon) {
        io().restart();
        io().run_for(limit);
        if (io().stopped()) {
            return true;
        }
        abandon();
        io().run();
        return false;
    }

    void closeControl() {
        error_code ignored;
        control().close(ignored);
        inbox.clear();
    }

    // Writes all of `bytes`; every write that makes no progress for `limit` fails it.
    std::optional<std::string> writeAll(tcp::socket& socket, const char* bytes, std::size_t size,
                                        milliseconds limit) {
        while (size > 0) {
            error_code error;
            std::size_t written = 0;
            socket.async_write_some(asio::buffer(bytes, size),
                                    [&](const error_code& e, std::size_t n) {
                                        error = e;
                                        written = n;
                                    });
            if (!runFor(limit, [&] { socket.close(error); })) {
                return "nothing could be written for " + millisecondsText(limit);
            }
            if (error) {
                return describe(error);
            }
            bytes += written;
            size -= written;
        }
        return std::nullopt;
    }

    bool sendCommand(std::string_view verb, std::string_view argument = {}) {
        std::string line(verb);
        if (!argument.empty()) {
            line += ' ';
            line += argument;
        }
        line += "\r\n";
        if (auto problem = writeAll(control(), line.data(), line.size(), options.replyTimeout)) {
            // The argument is not quoted: for PASS it is the password.
            closeControl();
            return fail("sending " + std::string(verb) + " failed: " + *problem);
        }
        return true;
    }

    ReplyWait startWait(std::string awaited) const {
        return {std::move(awaited), Clock::now() + options.maxReplyDuration, 0};
    }

    // A step that cannot go on: the connection is given up, as the server's state is
    // unknown.
    std::nullopt_t giveUp(std::string reason) {
        closeControl();
        fail(std::move(reason));
        return std::nullopt;
    }

    // The next reply of `wait` already received whole, if there is one.
    std::optional<FtpReplyScan> takeReceivedReply(const ReplyWait& wait) {
        FtpReplyScan scan = scanFtpReply(inbox, options.maxReplySize);
        switch (scan.state) {
            case FtpReplyScan::State::complete:
                inbox.erase(0, scan.consumed);
                return scan;
            case FtpReplyScan::State::malformed:
                return giveUp("the " + wait.awaited + " is not an FTP reply");
            case FtpReplyScan::State::tooLong:
                return giveUp("the " + wait.awaited + " is longer than " +
                              std::to_string(options.maxReplySize) + " bytes");
            case FtpReplyScan::State::incomplete:
                break;
        }
        return scan;
    }

    // The next reply, preliminary ones included.
    std::optional<FtpReply> readReply(ReplyWait& wait) {
        std::array<char, kReadChunk> chunk;
        connectionBroke = false;
        for (;;) {
            std::optional<FtpReplyScan> scan = takeReceivedReply(wait);
            if (!scan) {
                return std::nullopt;
            }
            if (scan->state == FtpReplyScan::State::complete) {
                return std::move(scan->reply);
            }
            const auto left =
                std::chrono::duration_cast<milliseconds>(wait.deadline - Clock::now());
            if (left <= milliseconds::zero()) {
                return giveUp("the " + wait.awaited + " did not end within " +
                              millisecondsText(options.maxReplyDuration));
            }
            const milliseconds limit = std::min(options.replyTimeout, left);
            error_code error;
            std::size_t count = 0;
            control().async_read_some(asio::buffer(chunk), [&](const error_code& e, std::size_t n) {
                error = e;
                count = n;
            });
            if (!runFor(limit, [&] { control().close(error); })) {
                if (limit < options.replyTimeout) {
                    return giveUp("the " + wait.awaited + " did not end within " +
                                  millisecondsText(options.maxReplyDuration));
                }
                return giveUp("no " + wait.awaited + " within " +
                              millisecondsText(options.replyTimeout));
            }
            if (error) {
                giveUp("the connection closed while waiting for the " + wait.awaited + ": " +
                       describe(error));
                connectionBroke = true;
                return std::nullopt;
            }
            inbox.append(chunk.data(), count);
        }
    }

    // Counts a preliminary reply against the bound; false when it is one too many.
    bool acceptPreliminary(ReplyWait& wait) {
        if (++wait.preliminaries <= options.maxPreliminaryReplies) {
            return true;
        }
        giveUp("more than " + std::to_string(options.maxPreliminaryReplies) +
               " preliminary replies came instead of the " + wait.awaited);
        return false;
    }

    // The reply that ends a command, after any preliminary ones.
    std::optional<FtpReply> finalReply(ReplyWait& wait) {
        for (;;) {
            std::optional<FtpReply> reply = readReply(wait);
            if (!reply || !reply->preliminary()) {
                return reply;
            }
            if (!acceptPreliminary(wait)) {
                return std::nullopt;
            }
        }
    }

    std::optional<FtpReply> finalReply(std::string awaited) {
        ReplyWait wait = startWait(std::move(awaited));
        return finalReply(wait);
    }

    std::optional<FtpReply> exchange(std::string_view verb, std::string_view argument = {}) {
        if (!sendCommand(verb, argument)) {
            return std::nullopt;
        }
        return finalReply("reply to " + std::string(verb));
    }

    // Resolves and connects within the connect time-out, then reads the greeting.
    Opened openControl() {
        closeControl();
        const auto deadline = Clock::now() + options.connectTimeout;
        const auto remaining = [&] {
            return std::chrono::duration_cast<milliseconds>(deadline - Clock::now());
        };
        const std::string where = host + " port " + std::to_string(port);

        tcp::resolver resolver(io());
        error_code error;
        tcp::resolver::results_type endpoints;
        resolver.async_resolve(host, std::to_string(port), tcp::resolver::numeric_service,
                               [&](const error_code& e, tcp::resolver::results_type results) {
                                   error = e;
                                   endpoints = std::move(results);
                               });
        if (!runFor(remaining(), [&] { resolver.cancel(); })) {
            fail("looking up " + host + " took longer than " +
                 millisecondsText(options.connectTimeout));
            return Opened::failed;
        }
        if (error) {
            fail("cannot look up " + host + ": " + describe(error));
            return Opened::failed;
        }

        asio::async_connect(control(), endpoints,
                            [&](const error_code& e, const tcp::endpoint&) { error = e; });
        if (!runFor(remaining(), [&] { control().close(error); })) {
            closeControl();
            fail("connecting to " + where + " took longer than " +
                 millisecondsText(options.connectTimeout));
            return Opened::socketFailure;
        }
        if (error) {
            closeControl();
            fail("cannot connect to " + where + ": " + describe(error));
            return Opened::socketFailure;
        }
        serverAddress = control().remote_endpoint(error).address();
        control().set_option(tcp::no_delay(true), error);

        // The reply wait fails the greeting itself; only a broken connection without
        // any greeting counts as the socket-level failure worth a second try.
        std::optional<FtpReply> greeting = finalReply("greeting");
        if (!greeting) {
            return connectionBroke ? Opened::socketFailure : Opened::failed;
        }
        if (!greeting->positive()) {
            closeControl();
            fail("the server at " + where + " refused the connection: " + quoted(*greeting));
            return Opened::failed;
        }
        return Opened::ready;
    }

    // After a failed step of the log-in the server still listens: say goodbye first.
    bool quitAfterFailure() {
        if (control().is_open()) {
            const std::string reason = lastError;
            quit();
            lastError = reason;
        }
        return false;
    }

    bool logIn() {
        std::optional<FtpReply> reply = exchange("USER", userName);
        if (!reply) {
            return false;
        }
        if (reply->code == 331) {
            reply = exchange("PASS", password);
            if (!reply) {
                return false;
            }
        }
        if (!reply->positive()) {
            fail("the server refused the log-in of \"" + userName + "\": " + quoted(*reply));
            return quitAfterFailure();
        }
        reply = exchange("TYPE", "I");
        if (!reply) {
            return false;
        }
        if (!reply->positive()) {
            fail("the server refused binary transfers (TYPE I): " + quoted(*reply));
            return quitAfterFailure();
        }
        // SYST and FEAT only inform, so nothing that becomes of them fails the log-in, not
        // even a lost connection: the upload then finds it gone and fails with the reason.
        features = {};
        if (exchange("SYST")) {
            reply = exchange("FEAT");
            // EPSV decides how data connections are asked for. UTF8 changes nothing on the
            // wire: names go out as the UTF-8 bytes they are, and a server that does not
            // list UTF8 stores those same bytes, which keeps the name the service is told
            // exact.
            if (reply) {
                features = parseFtpFeatures(*reply);
            }
        }
        if (!control().is_open()) {
            lostDuringLogIn = std::exchange(lastError, std::string());
        }
        return true;
    }

    void quit() {
        if (control().is_open()) {
            exchange("QUIT");
        }
        closeControl();
    }

    // Asks for a passive data port: EPSV where the server offers it, PASV otherwise or
    // when EPSV is refused.
    std::optional<std::uint16_t> requestDataPort() {
        if (features.epsv) {
            std::optional<FtpReply> reply = exchange("EPSV");
            if (!reply) {
                return std::nullopt;
            }
            if (reply->positive()) {
                std::optional<std::uint16_t> dataPort = parseEpsvPort(reply->text);
                if (!dataPort) {
                    fail("the EPSV reply names no port: " + quoted(*reply));
                }
                return dataPort;
            }
        }
        std::optional<FtpReply> reply = exchange("PASV");
        if (!reply) {
            return std::nullopt;
        }
        if (!reply->positive()) {
            fail("the server refused a passive data connection: " + quoted(*reply));
            return std::nullopt;
        }
        std::optional<std::uint16_t> dataPort = parsePasvPort(reply->text);
        if (!dataPort) {
            fail("the PASV reply names no address and port: " + quoted(*reply));
        }
        return dataPort;
    }

    // The data connection goes to the server we are logged in to, whatever address a
    // PASV reply names: a reply must not be able to point our upload at another host.
    bool connectData(tcp::socket& data, std::uint16_t dataPort) {
        error_code error;
        const tcp::endpoint endpoint(serverAddress, dataPort);
        data.async_connect(endpoint, [&](const error_code& e) { error = e; });
        if (!runFor(options.connectTimeout, [&] { data.close(error); })) {
            return fail("the data connection to port " + std::to_string(dataPort) +
                        " took longer than " + millisecondsText(options.connectTimeout));
        }
        if (error) {
            return fail("cannot open the data connection to port " + std::to_string(dataPort) +
                        ": " + describe(error));
        }
        return true;
    }

    bool sendFile(tcp::socket& data, LocalFile& file, const std::string& path) {
        std::vector<char> block(kBlockSize);
        for (;;) {
            const ssize_t count = file.read(block.data(), block.size());
            if (count < 0) {
                return fail("reading \"" + path + "\" failed: " + describeErrno(errno));
            }
            if (count == 0) {
                return true;
            }
            if (auto problem = writeAll(data, block.data(), static_cast<std::size_t>(count),
                                        options.replyTimeout)) {
                return fail("sending the file failed: " + *problem);
            }
        }
    }

    bool endedEarly(const std::string& remoteName, const FtpReply& reply) {
        if (!reply.positive()) {
            return fail("the server did not take \"" + remoteName + "\": " + quoted(reply));
        }
        return fail("the server ended the transfer of \"" + remoteName +
                    "\" before the file was sent: " + quoted(reply));
    }

    // Whether the server stayed quiet until the file's last byte went: in stream mode only
    // the end of the data connection tells it where the file ends, so a final reply that
    // came before cannot confirm the whole file. Only what has arrived is looked at.
    bool quietDuringTransfer(ReplyWait& wait, const std::string& remoteName) {
        error_code error;
        const std::size_t waiting = control().available(error);
        if (!error && waiting > 0) {
            std::array<char, kReadChunk> chunk;
            const std::size_t count = control().read_some(
                asio::buffer(chunk.data(), std::min(waiting, chunk.size())), error);
            inbox.append(chunk.data(), count);
        }
        for (;;) {
            std::optional<FtpReplyScan> scan = takeReceivedReply(wait);
            if (!scan) {
                return false;
            }
            if (scan->state != FtpReplyScan::State::complete) {
                return true;
            }
            if (!scan->reply.preliminary()) {
                return endedEarly(remoteName, scan->reply);
            }
            if (!acceptPreliminary(wait)) {
                return false;
            }
        }
    }

    bool store(const std::string& localPath, const std::string& remoteName) {
        if (auto problem = remoteNameProblem(remoteName)) {
            return fail("cannot upload \"" + localPath + "\": " + *problem);
        }
        LocalFile file;
        if (auto problem = file.open(localPath)) {
            return fail(*problem);
        }

        const std::optional<std::uint16_t> dataPort = requestDataPort();
        if (!dataPort) {
            return false;
        }
        tcp::socket data(io());
        if (!connectData(data, *dataPort)) {
            return false;
        }
        // An abortive close, so the server cannot take a part for the whole file.
        const auto abandonData = [&data] {
            error_code ignored;
            data.set_option(asio::socket_base::linger(true, 0), ignored);
            data.close(ignored);
            return false;
        };
        if (!sendCommand("STOR", remoteName)) {
            return false;
        }
        // STOR's first reply must be a preliminary one that lets the bytes go: a final
        // reply now, even a positive one, means the server has not got the file.
        ReplyWait wait = startWait("reply to STOR");
        std::optional<FtpReply> reply = readReply(wait);
        if (!reply) {
            return abandonData();
        }
        if (!reply->preliminary()) {
            abandonData();
            if (!reply->positive()) {
                return fail("the server refused to store \"" + remoteName +
                            "\": " + quoted(*reply));
            }
            return endedEarly(remoteName, *reply);
        }
        ++wait.preliminaries;
        if (!sendFile(data, file, localPath) || !quietDuringTransfer(wait, remoteName)) {
            return abandonData();
        }
        error_code ignored;
        data.shutdown(tcp::socket::shutdown_send, ignored);
        data.close(ignored);
        wait.awaited = "reply that ends the transfer";
        wait.deadline = Clock::now() + options.maxReplyDuration;
        reply = finalReply(wait);
        if (!reply) {
            return false;
        }
        if (!reply->positive()) {
            return fail("the server did not take \"" + remoteName + "\": " + quoted(*reply));
        }
        return true;
    }

    bool connectAndLogIn() {
        if (control().is_open()) {
            quit();
        }
        lostDuringLogIn.clear();
        if (tls) {
            return fail("TLS is not supported: this client speaks plain FTP only");
        }
        if (!passive) {
            return fail("active mode is not supported: this client transfers in passive mode only");
        }
        if (host.empty()) {
            return fail("no FTP server is set");
        }
        if (!fitsOnCommandLine(userName) || !fitsOnCommandLine(password)) {
            return fail("the user name or the password holds a line break or a NUL character");
        }
        Opened opened = openControl();
        if (opened == Opened::socketFailure) {
            std::this_thread::sleep_for(options.reconnectDelay);
            opened = openControl();
        }
        return opened == Opened::ready && logIn();
    }

    bool uploadTrimmed(std::string_view localPath, std::string_view remoteName) {
        if (!control().is_open()) {
            if (!lostDuringLogIn.empty()) {
                return fail("the connection to the FTP server was lost during the log-in: " +
                            lostDuringLogIn);
            }
            return fail("not connected to an FTP server");
        }
        return store(std::string(trimFtpName(localPath)), std::string(trimFtpName(remoteName)));
    }
};

FtpClient::FtpClient(FtpOptions options) : impl_(std::make_unique<Impl>()) {
    impl_->options = options;
}

FtpClient::~FtpClient() = default;

void FtpClient::setHost(std::string host) {
    impl_->host = std::move(host);
}
void FtpClient::setPort(std::uint16_t port) {
    impl_->port = port;
}
void FtpClient::setUserName(std::string userName) {
    impl_->userName = std::move(userName);
}
void FtpClient::setPassword(std::string password) {
    impl_->password = std::move(password);
}
void FtpClient::setPassive(bool passive) {
    impl_->passive = passive;
}
void FtpClient::setTls(bool tls) {
    impl_->tls = tls;
}

bool FtpClient::connect() {
    Impl& s = *impl_;
    s.lastError.clear();
    return s.guarded("connecting to the FTP server", [&] { return s.connectAndLogIn(); });
}

bool FtpClient::upload(std::string_view localPath, std::string_view remoteName) {
    Impl& s = *impl_;
    s.lastError.clear();
    return s.guarded("uploading the file", [&] { return s.uploadTrimmed(localPath, remoteName); });
}

void FtpClient::disconnect() {
    Impl& s = *impl_;
    // A failure here is ignored: what went wrong before stays the last error.
    std::string reason = std::move(s.lastError);
    s.guarded("disconnecting", [&] {
        s.quit();
        return true;
    });
    s.lastError = std::move(reason);
}

const std::string& FtpClient::lastError() const noexcept {
    return impl_->lastError;
}

}  // namespace quillora::net
