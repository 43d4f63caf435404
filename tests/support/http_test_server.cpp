/*
 * Runs an HTTP or HTTPS test server on one background thread that drives a Boost.Asio io_context
 * with coroutines, and builds raw reply bytes for tests. acceptLoop gives each accepted connection
 * a Record and a Connection. serve reads bytes into that record and, once the head is complete,
 * picks an answer with chooseAnswer and starts play. play carries out the answer's send, pause,
 * close and reset steps while serve keeps reading. Records and answer tables are shared with the
 * test thread under one mutex, and a condition variable lets received wait until every connection
 * has ended. holdConnections and releaseConnections stop and restart accepting by filling the
 * listen queue with a connection of their own.
 */
#include "http_test_server.h"

#include <sys/socket.h>
#include <zlib.h>

#include <algorithm>
#include <array>
#include <boost/asio/as_tuple.hpp>
#include <boost/asio/co_spawn.hpp>
#include <boost/asio/detached.hpp>
#include <boost/asio/executor_work_guard.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/post.hpp>
#include <boost/asio/ssl/context.hpp>
#include <boost/asio/ssl/stream.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/asio/use_awaitable.hpp>
#include <boost/asio/write.hpp>
#include <condition_variable>
#include <deque>
#include <future>
#include <map>
#include <mutex>
#include <optional>
#include <set>
#include <stdexcept>
#include <thread>

namespace quillora::testing {

namespace asio = boost::asio;
namespace ssl = asio::ssl;
using tcp = asio::ip::tcp;

namespace {

// Completions hand back (error, result) tuples instead of throwing, so each coroutine checks
// errors itself.
constexpr auto kAsTuple = asio::as_tuple(asio::use_awaitable);
constexpr std::string_view kEndOfHead = "\r\n\r\n";
// Long enough for any client under test to close, short enough not to hang a broken test.
constexpr auto kCloseWait = std::chrono::seconds(5);

std::string_view reasonPhrase(int status) {
    static const std::map<int, std::string_view> phrases{
        {100, "Continue"},
        {102, "Processing"},
        {200, "OK"},
        {204, "No Content"},
        {301, "Moved Permanently"},
        {302, "Found"},
        {303, "See Other"},
        {304, "Not Modified"},
        {307, "Temporary Redirect"},
        {401, "Unauthorized"},
        {403, "Forbidden"},
        {404, "Not Found"},
        {500, "Internal Server Error"},
        {503, "Service Unavailable"},
    };
    const auto found = phrases.find(status);
    // A status missing from the table gets the placeholder reason, so 418 gives the line "HTTP/1.1
    // 418 Status".
    return found == phrases.end() ? "Status" : found->second;
}

// The target of a request's first line, "GET /a?b HTTP/1.1".
std::string requestTarget(std::string_view head) {
    const std::size_t start = head.find(' ');
    if (start == std::string_view::npos) {
        return {};
    }
    // For "GET /a?b HTTP/1.1", start is 3 and end is 8, which gives the 4 bytes "/a?b"; with no
    // second space or line end, the rest of the text is the target.
    const std::size_t end = head.find_first_of(" \r\n", start + 1);
    return std::string(head.substr(
        start + 1, end == std::string_view::npos ? std::string_view::npos : end - start - 1));
}

}  // namespace

HttpAnswer& HttpAnswer::send(std::string bytes) {
    // Each builder appends one step and returns the answer, so calls chain and the steps play in
    // the order they were added.
    steps_.push_back({Step::Kind::Send, std::move(bytes), {}});
    return *this;
}

HttpAnswer& HttpAnswer::pause(std::chrono::milliseconds duration) {
    steps_.push_back({Step::Kind::Pause, {}, duration});
    return *this;
}

HttpAnswer& HttpAnswer::reset() {
    steps_.push_back({Step::Kind::Reset, {}, {}});
    return *this;
}

// play stops at a close or a reset, so steps added after one never run.
HttpAnswer& HttpAnswer::close() {
    steps_.push_back({Step::Kind::Close, {}, {}});
    return *this;
}

std::string httpHead(int status, std::string_view headerLines) {
    std::string head = "HTTP/1.1 " + std::to_string(status) + " ";
    // Each of the headerLines already ends in CRLF; the extra CRLF is the empty line that closes
    // the head.
    head.append(reasonPhrase(status)).append("\r\n").append(headerLines).append("\r\n");
    return head;
}

std::string httpReply(int status, std::string_view body, std::string_view headerLines) {
    std::string lines(headerLines);
    // httpReply(200, "OK.Credits=5") adds "Content-Length: 12" after the given lines, giving
    // "HTTP/1.1 200 OK\r\nContent-Length: 12\r\n\r\nOK.Credits=5".
    lines += "Content-Length: " + std::to_string(body.size()) + "\r\n";
    return httpHead(status, lines).append(body);
}

std::string chunkedBody(std::initializer_list<std::string_view> chunks) {
    static constexpr char hex[] = "0123456789abcdef";
    std::string body;
    for (const std::string_view chunk : chunks) {
        std::string size;
        // Writes the size in lowercase hex, most significant digit first: a 300-byte chunk gives
        // "12c". The loop condition makes a size of zero write "0".
        for (std::size_t n = chunk.size(); n > 0 || size.empty(); n /= 16) {
            size.insert(size.begin(), hex[n % 16]);
        }
        body.append(size).append("\r\n").append(chunk).append("\r\n");
    }
    // The zero-size chunk and the empty line after it end the body.
    return body.append("0\r\n\r\n");
}

std::string gzipped(std::string_view bytes) {
    z_stream stream{};
    // Adding 16 to the window bits makes zlib write a gzip wrapper rather than a zlib one.
    if (deflateInit2(&stream, Z_BEST_COMPRESSION, Z_DEFLATED, 16 + MAX_WBITS, 8,
                     Z_DEFAULT_STRATEGY) != Z_OK) {
        throw std::runtime_error("deflateInit2 failed");
    }
    // deflateBound sizes the buffer for the worst case, so a single deflate call with Z_FINISH can
    // finish the stream; the string is then cut to the bytes actually written.
    std::string packed(deflateBound(&stream, static_cast<uLong>(bytes.size())), '\0');
    stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(bytes.data()));
    stream.avail_in = static_cast<uInt>(bytes.size());
    stream.next_out = reinterpret_cast<Bytef*>(packed.data());
    stream.avail_out = static_cast<uInt>(packed.size());
    const int result = deflate(&stream, Z_FINISH);
    packed.resize(stream.total_out);
    deflateEnd(&stream);
    if (result != Z_STREAM_END) {
        throw std::runtime_error("deflate did not finish");
    }
    return packed;
}

