#include "qt/qt_transport.h"

#include <QAbstractEventDispatcher>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QThread>
#include <QUrl>
#include <algorithm>
#include <limits>

namespace quillora::qt {

namespace {

// Qt reports an HTTP error status as an error of the reply, after the whole page has
// arrived. For the delegate that is a response like any other; only a connection that
// broke is a failure.
bool isErrorStatus(QNetworkReply::NetworkError error) {
    return (error >= QNetworkReply::ContentAccessDenied &&
            error <= QNetworkReply::UnknownContentError) ||
           (error >= QNetworkReply::InternalServerError &&
            error <= QNetworkReply::UnknownServerError) ||
           error == QNetworkReply::ProtocolInvalidOperationError;
}

bool brokeOff(const QNetworkReply& reply) {
    const bool answered = reply.attribute(QNetworkRequest::HttpStatusCodeAttribute).isValid();
    return reply.error() != QNetworkReply::NoError && !(answered && isErrorStatus(reply.error()));
}

}  // namespace

QtAsyncTransport::QtAsyncTransport(HoldsCallbacks holdsCallbacks, QtTransportOptions options)
    : holdsCallbacks_(std::move(holdsCallbacks)), options_(options) {
    deliveryTimer_.setSingleShot(true);
    deliveryTimer_.setInterval(0);
    QObject::connect(&deliveryTimer_, &QTimer::timeout, &deliveryTimer_, [this] { deliver(); });
}

QtAsyncTransport::~QtAsyncTransport() {
    QObject::disconnect(idleWatch_);
    // Connections still loading end silently: nobody is left to hear about them.
    for (const auto& [connection, loading] : loading_) {
        QObject::disconnect(loading.reply, nullptr, &deliveryTimer_, nullptr);
        loading.reply->abort();
    }
}

std::optional<ConnectionId> QtAsyncTransport::startGet(std::string_view url,
                                                       ConnectionDelegate& delegate) {
    // The URL arrives with its values encoded already; strict parsing refuses one that
    // would need repairing instead of sending something other than what was built.
    const QUrl target(QString::fromUtf8(url.data(), static_cast<qsizetype>(url.size())),
                      QUrl::StrictMode);
    const QString scheme = target.scheme().toLower();
    if (!target.isValid() || target.host().isEmpty() ||
        (scheme != QLatin1String("http") && scheme != QLatin1String("https"))) {
        return std::nullopt;
    }
    QNetworkRequest request(target);
    request.setTransferTimeout(static_cast<int>(options_.transferTimeout.count()));
    QNetworkReply* reply = manager_.get(request);
    if (reply == nullptr) {
        return std::nullopt;
    }
    // Qt's own buffer, too, holds no more than a reply may bring: while the main thread
    // is busy, the network thread stops reading instead of collecting without end.
    constexpr auto kLargest = static_cast<std::size_t>(std::numeric_limits<qint64>::max());
    reply->setReadBufferSize(static_cast<qint64>(std::min(options_.bodyLimit, kLargest - 1) + 1));
    const ConnectionId connection = nextConnection_++;
    loading_.emplace(connection, Loading{reply, &delegate, std::nullopt});
    watch(connection);
    return connection;
}

void QtAsyncTransport::watch(ConnectionId connection) {
    QNetworkReply* reply = loading_.at(connection).reply;
    // The timer is the context of every connection: none outlives the transport.
    QObject* context = &deliveryTimer_;
    QObject::connect(reply, &QNetworkReply::metaDataChanged, context, [this, connection, reply] {
        const QVariant status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
        if (status.isValid()) {
            loading_.at(connection).unannouncedStatus = status.toInt();
        }
    });
    QObject::connect(reply, &QNetworkReply::redirected, context,
                     [this, connection] { loading_.at(connection).unannouncedStatus.reset(); });
    const auto takeBytes = [this, connection, reply] {
        const QByteArray bytes = reply->readAll();
        if (bytes.isEmpty() || loading_.at(connection).overLimit) {
            return;
        }
        announceResponse(connection);
        Loading& loading = loading_.at(connection);
        const auto size = static_cast<std::size_t>(bytes.size());
        if (size > options_.bodyLimit - loading.bodyBytes) {
            // A reply that goes on past any sensible size is a broken connection; abort()
            // reports its end at once, as a failure.
            loading.overLimit = true;
            reply->abort();
            return;
        }
        loading.bodyBytes += size;
        enqueue({Callback::Kind::Data, connection, loading.delegate, 0, bytes.toStdString()});
    };
    QObject::connect(reply, &QNetworkReply::readyRead, context, takeBytes);
    // Gone with the reply when it ends sooner; abort() reports the end at once.
    QTimer::singleShot(options_.maxDuration, reply, [this, connection, reply] {
        if (const auto loading = loading_.find(connection); loading != loading_.end()) {
            loading->second.overTime = true;
            reply->abort();
        }
    });
    QObject::connect(
        reply, &QNetworkReply::finished, context, [this, connection, reply, takeBytes] {
            takeBytes();
            announceResponse(connection);
            const Loading loading = loading_.at(connection);
            loading_.erase(connection);
            if (loading.overLimit) {
                enqueue(
                    {Callback::Kind::Failure, connection, loading.delegate, 0,
                     "The reply went on past " + std::to_string(options_.bodyLimit) + " bytes."});
            } else if (loading.overTime) {
                enqueue({Callback::Kind::Failure, connection, loading.delegate, 0,
                         "The reply took longer than " +
                             std::to_string(options_.maxDuration.count()) + " ms."});
            } else if (brokeOff(*reply)) {
                enqueue({Callback::Kind::Failure, connection, loading.delegate, 0,
                         reply->errorString().toStdString()});
            } else {
                enqueue({Callback::Kind::Finish, connection, loading.delegate, 0, {}});
            }
            reply->deleteLater();
        });
}

void QtAsyncTransport::announceResponse(ConnectionId connection) {
    Loading& loading = loading_.at(connection);
    if (loading.unannouncedStatus) {
        // Each response that starts is counted against the limit afresh, as the delegate
        // empties its buffer for it.
        loading.bodyBytes = 0;
        enqueue({Callback::Kind::Response,
                 connection,
                 loading.delegate,
                 *loading.unannouncedStatus,
                 {}});
        loading.unannouncedStatus.reset();
    }
}

void QtAsyncTransport::enqueue(Callback callback) {
    pending_.push_back(std::move(callback));
    if (!deliveryTimer_.isActive()) {
        deliveryTimer_.start();
    }
}

bool QtAsyncTransport::held() const {
    // A loop above the first is a blocking request's wait or a modal dialog.
    return QThread::currentThread()->loopLevel() > 1 || (holdsCallbacks_ && holdsCallbacks_());
}

void QtAsyncTransport::deliver() {
    // A callback that spins the event loop itself (an alert, a blocking request) must
    // not let the next callback in: the round below goes on once it has returned.
    if (delivering_) {
        return;
    }
    delivering_ = true;
    while (!pending_.empty() && !held()) {
        const Callback next = std::move(pending_.front());
        pending_.pop_front();
        switch (next.kind) {
            case Callback::Kind::Response:
                next.delegate->connectionDidReceiveResponse(next.connection, next.statusCode);
                break;
            case Callback::Kind::Data:
                next.delegate->connectionDidReceiveData(next.connection, next.bytes);
                break;
            case Callback::Kind::Failure:
                next.delegate->connectionDidFailWithError(next.connection, next.bytes);
                break;
            case Callback::Kind::Finish:
                next.delegate->connectionDidFinishLoading(next.connection);
                break;
        }
    }
    delivering_ = false;
    if (pending_.empty()) {
        QObject::disconnect(idleWatch_);
        idleWatch_ = {};
    } else {
        waitForRelease();
    }
}

void QtAsyncTransport::waitForRelease() {
    if (idleWatch_) {
        return;
    }
    // Nobody announces the end of a modal dialog. Every time the event loop is about to
    // sleep, look again: once it is back at the top, the held callbacks go out.
    QAbstractEventDispatcher* dispatcher = QAbstractEventDispatcher::instance();
    if (dispatcher == nullptr) {
        return;
    }
    idleWatch_ = QObject::connect(dispatcher, &QAbstractEventDispatcher::aboutToBlock,
                                  &deliveryTimer_, [this] {
                                      if (!delivering_ && !held()) {
                                          deliveryTimer_.start();
                                      }
                                  });
}

void QtAsyncTransport::releaseHeldCallbacks() {
    if (!pending_.empty()) {
        deliveryTimer_.start();
    }
}

}  // namespace quillora::qt
