#include "net/http_connection.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <openssl/err.h>
#include <openssl/ssl.h>
#include <openssl/x509v3.h>

#include <array>
#include <map>
#include <mutex>

namespace quillora::net {

namespace {

// A connect that failed, or a connection that was being made and failed, in the client's
// words.
std::string unreachable(const DialFailure& failure) {
    return failure.timedOut ? failure.reason
                            : "the server could not be reached (" + failure.reason + ")";
}

class PlainConnection final : public HttpConnection {
public:
    explicit PlainConnection(Dialled dialled) : stream_(std::move(dialled)) {}

    std::optional<std::string> handshake(const WaitLimits&) override { return std::nullopt; }

    std::optional<std::string> sendAll(std::string_view bytes, const WaitLimits& limits) override {
        auto problem = stream_.sendAll(bytes, limits);
        if (!problem) {
            return std::nullopt;
        }
        switch (problem->kind) {
            case SendProblem::Kind::NotConnected:
                return unreachable(problem->connect);
            case SendProblem::Kind::Stalled:
                return "the request could not be sent for " + durationText(limits.silence);
            case SendProblem::Kind::Broken:
                break;
        }
        return "sending the request failed (" + problem->reason + ")";
    }

    Stream::Received receive(std::span<char> space, Clock::time_point deadline) override {
        return stream_.receive(space, deadline);
    }

    bool secure() const override { return false; }

private:
    Stream stream_;
};

struct SslContextFree {
    void operator()(SSL_CTX* context) const { SSL_CTX_free(context); }
};
struct SslFree {
    void operator()(SSL* session) const { SSL_free(session); }
};
using SharedTlsContext = std::shared_ptr<SSL_CTX>;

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

// TLS 1.2 at the least, the server's certificate verified against the system's trusted
// certificates and those in `extraTrusted`, and no renegotiation: a server may not make
// the client shake hands again and again instead of answering.
std::variant<SharedTlsContext, std::string> makeTlsContext(const std::string& extraTrusted) {
    SharedTlsContext context(SSL_CTX_new(TLS_client_method()), SslContextFree());
    if (!context) {
        return "TLS could not be set up (" + openSslError() + ")";
    }
    SSL_CTX_set_min_proto_version(context.get(), TLS1_2_VERSION);
    SSL_CTX_set_options(context.get(), SSL_OP_NO_RENEGOTIATION);
    SSL_CTX_set_verify(context.get(), SSL_VERIFY_PEER, nullptr);
    if (SSL_CTX_set_default_verify_paths(context.get()) != 1 ||
        (!extraTrusted.empty() &&
         SSL_CTX_load_verify_locations(context.get(), extraTrusted.c_str(), nullptr) != 1)) {
        return "the trusted certificates could not be loaded (" + openSslError() + ")";
    }
    return context;
}

// Loading the system's trusted certificates costs tens of milliseconds: one context, made
// on first use, serves every GET of the process that trusts the same certificates.
std::variant<SharedTlsContext, std::string> tlsContext(const std::string& extraTrusted) {
    static std::mutex mutex;
    static std::map<std::string, SharedTlsContext> contexts;
    const std::lock_guard lock(mutex);
    if (const auto found = contexts.find(extraTrusted); found != contexts.end()) {
        return found->second;
    }
    auto made = makeTlsContext(extraTrusted);
    if (const auto* context = std::get_if<SharedTlsContext>(&made)) {
        contexts.emplace(extraTrusted, *context);
    }
    return made;
}

// Tells the session which server it must be: a name is sent (SNI) and checked against
// the certificate's DNS names alone, as browsers do: never against the subject's common
// name, and a wildcard only as a whole label. An address is checked against its IP
// entries.
bool expectServer(SSL* session, const std::string& host) {
    X509_VERIFY_PARAM* checks = SSL_get0_param(session);
    X509_VERIFY_PARAM_set_hostflags(
        checks, X509_CHECK_FLAG_NO_PARTIAL_WILDCARDS | X509_CHECK_FLAG_NEVER_CHECK_SUBJECT);
    in6_addr ignored;
    const bool address = ::inet_pton(AF_INET, host.c_str(), &ignored) == 1 ||
                         ::inet_pton(AF_INET6, host.c_str(), &ignored) == 1;
    if (address) {
        return X509_VERIFY_PARAM_set1_ip_asc(checks, host.c_str()) == 1;
    }
    return SSL_set_tlsext_host_name(session, host.c_str()) == 1 &&
           X509_VERIFY_PARAM_set1_host(checks, host.c_str(), 0) == 1;
}

// TLS over a plain connection. OpenSSL reads and writes memory buffers only; the plain
// connection moves their bytes, so every wait keeps its deadline and no write can raise
// SIGPIPE.
class TlsConnection final : public HttpConnection {
public:
    TlsConnection(std::unique_ptr<PlainConnection> plain, SharedTlsContext context,
                  std::unique_ptr<SSL, SslFree> session)
        : plain_(std::move(plain)), context_(std::move(context)), session_(std::move(session)) {
        network_ = BIO_new(BIO_s_mem());
        toNetwork_ = BIO_new(BIO_s_mem());
        SSL_set_bio(session_.get(), network_, toNetwork_);
        SSL_set_connect_state(session_.get());
    }

