#pragma once

// A server on loopback for what a TLS peer can do besides answering, which the recording
// web server's TLS mode cannot script: offer only old protocol versions, send key updates,
// session tickets and renegotiation requests instead of data, trickle bytes before any
// handshake, end its reply with or without close_notify. It serves one connection at a
// time on a thread of its own, with OpenSSL on a plain blocking socket, so that every
// record it sends is the one the script names.
//
//   TlsTestPeer peer("127.0.0.30", testServerIdentity(),
//                    TlsScript().send(httpHead(200) + "OK.").closeNotify());
//   ... GET peer.url("/x") ...

#include <chrono>
#include <cstddef>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "http_test_server.h"

namespace quillora::testing {

// What the peer does once the request's head has arrived (or, without TLS, at once).
class TlsScript {
public:
    struct Step {
        enum class Kind { Send, Pause, KeyUpdate, Ticket, Renegotiate, CloseNotify, Close };
        Kind kind;
        std::string bytes;
        std::chrono::milliseconds pause{0};
    };

    TlsScript& send(std::string bytes);
    // Waits, reading whatever the client sends meanwhile, so that TLS's own answers (to a
    // renegotiation request, say) are taken in.
    TlsScript& pause(std::chrono::milliseconds duration);
    // TLS 1.3: a KeyUpdate that asks the client for one too.
    TlsScript& keyUpdate();
    // TLS 1.3: a NewSessionTicket.
    TlsScript& ticket();
    // TLS 1.2: a HelloRequest.
    TlsScript& renegotiate();
    // `step` `times` times with `gap` between, then nothing.
    TlsScript& every(std::chrono::milliseconds gap, int times, Step::Kind step);
    // TLS's own close, then the TCP close.
    TlsScript& closeNotify();
    // The TCP close alone: to the client, the reply may have been cut short.
    TlsScript& close();

    const std::vector<Step>& steps() const { return steps_; }

private:
    std::vector<Step> steps_;
};

struct TlsPeerSettings {
    // Without an identity there is no TLS at all: the script's bytes go out raw as soon as
    // a connection is accepted, whatever the client sends.
    std::optional<TlsIdentity> identity;
    // The highest protocol version offered (TLS1_1_VERSION, ...); 0 for the library's.
    int maxVersion = 0;
};

class TlsTestPeer {
public:
    TlsTestPeer(std::string address, TlsPeerSettings settings, TlsScript script);
    ~TlsTestPeer();
    TlsTestPeer(const TlsTestPeer&) = delete;
    TlsTestPeer& operator=(const TlsTestPeer&) = delete;

    unsigned short port() const;
    // "https://127.0.0.30:40123/x" ("http://" without TLS); `host` in place of the address
    // when given.
    std::string url(std::string_view path, std::string_view host = {}) const;

    // The ClientHello messages that came, a renegotiation being one more; waits until the
    // connection being served has ended (a few seconds at most).
    int clientHellos() const;
    // Handshakes that failed.
    int failedHandshakes() const;

private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

}  // namespace quillora::testing
