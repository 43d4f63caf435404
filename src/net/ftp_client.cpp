#include "net/ftp_client.h"

#include <thread>
#include <utility>

#include "net/failure_boundary.h"
#include "net/ftp_control.h"
#include "net/ftp_data_connection.h"
#include "net/ftp_text.h"

namespace quillora::net {

// The session's steps: connect and log in, upload, disconnect. The control connection
// and the data side do the talking; this decides what to say and what a reply means.
struct FtpClient::Impl {
    explicit Impl(FtpOptions given) : options(std::move(given)), control(options, lastError) {}

    FtpOptions options;
    std::string host;
    std::uint16_t port = 21;
    std::string userName;
    std::string password;
    bool passive = true;
    bool tls = false;
    std::string lastError;

    FtpControl control;
    FtpFeatures features;
    // Why the connection went while SYST or FEAT were asked, which did not fail the log-in.
    std::string lostDuringLogIn;

    bool fail(std::string text) { return control.fail(std::move(text)); }

    // Runs `work` so that nothing it throws leaves the client: the exception becomes this
    // call's failure and the connection, whose state is then unknown, is given up.
    template <typename Work>
    bool guarded(std::string_view context, Work&& work) {
        bool settled = false;
        const bool done = withinFailureBoundary(lastError, context, [&] {
            const bool result = work();
            settled = true;
            return result;
        });
        if (!settled) {
            control.close();
        }
        return done;
    }

    // After a failed step of the log-in the server still listens: say goodbye first.
    bool quitAfterFailure() {
        if (control.isOpen()) {
            const std::string reason = lastError;
            quit();
            lastError = reason;
        }
        return false;
    }

    bool logIn() {
        std::optional<FtpReply> reply = control.exchange("USER", userName);
        if (!reply) {
            return false;
        }
        if (reply->code == 331) {
            reply = control.exchange("PASS", password);
            if (!reply) {
                return false;
            }
        }
        if (!reply->positive()) {
            fail("the server refused the log-in of \"" + userName +
                 "\": " + control.quoted(*reply));
            return quitAfterFailure();
        }
        reply = control.exchange("TYPE", "I");
        if (!reply) {
            return false;
        }
        if (!reply->positive()) {
            fail("the server refused binary transfers (TYPE I): " + control.quoted(*reply));
            return quitAfterFailure();
        }
        // SYST and FEAT only inform, so nothing that becomes of them fails the log-in, not
        // even a lost connection: the upload then finds it gone and fails with the reason.
        features = {};
        if (control.exchange("SYST")) {
            reply = control.exchange("FEAT");
            // EPSV decides how data connections are asked for. UTF8 changes nothing on the
            // wire: names go out as the UTF-8 bytes they are, and a server that does not
            // list UTF8 stores those same bytes, which keeps the name the service is told
            // exact.
            if (reply) {
                features = parseFtpFeatures(*reply);
            }
        }
        if (!control.isOpen()) {
            lostDuringLogIn = std::exchange(lastError, std::string());
        }
        return true;
    }

    void quit() {
        if (control.isOpen()) {
            control.exchange("QUIT");
        }
        control.close();
    }

    bool connectAndLogIn() {
        if (control.isOpen()) {
            quit();
        }
        lostDuringLogIn.clear();
        if (tls) {
            return fail("TLS is not supported: this client speaks plain FTP only");
        }
        if (!passive) {
            return fail("active mode is not supported: this client transfers in passive mode only");
        }
        if (host.empty()) {
            return fail("no FTP server is set");
        }
        if (!fitsOnCommandLine(userName) || !fitsOnCommandLine(password)) {
            return fail("the user name or the password holds a line break or a NUL character");
        }
        FtpControl::Opened opened = control.open(host, port);
        if (opened == FtpControl::Opened::socketFailure) {
            std::this_thread::sleep_for(options.reconnectDelay);
            opened = control.open(host, port);
        }
        return opened == FtpControl::Opened::ready && logIn();
    }

    bool store(const std::string& localPath, const std::string& remoteName) {
        if (auto problem = remoteNameProblem(remoteName)) {
            return fail("cannot upload \"" + localPath + "\": " + *problem);
        }
        FtpLocalFile file;
        if (auto problem = file.open(localPath)) {
            return fail(*problem);
        }
        const std::optional<std::uint16_t> dataPort = requestDataPort(control, features.epsv);
        if (!dataPort) {
            return false;
        }
        std::optional<FtpDataConnection> data =
            FtpDataConnection::open(control, options, *dataPort);
        return data && data->store(file, localPath, remoteName);
    }

    bool uploadTrimmed(std::string_view localPath, std::string_view remoteName) {
        if (!control.isOpen()) {
            if (!lostDuringLogIn.empty()) {
                return fail("the connection to the FTP server was lost during the log-in: " +
                            lostDuringLogIn);
            }
            return fail("not connected to an FTP server");
        }
        return store(std::string(trimFtpName(localPath)), std::string(trimFtpName(remoteName)));
    }
};

FtpClient::FtpClient(FtpOptions options) : impl_(std::make_unique<Impl>(std::move(options))) {}

FtpClient::~FtpClient() = default;

void FtpClient::setHost(std::string host) {
    impl_->host = std::move(host);
}
void FtpClient::setPort(std::uint16_t port) {
    impl_->port = port;
}
void FtpClient::setUserName(std::string userName) {
    impl_->userName = std::move(userName);
}
void FtpClient::setPassword(std::string password) {
    impl_->password = std::move(password);
    impl_->control.setSecret(impl_->password);
}
void FtpClient::setPassive(bool passive) {
    impl_->passive = passive;
}
void FtpClient::setTls(bool tls) {
    impl_->tls = tls;
}

bool FtpClient::connect() {
    Impl& s = *impl_;
    s.lastError.clear();
    return s.guarded("connecting to the FTP server", [&] { return s.connectAndLogIn(); });
}

bool FtpClient::upload(std::string_view localPath, std::string_view remoteName) {
    Impl& s = *impl_;
    s.lastError.clear();
    return s.guarded("uploading the file", [&] { return s.uploadTrimmed(localPath, remoteName); });
}

void FtpClient::disconnect() {
    Impl& s = *impl_;
    // A failure here is ignored: what went wrong before stays the last error.
    std::string reason = std::move(s.lastError);
    s.guarded("disconnecting", [&] {
        s.quit();
        return true;
    });
    s.lastError = std::move(reason);
}

const std::string& FtpClient::lastError() const noexcept {
    return impl_->lastError;
}

}  // namespace quillora::net
