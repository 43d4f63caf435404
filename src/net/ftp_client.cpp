#include "net/ftp_client.h"

#include <fcntl.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <optional>
#include <span>
#include <thread>
#include <utility>
#include <variant>
#include <vector>

#include "net/failure_boundary.h"
#include "net/ftp_text.h"
#include "net/socket_stream.h"

namespace quillora::net {

namespace {

using std::chrono::milliseconds;

// Large enough that a transfer costs a few system calls per block, small enough to stay
// in the cache between the read from the file and the write to the socket.
constexpr std::size_t kBlockSize = 256 * 1024;
constexpr std::size_t kReadChunk = 4096;

// Why bytes could not be written, in words for the last error.
std::string describe(const SendProblem& problem, milliseconds silence) {
    switch (problem.kind) {
        case SendProblem::Kind::Stalled:
            return "nothing could be written for " + durationText(silence);
        case SendProblem::Kind::NotConnected:
            return problem.connect.reason;
        case SendProblem::Kind::Broken:
            break;
    }
    return problem.reason;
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
            return "cannot open \"" + path + "\": " + errnoText(errno);
        }
        struct stat info {};
        if (::fstat(fd_, &info) != 0) {
            return "cannot read the size of \"" + path + "\": " + errnoText(errno);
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

    // The control connection, when there is one, and where it leads: the data connection
    // goes to the same address.
    std::optional<Stream> control;
    Endpoint server;
    // Control-connection bytes read but not yet taken as a reply.
    std::string inbox;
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

    bool fail(std::string text) {
        lastError = std::move(text);
        return false;
    }

    // Runs `work` so that nothing it throws leaves the client: the exception becomes this
    // call's failure and the connection, whose state is then unknown, is given up.
    template <typename Work>
    bool guarded(std::string_view context, Work&& work) {
        bool settled = false;
        const bool done = withinFailureBoundary(lastError, context, [&] {
            const bool result = work();
            settled = true;
            return result;
        });
        if (!settled) {
            closeControl();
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

    void closeControl() noexcept {
        control.reset();
        inbox.clear();
    }

    // Every write that makes no progress for the silence fails it.
    WaitLimits silenceLimits() const { return WaitLimits{options.replyTimeout}; }

    bool sendCommand(std::string_view verb, std::string_view argument = {}) {
        std::string line(verb);
        if (!argument.empty()) {
            line += ' ';
            line += argument;
        }
        line += "\r\n";
        if (auto problem = control->sendAll(line, silenceLimits())) {
            // The argument is not quoted: for PASS it is the password.
            closeControl();
            return fail("sending " + std::string(verb) +
                        " failed: " + describe(*problem, options.replyTimeout));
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

    // Reads what comes next on the control connection into the inbox, waiting until
    // `deadline` at most.
    Stream::Received receiveMore(Clock::time_point deadline) {
        const std::size_t had = inbox.size();
        inbox.resize(had + kReadChunk);
        const Stream::Received received =
            control->receive(std::span(inbox.data() + had, kReadChunk), deadline);
        inbox.resize(had + received.count);
        return received;
    }

    // The next reply, preliminary ones included.
    std::optional<FtpReply> readReply(ReplyWait& wait) {
        connectionBroke = false;
        for (;;) {
            std::optional<FtpReplyScan> scan = takeReceivedReply(wait);
            if (!scan) {
                return std::nullopt;
            }
            if (scan->state == FtpReplyScan::State::complete) {
                return std::move(scan->reply);
            }
            // Every byte that arrives starts the silence again, up to the reply's bound.
            const Clock::time_point now = Clock::now();
            if (now >= wait.deadline) {
                return giveUp("the " + wait.awaited + " did not end within " +
                              durationText(options.maxReplyDuration));
            }
            const bool bounded = wait.deadline <= now + options.replyTimeout;
            const Stream::Received received =
                receiveMore(bounded ? wait.deadline : now + options.replyTimeout);
            if (received.count > 0) {
                continue;
            }
            if (received.end == StreamEnd::Silent) {
                if (bounded) {
                    return giveUp("the " + wait.awaited + " did not end within " +
                                  durationText(options.maxReplyDuration));
                }
                return giveUp("no " + wait.awaited + " within " +
                              durationText(options.replyTimeout));
            }
            giveUp(std::string("the connection ") +
                   (received.end == StreamEnd::Reset ? "broke" : "closed") +
                   " while waiting for the " + wait.awaited);
            connectionBroke = true;
            return std::nullopt;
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

    // Looks the host up, connects to one of its addresses within the connect time-out,
    // then reads the greeting. A name that cannot be looked up is no failure of the
    // socket: trying it again at once would not help.
    Opened openControl() {
        closeControl();
        const std::string where = host + " port " + std::to_string(port);
        auto addresses = resolveHost(host, port, options.resolver);
        if (const auto* problem = std::get_if<std::string>(&addresses)) {
            fail("cannot look up " + host + ": " + *problem);
            return Opened::failed;
        }
        auto dialled = dial(std::get<std::vector<Endpoint>>(addresses), options.connectTimeout);
        if (const auto* failure = std::get_if<DialFailure>(&dialled)) {
            fail("cannot connect to " + where + ": " + failure->reason);
            return Opened::socketFailure;
        }
        Dialled& connected = std::get<Dialled>(dialled);
        server = connected.peer;
        // A command goes out in one write; none waits for the one before to be
        // acknowledged.
        const int on = 1;
        ::setsockopt(connected.socket.get(), IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
        control.emplace(std::move(connected));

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
        if (control) {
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
        if (!control) {
            lostDuringLogIn = std::exchange(lastError, std::string());
        }
        return true;
    }

    void quit() {
        if (control) {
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
    std::optional<Stream> connectData(std::uint16_t dataPort) {
        const Endpoint endpoint = server.withPort(dataPort);
        auto dialled = dial(std::span(&endpoint, 1), options.connectTimeout);
        if (const auto* failure = std::get_if<DialFailure>(&dialled)) {
            fail("cannot open the data connection to port " + std::to_string(dataPort) + ": " +
                 failure->reason);
            return std::nullopt;
        }
        return Stream(std::move(std::get<Dialled>(dialled)));
    }

    bool sendFile(Stream& data, LocalFile& file, const std::string& path) {
        std::vector<char> block(kBlockSize);
        for (;;) {
            const ssize_t count = file.read(block.data(), block.size());
            if (count < 0) {
                return fail("reading \"" + path + "\" failed: " + errnoText(errno));
            }
            if (count == 0) {
                return true;
            }
            const std::string_view bytes(block.data(), static_cast<std::size_t>(count));
            if (auto problem = data.sendAll(bytes, silenceLimits())) {
                return fail("sending the file failed: " + describe(*problem, options.replyTimeout));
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
        const std::size_t had = inbox.size();
        inbox.resize(had + kReadChunk);
        const Stream::Received received =
            control->receiveArrived(std::span(inbox.data() + had, kReadChunk));
        inbox.resize(had + received.count);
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
        std::optional<Stream> data = connectData(*dataPort);
        if (!data) {
            return false;
        }
        // An abortive close, so the server cannot take a part for the whole file.
        const auto abandonData = [&data] {
            data->abort();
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
        if (!sendFile(*data, file, localPath) || !quietDuringTransfer(wait, remoteName)) {
            return abandonData();
        }
        data.reset();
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
        if (control) {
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
        if (!control) {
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
