#include "qt/qt_credential_store.h"

#include <qt6keychain/keychain.h>

#include <QAbstractEventDispatcher>
#include <QEventLoop>
#include <QString>

#include "core/log.h"

namespace quillora::qt {

namespace {

const QString kService = QStringLiteral("Quillora");

QString fromUtf8(std::string_view text) {
    return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}

std::string errorName(QKeychain::Error error) {
    switch (error) {
        case QKeychain::NoError:
            return "NoError";
        case QKeychain::EntryNotFound:
            return "EntryNotFound";
        case QKeychain::CouldNotDeleteEntry:
            return "CouldNotDeleteEntry";
        case QKeychain::AccessDeniedByUser:
            return "AccessDeniedByUser";
        case QKeychain::AccessDenied:
            return "AccessDenied";
        case QKeychain::NoBackendAvailable:
            return "NoBackendAvailable";
        case QKeychain::NotImplemented:
            return "NotImplemented";
        case QKeychain::OtherError:
            return "OtherError";
    }
    return "error " + std::to_string(static_cast<int>(error));
}

// libsecret answers through GLib's main context, which only Qt's GLib dispatcher runs.
// Under any other dispatcher the answer would never come and the wait below would
// freeze the window for good.
bool storeCanAnswer() {
    const QAbstractEventDispatcher* dispatcher = QAbstractEventDispatcher::instance();
    return dispatcher != nullptr && dispatcher->inherits("QEventDispatcherGlib");
}

// Runs the job on `account` and waits for its answer. False when it could not be asked.
bool runToEnd(QKeychain::Job& job, std::string_view account, std::string_view action) {
    if (!storeCanAnswer()) {
        logLine("The credential store cannot be asked to " + std::string(action) +
                ": the event loop does not run GLib's main context.");
        return false;
    }
    // The job lives on this stack frame, so it must not delete itself; and a store
    // that cannot be reached must never turn into a plain-text file.
    job.setAutoDelete(false);
    job.setInsecureFallback(false);
    job.setKey(fromUtf8(account));
    bool finished = false;
    QEventLoop loop;
    QObject::connect(&job, &QKeychain::Job::finished, &loop, [&finished, &loop] {
        finished = true;
        loop.quit();
    });
    job.start();
    if (!finished) {
        loop.exec(QEventLoop::ExcludeUserInputEvents);
    }
    return true;
}

// The store's own message names the failure (no bus, a locked collection); it never
// quotes the secret, which is masked all the same in case a backend ever does.
void logRefusal(const QKeychain::Job& job, std::string_view action, std::string_view secret) {
    logLine(maskSecret("The credential store refused to " + std::string(action) + ": " +
                           errorName(job.error()) + " (" + job.errorString().toStdString() + ").",
                       secret));
}

}  // namespace

CredentialRead QtCredentialStore::readPassword(std::string_view account) {
    QKeychain::ReadPasswordJob job(kService);
    if (!runToEnd(job, account, "read a password")) {
        return {CredentialStatus::Failed, {}};
    }
    switch (job.error()) {
        case QKeychain::NoError:
            return {CredentialStatus::Found, job.textData().toStdString()};
        case QKeychain::EntryNotFound:
            return {CredentialStatus::NotFound, {}};
        default:
            logRefusal(job, "read a password", {});
            return {CredentialStatus::Failed, {}};
    }
}

bool QtCredentialStore::writePassword(std::string_view account, std::string_view password) {
    QKeychain::WritePasswordJob job(kService);
    job.setTextData(fromUtf8(password));
    if (!runToEnd(job, account, "store a password")) {
        return false;
    }
    if (job.error() != QKeychain::NoError) {
        logRefusal(job, "store a password", password);
        return false;
    }
    return true;
}

bool QtCredentialStore::removePassword(std::string_view account) {
    QKeychain::DeletePasswordJob job(kService);
    if (!runToEnd(job, account, "remove a password")) {
        return false;
    }
    // Nothing to remove is what removing wanted.
    if (job.error() != QKeychain::NoError && job.error() != QKeychain::EntryNotFound) {
        logRefusal(job, "remove a password", {});
        return false;
    }
    return true;
}

}  // namespace quillora::qt
