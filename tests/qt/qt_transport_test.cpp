// QtAsyncTransport against a web server on loopback: what reaches the delegate, in which
// order, and when it is held back.

#include "qt/qt_transport.h"

#include <gtest/gtest.h>

#include <QAbstractEventDispatcher>
#include <QCoreApplication>
#include <QEventLoop>
#include <QHostAddress>
#include <QNetworkReply>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTimer>

#include "http_test_server.h"

namespace quillora::qt {
namespace {

using namespace std::chrono_literals;
using quillora::testing::chunkedBody;
using quillora::testing::HttpAnswer;
using quillora::testing::httpHead;
using quillora::testing::httpReply;
using quillora::testing::HttpTestServer;
using Transcript = std::vector<std::string>;

// Runs the event loop until `done` holds. The check comes each time the loop is about to
// sleep; the round after it still runs, so whatever was due then has had its turn.
void spinUntil(const std::function<bool()>& done) {
    // Returns at once when the condition already holds, so no loop is made and no dispatcher
    // signal is waited for.
    if (done()) {
        return;
    }
    QEventLoop loop;
    // The slot's context is `loop`, so the connection ends with the loop when this function
    // returns. The condition is checked only when the dispatcher has nothing ready. There is no
    // time-out: a condition that never holds keeps the test waiting.
    QObject::connect(QAbstractEventDispatcher::instance(), &QAbstractEventDispatcher::aboutToBlock,
                     &loop, [&] {
                         if (done()) {
                             loop.quit();
                         }
                     });
    loop.exec();
}

// Runs `body` from inside a running event loop, so that a loop `body` runs is a nested
// one, as a blocking request's wait or a modal alert is.
void insideTheEventLoop(const std::function<void()>& body) {
    QEventLoop top;
    // A zero-delay single shot runs once `top` is executing. `body` therefore runs one loop level
    // down, and `top` quits only after `body` has returned.
    QTimer::singleShot(0, &top, [&] {
        body();
        top.quit();
    });
    top.exec();
}

// Turns every delegate callback into one line of text, tagged with its connection and kept in
// order of arrival across all connections. Error texts go into `errors`, so a transcript compares
// only the word "failure" and not the wording of the error.
class Recorder : public ConnectionDelegate {
public:
    struct Event {
        ConnectionId connection;
        std::string text;
    };

    void connectionDidReceiveResponse(ConnectionId connection, int statusCode) override {
        record(connection, "response " + std::to_string(statusCode));
    }
    void connectionDidReceiveData(ConnectionId connection, std::string_view bytes) override {
        // The view is copied by its length, so NULs and other bytes in the body reach the
        // transcript unchanged.
        record(connection, "data " + std::string(bytes));
    }
    void connectionDidFailWithError(ConnectionId connection, std::string_view error) override {
        errors.emplace_back(error);
        record(connection, "failure");
    }
    void connectionDidFinishLoading(ConnectionId connection) override {
        record(connection, "finish");
    }

    // One connection's callbacks, with the data callbacks that follow each other joined:
    // how the bytes are cut into chunks is the network's business.
    Transcript transcript(ConnectionId connection) const {
        // Events of other connections are skipped without resetting `lastWasData`. Data pieces of
        // one connection are therefore joined even when another connection's events fall between
        // them.
        Transcript lines;
        bool lastWasData = false;
        for (const Event& event : events) {
            if (event.connection != connection) {
                continue;
            }
            const bool data = event.text.starts_with("data ");
            if (data && lastWasData) {
                // Drops the 5-character "data " prefix before appending. For example, "data OK."
                // followed by "data Account" becomes the single line "data OK.Account".
                lines.back() += event.text.substr(5);
            } else {
                lines.push_back(event.text);
            }
            lastWasData = data;
        }
        return lines;
    }
    // Rebuilds the whole transcript on each call, and spinUntil calls it at every idle round. A
    // connection has ended once its last line is "failure" or "finish".
    bool ended(ConnectionId connection) const {
        const Transcript lines = transcript(connection);
        return !lines.empty() && (lines.back() == "failure" || lines.back() == "finish");
    }

