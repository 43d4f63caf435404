#include "net/http_connection.h"

#include <arpa/inet.h>
#include <netdb.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <openssl/err.h>
#include <openssl/ssl.h>
#include <openssl/x509v3.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <cstring>
#include <vector>

#include "net/http_reply.h"

namespace quillora::net {

namespace {

using std::chrono::milliseconds;
using Clock = std::chrono::steady_clock;

std::string errnoText(int error) {
    return std::strerror(error);
}

// Waits until `fd` is ready for `events` or `deadline` has passed: what poll saw, or 0
// for the latter. A poll that fails counts as an error seen: the call that follows tells.
short waitUntil(int fd, short events, Clock::time_point deadline) {
    for (;;) {
        const auto left = std::chrono::ceil<milliseconds>(deadline - Clock::now()).count();
        if (left <= 0) {
            return 0;
        }
        pollfd watched{fd, events, 0};
        const int ready = ::poll(&watched, 1, static_cast<int>(std::min<long long>(left, 1 << 30)));
        if (ready > 0) {
            return watched.revents;
        }
        if (ready < 0 && errno != EINTR) {
            return POLLERR;
        }
    }
}

class FileDescriptor {
public:
    explicit FileDescriptor(int fd = -1) : fd_(fd) {}
    ~FileDescriptor() {
        if (fd_ >= 0) {
            ::close(fd_);
        }
    }
    FileDescriptor(FileDescriptor&& other) noexcept : fd_(std::exchange(other.fd_, -1)) {}
    FileDescriptor& operator=(FileDescriptor&& other) noexcept {
        std::swap(fd_, other.fd_);
        return *this;
    }
    int get() const { return fd_; }

private:
    int fd_;
};

struct AddressInfoFree {
    void operator()(addrinfo* info) const { ::freeaddrinfo(info); }
};
using AddressList = std::unique_ptr<addrinfo, AddressInfoFree>;

// The addresses to try: an IP literal as it is, a name as the resolver gives it.
std::variant<AddressList, std::string> addressesOf(const HttpTarget& target) {
    const std::string port = std::to_string(target.port);
    addrinfo hints{};
    hints.ai_socktype = SOCK_STREAM;
    hints.ai_flags = AI_NUMERICSERV | AI_NUMERICHOST;
    addrinfo* found = nullptr;
    if (::getaddrinfo(target.host.c_str(), port.c_str(), &hints, &found) == 0) {
        return AddressList(found);
    }
    hints.ai_flags = AI_NUMERICSERV | AI_ADDRCONFIG;
    const int error = ::getaddrinfo(target.host.c_str(), port.c_str(), &hints, &found);
    if (error != 0 || !found) {
        return "the host \"" + target.host + "\" could not be found (" + ::gai_strerror(error) +
               ")";
    }
    return AddressList(found);
}

// A socket that connect() was called on. While `pending`, the connection is still being
// made: the first write finds out how that ended, and waits for it until `deadline`.
struct Dialled {
    FileDescriptor socket;
    bool pending = false;
    Clock::time_point deadline{};
    milliseconds timeout{};
};

// How a connection that was being made ended, once poll() saw `seen` on its socket (0:
// nothing before the deadline); nothing when it is made.
std::optional<std::string> connectionProblem(int fd, short seen, milliseconds timeout) {
    if (seen == 0) {
        return "no connection to the server within " + durationText(timeout);
    }
    int error = 0;
    if (seen != POLLOUT) {
        socklen_t length = sizeof error;
        ::getsockopt(fd, SOL_SOCKET, SO_ERROR, &error, &length);
    }
    if (error != 0) {
        return "the server could not be reached (" + errnoText(error) + ")";
    }
    return std::nullopt;
}

// A TCP connection to one of `addresses`, tried in order, all within `timeout`.
//
// Every address but the last is waited for, so that a refusal moves on to the next. The
// last (for an address in the URL, the only one) is handed over while it is still being
// made: the request's first write waits for it only if it must, and on loopback or a near
// server it need not, so a GET costs no more system calls than its socket needs.
std::variant<Dialled, std::string> connectTo(const addrinfo* addresses, milliseconds timeout) {
    const Clock::time_point deadline = Clock::now() + timeout;
    std::string problem = "the server could not be reached";
    for (const addrinfo* address = addresses; address; address = address->ai_next) {
        FileDescriptor socket(::socket(address->ai_family,
                                       address->ai_socktype | SOCK_NONBLOCK | SOCK_CLOEXEC,
                                       address->ai_protocol));
        if (socket.get() < 0) {
            problem = "the server could not be reached (" + errnoText(errno) + ")";
            continue;
        }
        if (::connect(socket.get(), address->ai_addr, address->ai_addrlen) == 0) {
            return Dialled{std::move(socket)};
        }
        if (errno != EINPROGRESS) {
            problem = "the server could not be reached (" + errnoText(errno) + ")";
            continue;
        }
        if (!address->ai_next) {
            return Dialled{std::move(socket), true, deadline, timeout};
        }
        auto failed =
            connectionProblem(socket.get(), waitUntil(socket.get(), POLLOUT, deadline), timeout);
        if (!failed) {
            return Dialled{std::move(socket)};
        }
        if (Clock::now() >= deadline) {
            return std::move(*failed);
        }
        problem = std::move(*failed);
    }
    return problem;
}

class PlainConnection final : public HttpConnection {
public:
    explicit PlainConnection(Dialled dialled)
        : socket_(std::move(dialled.socket)),
          connecting_(dialled.pending),
          connectDeadline_(dialled.deadline),
          connectTimeout_(dialled.timeout),
          lastProgress_(Clock::now()) {}

