/*
 * Runs a loopback TCP server for tests that plays a TlsScript to each client, one connection at a
 * time, on a background thread. TlsScript's builder methods only append steps. TlsTestPeer::Impl
 * loads the OpenSSL context and binds the listener in its constructor, then starts acceptLoop.
 * That loop polls, accepts, and hands each socket to serveTls (handshake, read the request head,
 * play the steps) or to playRaw when there is no identity. The ClientHello and failed-handshake
 * counts are kept under a mutex, and the const accessors wait on a condition variable until no
 * connection is being served before reading them.
 */
#include "tls_test_peer.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <openssl/err.h>
#include <openssl/ssl.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <condition_variable>
#include <mutex>
#include <stdexcept>
#include <thread>

namespace quillora::testing {

namespace {

using Clock = std::chrono::steady_clock;
using Kind = TlsScript::Step::Kind;

// Long enough for any client under test, short enough not to hang a broken test.
constexpr auto kClientWait = std::chrono::seconds(5);

// These deleters let unique_ptr release the context and the session with the OpenSSL free
// functions rather than delete.
struct SslCtxFree {
    void operator()(SSL_CTX* context) const { SSL_CTX_free(context); }
};
struct SslFree {
    void operator()(SSL* session) const { SSL_free(session); }
};

}  // namespace

// Each builder appends one step and returns *this so calls chain; the steps play in the order they
// were added.
TlsScript& TlsScript::send(std::string bytes) {
    steps_.push_back({Kind::Send, std::move(bytes), {}});
    return *this;
}
TlsScript& TlsScript::pause(std::chrono::milliseconds duration) {
    steps_.push_back({Kind::Pause, {}, duration});
    return *this;
}
TlsScript& TlsScript::keyUpdate() {
    steps_.push_back({Kind::KeyUpdate, {}, {}});
    return *this;
}
TlsScript& TlsScript::ticket() {
    steps_.push_back({Kind::Ticket, {}, {}});
    return *this;
}
TlsScript& TlsScript::renegotiate() {
    steps_.push_back({Kind::Renegotiate, {}, {}});
    return *this;
}
// Appends `step` and then a pause of `gap`, `times` times over, so every(100ms, 2, Kind::Ticket)
// gives Ticket, Pause 100ms, Ticket, Pause 100ms. A `times` of zero or less adds nothing, and the
// appended steps carry no bytes.
TlsScript& TlsScript::every(std::chrono::milliseconds gap, int times, Step::Kind step) {
    for (int i = 0; i < times; ++i) {
        steps_.push_back({step, {}, {}});
        pause(gap);
    }
    return *this;
}
TlsScript& TlsScript::closeNotify() {
    steps_.push_back({Kind::CloseNotify, {}, {}});
    return *this;
}
TlsScript& TlsScript::close() {
    steps_.push_back({Kind::Close, {}, {}});
    return *this;
}

struct TlsTestPeer::Impl {
    // The identity is loaded and the socket bound before the thread starts, so a bad certificate
    // or address throws before acceptLoop runs. The thread is started last because acceptLoop
    // reads listener and context.
    Impl(std::string addr, TlsPeerSettings peerSettings, TlsScript peerScript)
        : address(std::move(addr)),
          settings(std::move(peerSettings)),
          script(std::move(peerScript)) {
        if (settings.identity) {
            context.reset(SSL_CTX_new(TLS_server_method()));
            if (!context ||
                SSL_CTX_use_certificate_chain_file(
                    context.get(), settings.identity->certificateChainFile.c_str()) != 1 ||
                SSL_CTX_use_PrivateKey_file(context.get(),
                                            settings.identity->privateKeyFile.c_str(),
                                            SSL_FILETYPE_PEM) != 1) {
                throw std::runtime_error("the test peer's TLS identity could not be loaded");
            }
            // A nonzero cap also lowers the floor to TLS 1.0 and the security level to 0. Without
            // this, the old versions the cap allows could not be negotiated with the test
            // identity.
            if (settings.maxVersion != 0) {
                SSL_CTX_set_max_proto_version(context.get(), settings.maxVersion);
                // Old versions sign with digests that only security level 0 allows.
                SSL_CTX_set_min_proto_version(context.get(), TLS1_VERSION);
                SSL_CTX_set_security_level(context.get(), 0);
                SSL_CTX_set_cipher_list(context.get(), "DEFAULT:@SECLEVEL=0");
            }
        }
        // `where` is zeroed, so its port is 0 and the system picks a free one; getsockname then
        // writes the chosen port back into `where`.
        listener = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in where{};
        where.sin_family = AF_INET;
        ::inet_pton(AF_INET, address.c_str(), &where.sin_addr);
        socklen_t length = sizeof where;
        if (::bind(listener, reinterpret_cast<sockaddr*>(&where), length) != 0 ||
            ::listen(listener, 16) != 0 ||
            ::getsockname(listener, reinterpret_cast<sockaddr*>(&where), &length) != 0) {
            throw std::runtime_error("the test peer cannot listen on " + address);
        }
        // The port is converted from network to host order; url() and port() read it from here.
        port = ntohs(where.sin_port);
        thread = std::thread([this] { acceptLoop(); });
    }