    std::optional<std::string> handshake(const WaitLimits& limits) override {
        for (;;) {
            ERR_clear_error();
            const int result = SSL_do_handshake(session_.get());
            if (auto problem = flush(limits)) {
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
            // Every byte of the handshake is progress.
            const auto end = fill(limits.deadlineFrom(Clock::now()));
            if (end == StreamEnd::Silent) {
                return Clock::now() >= limits.bound
                           ? "the TLS handshake did not end within the time allowed for the "
                             "reply's head"
                           : "the server sent no data for " + durationText(limits.silence) +
                                 " during the TLS handshake";
            }
            if (end) {
                return "the server ended the connection during the TLS handshake";
            }
        }
    }

    std::optional<std::string> sendAll(std::string_view bytes, const WaitLimits& limits) override {
        // Into memory: it takes everything at once.
        ERR_clear_error();
        if (!bytes.empty() &&
            SSL_write(session_.get(), bytes.data(), static_cast<int>(bytes.size())) <= 0) {
            return "sending the request failed (" + openSslError() + ")";
        }
        return flush(limits);
    }

    Stream::Received receive(std::span<char> space, Clock::time_point deadline) override {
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
                return {0, StreamEnd::Closed};  // the server said it closes
            }
            if (error != SSL_ERROR_WANT_READ) {
                return {0, StreamEnd::Reset};
            }
            // What TLS answers on its own (to a key update, say) must go out too.
            if (flush(WaitLimits::until(deadline))) {
                return {0, StreamEnd::Reset};
            }
            // Records without reply data (tickets, key updates) bring nothing forward: the
            // deadline stays where the reply's last byte put it.
            if (const auto end = fill(deadline)) {
                // A close without TLS's own closing word may be someone on the path
                // cutting the reply short: only a closed session ends a body.
                return {0, *end == StreamEnd::Silent ? StreamEnd::Silent : StreamEnd::Reset};
            }
        }
    }

    bool secure() const override { return true; }

private:
    // Sends what OpenSSL has written for the server.
    std::optional<std::string> flush(const WaitLimits& limits) {
        std::array<char, 16384> chunk;
        while (BIO_ctrl_pending(toNetwork_) > 0) {
            const int count = BIO_read(toNetwork_, chunk.data(), static_cast<int>(chunk.size()));
            if (count <= 0) {
                break;
            }
            if (auto problem =
                    plain_->sendAll({chunk.data(), static_cast<std::size_t>(count)}, limits)) {
                return problem;
            }
        }
        return std::nullopt;
    }

    // Hands OpenSSL what the server sent next; how the connection ended, if it did.
    std::optional<StreamEnd> fill(Clock::time_point deadline) {
        std::array<char, 16384> chunk;
        const Stream::Received received = plain_->receive(chunk, deadline);
        if (received.end) {
            return received.end;
        }
        BIO_write(network_, chunk.data(), static_cast<int>(received.count));
        return std::nullopt;
    }

    std::unique_ptr<PlainConnection> plain_;
    SharedTlsContext context_;
    std::unique_ptr<SSL, SslFree> session_;
    BIO* network_ = nullptr;    // owned by the session
    BIO* toNetwork_ = nullptr;  // owned by the session
};

}  // namespace

std::variant<std::unique_ptr<HttpConnection>, std::string> HttpConnection::open(
    const HttpTarget& target, const HttpOptions& options) {
    auto addresses = resolveHost(target.host, target.port, options.resolver);
    if (auto* problem = std::get_if<std::string>(&addresses)) {
        return "the host \"" + target.host + "\" could not be found (" + *problem + ")";
    }
    // TLS's handshake starts the bound on the reply's head, so its connection is made
    // before it comes back.
    auto dialled =
        dial(std::get<std::vector<Endpoint>>(addresses), options.connectTimeout, !target.tls);
    if (auto* failure = std::get_if<DialFailure>(&dialled)) {
        return unreachable(*failure);
    }
    Dialled& connected = std::get<Dialled>(dialled);
    if (!target.tls) {
        return std::make_unique<PlainConnection>(std::move(connected));
    }
    // TLS writes its handshake and the request in several small pieces, each of which
    // the kernel would otherwise hold back until the last was acknowledged. A plain
    // request goes out in one write, which it never holds back.
    const int on = 1;
    ::setsockopt(connected.socket.get(), IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
    auto plain = std::make_unique<PlainConnection>(std::move(connected));
    auto context = tlsContext(options.extraTrustedCertificates);
    if (auto* problem = std::get_if<std::string>(&context)) {
        return std::move(*problem);
    }
    auto& trusted = std::get<SharedTlsContext>(context);
    std::unique_ptr<SSL, SslFree> session(SSL_new(trusted.get()));
    if (!session || !expectServer(session.get(), target.host)) {
        return "TLS could not be set up for \"" + target.host + "\" (" + openSslError() + ")";
    }
    return std::make_unique<TlsConnection>(std::move(plain), std::move(trusted),
                                           std::move(session));
}

}  // namespace quillora::net