    std::optional<std::string> sendAll(std::string_view bytes, milliseconds silence) override {
        while (!bytes.empty()) {
            const ssize_t sent =
                ::send(socket_.get(), bytes.data(), bytes.size(), MSG_NOSIGNAL | MSG_DONTWAIT);
            if (sent > 0) {
                bytes.remove_prefix(static_cast<std::size_t>(sent));
                connecting_ = false;
                lastProgress_ = Clock::now();
            } else if ((errno == EAGAIN || errno == EWOULDBLOCK) && connecting_) {
                // Still being made: the silence starts once it is.
                if (auto problem = connectionProblem(
                        socket_.get(), waitUntil(socket_.get(), POLLOUT, connectDeadline_),
                        connectTimeout_)) {
                    return problem;
                }
                connecting_ = false;
                lastProgress_ = Clock::now();
            } else if (errno == EAGAIN || errno == EWOULDBLOCK) {
                if (!waitUntil(socket_.get(), POLLOUT, lastProgress_ + silence)) {
                    return "the request could not be sent for " + durationText(silence);
                }
            } else if (errno != EINTR) {
                return (connecting_ ? "the server could not be reached ("
                                    : "sending the request failed (") +
                       errnoText(errno) + ")";
            }
        }
        return std::nullopt;
    }

    Received receive(std::span<char> space, milliseconds silence) override {
        for (;;) {
            // After a read that filled its space more is likely waiting, so the read
            // comes first; otherwise a poll saves a read that would find nothing.
            if (!likelyReadable_ && !waitUntil(socket_.get(), POLLIN, lastProgress_ + silence)) {
                return {0, ReplyReader::End::Silent};
            }
            const ssize_t count = ::recv(socket_.get(), space.data(), space.size(), MSG_DONTWAIT);
            if (count > 0) {
                lastProgress_ = Clock::now();
                likelyReadable_ = static_cast<std::size_t>(count) == space.size();
                return {static_cast<std::size_t>(count), std::nullopt};
            }
            if (count == 0) {
                return {0, ReplyReader::End::Closed};
            }
            if (errno == EAGAIN || errno == EWOULDBLOCK) {
                likelyReadable_ = false;
            } else if (errno != EINTR) {
                return {0, ReplyReader::End::Reset};
            }
        }
    }

private:
    FileDescriptor socket_;
    bool connecting_;
    Clock::time_point connectDeadline_;
    milliseconds connectTimeout_;
    Clock::time_point lastProgress_;
    bool likelyReadable_ = false;
};

struct SslContextFree {
    void operator()(SSL_CTX* context) const { SSL_CTX_free(context); }
};
struct SslFree {
    void operator()(SSL* session) const { SSL_free(session); }
};

// The newest error OpenSSL queued, as text; the queue is left empty for the next GET.
std::string openSslError() {
    unsigned long error = 0;
    unsigned long newest = 0;
    while ((error = ERR_get_error()) != 0) {
        newest = error;
    }
    if (newest == 0) {
        return "the connection broke";
    }
    std::array<char, 256> text{};
    ERR_error_string_n(newest, text.data(), text.size());
    return text.data();
}

// TLS over a plain connection. OpenSSL reads and writes memory buffers only; the plain
// connection moves their bytes, so every wait keeps its silence rule and no write can
// raise SIGPIPE.
class TlsConnection final : public HttpConnection {
public:
    TlsConnection(std::unique_ptr<PlainConnection> plain,
                  std::unique_ptr<SSL_CTX, SslContextFree> context,
                  std::unique_ptr<SSL, SslFree> session)
        : plain_(std::move(plain)), context_(std::move(context)), session_(std::move(session)) {
        network_ = BIO_new(BIO_s_mem());
        toNetwork_ = BIO_new(BIO_s_mem());
        SSL_set_bio(session_.get(), network_, toNetwork_);
        SSL_set_connect_state(session_.get());
    }