    // Setting stopping lets the thread's 20 ms poll and 20 ms receive timeout notice the end.
    // Joining before closing keeps the listener valid while the thread may still be polling it.
    ~Impl() {
        stopping = true;
        thread.join();
        ::close(listener);
    }

    // Serves connections one after another until stopping is set. `serving` is set under the mutex
    // before a connection is handled and cleared after its socket is closed, and then waiters are
    // woken. This makes clientHellos and failedHandshakes read the counts only between
    // connections, or after their five-second wait.
    void acceptLoop() {
        while (!stopping) {
            pollfd watched{listener, POLLIN, 0};
            if (::poll(&watched, 1, 20) <= 0) {
                continue;
            }
            const int fd = ::accept4(listener, nullptr, nullptr, SOCK_CLOEXEC);
            if (fd < 0) {
                continue;
            }
            {
                const std::lock_guard lock(mutex);
                serving = true;
            }
            // Reads give up now and then, so that pauses and the end stay on time.
            const timeval tick{0, 20'000};
            ::setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &tick, sizeof tick);
            if (context) {
                serveTls(fd);
            } else {
                playRaw(fd);
            }
            ::close(fd);
            {
                const std::lock_guard lock(mutex);
                serving = false;
            }
            changed.notify_all();
        }
    }

    // Without TLS the script plays at once. Send uses MSG_NOSIGNAL so a closed client yields an
    // error rather than SIGPIPE. Pause drains input until its deadline, ending early when recv
    // returns 0. Either close kind ends immediately, and KeyUpdate, Ticket and Renegotiate are
    // passed over. After the last step it waits for the client to close.
    void playRaw(int fd) {
        for (const TlsScript::Step& step : script.steps()) {
            if (step.kind == Kind::Send) {
                if (::send(fd, step.bytes.data(), step.bytes.size(), MSG_NOSIGNAL) < 0) {
                    return;
                }
            } else if (step.kind == Kind::Pause) {
                const auto until = Clock::now() + step.pause;
                char sink[4096];
                while (Clock::now() < until && !stopping) {
                    if (::recv(fd, sink, sizeof sink, 0) == 0) {
                        return;
                    }
                }
            } else if (step.kind == Kind::Close || step.kind == Kind::CloseNotify) {
                return;
            }
        }
        waitForClientClose(fd, nullptr);
    }

    // Counts incoming handshake messages (content type 22) whose first byte is ClientHello (type
    // 1); `written` is zero for received messages. The Impl comes from the session's app data,
    // which serveTls sets before the handshake, so a renegotiation's second ClientHello counts
    // again.
    static void countClientHellos(int written, int, int contentType, const void* bytes,
                                  std::size_t length, SSL* session, void*) {
        constexpr int kHandshake = 22;
        constexpr unsigned char kClientHello = 1;
        if (!written && contentType == kHandshake && length > 0 &&
            *static_cast<const unsigned char*>(bytes) == kClientHello) {
            auto* self = static_cast<Impl*>(SSL_get_app_data(session));
            const std::lock_guard lock(self->mutex);
            ++self->clientHelloCount;
        }
    }

    // Reads until `until` (or the client's close, or an error): false when the
    // connection has ended.
    bool readUntil(SSL* session, Clock::time_point until, std::string* into) {
        // With `into`, returns as soon as the gathered text holds a blank line ending an HTTP
        // head; without it, reads and discards until the deadline. WANT_READ from the 20 ms
        // receive timeout just loops, so the deadline and stopping are checked often.
        char chunk[4096];
        while (Clock::now() < until && !stopping) {
            // The error queue is cleared before each call so that SSL_get_error judges only this
            // call's result.
            ERR_clear_error();
            const int count = SSL_read(session, chunk, sizeof chunk);
            if (count > 0) {
                if (into) {
                    into->append(chunk, static_cast<std::size_t>(count));
                    if (into->find("\r\n\r\n") != std::string::npos) {
                        return true;
                    }
                }
                continue;
            }
            const int error = SSL_get_error(session, count);
            // Any other outcome, including the client's close_notify, means the connection has
            // ended.
            if (error != SSL_ERROR_WANT_READ && error != SSL_ERROR_WANT_WRITE) {
                return false;
            }
        }
        return true;
    }

