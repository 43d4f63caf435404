#pragma once

// A web server on loopback for tests of the HTTP client and of what uses it. It runs on
// a thread of its own inside the test process, listens on an ephemeral port of the
// loopback address it is given, records the raw bytes of every connection and plays a
// scripted answer on each: bytes to send, pauses, and where to close.
//
//   HttpTestServer server("127.0.0.2");
//   server.answerPath("/mobile/getCredits.asp",
//                     HttpAnswer().send(httpReply(200, "OK.Credits=5")).close());
//   ... GET server.url("/mobile/getCredits.asp?Ver=1.0b") ...
//   EXPECT_EQ(server.received().at(0), "GET /mobile/getCredits.asp?Ver=1.0b HTTP/1.1\r\n...");

#include <chrono>
#include <initializer_list>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace quillora::testing {

// What the server does on one connection once the request's head (up to its empty line)
// has arrived. Without close() the connection stays open after the last step until the
// client closes it, as a server that keeps connections alive does.
class HttpAnswer {
public:
    struct Step {
        enum class Kind { Send, Pause, Close, Reset } kind;
        std::string bytes;
        std::chrono::milliseconds pause{0};
    };

    HttpAnswer& send(std::string bytes);
    HttpAnswer& pause(std::chrono::milliseconds duration);
    HttpAnswer& close();
    // An abortive close: the client sees the connection reset, not ended.
    HttpAnswer& reset();

    const std::vector<Step>& steps() const { return steps_; }

private:
    std::vector<Step> steps_;
};

// The raw bytes of common answers. `headerLines` are whole lines, each ended by "\r\n".
// A status line and the header lines with the empty line after them, with no framing.
std::string httpHead(int status, std::string_view headerLines = "");
// A whole reply framed by Content-Length.
std::string httpReply(int status, std::string_view body, std::string_view headerLines = "");
// A body in the chunked transfer coding: the given chunks, then the last, empty one.
std::string chunkedBody(std::initializer_list<std::string_view> chunks);
// `bytes` packed as one gzip member.
std::string gzipped(std::string_view bytes);

// A certificate chain and its key, in PEM files, for a server that speaks TLS.
struct TlsIdentity {
    std::string certificateChainFile;
    std::string privateKeyFile;
};

// The test certificates in tests/support/tls: a server identity for localhost,
// 127.0.0.21 and 127.0.0.22 signed by the test authority, and a self-signed stranger
// for the same names. Only a client told to trust the authority accepts the first.
std::string testAuthorityFile();
TlsIdentity testServerIdentity();
TlsIdentity strangerIdentity();
// Another identity of tests/support/tls signed by the test authority, by its file name
// without extension: "cn-only" (its host, cn-only.test, only in the subject's common name)
// or "wildcards" (mul*.partial.test and *.whole.test).
TlsIdentity authorityIdentity(std::string_view name);

class HttpTestServer {
public:
    // Listens on `address` (any of 127/8) and an ephemeral port; with an identity, every
    // connection is TLS (and url() gives https URLs).
    explicit HttpTestServer(std::string address = "127.0.0.1",
                            std::optional<TlsIdentity> tls = std::nullopt);
    ~HttpTestServer();
    HttpTestServer(const HttpTestServer&) = delete;
    HttpTestServer& operator=(const HttpTestServer&) = delete;

    const std::string& address() const;
    unsigned short port() const;
    std::string hostPort() const;                          // "127.0.0.2:40123"
    std::string url(std::string_view pathAndQuery) const;  // "http://127.0.0.2:40123/a?b"
    // TLS connections whose handshake failed (each still has its empty record).
    std::size_t failedHandshakes() const;

    // Which answer a connection gets: the queued ones first, one a connection in order;
    // then the answer for the request's path (its target without the query); then the
    // answer for any other request; failing all, an empty 404 and close.
    void answerNextConnection(HttpAnswer answer);
    void answerPath(std::string path, HttpAnswer answer);
    void answerAnyOther(HttpAnswer answer);

    // The bytes each connection received, in the order the connections were accepted.
    // Waits (a few seconds at most) until every client has closed its connection, so
    // that nothing a client sends late is missed.
    std::vector<std::string> received() const;
    // The request target of each connection's first line ("/a?b"), in the same order.
    std::vector<std::string> requestTargets() const;
    std::size_t connectionCount() const;

    // Makes new connections hang in the TCP handshake: the server stops accepting and
    // fills its listen queue, so the kernel drops further connection requests (clients
    // retry after about a second). Call it while no client is connecting.
    void holdConnections();
    // Accepts again; held clients get through at their next retry.
    void releaseConnections();

private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

}  // namespace quillora::testing