struct HttpTestServer::Impl {
    // There is one Record per accepted connection, in accept order. It holds every byte received,
    // the first request's target, and whether the client has gone.
    struct Record {
        std::string received;
        std::string target;
        bool ended = false;
    };
    struct Connection {
        Connection(tcp::socket s, std::size_t i, ssl::context* tlsContext)
            : socket(std::move(s)), timer(socket.get_executor()), index(i) {
            if (tlsContext) {
                // The TLS stream wraps the socket by reference, so socket must stay declared
                // before tls.
                tls.emplace(socket, *tlsContext);
            }
        }
        tcp::socket socket;
        std::optional<ssl::stream<tcp::socket&>> tls;
        // Pause steps wait on this timer; endConnection cancels it, so a pausing play wakes and
        // stops.
        asio::steady_timer timer;
        std::size_t index;  // into records

        template <typename Buffer>
        auto readSome(const Buffer& buffer) {
            return tls ? tls->async_read_some(buffer, kAsTuple)
                       : socket.async_read_some(buffer, kAsTuple);
        }
        auto writeAll(const std::string& bytes) {
            return tls ? asio::async_write(*tls, asio::buffer(bytes), kAsTuple)
                       : asio::async_write(socket, asio::buffer(bytes), kAsTuple);
        }
    };

    Impl(std::string addr, const std::optional<TlsIdentity>& identity) : address(std::move(addr)) {
        if (identity) {
            tlsContext.emplace(ssl::context::tls_server);
            tlsContext->use_certificate_chain_file(identity->certificateChainFile);
            tlsContext->use_private_key_file(identity->privateKeyFile, ssl::context::pem);
        }
        // Port 0 lets the kernel pick an ephemeral port, which is read back after bind.
        const tcp::endpoint endpoint(asio::ip::make_address(address), 0);
        acceptor.open(endpoint.protocol());
        acceptor.set_option(tcp::acceptor::reuse_address(true));
        acceptor.bind(endpoint);
        acceptor.listen(asio::socket_base::max_listen_connections);
        port = acceptor.local_endpoint().port();
        // The accept loop is queued before io starts running on the new thread.
        asio::co_spawn(io, acceptLoop(), asio::detached);
        thread = std::thread([this] { io.run(); });
    }