    // Links the session to this Impl for the message callback, then retries SSL_accept until it
    // completes. The single giveUp deadline of kClientWait covers both the handshake and reading
    // the request head.
    void serveTls(int fd) {
        std::unique_ptr<SSL, SslFree> owned(SSL_new(context.get()));
        SSL* session = owned.get();
        SSL_set_fd(session, fd);
        SSL_set_app_data(session, this);
        SSL_set_msg_callback(session, countClientHellos);
        const auto giveUp = Clock::now() + kClientWait;
        for (;;) {
            ERR_clear_error();
            const int result = SSL_accept(session);
            if (result == 1) {
                break;
            }
            const int error = SSL_get_error(session, result);
            // A hard error, the deadline or shutdown all count as a failed handshake.
            if ((error != SSL_ERROR_WANT_READ && error != SSL_ERROR_WANT_WRITE) ||
                Clock::now() >= giveUp || stopping) {
                const std::lock_guard lock(mutex);
                ++handshakeFailures;
                return;
            }
        }
        std::string head;
        // The steps play only after a complete request head. A closed connection, or a head not
        // finished by giveUp, ends the connection without sending anything.
        if (!readUntil(session, giveUp, &head) || head.find("\r\n\r\n") == std::string::npos) {
            return;
        }
        for (const TlsScript::Step& step : script.steps()) {
            ERR_clear_error();
            bool alive = true;
            // Each step sets alive to false on failure, which ends the script. KeyUpdate, Ticket
            // and Renegotiate queue a message that SSL_do_handshake then sends. CloseNotify sends
            // the close alert once and returns without awaiting the client's reply. Close returns
            // without it, leaving only the TCP close done in acceptLoop.
            switch (step.kind) {
                case Kind::Send:
                    alive = SSL_write(session, step.bytes.data(),
                                      static_cast<int>(step.bytes.size())) > 0;
                    break;
                case Kind::Pause:
                    alive = readUntil(session, Clock::now() + step.pause, nullptr);
                    break;
                case Kind::KeyUpdate:
                    alive = SSL_key_update(session, SSL_KEY_UPDATE_REQUESTED) == 1 &&
                            SSL_do_handshake(session) == 1;
                    break;
                case Kind::Ticket:
                    alive = SSL_new_session_ticket(session) == 1 && SSL_do_handshake(session) == 1;
                    break;
                case Kind::Renegotiate:
                    alive = SSL_renegotiate(session) == 1 && SSL_do_handshake(session) == 1;
                    break;
                case Kind::CloseNotify:
                    SSL_shutdown(session);
                    return;
                case Kind::Close:
                    return;
            }
            if (!alive) {
                return;
            }
        }
        // After the whole script, reading goes on until the client closes or kClientWait passes,
        // so the connection stays open while the client is still reading.
        waitForClientClose(fd, session);
    }

    // Returns on end of stream (count 0) or, with TLS, on any error other than WANT_READ. Without
    // TLS a recv error such as the receive timeout just loops until the deadline.
    void waitForClientClose(int fd, SSL* session) {
        const auto until = Clock::now() + kClientWait;
        char sink[4096];
        while (Clock::now() < until && !stopping) {
            const int count = session ? SSL_read(session, sink, sizeof sink)
                                      : static_cast<int>(::recv(fd, sink, sizeof sink, 0));
            if (count == 0 ||
                (session && count < 0 && SSL_get_error(session, count) != SSL_ERROR_WANT_READ)) {
                return;
            }
        }
    }

    std::string address;
    TlsPeerSettings settings;
    TlsScript script;
    std::unique_ptr<SSL_CTX, SslCtxFree> context;
    // listener stays -1 until the constructor opens it, and port holds the bound port in host
    // order.
    int listener = -1;
    unsigned short port = 0;
    // stopping is atomic because the destructor writes it on one thread while the accept thread
    // reads it.
    std::atomic<bool> stopping{false};
    std::thread thread;

    // mutex guards serving and both counters, which the accept thread and the message callback
    // write and the const accessors read; both are mutable so those accessors can lock and wait.
    mutable std::mutex mutex;
    mutable std::condition_variable changed;
    bool serving = false;
    int clientHelloCount = 0;
    int handshakeFailures = 0;
};

TlsTestPeer::TlsTestPeer(std::string address, TlsPeerSettings settings, TlsScript script)
    : impl_(std::make_unique<Impl>(std::move(address), std::move(settings), std::move(script))) {}

TlsTestPeer::~TlsTestPeer() = default;

unsigned short TlsTestPeer::port() const {
    return impl_->port;
}

// The scheme depends on whether a TLS context was made. `host` replaces the address only when
// non-empty, and `path` is appended unchanged right after the port.
std::string TlsTestPeer::url(std::string_view path, std::string_view host) const {
    return (impl_->context ? "https://" : "http://") +
           std::string(host.empty() ? std::string_view(impl_->address) : host) + ":" +
           std::to_string(impl_->port) + std::string(path);
}

// Waits up to kClientWait for a connection in progress to end, then reads the count; when nothing
// is being served the predicate holds and the wait returns at once.
int TlsTestPeer::clientHellos() const {
    std::unique_lock lock(impl_->mutex);
    impl_->changed.wait_for(lock, kClientWait, [&] { return !impl_->serving; });
    return impl_->clientHelloCount;
}

// Waits the same way as clientHellos before reading the failure count.
int TlsTestPeer::failedHandshakes() const {
    std::unique_lock lock(impl_->mutex);
    impl_->changed.wait_for(lock, kClientWait, [&] { return !impl_->serving; });
    return impl_->handshakeFailures;
}

}  // namespace quillora::testing
