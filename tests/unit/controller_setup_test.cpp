/*
 * Tests window set-up (awakeFromNib) and logOut against the recording window. For each
 * stored-login situation it checks which account-tab controls end up hidden or shown and with what
 * text, the country pop-up's titles, the busy indicator's set-up calls, the order form loaded in
 * the pay area, and how many blocking balance requests run. Expected rows describe one control
 * each, and expectState compares them one by one, so a state is a list of these rows rather than
 * one snapshot.
 */
#include <gtest/gtest.h>

#include "controller_harness.h"

namespace quillora {
namespace {

using testing::ControllerHarness;

// The exact titles and order the country pop-up must hold after set-up, trailing spaces included.
const std::vector<std::string> kCountries = {
    "USA - United States",
    "Argentina",
    "Australia",
    "Austria - \u00D6sterreich",
    "Belgium - Belgique",
    "Brazil - Brasil",
    "Canada",
    "Chile",
    "China - \u4E2D\u56FD",
    "Czech Republic - \u010Cesk\u00E1 Republika",
    "Denmark - Danmark",
    "Estonia - Eesti",
    "Finland - Suomi",
    "France",
    "Germany - Deutschland",
    "Greece - \u0395\u03BB\u03BB\u03AC\u03B4\u03B1",
    "Hong Kong",
    "Hungary - Magyarorsz\u00E1g",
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
    "Russia - \u0420\u043E\u0441\u0441\u0438\u044F ",
    "Singapore ",
    "Spain - Espa\u00F1a ",
    "Sweden - Sverige ",
    "Switzerland - Suisse ",
    "Taiwan - \u53F0\u6E7E ",
    "Thailand - \u0E1B\u0E23\u0E30\u0E40\u0E17\u0E28\u0E44\u0E17\u0E22 ",
    "United Kingdom "};

// What one state of the account tab does to a control: its visibility afterwards
// (nothing: untouched) and, where it sets one, its text.
struct Expected {
    // The control's name, as the recording window knows it.
    const char* outlet;
    // Compared directly with window.hidden(), so nullopt here asserts that the visibility was
    // never set.
    std::optional<bool> hidden;
    // When nullopt, the control's text is not checked.
    std::optional<std::string> text = std::nullopt;
};

// Checks each row on its own and tags a failure with the control's name, so one wrong control does
// not hide others.
void expectState(const testing::RecordingWindow& window, const std::vector<Expected>& state) {
    for (const Expected& e : state) {
        EXPECT_EQ(window.hidden(e.outlet), e.hidden) << e.outlet;
        if (e.text) {
            EXPECT_EQ(window.text(e.outlet), *e.text) << e.outlet;
        }
    }
}

// Shown in the login-area note whenever the account tab is in its logged-out state.
const std::string kNote =
    "www.quillora.test users enter your Login and Password below to access your account:";

// Set-up and log-out differ in three ways. Log-out empties the registration boxes, leaves the
// second note's visibility untouched, and shows the logged-in-as text with empty content where
// set-up hides it.
std::vector<Expected> loggedOutState(bool afterLogOut) {
    const std::optional<bool> shown = false;
    const std::optional<bool> hidden = true;
    // Log-out also empties the registration boxes; the set-up leaves their texts.
    const std::optional<std::string> emptiedOnLogOut =
        afterLogOut ? std::optional<std::string>("") : std::nullopt;
    return {
        {"fc_loginPromptTxt", shown},
        {"fa_loginNameTxt", shown},
        {"fa_loginPassTxt", shown},
        {"fa_confirmPassTxt", shown},
        {"fa_loginNameTxtBox", shown, ""},
        {"fa_loginPassTxtBox", shown, ""},
        {"fa_loginPassTxtConfirmBox", shown, ""},
        {"fa_logInBtn", shown},
        {"fa_forgotPassBtn", shown},
        {"fa_useEmailNoteTxt", std::nullopt, kNote},
        {"fa_loginNameTxt2", std::nullopt},
        {"fa_emailTxt2", shown},
        {"fa_loginPassTxt2", shown},
        {"fa_confirmPass2Txt", shown},
        {"fa_loginNameTxtBox2", shown, emptiedOnLogOut},
        {"fa_loginPassTxtBox2", shown, emptiedOnLogOut},
        {"fa_loginPassTxtConfirmBox2", shown, emptiedOnLogOut},
        {"fa_line1", shown},
        {"fa_line2", shown},
        {"fa_txtLine1", shown},
        {"fa_txtLine2", shown},
        {"fa_fnameLabel", shown},
        {"fa_lnameLabel", shown},
        {"fa_fnameTxtBox", shown},
        {"fa_lnameTxtBox", shown},
        {"fa_registerNowBtn", shown},
        {"fa_useEmailNoteTxt2", afterLogOut ? std::nullopt : shown, "(Enter your email address)"},
        {"fa_loggedInAsLabel", hidden},
        {"fa_loggedInAsTxt", afterLogOut ? shown : hidden, ""},
        {"fa_faxBalanceLabel", hidden},
        {"fa_faxBalanceTxt", hidden},
        {"fa_logOutBtn", hidden},
    };
}

// Logged in: the login and registration areas are hidden, both notes are emptied, and only the
// log-out button is shown. The logged-in-as and balance controls are never touched here.
const std::vector<Expected> kLoggedInState = {
    {"fc_loginPromptTxt", true},
    {"fa_loginNameTxt", true},
    {"fa_loginPassTxt", true},
    {"fa_confirmPassTxt", true},
    {"fa_loginNameTxtBox", true},
    {"fa_loginPassTxtBox", true},
    {"fa_loginPassTxtConfirmBox", true},
    {"fa_logInBtn", true},
    {"fa_forgotPassBtn", true},
    {"fa_useEmailNoteTxt", std::nullopt, ""},
    {"fa_loginNameTxt2", true},
    {"fa_emailTxt2", true},
    {"fa_loginPassTxt2", true},
    {"fa_confirmPass2Txt", true},
    {"fa_loginNameTxtBox2", true},
    {"fa_loginPassTxtBox2", true},
    {"fa_loginPassTxtConfirmBox2", true},
    {"fa_line1", true},
    {"fa_line2", true},
    {"fa_txtLine1", true},
    {"fa_txtLine2", true},
    {"fa_fnameLabel", true},
    {"fa_lnameLabel", true},
    {"fa_fnameTxtBox", true},
    {"fa_lnameTxtBox", true},
    {"fa_registerNowBtn", true},
    {"fa_useEmailNoteTxt2", std::nullopt, ""},
    {"fa_loggedInAsLabel", std::nullopt},
    {"fa_loggedInAsTxt", std::nullopt},
    {"fa_faxBalanceLabel", std::nullopt},
    {"fa_faxBalanceTxt", std::nullopt},
    {"fa_logOutBtn", false},
};

// The pay area open on the order form: web view shown, purchase button hidden, close and retry
// shown, and the order form the last page loaded.
void expectPayAreaOpenOnOrderForm(const testing::RecordingWindow& window) {
    EXPECT_EQ(window.hidden("webView"), false);
    EXPECT_EQ(window.hidden("fc_purchaseNowBtn"), true);
    EXPECT_EQ(window.hidden("fc_closeBtn"), false);
    EXPECT_EQ(window.hidden("fc_retryBtn"), false);
    ASSERT_FALSE(window.loadedPages().empty());
    EXPECT_EQ(window.loadedPages().back(), "https://127.0.0.1:1/paypal/orderform.asp");
}

// setApplicationDelegate must be the first recorded call. A leftover unique fax ID is emptied and
// hidden, the upload field is made read-only, and no balance request runs without a login.
TEST(WindowSetUp, WithoutAStoredLoginShowsTheLoginAndRegistrationAreas) {
    ControllerHarness h;
    h.window.type("sf_uniqueFaxID", "left over");
    h.controller.awakeFromNib();

    EXPECT_EQ(h.window.applicationDelegate(), &h.controller);
    EXPECT_EQ(h.window.calls()[0], "setApplicationDelegate");
    EXPECT_EQ(h.window.editable("sf_upload1Txt"), false);
    EXPECT_EQ(h.window.text("sf_uniqueFaxID"), "");
    EXPECT_EQ(h.window.hidden("sf_uniqueFaxID"), true);
    EXPECT_EQ(h.window.popUpTitles("sf_countryBtn"), kCountries);
    EXPECT_EQ(h.window.enabled("sf_countryBtn"), true);
    expectState(h.window, loggedOutState(false));
    expectPayAreaOpenOnOrderForm(h.window);
    EXPECT_EQ(h.window.blockingRuns(), 0) << "no balance request without a login";
    EXPECT_TRUE(h.window.alerts().empty());
}

// Filters the recorded calls to those on the busy indicator and requires this exact order:
// threaded animation, start, not displayed when stopped, hidden.
TEST(WindowSetUp, ResetsTheBusyIndicatorToHiddenAndTurning) {
    ControllerHarness h;
    h.controller.awakeFromNib();
    const std::vector<std::string> busy = [&] {
        std::vector<std::string> calls;
        for (const std::string& call : h.window.calls()) {
            if (call.find("busyIndicator") != std::string::npos) {
                calls.push_back(call);
            }
        }
        return calls;
    }();
    EXPECT_EQ(busy,
              (std::vector<std::string>{
                  "setUsesThreadedAnimation busyIndicator 1", "startAnimation busyIndicator",
                  "setDisplayedWhenStopped busyIndicator 0", "setControlHidden busyIndicator 1"}));
    EXPECT_EQ(h.window.hidden("busyIndicator"), true);
}

// A stored login makes set-up take the stored service user ID, show the logged-in state and run
// two blocking balance requests, without the password reaching the log.
TEST(WindowSetUp, WithAStoredLoginShowsTheLoggedInStateAndAsksForTheBalanceTwice) {
    ControllerHarness h;
    h.storeLogin("ann@example.com", "secret", "100042");
    h.controller.awakeFromNib();

    EXPECT_EQ(dbUserID, "100042");
    expectState(h.window, kLoggedInState);
    expectPayAreaOpenOnOrderForm(h.window);
    EXPECT_EQ(h.window.blockingRuns(), 2);
    EXPECT_FALSE(h.log.contains("secret"));
}

// Each of these names still gives the logged-in state, but no request runs and dbUserID is emptied
// from its earlier value.
TEST(WindowSetUp, ANameTooShortForTheServiceCountsAsLoggedInButAsksNothing) {
    for (const char* name : {"a", " a ", "   "}) {
        ControllerHarness h;
        h.preferences.values["userID"] = name;
        dbUserID = "earlier";
        h.controller.awakeFromNib();
        expectState(h.window, kLoggedInState);
        EXPECT_EQ(h.window.blockingRuns(), 0) << "[" << name << "]";
        EXPECT_EQ(dbUserID, "") << "no stored service user ID";
    }
}

// Six combinations of name and store behaviour. In each, the legacy password is removed from the
// preferences, lands in the credential store only when writes succeed, causes no request and never
// reaches the log.
TEST(WindowSetUp, APasswordLeftInThePreferencesMovesIntoTheStoreWithoutAUsableName) {
    for (const char* name : {"", "a", "   "}) {
        for (const bool storeRefuses : {false, true}) {
            SCOPED_TRACE(std::string("[") + name + "]" + (storeRefuses ? " refused" : ""));
            ControllerHarness h;
            if (*name != '\0') {
                h.preferences.values["userID"] = name;
            }
            h.preferences.values["loginPass"] = "legacy secret";
            h.credentials.refuseWrites = storeRefuses;
            h.controller.awakeFromNib();
            EXPECT_FALSE(h.preferences.values.contains("loginPass"));
            EXPECT_EQ(h.credentials.passwords.contains("loginPass"), !storeRefuses);
            EXPECT_EQ(h.window.blockingRuns(), 0);
            EXPECT_FALSE(h.log.contains("legacy secret"));
        }
    }
}

// An entry already in the pop-up stays first, and two set-ups still add the country list only once
// after it.
TEST(WindowSetUp, RepeatedSetUpsListEachCountryOnceAtTheEnd) {
    ControllerHarness h;
    h.window.addPopUpEntry(static_cast<PopUpButton*>(h.window.control("sf_countryBtn")), "Japan");
    h.controller.awakeFromNib();
    h.controller.awakeFromNib();
    std::vector<std::string> expected = {"Japan"};
    expected.insert(expected.end(), kCountries.begin(), kCountries.end());
    EXPECT_EQ(h.window.popUpTitles("sf_countryBtn"), expected);
}

// Log-out closes the pay area, shows the logged-out state and empties both preferences (the
// unrelated window position too) and stored passwords. The globals, the other typed fields, the
// selected tab, the loaded pages and the request count are all unchanged, and no alert shows.
TEST(LogOut, ClosesThePayAreaClearsTheLoginAndKeepsEverythingElse) {
    ControllerHarness h;
    h.storeLogin("ann@example.com", "secret", "100042");
    h.preferences.values["windowPosition"] = "10,10";
    h.controller.awakeFromNib();
    dbUserID = "100042";
    creditStr = "25";
    faxCredits = 25;
    h.window.type("sf_emailTxt", "ann@example.com");
    h.window.type("fa_fnameTxtBox", "Ann");
    h.window.type("fa_loginNameTxtBox2", "new@example.com");
    h.window.type("sf_uniqueFaxID", "100042121420260907");
    // Selects a tab other than the first, to show that log-out does not switch tabs.
    h.window.selectTab(static_cast<TabView*>(h.window.control("quillTabView")), 1);
    const std::size_t pagesBefore = h.window.loadedPages().size();
    const int requestsBefore = h.window.blockingRuns();

    h.controller.logOut(nullptr);

    EXPECT_EQ(h.window.hidden("webView"), true);
    EXPECT_EQ(h.window.hidden("fc_purchaseNowBtn"), false);
    EXPECT_EQ(h.window.hidden("fc_closeBtn"), true);
    EXPECT_EQ(h.window.hidden("fc_retryBtn"), true);
    std::vector<Expected> afterLogOut = loggedOutState(true);
    for (Expected& e : afterLogOut) {
        if (std::string_view(e.outlet) == "fa_loginNameTxt2") {
            e.hidden = true;  // log-out leaves it as the logged-in state left it
        }
    }
    expectState(h.window, afterLogOut);
    EXPECT_TRUE(h.preferences.values.empty());
    EXPECT_TRUE(h.credentials.passwords.empty());

    EXPECT_EQ(dbUserID, "100042");
    EXPECT_EQ(creditStr, "25");
    EXPECT_EQ(faxCredits, 25);
    EXPECT_EQ(h.window.text("sf_emailTxt"), "ann@example.com");
    EXPECT_EQ(h.window.text("fa_fnameTxtBox"), "Ann");
    EXPECT_EQ(h.window.text("sf_uniqueFaxID"), "100042121420260907");
    EXPECT_EQ(h.window.selectedTab(), 1);
    EXPECT_EQ(h.window.loadedPages().size(), pagesBefore);
    EXPECT_EQ(h.window.blockingRuns(), requestsBefore);
    EXPECT_TRUE(h.window.alerts().empty());
}

}  // namespace
}  // namespace quillora