    ~Impl() {
        // Connections are closed on the server thread, because live and the sockets belong to it.
        onServerThread([this] {
            acceptor.close();
            for (const auto& connection : live) {
                endConnection(*connection);
            }
        });
        // Dropping the work guard lets io.run return once the remaining coroutines finish, so join
        // does not wait forever.
        keepRunning.reset();
        thread.join();
    }

    // Runs `work` on the server's thread and waits for it.
    template <typename Work>
    void onServerThread(Work work) {
        std::promise<void> done;
        // Capturing by reference is sound only because this function waits for the work. Called
        // from the server thread itself, it would wait forever, since the posted work could never
        // run.
        asio::post(io, [&] {
            work();
            done.set_value();
        });
        done.get_future().wait();
    }

    static void endConnection(Connection& connection) {
        boost::system::error_code ignored;
        // Closing the socket makes pending reads and writes fail, and cancelling the timer ends a
        // pause, so both serve and play finish.
        connection.socket.close(ignored);
        connection.timer.cancel();
    }

    asio::awaitable<void> acceptLoop() {
        while (true) {
            auto [error, socket] = co_await acceptor.async_accept(kAsTuple);
            // An error means the acceptor was closed, or its accept was cancelled by
            // holdConnections; releaseConnections starts a new loop.
            if (error || holding) {
                co_return;  // closed, or held
            }
            boost::system::error_code peerError;
            const tcp::endpoint peer = socket.remote_endpoint(peerError);
            std::size_t index = 0;
            {
                const std::lock_guard lock(mutex);
                // A filler from holdConnections is dropped without a record, and its socket closes
                // at the end of this pass.
                if (peerError || fillerEndpoints.count(peer) > 0) {
                    continue;  // our own place-holder from holdConnections
                }
                // The record is made before serving starts, so its index matches accept order.
                index = records.size();
                records.emplace_back();
            }
            auto connection = std::make_shared<Connection>(std::move(socket), index,
                                                           tlsContext ? &*tlsContext : nullptr);
            // live keeps the connection so the destructor can close it; serve and play hold their
            // own references.
            live.insert(connection);
            asio::co_spawn(io, serve(connection), asio::detached);
        }
    }

    asio::awaitable<void> serve(std::shared_ptr<Connection> connection) {
        std::array<char, 4096> chunk;
        bool answered = false;
        // A failed handshake is only counted; the read below then fails, and the connection ends
        // with an empty record.
        if (connection->tls) {
            const auto [error] =
                co_await connection->tls->async_handshake(ssl::stream_base::server, kAsTuple);
            if (error) {
                const std::lock_guard lock(mutex);
                ++handshakeFailures;
            }
        }
        while (true) {
            const auto [error, count] = co_await connection->readSome(asio::buffer(chunk));
            if (error) {
                break;
            }
            std::optional<HttpAnswer> answer;
            {
                const std::lock_guard lock(mutex);
                Record& record = records[connection->index];
                record.received.append(chunk.data(), count);
                // The answer is chosen once, when the first empty line arrives. Later bytes, such
                // as a body or a second request, are still recorded but get no answer of their
                // own.
                if (!answered && record.received.find(kEndOfHead) != std::string::npos) {
                    answered = true;
                    record.target = requestTarget(record.received);
                    answer = chooseAnswer(record.target);
                }
            }
            if (answer) {
                // play runs as its own coroutine, so reading goes on while it sends or pauses;
                // that is how a client's close is seen in the middle of an answer.
                asio::co_spawn(io, play(connection, std::move(*answer)), asio::detached);
            }
        }
        // The client is gone: whatever the answer still meant to do is moot.
        endConnection(*connection);
        live.erase(connection);
        {
            const std::lock_guard lock(mutex);
            // ended lets received stop waiting once every client has gone.
            records[connection->index].ended = true;
        }
        changed.notify_all();
    }

