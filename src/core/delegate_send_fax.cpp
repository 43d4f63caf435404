// The attachment, the document upload and sending a fax.

#include "core/fax_date.h"
#include "core/log.h"
#include "core/protocol.h"
#include "core/quillora_app_delegate.h"
#include "core/text.h"

namespace quillora {

namespace {

// Compared with the country pop-up's title; only this choice demands exactly ten characters.
constexpr std::string_view kUnitedStates = "USA - United States";
// Used when settings().uploadHost names no port.
constexpr unsigned short kFtpPort = 21;

}  // namespace

// The attachment --------------------------------------------------------------------

void QuilloraAppDelegate::selectFileButtonClicked(Control*) {
    // A cancelled chooser returns nothing and keeps the current attachment path.
    if (const std::optional<std::string> path = ui().chooseFile()) {
        ui().setTextViewText(sf_upload1Txt_, *path);
    }
}

void QuilloraAppDelegate::clearAttach1(Control*) {
    // With an empty path sf_faxNow skips the upload and sends without a document.
    ui().setTextViewText(sf_upload1Txt_, "");
}

// Uploads the attached file over passive FTP without TLS, using the settings' host and
// credentials; connect, upload and disconnect each run through runBlocking. NotConnected comes
// without an alert, TransferFailed after an alert and a disconnect. remoteFileName is filled
// before the transfer, so it holds the attempted name on either of the later outcomes.
QuilloraAppDelegate::UploadOutcome QuilloraAppDelegate::uploadDocument(
    std::string& remoteFileName) {
    const HostAndPort server = splitHostPort(settings().uploadHost, kFtpPort);
    net::FtpClient ftp(services_.ftpOptions);
    ftp.setHost(server.host);
    ftp.setPort(server.port);
    ftp.setUserName(settings().uploadUserName);
    ftp.setPassword(settings().uploadPassword);
    ftp.setPassive(true);
    ftp.setTls(false);
    // Errors are logged with the upload password masked out of the text.
    auto logFtpError = [&] { logLine(maskSecret(ftp.lastError(), settings().uploadPassword)); };

    bool connected = false;
    ui().runBlocking([&] { connected = ftp.connect(); });
    if (!connected) {
        logFtpError();
        return UploadOutcome::NotConnected;
    }

    const std::string localPath = ui().textViewText(sf_upload1Txt_);
    // A dbUserID of "42" and a last path component "letter.pdf" give the remote name
    // "42-letter.pdf".
    remoteFileName = dbUserID + "-" + lastPathComponent(localPath);
    bool uploaded = false;
    ui().runBlocking([&] { uploaded = ftp.upload(localPath, remoteFileName); });
    if (!uploaded) {
        logFtpError();
        showAlert("Quillora",
                  "Sorry, we were not able to transfer your file for faxing.\n\nPlease try "
                  "again! \n\nOr contact " +
                      settings().supportEmailAddress + " for technical support.");
        ui().runBlocking([&] { ftp.disconnect(); });
        return UploadOutcome::TransferFailed;
    }
    ui().runBlocking([&] { ftp.disconnect(); });
    logLine("Uploaded the document as \"" + remoteFileName + "\".");
    return UploadOutcome::Uploaded;
}

// Sending ---------------------------------------------------------------------------

// The unique fax ID names one fax to the service across attempts, so a retry after a
// failure reuses the one the form still holds.
std::string QuilloraAppDelegate::uniqueFaxID() {
    std::string id = ui().fieldText(sf_uniqueFaxID_);
    if (id.empty()) {
        // The id is dbUserID followed by fourteen date digits (month, day, year, hour, minute,
        // second), e.g. "42" plus those digits. It is stored in the form so a later call reuses
        // it.
        id = dbUserID + uniqueFaxIDDateText(services_.now());
        ui().setFieldText(sf_uniqueFaxID_, id);
    }
    return id;
}

std::optional<std::string> QuilloraAppDelegate::sendFaxRequest(
    const std::string& loginName, const std::string& faxID,
    const std::optional<std::string>& remoteFileName) {
    WindowInterface& w = ui();
    // The SendFax values in the order serviceRequestURL receives them; newlines in the cover text
    // become "<br>". A remote file name is passed only after a successful upload, and the connect
    // timeout comes from services_.
    const std::string values[] = {
        loginName,
        w.fieldText(sf_fromTxt_),
        w.fieldText(sf_faxNumberTxt_),
        w.fieldText(sf_attentionTxt_),
        w.selectedPopUpTitle(sf_countryBtn_),
        replaceAll(w.textViewText(sf_coverTxt_), "\n", "<br>"),
        w.fieldText(sf_emailTxt_),
        faxID,
    };
    std::optional<std::string> reply = fetchReply(
        serviceRequestURL(settings().serviceHost, ServiceRequest::SendFax, values, remoteFileName),
        services_.sendFaxConnectTimeout, "");
    if (reply) {
        logLine("Send-fax reply: " + *reply);
    }
    return reply;
}

void QuilloraAppDelegate::showPendingNotice() {
    showAlert("Quillora Fax Pending",
              "Your fax has been submitted.\nWe are attempting to send your fax.\n\nYou can "
              "check the Fax Status in 5 minutes.");
    // Clearing sf_uniqueFaxID_ as well means the next fax gets a new id from uniqueFaxID.
    ui().setFieldText(sf_fromTxt_, "");
    ui().setFieldText(sf_faxNumberTxt_, "");
    ui().setFieldText(sf_attentionTxt_, "");
    ui().setTextViewText(sf_coverTxt_, "");
    ui().setTextViewText(sf_upload1Txt_, "");
    ui().setFieldText(sf_uniqueFaxID_, "");
}

// Only a queued fax empties the form. Anything else keeps the form, the attachment and
// the unique fax ID, so that pressing send again names the same fax to the service.
// A request that failed has ended the wait: the indicator goes before the alert.
void QuilloraAppDelegate::reportSendFaxReply(const std::optional<std::string>& reply) {
    if (!reply) {
        hideBusyIndicator();
    }
    // Every other reply, a missing one included, shows the not-queued alert and leaves the form as
    // it is.
    if (replyBeginsWithCode(reply, reply_code::FaxInQue)) {
        showPendingNotice();
    } else {
        showAlert("Quillora",
                  "Your fax was not queued for sending.\n\nPlease check your connection and "
                  "press Send again.");
    }
}

bool QuilloraAppDelegate::faxNumberAccepted() {
    // Emptiness and length use the trimmed text, but isNumeric sees the text as typed. With the
    // United States selected, the number must be non-empty, numeric and exactly 10 UTF-16 units:
    // "12345" fails there but passes for any other country, where only empty or non-numeric input
    // is refused.
    const std::string typed = ui().fieldText(sf_faxNumberTxt_);
    const std::string number = trimmed(typed);
    const bool empty = number.empty();
    const bool numeric = isNumeric(typed);
    const bool ten = utf16Length(number) == 10;
    if ((empty || !numeric || !ten) && ui().selectedPopUpTitle(sf_countryBtn_) == kUnitedStates) {
        showAlert("Quillora",
                  "Please enter only the Area Code and Fax Number\n( 10 digits ). \n\nExample: "
                  "2125551212 ");
        return false;
    }
    if (empty || !numeric) {
        showAlert("Quillora",
                  "Please enter only the Area Code and Fax Number\n\nExample: 2125551212 ");
        return false;
    }
    return true;
}

void QuilloraAppDelegate::sf_faxNow(Control*) {
    // The checks run in order: stored login, credit refresh, credit count, fax number; the busy
    // indicator and the fax id come only after all pass. Without a login the user is sent to the
    // packages tab (index 2).
    StoredLogin login = storedLogin();
    if (!login.isLoggedIn()) {
        showAlert("Quillora", introductionText("Register for a fax package"));
        ui().selectTab(quillTabView_, 2);
        return;
    }
    getCredits();
    // faxCredits is read right after getCredits, so zero or below stops the send before any
    // upload.
    if (faxCredits <= 0) {
        showAlert("Quillora", "You have reached your fax limit.\n\nPlease goto " +
                                  settings().serviceSiteName +
                                  " to purchase additional fax credits. ");
        return;
    }
    if (!faxNumberAccepted()) {
        return;
    }
    showBusyIndicator();
    const std::string loginName = login.loginName();
    const std::string faxID = uniqueFaxID();

    const std::string attachment = ui().textViewText(sf_upload1Txt_);
    // A non-blank last path component means an upload comes first. NotConnected ends quietly,
    // TransferFailed sends nothing but still refreshes credits, and Uploaded sends with the remote
    // name. Without an attachment the request goes out directly, and a missing reply returns at
    // once because reportSendFaxReply has already hidden the indicator.
    if (!trimmed(lastPathComponent(attachment)).empty()) {
        std::string remoteFileName;
        const UploadOutcome outcome = uploadDocument(remoteFileName);
        if (outcome == UploadOutcome::NotConnected) {
            hideBusyIndicator();
            return;
        }
        if (outcome == UploadOutcome::Uploaded) {
            reportSendFaxReply(sendFaxRequest(loginName, faxID, remoteFileName));
            hideBusyIndicator();
        }
        getCredits();
    } else {
        const std::optional<std::string> reply = sendFaxRequest(loginName, faxID, std::nullopt);
        reportSendFaxReply(reply);
        if (!reply) {
            return;
        }
    }
    // Reached on every path except a failed FTP connection and a missing reply without an
    // attachment.
    resetBusyIndicator();
}

}  // namespace quillora
