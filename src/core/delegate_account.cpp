// Window set-up, the account tab, log-in, log-out and the credit balance.

#include <array>

#include "core/log.h"
#include "core/protocol.h"
#include "core/quillora_app_delegate.h"
#include "core/text.h"

namespace quillora {

namespace {

// The destination countries, in the order the pop-up lists them. The titles are the
// service's own and travel as they stand, trailing blanks included.
constexpr std::array<std::string_view, 38> kCountryTitles{
    "USA - United States",
    "Argentina",
    "Australia",
    "Austria - Österreich",
    "Belgium - Belgique",
    "Brazil - Brasil",
    "Canada",
    "Chile",
    "China - 中国",
    "Czech Republic - Česká Republika",
    "Denmark - Danmark",
    "Estonia - Eesti",
    "Finland - Suomi",
    "France",
    "Germany - Deutschland",
    "Greece - Ελλάδα",
    "Hong Kong",
    "Hungary - Magyarország",
    "Ireland",
    "Israel",
    "Italy - Italia",
    "Japan ",
    "Korea South ",
    "Luxembourg ",
    "Malaysia ",
    "Netherlands Nederland ",
    "New Zealand ",
    "Norway - Norge ",
    "Poland - Polska ",
    "Portugal ",
    "Russia - Россия ",
    "Singapore ",
    "Spain - España ",
    "Sweden - Sverige ",
    "Switzerland - Suisse ",
    "Taiwan - 台湾 ",
    "Thailand - ประเทศไทย ",
    "United Kingdom ",
};

}  // namespace

// Set-up ------------------------------------------------------------------------------

void QuilloraAppDelegate::awakeFromNib() {
    // Runs at start-up and again from logIn after a successful log-in. It fills the pop-up, sets
    // the account tab from the stored login and opens the order form. getCredits is called at the
    // end for either case; with no stored name, that call only moves a leftover password.
    logLine("Setting up the window.");
    ui().setApplicationDelegate(this);
    ui().setTextViewEditable(sf_upload1Txt_, false);
    resetBusyIndicator();
    ui().setFieldText(sf_uniqueFaxID_, "");
    ui().setControlHidden(sf_uniqueFaxID_, true);
    // Entries are added in kCountryTitles order, so a pop-up index matches the array index; titles
    // go in as they stand, trailing blanks included.
    for (const std::string_view title : kCountryTitles) {
        ui().addPopUpEntry(sf_countryBtn_, title);
    }
    ui().setControlEnabled(sf_countryBtn_, true);
    ui().setControlHidden(fc_closeBtn_, true);
    ui().setControlHidden(fc_retryBtn_, false);

    // The account tab is chosen by whether a non-empty login name is stored, not by whether a
    // password is stored.
    StoredLogin login = storedLogin();
    const std::string loginName = login.loginName();
    logLine("Stored login name: \"" + loginName + "\"");
    if (!loginName.empty()) {
        dbUserID = login.serviceUserID();
        logLine("Service user ID: \"" + dbUserID + "\"");
        // The web view starts hidden on both paths; openPayArea below shows it again and loads the
        // order form.
        ui().setControlHidden(webView_, true);
        showLoggedInAccountTab();
        getCredits();
    } else {
        ui().setControlHidden(webView_, true);
        showLoggedOutAccountTab(false);
    }
    // The order form page opens whether or not anyone is logged in; the request gets no
    // parameters.
    openPayArea(serviceRequestURL(settings().serviceHost, ServiceRequest::OrderFormPage, {}));
    getCredits();
}

void QuilloraAppDelegate::showLoggedInAccountTab() {
    WindowInterface& w = ui();
    // Hides the log-in prompt, fields and buttons and forgets nothing: field texts stay as they
    // were, and only the two email notes are emptied.
    for (Control* control : std::initializer_list<Control*>{
             fc_loginPromptTxt_, fa_loginNameTxt_, fa_loginPassTxt_, fa_confirmPassTxt_,
             fa_loginNameTxtBox_, fa_loginPassTxtBox_, fa_loginPassTxtConfirmBox_, fa_logInBtn_,
             fa_forgotPassBtn_}) {
        w.setControlHidden(control, true);
    }
    w.setFieldText(fa_useEmailNoteTxt_, "");
    for (Control* control : std::initializer_list<Control*>{
             fa_loginNameTxt2_, fa_emailTxt2_, fa_loginPassTxt2_, fa_confirmPass2Txt_,
             fa_loginNameTxtBox2_, fa_loginPassTxtBox2_, fa_loginPassTxtConfirmBox2_, fa_line1_,
             fa_line2_, fa_txtLine1_, fa_txtLine2_, fa_fnameLabel_, fa_lnameLabel_, fa_fnameTxtBox_,
             fa_lnameTxtBox_, fa_registerNowBtn_}) {
        w.setControlHidden(control, true);
    }
    w.setFieldText(fa_useEmailNoteTxt2_, "");
    // The log-out button is the one account control this method shows.
    w.setControlHidden(fa_logOutBtn_, false);
}

// The logged-out state of the set-up and the state after log-out differ in only a few
// controls: log-out also empties the registration boxes and shows the logged-in-as text.
void QuilloraAppDelegate::showLoggedOutAccountTab(bool afterLogOut) {
    WindowInterface& w = ui();
    auto show = [&w](std::initializer_list<Control*> controls) {
        for (Control* control : controls) {
            w.setControlHidden(control, false);
        }
    };
    auto emptyAndShow = [&w](std::initializer_list<TextField*> fields) {
        for (TextField* field : fields) {
            w.setFieldText(field, "");
            w.setControlHidden(field, false);
        }
    };
    // Log-in boxes are emptied on both paths, so no typed password stays in the window after
    // set-up or log-out.
    show({fc_loginPromptTxt_, fa_loginNameTxt_, fa_loginPassTxt_, fa_confirmPassTxt_});
    emptyAndShow({fa_loginNameTxtBox_, fa_loginPassTxtBox_, fa_loginPassTxtConfirmBox_});
    show({fa_logInBtn_, fa_forgotPassBtn_});
    w.setFieldText(fa_useEmailNoteTxt_,
                   settings().serviceSiteName +
                       " users enter your Login and Password below to access your account:");
    show({fa_emailTxt2_, fa_loginPassTxt2_, fa_confirmPass2Txt_});
    if (afterLogOut) {
        emptyAndShow({fa_loginNameTxtBox2_, fa_loginPassTxtBox2_, fa_loginPassTxtConfirmBox2_});
    } else {
        show({fa_loginNameTxtBox2_, fa_loginPassTxtBox2_, fa_loginPassTxtConfirmBox2_});
    }
    show({fa_line1_, fa_line2_, fa_txtLine1_, fa_txtLine2_, fa_fnameLabel_, fa_lnameLabel_,
          fa_fnameTxtBox_, fa_lnameTxtBox_, fa_registerNowBtn_});
    w.setFieldText(fa_useEmailNoteTxt2_, "(Enter your email address)");
    // After log-out the second email note gets its text but keeps whatever hidden state it had.
    if (!afterLogOut) {
        w.setControlHidden(fa_useEmailNoteTxt2_, false);
    }
    w.setControlHidden(fa_loggedInAsLabel_, true);
    w.setFieldText(fa_loggedInAsTxt_, "");
    // Shown, but empty, only after log-out; at set-up it is hidden. The label beside it is hidden
    // in both cases.
    w.setControlHidden(fa_loggedInAsTxt_, !afterLogOut);
    for (Control* control :
         std::initializer_list<Control*>{fa_faxBalanceLabel_, fa_faxBalanceTxt_, fa_logOutBtn_}) {
        w.setControlHidden(control, true);
    }
}

// The pay area ------------------------------------------------------------------------

void QuilloraAppDelegate::openPayArea(const std::string& pageURL) {
    // Controls change before the page load starts, so the close and retry buttons are visible
    // while the page loads.
    ui().setControlHidden(webView_, false);
    ui().setControlHidden(fc_purchaseNowBtn_, true);
    ui().setControlHidden(fc_closeBtn_, false);
    ui().setControlHidden(fc_retryBtn_, false);
    ui().loadPage(webView_, pageURL);
}

void QuilloraAppDelegate::closePayArea() {
    // Unlike openPayArea, this hides the retry button as well as the close button.
    ui().setControlHidden(webView_, true);
    ui().setControlHidden(fc_purchaseNowBtn_, false);
    ui().setControlHidden(fc_closeBtn_, true);
    ui().setControlHidden(fc_retryBtn_, true);
}

// Log-in and log-out --------------------------------------------------------------------

void QuilloraAppDelegate::logIn(Control*) {
    const std::string loginName = ui().fieldText(fa_loginNameTxtBox_);
    const std::string password = ui().fieldText(fa_loginPassTxtBox_);
    // A name or password made only of blanks counts as missing; the untrimmed texts are what get
    // sent and stored.
    if (trimmed(loginName).empty() || trimmed(password).empty()) {
        showLoginRequiredAlert();
        return;
    }
    // Login name first, then password: the order in which the Login request takes its parameters.
    const std::string loginNameAndPassword[] = {loginName, password};
    const std::optional<std::string> reply = fetchReply(
        serviceRequestURL(settings().serviceHost, ServiceRequest::Login, loginNameAndPassword),
        std::nullopt, password);
    // With no reply this returns without an alert of its own.
    if (!reply) {
        return;
    }
    // The password is masked in the logged reply, which may echo the request.
    logLine("Login reply: " + maskSecret(*reply, password));

    // Each reply code is tested on its own, with no else, so a reply matching none of the three
    // does nothing.
    if (replyBeginsWithCode(reply, reply_code::LoginSuccessful)) {
        // The user ID stands from the 27th character on; a shorter reply has none.
        dbUserID = utf16Suffix(*reply, 26);
        showAlert("Quillora", "Welcome, you can begin faxing.");
        ui().setFieldText(sf_emailTxt_, loginName);
        closePayArea();
        // The login is stored before awakeFromNib runs again. That way, the rerun finds the name,
        // shows the logged-in tab and fetches the balance.
        storedLogin().store(loginName, password, dbUserID);
        awakeFromNib();
    }
    if (replyBeginsWithCode(reply, reply_code::LoginFailed)) {
        showAlert("Quillora Login",
                  "The Login Name and Password combination were not found. \n\nPlease try "
                  "again or register at " +
                      settings().serviceSiteName);
    }
    if (replyBeginsWithCode(reply, reply_code::NoLoginPass)) {
        showAlert("Quillora Login", introductionText());
    }
}

void QuilloraAppDelegate::logOut(Control*) {
    logLine("Logging out.");
    // The pay area is closed before the stored login is cleared.
    closePayArea();
    storedLogin().clear();
    logLine("The stored login is cleared.");
    ui().setControlHidden(webView_, true);
    showLoggedOutAccountTab(true);
}

// The credit balance --------------------------------------------------------------------

void QuilloraAppDelegate::getCredits() {
    StoredLogin login = storedLogin();
    const std::string loginName = login.loginName();
    // Trimmed length under two UTF-16 units means no request. For example, a stored name "a" or "
    // b " returns here.
    if (utf16Length(trimmed(loginName)) < 2) {
        // Reading the password comes before this test, so a password an older version
        // left in the preferences leaves them at the first start, whoever is logged in.
        login.moveLeftoverPassword();
        return;
    }
    // Reading the password also moves one left in the preferences into the credential store.
    const std::string password = login.password();
    const std::string loginNameAndPassword[] = {loginName, password};
    const std::optional<std::string> reply = fetchReply(
        serviceRequestURL(settings().serviceHost, ServiceRequest::Credits, loginNameAndPassword),
        std::nullopt, password);
    if (!reply) {
        return;
    }
    if (replyBeginsWithCode(reply, reply_code::NoCreditsToFax)) {
        showAlert("Quillora can not send your Fax",
                  "You do not have enough credits to Fax your document. \n\nYou can visit " +
                      settings().serviceSiteName + " to increase your fax package");
    }
    if (replyBeginsWithCode(reply, reply_code::Credits)) {
        // The text after the code is trimmed. For example, the Credits code followed by " 25 "
        // gives creditStr "25", which is shown in both balance fields. faxCredits is taken from
        // its leading integer.
        creditStr = trimmed(std::string_view(*reply).substr(reply_code::Credits.size()));
        faxCredits = leadingIntegerValue(creditStr);
        ui().setFieldText(sf_creditTxt_, creditStr);
        ui().setFieldText(fa_faxBalanceTxt_, creditStr);
    }
}

}  // namespace quillora