    asio::awaitable<void> play(std::shared_ptr<Connection> connection, HttpAnswer answer) {
        for (const HttpAnswer::Step& step : answer.steps()) {
            // serve or a Close step may have closed the socket in the meantime; the remaining
            // steps are then dropped.
            if (!connection->socket.is_open()) {
                co_return;
            }
            switch (step.kind) {
                case HttpAnswer::Step::Kind::Send: {
                    const auto [error, count] = co_await connection->writeAll(step.bytes);
                    if (error) {
                        co_return;
                    }
                    break;
                }
                case HttpAnswer::Step::Kind::Pause: {
                    connection->timer.expires_after(step.pause);
                    const auto [error] = co_await connection->timer.async_wait(kAsTuple);
                    if (error) {
                        co_return;
                    }
                    break;
                }
                case HttpAnswer::Step::Kind::Close:
                    endConnection(*connection);
                    co_return;
                case HttpAnswer::Step::Kind::Reset: {
                    boost::system::error_code ignored;
                    // Linger on with a zero timeout makes the close send a reset instead of a
                    // normal end.
                    connection->socket.set_option(asio::socket_base::linger(true, 0), ignored);
                    endConnection(*connection);
                    co_return;
                }
            }
        }
    }

    // Called with the mutex held.
    HttpAnswer chooseAnswer(const std::string& target) {
        if (!nextAnswers.empty()) {
            HttpAnswer answer = std::move(nextAnswers.front());
            nextAnswers.pop_front();
            return answer;
        }
        // The query is cut off before the lookup: "/a?b" looks up "/a", and a target without '?'
        // is used whole.
        const auto byPath = pathAnswers.find(target.substr(0, target.find('?')));
        if (byPath != pathAnswers.end()) {
            // Path and fallback answers are copied, so they serve every matching connection;
            // queued answers are used once each.
            return byPath->second;
        }
        if (otherAnswer) {
            return *otherAnswer;
        }
        // The default answer is a 404 with Content-Length 0, then close.
        return HttpAnswer().send(httpReply(404, "")).close();
    }

    std::string address;
    unsigned short port = 0;
    std::optional<ssl::context> tlsContext;
    std::size_t handshakeFailures = 0;  // under the mutex
    // A hint of 1 matches the single thread that runs io, so coroutines on it never run at the
    // same time.
    asio::io_context io{1};
    // While connections are held the server may have nothing to wait for.
    asio::executor_work_guard<asio::io_context::executor_type> keepRunning{io.get_executor()};
    tcp::acceptor acceptor{io};
    bool holding = false;                        // the server thread's alone
    std::set<std::shared_ptr<Connection>> live;  // the server thread's alone

    // Guards records, the answer tables, fillerEndpoints and handshakeFailures, which both threads
    // touch.
    mutable std::mutex mutex;
    mutable std::condition_variable changed;
    std::vector<Record> records;
    std::deque<HttpAnswer> nextAnswers;
    std::map<std::string, HttpAnswer> pathAnswers;
    std::optional<HttpAnswer> otherAnswer;
    std::set<tcp::endpoint> fillerEndpoints;

    // Client ends of the connections that fill the listen queue while connections are held.
    asio::io_context fillerIo;
    // These sockets connect synchronously from the test thread, so fillerIo is never run.
    std::vector<tcp::socket> fillers;

    std::thread thread;
};

HttpTestServer::HttpTestServer(std::string address, std::optional<TlsIdentity> tls)
    : impl_(std::make_unique<Impl>(std::move(address), tls)) {}

// serve increments the count on the server thread, hence the lock.
std::size_t HttpTestServer::failedHandshakes() const {
    const std::lock_guard lock(impl_->mutex);
    return impl_->handshakeFailures;
}

std::string testAuthorityFile() {
    // The macro is a string literal, so the paths are joined at compile time.
    return QUILLORA_TEST_TLS_DIR "/ca.pem";
}

TlsIdentity testServerIdentity() {
    return {QUILLORA_TEST_TLS_DIR "/server.pem", QUILLORA_TEST_TLS_DIR "/server.key"};
}

TlsIdentity strangerIdentity() {
    return {QUILLORA_TEST_TLS_DIR "/stranger.pem", QUILLORA_TEST_TLS_DIR "/stranger.key"};
}