    // Kept public and unjoined, so tests can count events or sum raw data sizes.
    std::vector<Event> events;
    std::vector<std::string> errors;
    // Runs inside each callback, after it is recorded: a delegate that opens an alert.
    std::function<void(const Event&)> inside;

private:
    // The event is stored before `inside` runs. A callback that spins a nested loop therefore
    // finds its own event already counted in `events`.
    void record(ConnectionId connection, std::string text) {
        events.push_back({connection, std::move(text)});
        if (inside) {
            inside(events.back());
        }
    }
};

// Counts the replies the transport's manager has seen end. The transport hears of a
// reply's end in the same signal, so by then all its callbacks are queued.
class FinishedReplies {
public:
    // Counts every reply the manager finishes, for all connections. `context_` is the receiver, so
    // the connection is dropped when this object is destroyed.
    explicit FinishedReplies(QtAsyncTransport& transport) {
        QObject::connect(&transport.networkAccessManager(), &QNetworkAccessManager::finished,
                         &context_, [this] { ++count_; });
    }
    int count() const { return count_; }

private:
    // Used only as the receiver of the connection above, so the connection lives exactly as long
    // as this object.
    QObject context_;
    int count_ = 0;
};

// Builds the transcript expected from a complete answer. For example, answered("200", "") gives
// {"response 200", "finish"}: an empty body produces no data line.
Transcript answered(std::string_view status, std::string_view body) {
    Transcript lines{"response " + std::string(status)};
    if (!body.empty()) {
        lines.push_back("data " + std::string(body));
    }
    lines.push_back("finish");
    return lines;
}

// The redirect case points at "/target", which is registered before the cases are built so that
// its URL exists.
TEST(QtAsyncTransport, DeliversResponseDataAndFinishOfEveryAnswerInOrder) {
    HttpTestServer server;
    server.answerPath("/target", HttpAnswer().send(httpReply(200, "OK.LoginSent")).close());
    // The length is given explicitly so that the leading NUL byte is kept. A C-string constructor
    // would stop there: the ten bytes are NUL, 01, FF, CR, LF, 7F, a blank and "end".
    const std::string binary("\0\x01\xFF\r\n\x7F end", 10);
    const std::string page = "<html><body>Not Found</body></html>";
    const struct {
        const char* name;
        HttpAnswer answer;
        Transcript expected;
    } cases[] = {
        {"a reply code", HttpAnswer().send(httpReply(200, "OK.LoginSent")).close(),
         answered("200", "OK.LoginSent")},
        {"an error status with its page is an answer, not a failure",
         HttpAnswer().send(httpReply(404, page, "Content-Type: text/html\r\n")).close(),
         answered("404", page)},
        {"a refused authorisation with its page",
         HttpAnswer().send(httpReply(401, page, "WWW-Authenticate: Basic realm=\"x\"\r\n")).close(),
         answered("401", page)},
        {"a server error with its page", HttpAnswer().send(httpReply(500, page)).close(),
         answered("500", page)},
        {"an empty body", HttpAnswer().send(httpReply(200, "")).close(), answered("200", "")},
        {"every byte as sent", HttpAnswer().send(httpReply(200, binary)).close(),
         answered("200", binary)},
        {"a chunked body, chunk by chunk",
         HttpAnswer()
             .send(httpHead(200, "Transfer-Encoding: chunked\r\n"))
             .send(chunkedBody({"OK.", "Account"}))
             .close(),
         answered("200", "OK.Account")},
        {"a body that ends when the server closes",
         HttpAnswer().send(httpHead(200)).send("OK.EmailNotFound").close(),
         answered("200", "OK.EmailNotFound")},
        {"a redirect is followed and only its target answers",
         HttpAnswer()
             .send(httpReply(302, "moved", "Location: " + server.url("/target") + "\r\n"))
             .close(),
         answered("200", "OK.LoginSent")},
    };
    int index = 0;
    // Each case gets its own path ("/case0", "/case1", …) and its own delegate and transport, so
    // nothing carries over from the case before.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string path = "/case" + std::to_string(index++);
        server.answerPath(path, c.answer);
        Recorder delegate;
        QtAsyncTransport transport;
        // An empty optional means the transport refused the address, as the refusal test below
        // checks.
        const std::optional<ConnectionId> connection =
            transport.startGet(server.url(path), delegate);
        ASSERT_TRUE(connection);
        spinUntil([&] { return delegate.ended(*connection); });
        EXPECT_EQ(delegate.transcript(*connection), c.expected);
    }
}

// The expected target is compared byte for byte with what the server received. The percent-escapes
// must pass through neither decoded nor encoded again.
TEST(QtAsyncTransport, SendsTheUrlAsBuilt) {
    HttpTestServer server;
    server.answerAnyOther(HttpAnswer().send(httpReply(200, "OK.LoginSent")).close());
    const std::string target =
        "/mobile/faxRegister.asp?pid=152&loginName=a%26b%3Dc%20d%2B%23&loginPass=%25%3F"
        "&firstName=Zo%C3%AB&lastName=~-._";
    Recorder delegate;
    QtAsyncTransport transport;
    const std::optional<ConnectionId> connection = transport.startGet(server.url(target), delegate);
    ASSERT_TRUE(connection);
    spinUntil([&] { return delegate.ended(*connection); });
    EXPECT_EQ(server.requestTargets(), std::vector<std::string>{target});
}

// Covers an empty string, text that is no address, a scheme with no host, a path with no host, an
// unescaped blank, and schemes other than http and https.
TEST(QtAsyncTransport, RefusesToStartWhatIsNoWebAddress) {
    const char* urls[] = {
        "",
        "no address",
        "http://",
        "/mobile/forgotPass.asp?loginName=a",
        "http://127.0.0.1/a b",
        "ftp://127.0.0.1/file",
        "file:///etc/hostname",
        "mailto:someone@example.com",
    };
    QtAsyncTransport transport;
    Recorder delegate;
    for (const char* url : urls) {
        EXPECT_EQ(transport.startGet(url, delegate), std::nullopt) << url;
    }
    // Checked without running the event loop, so only callbacks made during startGet itself would
    // show up here.
    EXPECT_TRUE(delegate.events.empty());
}

TEST(QtAsyncTransport, GivesEachConnectionANewId) {
    HttpTestServer server;
    server.answerAnyOther(HttpAnswer().send(httpReply(200, "OK")).close());
    QtAsyncTransport transport;
    Recorder delegate;
    const std::optional<ConnectionId> first = transport.startGet(server.url("/1"), delegate);
    const std::optional<ConnectionId> second = transport.startGet(server.url("/2"), delegate);
    ASSERT_TRUE(first && second);
    EXPECT_NE(*first, *second);
    // Both replies are run to their end, so the transport is not destroyed while they are still
    // open.
    spinUntil([&] { return delegate.ended(*first) && delegate.ended(*second); });
}

// A server on loopback that answers at once, in plain text, whatever the client says:
// a client that expects TLS there fails its handshake.
class PlainTextPeer {
public:
    PlainTextPeer() {
        // Port 0 lets the system choose a free port, which serverPort() reports afterwards.
        EXPECT_TRUE(server_.listen(QHostAddress::LocalHost, 0));
        QObject::connect(&server_, &QTcpServer::newConnection, &server_, [this] {
            // The answer is written without reading the request and the socket is then closed.
            // Each socket is deleted once it has disconnected.
            while (QTcpSocket* socket = server_.nextPendingConnection()) {
                socket->write(QByteArrayLiteral("HTTP/1.1 200 OK\r\nContent-Length: 2\r\n\r\nOK"));
                socket->disconnectFromHost();
                QObject::connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
            }
        });
    }
    // Uses the https scheme for a peer that speaks plain text, so the client's TLS handshake
    // receives an HTTP reply and fails.
    std::string url() const { return "https://127.0.0.1:" + std::to_string(server_.serverPort()); }

private:
    QTcpServer server_;
};

// A loopback port that nobody listens on: taken from the system, then let go.
std::string closedPortUrl() {
    // Port 0 makes the system hand out a free port; after close() nothing listens on it.
    QTcpServer probe;
    EXPECT_TRUE(probe.listen(QHostAddress::LocalHost, 0));
    const quint16 port = probe.serverPort();
    probe.close();
    return "http://127.0.0.1:" + std::to_string(port) + "/mobile/forgotPass.asp";
}

TEST(QtAsyncTransport, AConnectionThatBreaksFailsOnceAndNeverFinishes) {
    HttpTestServer server;
    // Announces 100 bytes but sends the 8 bytes of "OK.Login" and then closes.
    server.answerPath(
        "/cut",
        HttpAnswer().send(httpHead(200, "Content-Length: 100\r\n")).send("OK.Login").close());
    // An answer with no steps: the server accepts the request and never replies.
    server.answerPath("/silent", HttpAnswer());
    HttpAnswer trickle = HttpAnswer().send(httpHead(200, "Content-Length: 1000\r\n"));
    // One byte every 50 ms keeps each silence below the 200 ms transfer time-out. The 1000 bytes
    // would take 50 s, so only the 1 s maximum duration can end the reply.
    for (int i = 0; i < 1000; ++i) {
        trickle.pause(50ms).send("x");
    }
    server.answerPath("/trickle", trickle);
    const std::string nobody = closedPortUrl();
    server.answerPath(
        "/moved", HttpAnswer().send(httpReply(302, "", "Location: " + nobody + "\r\n")).close());
    PlainTextPeer plainText;
    const struct {
        const char* name;
        std::string url;
    } cases[] = {
        {"refused", nobody},
        {"redirected to where nobody listens", server.url("/moved")},
        {"cut short", server.url("/cut")},
        {"silent past the time-out", server.url("/silent")},
        {"trickled past the longest a reply may take", server.url("/trickle")},
        {"no TLS where TLS was asked for", plainText.url()},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Recorder delegate;
        // Short limits keep the failing cases fast: 200 ms of silence and 1 s in all.
        QtAsyncTransport transport({}, {.transferTimeout = 200ms, .maxDuration = 1s});
        FinishedReplies finished(transport);
        const std::optional<ConnectionId> connection = transport.startGet(c.url, delegate);
        ASSERT_TRUE(connection);
        // Waits for both the manager's finish and the delegate's end. Once the manager has
        // finished, all callbacks are queued, so any late second callback would already be
        // recorded before the checks.
        spinUntil([&] { return finished.count() == 1 && delegate.ended(*connection); });

        const Transcript lines = delegate.transcript(*connection);
        EXPECT_EQ(lines.back(), "failure");
        // A single failure, and never a finish together with it, whatever way the connection
        // broke.
        EXPECT_EQ(std::count(lines.begin(), lines.end(), "failure"), 1);
        EXPECT_EQ(std::count(lines.begin(), lines.end(), "finish"), 0);
        // A redirect is no response of its own, even when its target never answers.
        EXPECT_EQ(std::count(lines.begin(), lines.end(), "response 302"), 0);
        ASSERT_EQ(delegate.errors.size(), 1u);
        EXPECT_FALSE(delegate.errors.front().empty());
    }
}

TEST(QtAsyncTransport, KeepsTheBytesOfOverlappingConnectionsApart) {
    // Large enough to come in many chunks, and told apart by every byte.
    const std::string first(256 * 1024, 'a');
    // Every 97th byte becomes 'B'. Because 32 768 is not a multiple of 97 (the remainder is 79),
    // the marks sit at different offsets in each 32 KiB piece, so a piece out of place shows up.
    std::string second(256 * 1024, 'b');
    for (std::size_t i = 0; i < second.size(); i += 97) {
        second[i] = 'B';
    }
    HttpTestServer server;
    // Builds a 256 KiB body as 8 writes of 32 KiB, with 2 ms pauses between them, so the two
    // replies arrive interleaved.
    const auto inChunks = [](const std::string& body) {
        HttpAnswer answer;
        answer.send(httpHead(200, "Content-Length: " + std::to_string(body.size()) + "\r\n"));
        for (std::size_t at = 0; at < body.size(); at += 32 * 1024) {
            answer.send(body.substr(at, 32 * 1024)).pause(2ms);
        }
        return answer.close();
    };
    server.answerPath("/first", inChunks(first));
    server.answerPath("/second", inChunks(second));

    Recorder delegate;
    QtAsyncTransport transport;
    const std::optional<ConnectionId> one = transport.startGet(server.url("/first"), delegate);
    const std::optional<ConnectionId> two = transport.startGet(server.url("/second"), delegate);
    ASSERT_TRUE(one && two);
    spinUntil([&] { return delegate.ended(*one) && delegate.ended(*two); });

    // EXPECT_TRUE is used instead of EXPECT_EQ so that a failure does not print two 256 KiB
    // transcripts.
    EXPECT_TRUE(delegate.transcript(*one) == answered("200", first));
    EXPECT_TRUE(delegate.transcript(*two) == answered("200", second));
}

// A web server on loopback that answers every request with a head of its choosing and
// then a body that goes on as fast as the client takes it, until the client goes away.
// Past `giveUpAfter` bytes it closes, so that a client without a limit fails the test
// rather than hanging it.
class EndlessPeer {
public:
    // The head is sent once the request's blank line has arrived. The body is made of `piece()`
    // calls repeated for as long as the client reads.
    EndlessPeer(std::string head, std::function<QByteArray()> piece, std::size_t giveUpAfter)
        : head_(std::move(head)), piece_(std::move(piece)), giveUpAfter_(giveUpAfter) {
        EXPECT_TRUE(server_.listen(QHostAddress::LocalHost, 0));
        QObject::connect(&server_, &QTcpServer::newConnection, &server_, [this] {
            while (QTcpSocket* socket = server_.nextPendingConnection()) {
                serve(socket);
            }
        });
    }
    std::string url() const {
        return "http://127.0.0.1:" + std::to_string(server_.serverPort()) +
               "/mobile/forgotPass.asp?loginName=a";
    }
    std::size_t bytesSent() const { return sent_; }

private:
    void serve(QTcpSocket* socket) {
        QObject::connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
        // Writes while fewer than 64 KiB wait in the socket's buffer. The bytesWritten signal
        // calls this again as the buffer drains, so the body keeps pace with the client.
        const auto feed = [this, socket] {
            while (socket->state() == QAbstractSocket::ConnectedState &&
                   socket->bytesToWrite() < 64 * 1024) {
                // The check comes before each write, so the peer closes after a little more than
                // `giveUpAfter_` bytes.
                if (sent_ > giveUpAfter_) {
                    socket->disconnectFromHost();
                    return;
                }
                const QByteArray piece = piece_();
                socket->write(piece);
                sent_ += static_cast<std::size_t>(piece.size());
            }
        };
        QObject::connect(socket, &QTcpSocket::bytesWritten, socket, feed);
        // The request is gathered across reads until its blank line arrives. `started_` makes sure
        // the head goes out only once.
        QObject::connect(socket, &QTcpSocket::readyRead, socket, [this, socket, feed] {
            request_ += socket->readAll();
            if (!started_ && request_.contains("\r\n\r\n")) {
                started_ = true;
                socket->write(QByteArray::fromStdString(head_));
                feed();
            }
        });
    }

