// The tab buttons, the help button and the buttons that only ask for a login.

#include "core/log.h"
#include "core/quillora_app_delegate.h"

namespace quillora {

namespace {

// Index of each tab in quillTabView_ as selectTab takes it; the purchase and send-fax code use the
// same index 2 for the packages tab.
enum Tab { kSendFaxTab = 0, kFaxLogTab = 1, kFaxPackagesTab = 2, kAccountTab = 3 };

}  // namespace

void QuilloraAppDelegate::faxButtonClicked(Control*) {
    logLine("Send-fax tab chosen.");
    ui().selectTab(quillTabView_, kSendFaxTab);
}

void QuilloraAppDelegate::faxLogButtonClicked(Control*) {
    logLine("Fax-log tab chosen.");
    ui().selectTab(quillTabView_, kFaxLogTab);
    // Opening the log tab also refreshes it at once, which fetches synchronously and alerts when
    // no login is stored.
    fl_faxLogUpdate(nullptr);
}

void QuilloraAppDelegate::faxPackage(Control*) {
    logLine("Fax-packages tab chosen.");
    ui().selectTab(quillTabView_, kFaxPackagesTab);
}

void QuilloraAppDelegate::LoginLogoutButtonClicked(Control*) {
    logLine("Account tab chosen.");
    // Only selects the account tab; nobody is logged in or out here.
    ui().selectTab(quillTabView_, kAccountTab);
}

void QuilloraAppDelegate::helpBtnClicked(Control*) {
    showAlert("Quillora Help", introductionText());
}

void QuilloraAppDelegate::tabSwitch(Control*) {
    logLine("Tab switched..");
}

void QuilloraAppDelegate::sf_changeCountry(Control*) {
    // Only logs the pop-up's selected entry; nothing else depends on this handler.
    logLine("sf_changeCountry to: " + ui().selectedPopUpEntry(sf_countryBtn_) + ": ");
}

void QuilloraAppDelegate::sf_storedDocsSelected(Control*) {}

// Buttons of features the service does not offer yet: they only ask for a login.
void QuilloraAppDelegate::requireLogin(std::string_view line) {
    // The line is always logged; the alert appears only without a stored login, and with one
    // nothing further happens.
    logLine(line);
    if (!storedLogin().isLoggedIn()) {
        showLoginRequiredAlert();
    }
}

void QuilloraAppDelegate::sf_remove(Control*) {
    // Each of these handlers does nothing beyond requireLogin with its own log text.
    requireLogin("sf_remove...");
}
void QuilloraAppDelegate::fl_reSend(Control*) {
    requireLogin("fl_reSend...");
}
void QuilloraAppDelegate::fl_view(Control*) {
    requireLogin("fl_view...");
}
void QuilloraAppDelegate::fl_remove(Control*) {
    requireLogin("fl_remove...");
}
void QuilloraAppDelegate::sd_view(Control*) {
    requireLogin("sd_view...");
}
void QuilloraAppDelegate::sd_remove(Control*) {
    requireLogin("sd_remove...");
}
void QuilloraAppDelegate::sd_saveUpload(Control*) {
    requireLogin("sd_saveUpload...");
}

}  // namespace quillora
