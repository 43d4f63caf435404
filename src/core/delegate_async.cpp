// The password reminder, the registration, and the replies that arrive asynchronously.
//
// Every connection collects its reply in a buffer of its own, so two requests that
// overlap cannot mix their bytes; each reply is decoded and acted on by itself.

#include "core/log.h"
#include "core/protocol.h"
#include "core/quillora_app_delegate.h"
#include "core/text.h"

namespace quillora {

// Starts a GET through the transport with this delegate as the receiver of its callbacks. The
// returned id keys a fresh, empty buffer, so this request's bytes collect apart from any other
// request's. When the transport gives no id, no buffer is made and the caller gets false and shows
// the alert itself.
bool QuilloraAppDelegate::startServiceConnection(const std::string& url) {
    const std::optional<ConnectionId> connection = services_.transport.startGet(url, *this);
    if (!connection) {
        return false;
    }
    receivedData[*connection].clear();
    return true;
}

// A new response empties the buffer, so bytes from an earlier response on the same connection are
// dropped and only the last body is decoded. The status code is ignored.
void QuilloraAppDelegate::connectionDidReceiveResponse(ConnectionId connection, int) {
    receivedData[connection].clear();
}

void QuilloraAppDelegate::connectionDidReceiveData(ConnectionId connection,
                                                   std::string_view bytes) {
    // Chunks are appended in arrival order; operator[] creates the buffer if a chunk comes for an
    // id that has none.
    receivedData[connection].append(bytes);
}

void QuilloraAppDelegate::connectionDidFailWithError(ConnectionId connection, std::string_view) {
    // The partial reply is discarded and never decoded, and each failed connection raises its own
    // alert.
    receivedData.erase(connection);
    showAlert("Quillora", communicationProblemText());
}

void QuilloraAppDelegate::connectionDidFinishLoading(ConnectionId connection) {
    std::string bytes;
    // extract removes the entry whatever follows, so finished connections leave nothing in the
    // map; an id without a buffer yields an empty string and takes the logging branch.
    if (auto buffer = receivedData.extract(connection)) {
        bytes = std::move(buffer.mapped());
    }
    // An empty or non-UTF-8 body is only logged; the indicator is stopped on both branches.
    if (bytes.empty() || !isValidUtf8(bytes)) {
        logLine("....finalString returned NULL");
    } else {
        showBusyIndicator();
        dispatchAsynchronousReply(bytes);
    }
    stopBusyIndicator();
}

void QuilloraAppDelegate::dispatchAsynchronousReply(const std::string& text) {
    // The text is wrapped as an optional so the same replyBeginsWithCode test used for fetched
    // replies applies. The checks are separate ifs, not else-ifs, so every code whose test passes
    // acts, in the order written.
    const std::optional<std::string> reply = text;
    if (replyBeginsWithCode(reply, reply_code::FaxInQue)) {
        // The job id logged is whatever follows the code's own characters, found by skipping
        // exactly the code's length.
        logLine("Fax job ID: " + text.substr(reply_code::FaxInQue.size()));
        // A queued fax counts as pending only while the fax-number field still holds text; then
        // showPendingNotice empties the send form and the credits are refreshed.
        if (!ui().fieldText(sf_faxNumberTxt_).empty()) {
            showPendingNotice();
            getCredits();
        }
    }
    if (replyBeginsWithCode(reply, reply_code::UserIDNotFound)) {
        showAlert("Quillora Account Not Found", introductionText());
    }
    if (replyBeginsWithCode(reply, reply_code::LoginSent)) {
        showAlert("Quillora Login",
                  "Your login and password were emailed to you. \n\nPlease check your email.");
    }
    if (replyBeginsWithCode(reply, reply_code::EmailNotFound)) {
        showAlert("Quillora Login",
                  "The email address you provided was not found. \n\nPlease try again.");
    }
    if (replyBeginsWithCode(reply, reply_code::LoginAlreadyUsed)) {
        showAlert("Quillora ",
                  "The email address you requested is already in use. \n\nPlease try a "
                  "different email to register your account.");
    }
    if (replyBeginsWithCode(reply, reply_code::WrongVersion)) {
        showAlert("Quillora ",
                  "Please Update your Quillora App.\nWe have made some updates to "
                  "Quillora.\nYou will NOT be able to fax until you've updated the "
                  "software.\n\nWe apologize for the inconvenience and thank you for your "
                  "patience.");
    }
    if (replyBeginsWithCode(reply, reply_code::AccountCreated)) {
        showAlert("Quillora ",
                  "Thank you.  Your account is now Active! \n\n You can now LOGIN to begin "
                  "using Quillora.");
        // Empties the registration's login, both password fields and both name fields; the
        // forgot-password login box keeps its text.
        for (TextField* field : {fa_loginNameTxtBox2_, fa_loginPassTxtBox2_,
                                 fa_loginPassTxtConfirmBox2_, fa_fnameTxtBox_, fa_lnameTxtBox_}) {
            ui().setFieldText(field, "");
        }
    }
}

void QuilloraAppDelegate::forgotPass(Control*) {
    // The check uses the trimmed name but the untrimmed text is sent. The reply comes back through
    // connectionDidFinishLoading to dispatchAsynchronousReply, where LoginSent or EmailNotFound
    // raise their alerts.
    const std::string loginName = ui().fieldText(fa_loginNameTxtBox_);
    if (trimmed(loginName).empty()) {
        showLoginRequiredAlert();
        return;
    }
    const std::string values[] = {loginName};
    if (!startServiceConnection(
            serviceRequestURL(settings().serviceHost, ServiceRequest::PasswordReminder, values))) {
        showAlert("Quillora", communicationProblemText());
    }
}

void QuilloraAppDelegate::registerNow(Control*) {
    const std::string password = ui().fieldText(fa_loginPassTxtBox2_);
    const std::string confirmation = ui().fieldText(fa_loginPassTxtConfirmBox2_);
    const std::string loginName = ui().fieldText(fa_loginNameTxtBox2_);
    // All three fields must be non-blank after trimming, yet the match below compares the
    // untrimmed texts, so "abc " and "abc" do not match. The first and last names may be empty.
    if (trimmed(loginName).empty() || trimmed(password).empty() || trimmed(confirmation).empty()) {
        showAlert("Quillora",
                  "You did not enter a Login Name or Password or Confirm Password \nAll three "
                  "fields must be completed to register.\n\nPlease try again.");
        return;
    }
    if (password != confirmation) {
        showAlert("Quillora ",
                  "The Password and Password Confirmation do not match \n\nPlease try again.");
        return;
    }
    // The four values go to serviceRequestURL in this order; the outcome (AccountCreated,
    // LoginAlreadyUsed, WrongVersion) arrives later through dispatchAsynchronousReply.
    const std::string values[] = {loginName, password, ui().fieldText(fa_fnameTxtBox_),
                                  ui().fieldText(fa_lnameTxtBox_)};
    if (!startServiceConnection(
            serviceRequestURL(settings().serviceHost, ServiceRequest::Registration, values))) {
        showAlert("Quillora Login Incomplete", communicationProblemText());
    }
}

}  // namespace quillora