    QTcpServer server_;
    std::string head_;
    std::function<QByteArray()> piece_;
    std::size_t giveUpAfter_;
    // `request_`, `started_` and `sent_` are shared by every connection the peer serves; each test
    // here opens only one.
    QByteArray request_;
    bool started_ = false;
    std::size_t sent_ = 0;
};

// Adds up the body bytes of one connection from the raw events, leaving out the 5-character "data
// " prefix of each.
std::size_t dataBytes(const Recorder& delegate, ConnectionId connection) {
    std::size_t total = 0;
    for (const Recorder::Event& event : delegate.events) {
        if (event.connection == connection && event.text.starts_with("data ")) {
            total += event.text.size() - 5;
        }
    }
    return total;
}

TEST(QtAsyncTransport, AReplyThatNeverEndsFailsAtTheBodyLimitHeldOrNot) {
    constexpr std::size_t limit = 64 * 1024;
    const QByteArray kilobyte(1024, 'x');
    const auto plain = [&] { return kilobyte; };
    // A chunk size of 400 in hex is 1024, so each chunk holds exactly the kilobyte that follows
    // it.
    const auto chunk = [&] { return "400\r\n" + kilobyte + "\r\n"; };
    const struct {
        const char* name;
        std::string head;
        std::function<QByteArray()> piece;
    } cases[] = {
        {"a body that ends only when the server closes", httpHead(200), plain},
        {"chunks without a last one", httpHead(200, "Transfer-Encoding: chunked\r\n"), chunk},
        {"a length announced far beyond the limit",
         httpHead(200, "Content-Length: 1099511627776\r\n"), plain},
        {"an error page without end", httpHead(500), plain},
    };
    for (const auto& c : cases) {
        for (const bool held : {false, true}) {
            SCOPED_TRACE(std::string(c.name) + (held ? ", callbacks held" : ""));
            // The peer gives up only at 64 times the limit (4 MiB). A transport that does not cut
            // at 64 KiB therefore ends with data over the limit instead of hanging.
            EndlessPeer peer(c.head, c.piece, 64 * limit);
            // In the held runs, callbacks stay queued until the manager has finished the reply.
            // The transcript released afterwards must still end in a failure.
            bool holding = held;
            Recorder delegate;
            // The transport reads `holding` through this function each time it decides whether to
            // hold.
            QtAsyncTransport transport([&] { return holding; },
                                       {.transferTimeout = 60s, .bodyLimit = limit});
            FinishedReplies finished(transport);
            const std::optional<ConnectionId> connection = transport.startGet(peer.url(), delegate);
            ASSERT_TRUE(connection);
            // Waits for the manager's finish, not the delegate's end, because held callbacks would
            // never arrive while `holding` is true.
            spinUntil([&] { return finished.count() == 1; });
            holding = false;
            transport.releaseHeldCallbacks();
            spinUntil([&] { return delegate.ended(*connection); });

            const Transcript lines = delegate.transcript(*connection);
            EXPECT_EQ(lines.back(), "failure");
            EXPECT_EQ(std::count(lines.begin(), lines.end(), "finish"), 0);
            EXPECT_LE(dataBytes(delegate, *connection), limit);
            // The server did go on past the limit: the cut was the transport's.
            EXPECT_GT(peer.bytesSent(), limit);
        }
    }
}

TEST(QtAsyncTransport, ABodyOfExactlyTheLimitArrivesWholeAndOneByteMoreFails) {
    constexpr std::size_t limit = 1000;
    const std::string atLimit(limit, 'a');
    HttpTestServer server;
    // One path sends 1000 bytes, exactly the limit; the other sends 1001, one byte past it.
    server.answerPath("/at", HttpAnswer().send(httpReply(200, atLimit)).close());
    server.answerPath("/past", HttpAnswer().send(httpReply(200, atLimit + "b")).close());
    const struct {
        const char* path;
        Transcript expected;
    } cases[] = {
        {"/at", answered("200", atLimit)},
        {"/past", {"response 200", "failure"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.path);
        Recorder delegate;
        QtAsyncTransport transport({}, {.bodyLimit = limit});
        const std::optional<ConnectionId> connection =
            transport.startGet(server.url(c.path), delegate);
        ASSERT_TRUE(connection);
        spinUntil([&] { return delegate.ended(*connection); });
        Transcript lines = delegate.transcript(*connection);
        // Only in the failure case are data lines removed before comparing. Their total is checked
        // against the limit instead, however the bytes were split.
        if (lines.back() == "failure") {
            // Bytes before the cut may have come in a piece of their own.
            std::erase_if(lines, [](const std::string& line) { return line.starts_with("data "); });
            EXPECT_LE(dataBytes(delegate, *connection), limit);
        }
        EXPECT_EQ(lines, c.expected);
    }
}

TEST(QtAsyncTransport, OptionsDefaultToSixtySecondsOfSilenceAndOneMebibyteABody) {
    const QtTransportOptions defaults;
    EXPECT_EQ(defaults.transferTimeout, 60s);
    EXPECT_EQ(defaults.bodyLimit, 1024u * 1024u);
    EXPECT_EQ(defaults.maxDuration, 120s);

    // And the transport hands the time-out to every request it makes.
    HttpTestServer server;
    server.answerAnyOther(HttpAnswer().send(httpReply(200, "OK")).close());
    QtAsyncTransport transport;
    // The transfer time-out of a request is reported in milliseconds, so 60 s should read as
    // 60000.
    int timeout = 0;
    // Connected before startGet, so the single reply of this test is the one read.
    QObject::connect(&transport.networkAccessManager(), &QNetworkAccessManager::finished,
                     [&](QNetworkReply* reply) { timeout = reply->request().transferTimeout(); });
    Recorder delegate;
    const std::optional<ConnectionId> connection = transport.startGet(server.url("/"), delegate);
    ASSERT_TRUE(connection);
    spinUntil([&] { return delegate.ended(*connection); });
    EXPECT_EQ(timeout, 60000);
}

// One GET of "OK.LoginSent", with what the hold tests watch it by.
struct OneReply {
    // Members are built in the order they are declared: the server, then the delegate, the
    // transport and `finished`, which needs the transport. The GET is started only in the
    // constructor's body, once all of them exist.
    explicit OneReply(QtAsyncTransport::HoldsCallbacks holdsCallbacks = {},
                      HttpAnswer answer = HttpAnswer().send(httpReply(200, "OK.LoginSent")).close())
        : transport(std::move(holdsCallbacks)), finished(transport) {
        server.answerAnyOther(std::move(answer));
        connection = transport.startGet(server.url("/reply"), delegate);
        EXPECT_TRUE(connection);
    }
    bool ended() const { return connection && delegate.ended(*connection); }
    Transcript transcript() const {
        return connection ? delegate.transcript(*connection) : Transcript{};
    }

    HttpTestServer server;
    Recorder delegate;
    QtAsyncTransport transport;
    FinishedReplies finished;
    std::optional<ConnectionId> connection;
};

// Held callbacks come out in two ways: through releaseHeldCallbacks, or when the transport finds,
// at an idle round, that holding has ended.
TEST(QtAsyncTransport, HoldsCallbacksWhileTheWindowSaysSo) {
    for (const bool windowAnnouncesRelease : {true, false}) {
        SCOPED_TRACE(windowAnnouncesRelease ? "released by the window" : "found on idling");
        bool holding = true;
        int asked = 0;
        OneReply get([&] {
            ++asked;
            return holding;
        });
        spinUntil([&] { return get.finished.count() == 1; });
        // Shows that the transport did consult the function while the reply was in progress.
        EXPECT_GT(asked, 0);
        // The reply has finished, yet nothing has reached the delegate while the function says to
        // hold.
        EXPECT_TRUE(get.delegate.events.empty());

        holding = false;
        if (windowAnnouncesRelease) {
            // Out at the next turn of the event loop, without waiting for it to idle.
            get.transport.releaseHeldCallbacks();
            QCoreApplication::processEvents();
        } else {
            // Nothing announces the release here, so only the idle-round check can let the
            // callbacks out.
            spinUntil([&] { return get.ended(); });
        }
        EXPECT_EQ(get.transcript(), answered("200", "OK.LoginSent"));
    }
}

TEST(QtAsyncTransport, HoldsCallbacksDuringANestedEventLoop) {
    // No hold function is given: the nesting of the event loop alone must hold the callbacks.
    OneReply get;
    // A blocking request's wait, or an alert shown by some action meanwhile.
    insideTheEventLoop([&] {
        spinUntil([&] { return get.finished.count() == 1; });
        EXPECT_TRUE(get.delegate.events.empty());
    });
    // Back at the top level, the callbacks held during the nested loop are delivered.
    spinUntil([&] { return get.ended(); });
    EXPECT_EQ(get.transcript(), answered("200", "OK.LoginSent"));
}

TEST(QtAsyncTransport, ACallbackThatSpinsTheEventLoopLetsNoOtherCallbackIn) {
    const struct {
        const char* name;
        std::function<void(const FinishedReplies&)> alert;
    } cases[] = {
        {"a modal alert's own loop",
         [](const FinishedReplies& finished) { spinUntil([&] { return finished.count() == 1; }); }},
        {"events processed by hand",
         [](const FinishedReplies& finished) {
             // Blocks in the event loop until the reply has finished, then makes one extra pass
             // below so that any queued callback has a chance to come in.
             while (finished.count() < 1) {
                 QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
             }
             QCoreApplication::processEvents();
         }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The bytes come in two writes, so that some arrive while the alert is up.
        OneReply get({}, HttpAnswer()
                             .send(httpHead(200, "Content-Length: 12\r\n"))
                             .send("OK.")
                             .pause(5ms)
                             .send("LoginSent")
                             .close());
        std::size_t seenDuringAlert = 0;
        get.delegate.inside = [&](const Recorder::Event& event) {
            if (event.text.starts_with("response")) {
                c.alert(get.finished);
                // Counted when the alert ends: 1 means that only the response event was recorded
                // while the alert ran.
                seenDuringAlert = get.delegate.events.size();
            }
        };
        spinUntil([&] { return get.ended(); });

        EXPECT_EQ(seenDuringAlert, 1u);
        EXPECT_EQ(get.transcript(), answered("200", "OK.LoginSent"));
    }
}

}  // namespace
}  // namespace quillora::qt
