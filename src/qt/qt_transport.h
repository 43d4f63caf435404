#pragma once

// The asynchronous transport on QNetworkAccessManager.
//
// Every callback is queued and handed to its delegate from a zero-timer, and only at the
// top of the event loop: never inside a nested loop (a blocking request's wait, a modal
// alert), never inside another callback, and never while the window says it holds them.

#include <QMetaObject>
#include <QNetworkAccessManager>
#include <QTimer>
#include <chrono>
#include <cstddef>
#include <deque>
#include <functional>
#include <map>
#include <optional>
#include <string>

#include "core/async_transport.h"

class QNetworkReply;

namespace quillora::qt {

struct QtTransportOptions {
    // With no byte for this long, a connection fails.
    std::chrono::milliseconds transferTimeout = std::chrono::seconds(60);
    // The most bytes one response may bring; one more and the connection fails. The
    // replies that travel here are a reply code and a few words, and a web server's
    // error page is a few kilobytes: 1 MiB leaves room for either many times over,
    // yet a peer that sends without end cannot fill the memory.
    std::size_t bodyLimit = std::size_t{1024} * 1024;
    // The longest a connection may take from its start to its end, redirects included.
    // Silence alone cannot end one that trickles a byte now and then; these replies are a
    // few words, and twice the silence leaves a slow server room.
    std::chrono::milliseconds maxDuration = std::chrono::seconds(120);
};

class QtAsyncTransport final : public AsyncTransport {
public:
    // True while the window wants callbacks held back, beyond what the transport sees
    // by itself (a nested event loop). May be empty.
    using HoldsCallbacks = std::function<bool()>;

    explicit QtAsyncTransport(HoldsCallbacks holdsCallbacks = {}, QtTransportOptions options = {});
    ~QtAsyncTransport() override;
    QtAsyncTransport(const QtAsyncTransport&) = delete;
    QtAsyncTransport& operator=(const QtAsyncTransport&) = delete;

    std::optional<ConnectionId> startGet(std::string_view url,
                                         ConnectionDelegate& delegate) override;

    // The window calls this when whatever made holdsCallbacks answer yes is over, so
    // the held callbacks go out at once rather than when the event loop next idles.
    void releaseHeldCallbacks();

    // The manager that carries the requests (proxy settings, or watching its replies).
    QNetworkAccessManager& networkAccessManager() { return manager_; }

private:
    struct Callback {
        enum class Kind { Response, Data, Failure, Finish };
        Kind kind;
        ConnectionId connection;
        ConnectionDelegate* delegate;
        int statusCode = 0;
        std::string bytes;  // the data, or the failure's text
    };

    struct Loading {
        QNetworkReply* reply;
        ConnectionDelegate* delegate;
        // A response whose head has come but that is announced only with its first bytes
        // or its end: Qt shows the head of a redirect too, which the delegate never sees.
        std::optional<int> unannouncedStatus;
        // Bytes of the current response taken so far, delivered or still held.
        std::size_t bodyBytes = 0;
        bool overLimit = false;
        bool overTime = false;
    };

    void watch(ConnectionId connection);
    void announceResponse(ConnectionId connection);
    void enqueue(Callback callback);
    bool held() const;
    void deliver();
    void waitForRelease();

    HoldsCallbacks holdsCallbacks_;
    QtTransportOptions options_;
    QNetworkAccessManager manager_;
    QTimer deliveryTimer_;
    QMetaObject::Connection idleWatch_;
    std::deque<Callback> pending_;
    std::map<ConnectionId, Loading> loading_;
    ConnectionId nextConnection_ = 1;
    bool delivering_ = false;
};

}  // namespace quillora::qt