TlsIdentity authorityIdentity(std::string_view name) {
    // authorityIdentity("wildcards") gives <dir>/wildcards.pem and <dir>/wildcards.key.
    const std::string base = QUILLORA_TEST_TLS_DIR "/" + std::string(name);
    return {base + ".pem", base + ".key"};
}

HttpTestServer::~HttpTestServer() = default;

const std::string& HttpTestServer::address() const {
    return impl_->address;
}

unsigned short HttpTestServer::port() const {
    return impl_->port;
}

std::string HttpTestServer::hostPort() const {
    return impl_->address + ":" + std::to_string(impl_->port);
}

std::string HttpTestServer::url(std::string_view pathAndQuery) const {
    // The scheme follows whether a TLS identity was given.
    return (impl_->tlsContext ? "https://" : "http://") + hostPort() + std::string(pathAndQuery);
}

void HttpTestServer::answerNextConnection(HttpAnswer answer) {
    const std::lock_guard lock(impl_->mutex);
    // Queued answers go to connections in the order their heads complete, which can differ from
    // accept order.
    impl_->nextAnswers.push_back(std::move(answer));
}

void HttpTestServer::answerPath(std::string path, HttpAnswer answer) {
    const std::lock_guard lock(impl_->mutex);
    // A later answer for the same path replaces the earlier one.
    impl_->pathAnswers.insert_or_assign(std::move(path), std::move(answer));
}

void HttpTestServer::answerAnyOther(HttpAnswer answer) {
    const std::lock_guard lock(impl_->mutex);
    impl_->otherAnswer = std::move(answer);
}

std::vector<std::string> HttpTestServer::received() const {
    std::unique_lock lock(impl_->mutex);
    // Waits at most kCloseWait (5 s), then returns what arrived even if some client is still
    // connected; with no connections it returns at once.
    impl_->changed.wait_for(lock, kCloseWait, [&] {
        return std::all_of(impl_->records.begin(), impl_->records.end(),
                           [](const Impl::Record& record) { return record.ended; });
    });
    std::vector<std::string> all;
    for (const Impl::Record& record : impl_->records) {
        all.push_back(record.received);
    }
    return all;
}

std::vector<std::string> HttpTestServer::requestTargets() const {
    // Nothing waits here, so a connection whose head has not arrived yet shows an empty target.
    const std::lock_guard lock(impl_->mutex);
    std::vector<std::string> targets;
    for (const Impl::Record& record : impl_->records) {
        targets.push_back(record.target);
    }
    return targets;
}

std::size_t HttpTestServer::connectionCount() const {
    const std::lock_guard lock(impl_->mutex);
    // Counts failed TLS handshakes too, but not the fillers, which never get a record.
    return impl_->records.size();
}

void HttpTestServer::holdConnections() {
    impl_->onServerThread([this] {
        impl_->holding = true;
        boost::system::error_code ignored;
        // Cancelling the pending accept ends acceptLoop, and holding also stops an accept that
        // completed just before the cancel.
        impl_->acceptor.cancel(ignored);
        // A backlog of 0 leaves room for one queued connection; the filler takes it.
        ::listen(impl_->acceptor.native_handle(), 0);
    });
    // This connects only after the backlog was shrunk on the server thread, so it takes the single
    // queue slot.
    tcp::socket filler(impl_->fillerIo);
    filler.connect(tcp::endpoint(asio::ip::make_address(impl_->address), impl_->port));
    const std::lock_guard lock(impl_->mutex);
    // Its endpoint is remembered so acceptLoop can drop it once accepting resumes.
    impl_->fillerEndpoints.insert(filler.local_endpoint());
    impl_->fillers.push_back(std::move(filler));
}

void HttpTestServer::releaseConnections() {
    impl_->onServerThread([this] {
        impl_->holding = false;
        // Restores the backlog and starts a fresh accept loop, which drops the queued filler by
        // its endpoint.
        impl_->acceptor.listen(asio::socket_base::max_listen_connections);
        asio::co_spawn(impl_->io, impl_->acceptLoop(), asio::detached);
    });
    const std::lock_guard lock(impl_->mutex);
    // Clearing the vector closes the client ends of the fillers.
    impl_->fillers.clear();
}

}  // namespace quillora::testing