    std::optional<std::string> handshake(milliseconds silence) {
        for (;;) {
            ERR_clear_error();
            const int result = SSL_do_handshake(session_.get());
            if (auto problem = flush(silence)) {
                return problem;
            }
            if (result == 1) {
                return std::nullopt;
            }
            if (SSL_get_error(session_.get(), result) != SSL_ERROR_WANT_READ) {
                const long verified = SSL_get_verify_result(session_.get());
                if (verified != X509_V_OK) {
                    ERR_clear_error();
                    return "the TLS handshake failed (certificate verify failed: " +
                           std::string(X509_verify_cert_error_string(verified)) + ")";
                }
                return "the TLS handshake failed (" + openSslError() + ")";
            }
            if (const auto end = fill(silence)) {
                return *end == ReplyReader::End::Silent
                           ? "the server sent no data for " + durationText(silence) +
                                 " during the TLS handshake"
                           : "the server ended the connection during the TLS handshake";
            }
        }
    }

    std::optional<std::string> sendAll(std::string_view bytes, milliseconds silence) override {
        // Into memory: it takes everything at once.
        ERR_clear_error();
        if (!bytes.empty() &&
            SSL_write(session_.get(), bytes.data(), static_cast<int>(bytes.size())) <= 0) {
            return "sending the request failed (" + openSslError() + ")";
        }
        return flush(silence);
    }

    Received receive(std::span<char> space, milliseconds silence) override {
        for (;;) {
            ERR_clear_error();
            const int count =
                SSL_read(session_.get(), space.data(),
                         static_cast<int>(std::min<std::size_t>(space.size(), 1 << 30)));
            if (count > 0) {
                return {static_cast<std::size_t>(count), std::nullopt};
            }
            const int error = SSL_get_error(session_.get(), count);
            if (error == SSL_ERROR_ZERO_RETURN) {
                return {0, ReplyReader::End::Closed};  // the server said it closes
            }
            if (error != SSL_ERROR_WANT_READ) {
                return {0, ReplyReader::End::Reset};
            }
            if (flush(silence)) {
                return {0, ReplyReader::End::Reset};
            }
            if (const auto end = fill(silence)) {
                // A close without TLS's own closing word may be someone on the path
                // cutting the reply short: only a closed session ends a body.
                return {0, *end == ReplyReader::End::Silent ? ReplyReader::End::Silent
                                                            : ReplyReader::End::Reset};
            }
        }
    }

private:
    // Sends what OpenSSL has written for the server.
    std::optional<std::string> flush(milliseconds silence) {
        std::array<char, 16384> chunk;
        while (BIO_ctrl_pending(toNetwork_) > 0) {
            const int count = BIO_read(toNetwork_, chunk.data(), static_cast<int>(chunk.size()));
            if (count <= 0) {
                break;
            }
            if (auto problem =
                    plain_->sendAll({chunk.data(), static_cast<std::size_t>(count)}, silence)) {
                return problem;
            }
        }
        return std::nullopt;
    }

    // Hands OpenSSL what the server sent next; how the connection ended, if it did.
    std::optional<ReplyReader::End> fill(milliseconds silence) {
        std::array<char, 16384> chunk;
        const Received received = plain_->receive(chunk, silence);
        if (received.end) {
            return received.end;
        }
        BIO_write(network_, chunk.data(), static_cast<int>(received.count));
        return std::nullopt;
    }

    std::unique_ptr<PlainConnection> plain_;
    std::unique_ptr<SSL_CTX, SslContextFree> context_;
    std::unique_ptr<SSL, SslFree> session_;
    BIO* network_ = nullptr;    // owned by the session
    BIO* toNetwork_ = nullptr;  // owned by the session
};

// The system's trusted certificates and those the options add; verification is never
// skipped.
std::variant<std::unique_ptr<SSL_CTX, SslContextFree>, std::string> tlsContext(
    const HttpOptions& options) {
    std::unique_ptr<SSL_CTX, SslContextFree> context(SSL_CTX_new(TLS_client_method()));
    if (!context) {
        return "TLS could not be set up (" + openSslError() + ")";
    }
    SSL_CTX_set_min_proto_version(context.get(), TLS1_2_VERSION);
    SSL_CTX_set_verify(context.get(), SSL_VERIFY_PEER, nullptr);
    if (SSL_CTX_set_default_verify_paths(context.get()) != 1 ||
        (!options.extraTrustedCertificates.empty() &&
         SSL_CTX_load_verify_locations(context.get(), options.extraTrustedCertificates.c_str(),
                                       nullptr) != 1)) {
        return "the trusted certificates could not be loaded (" + openSslError() + ")";
    }
    return context;
}

// Tells the session which server it must be: a name is sent (SNI) and checked against
// the certificate's names, an address against its IP entries.
bool expectServer(SSL* session, const std::string& host) {
    in6_addr ignored;
    const bool address = ::inet_pton(AF_INET, host.c_str(), &ignored) == 1 ||
                         ::inet_pton(AF_INET6, host.c_str(), &ignored) == 1;
    if (address) {
        return X509_VERIFY_PARAM_set1_ip_asc(SSL_get0_param(session), host.c_str()) == 1;
    }
    return SSL_set_tlsext_host_name(session, host.c_str()) == 1 &&
           SSL_set1_host(session, host.c_str()) == 1;
}

}  // namespace

std::variant<std::unique_ptr<HttpConnection>, std::string> HttpConnection::open(
    const HttpTarget& target, const HttpOptions& options) {
    auto addresses = addressesOf(target);
    if (auto* problem = std::get_if<std::string>(&addresses)) {
        return std::move(*problem);
    }
    auto socket = connectTo(std::get<AddressList>(addresses).get(), options.connectTimeout);
    if (auto* problem = std::get_if<std::string>(&socket)) {
        return std::move(*problem);
    }
    Dialled& connected = std::get<Dialled>(socket);
    if (target.tls) {
        // TLS writes its handshake and the request in several small pieces, each of which
        // the kernel would otherwise hold back until the last was acknowledged. A plain
        // request goes out in one write, which it never holds back.
        const int on = 1;
        ::setsockopt(connected.socket.get(), IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
    }
    auto plain = std::make_unique<PlainConnection>(std::move(connected));
    if (!target.tls) {
        return plain;
    }
    auto context = tlsContext(options);
    if (auto* problem = std::get_if<std::string>(&context)) {
        return std::move(*problem);
    }
    auto& trusted = std::get<std::unique_ptr<SSL_CTX, SslContextFree>>(context);
    std::unique_ptr<SSL, SslFree> session(SSL_new(trusted.get()));
    if (!session || !expectServer(session.get(), target.host)) {
        return "TLS could not be set up for \"" + target.host + "\" (" + openSslError() + ")";
    }
    auto tls =
        std::make_unique<TlsConnection>(std::move(plain), std::move(trusted), std::move(session));
    if (auto problem = tls->handshake(options.dataTimeout)) {
        return std::move(*problem);
    }
    return tls;
}

}  // namespace quillora::net
