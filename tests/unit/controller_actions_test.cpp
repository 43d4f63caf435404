#include <gtest/gtest.h>

#include "controller_harness.h"
#include "core/fax_date.h"
#include "http_test_server.h"

namespace quillora {
namespace {

using testing::Alert;
using testing::ControllerHarness;

// These are the expected number alerts, trailing spaces included: kTenDigits for a US number that
// breaks the ten-digit rule, and kGeneralNumber for other countries.
const char* const kTenDigits =
    "Please enter only the Area Code and Fax Number\n( 10 digits ). \n\nExample: 2125551212 ";
const char* const kGeneralNumber =
    "Please enter only the Area Code and Fax Number\n\nExample: 2125551212 ";
// The login-required alert, for the site of the harness's settings.
const Alert kLoginRequired{"Quillora",
                           "The Mac Quillora app is available for www.quillora.test customers to "
                           "use for faxing documents\n\nIf you are not a www.quillora.test "
                           "customer\nClick the 'Fax Packages' icon to register for a fax package"};

// Purchase pages -------------------------------------------------------------------------

void expectPayArea(const testing::RecordingWindow& window, bool open) {
    // Open means the web view and its close and retry buttons show while the purchase button
    // hides; closed is the reverse. Each hidden() result is compared to a bool, so a control that
    // was never set fails either way.
    EXPECT_EQ(window.hidden("webView"), !open);
    EXPECT_EQ(window.hidden("fc_purchaseNowBtn"), open);
    EXPECT_EQ(window.hidden("fc_closeBtn"), !open);
    EXPECT_EQ(window.hidden("fc_retryBtn"), !open);
}

// The stored userID goes into the payment URL percent-encoded: '+' becomes %2B, space %20, '&'
// %26, '=' %3D and '@' %40. closePayPal loads the order form, and retryPayWindow reloads the
// payment page with the same encoding.
TEST(PurchasePages, ThePaymentPageCarriesTheStoredNameEncoded) {
    ControllerHarness h;
    h.preferences.values["userID"] = "ann+1 &x=y@example.com";
    h.controller.fc_purchaseNow(nullptr);
    expectPayArea(h.window, true);
    EXPECT_EQ(h.window.loadedPages().back(),
              "https://127.0.0.1:1/ssl/payment.asp?uid=ann%2B1%20%26x%3Dy%40example.com");
    h.controller.closePayPal(nullptr);
    EXPECT_EQ(h.window.loadedPages().back(), "https://127.0.0.1:1/paypal/orderform.asp");
    h.controller.retryPayWindow(nullptr);
    EXPECT_EQ(h.window.loadedPages().back(),
              "https://127.0.0.1:1/ssl/payment.asp?uid=ann%2B1%20%26x%3Dy%40example.com");
}

// The calls made by closePayWindow are cleared, so the checks below see only retry's effects. With
// no login, retry makes no set* call and no alert. Purchase shows the introduction alert and
// leaves the pay area closed with nothing loaded.
TEST(PurchasePages, WithoutALoginPurchaseAsksAndRetryDoesNothing) {
    ControllerHarness h;
    h.controller.closePayWindow(nullptr);
    h.window.clearCalls();
    h.controller.retryPayWindow(nullptr);
    EXPECT_TRUE(h.window.callsStartingWith("set").empty());
    EXPECT_TRUE(h.window.alerts().empty());
    h.controller.fc_purchaseNow(nullptr);
    EXPECT_EQ(h.window.alerts(),
              (std::vector<Alert>{{"Quillora", h.controller.introductionText()}}));
    expectPayArea(h.window, false);
    EXPECT_TRUE(h.window.loadedPages().empty());
}

// gotoPaymentPage selects tab 2 and loads the order form rather than the payment page.
TEST(PurchasePages, GotoPaymentPageShowsTheOrderFormOnItsTab) {
    ControllerHarness h;
    h.controller.gotoPaymentPage(nullptr);
    EXPECT_EQ(h.window.selectedTab(), 2);
    expectPayArea(h.window, true);
    EXPECT_EQ(h.window.loadedPages().back(), "https://127.0.0.1:1/paypal/orderform.asp");
}

TEST(PurchasePages, ClosingThePayAreaHidesItBeforeTheBalanceIsAskedFor) {
    ControllerHarness h;
    h.storeLogin("ann@example.com", "pw", "1");
    h.controller.closePayPal(nullptr);
    h.window.clearCalls();
    h.controller.closePayWindow(nullptr);
    expectPayArea(h.window, false);
    // The balance request is the blocking run: it goes out once the area is closed.
    EXPECT_EQ(h.window.calls(), (std::vector<std::string>{
                                    "setControlHidden webView 1", "setControlHidden fc_closeBtn 1",
                                    "setControlHidden fc_retryBtn 1",
                                    "setControlHidden fc_purchaseNowBtn 0", "runBlocking"}));
    // Exactly one request goes out, for the balance, with its query string after the path.
    ASSERT_EQ(h.fetched.size(), 1u);
    EXPECT_NE(h.fetched[0].url.find("/mobile/getCredits.asp?"), std::string::npos);
}

// Navigation, help and placeholders ------------------------------------------------------

TEST(Navigation, TabButtonsSelectTheirTabs) {
    // The tab indices the buttons select are faxPackage 2, LoginLogout 3 and fax 0; the fax log's
    // tab 1 is checked in the next test.
    ControllerHarness h;
    h.controller.faxPackage(nullptr);
    EXPECT_EQ(h.window.selectedTab(), 2);
    h.controller.LoginLogoutButtonClicked(nullptr);
    EXPECT_EQ(h.window.selectedTab(), 3);
    h.controller.faxButtonClicked(nullptr);
    EXPECT_EQ(h.window.selectedTab(), 0);
    EXPECT_TRUE(h.window.loadedPages().empty()) << "the pay area is left alone";
    EXPECT_TRUE(h.window.alerts().empty());
}

// The alert hook runs while the alert is shown, so reading the tab there proves tab 1 was selected
// before the refresh raised its login alert.
TEST(Navigation, TheFaxLogButtonSelectsItsTabBeforeTheRefresh) {
    ControllerHarness h;
    int tabDuringAlert = -1;
    h.window.onAlert([&](const Alert&) { tabDuringAlert = h.window.selectedTab(); });
    h.controller.faxLogButtonClicked(nullptr);
    EXPECT_EQ(tabDuringAlert, 1);
    EXPECT_EQ(h.window.alerts(),
              (std::vector<Alert>{{"Quillora", h.controller.introductionText()}}));
}

// A fresh harness per pass; the help alert has its own title but the same text whether or not a
// login is stored.
TEST(Navigation, HelpShowsTheIntroductionLoggedInOrNot) {
    for (bool loggedIn : {false, true}) {
        ControllerHarness h;
        if (loggedIn) {
            h.storeLogin("ann@example.com", "pw", "1");
        }
        h.controller.helpBtnClicked(nullptr);
        EXPECT_EQ(h.window.alerts(),
                  (std::vector<Alert>{{"Quillora Help", h.controller.introductionText()}}));
    }
}

// Each placeholder, pressed twice without a login, logs its line and shows the login-required
// alert both times. With a login stored, a third press adds no alert and makes no set* call. A
// fresh harness for each action keeps the counts apart.
TEST(Navigation, PlaceholdersLogAndAskForALoginOnly) {
    using Action = void (QuilloraAppDelegate::*)(Control*);
    const std::pair<Action, const char*> placeholders[] = {
        {&QuilloraAppDelegate::sf_remove, "sf_remove..."},
        {&QuilloraAppDelegate::fl_reSend, "fl_reSend..."},
        {&QuilloraAppDelegate::fl_view, "fl_view..."},
        {&QuilloraAppDelegate::fl_remove, "fl_remove..."},
        {&QuilloraAppDelegate::sd_view, "sd_view..."},
        {&QuilloraAppDelegate::sd_remove, "sd_remove..."},
        {&QuilloraAppDelegate::sd_saveUpload, "sd_saveUpload..."},
    };
    for (const auto& [action, line] : placeholders) {
        ControllerHarness h;
        (h.controller.*action)(nullptr);
        (h.controller.*action)(nullptr);
        EXPECT_EQ(h.window.alerts(), (std::vector<Alert>{kLoginRequired, kLoginRequired}))
            << line << ": at every press";
        // std::count matches whole log lines only, so each action must log its exact line twice.
        EXPECT_EQ(std::count(h.log.lines.begin(), h.log.lines.end(), line), 2) << line;

        h.storeLogin("a", "pw", "1");
        h.window.clearCalls();
        (h.controller.*action)(nullptr);
        // Still only the two earlier alerts: the logged-in press adds none.
        EXPECT_EQ(h.window.alerts().size(), 2u) << line;
        EXPECT_TRUE(h.window.callsStartingWith("set").empty()) << line;
    }
}

// awakeFromNib runs before the entry is chosen. The log line quotes the entry as "<entry Japan >"
// with its trailing space, and none of the three actions changes a control.
TEST(Navigation, CountryAndTabChangesOnlyLog) {
    ControllerHarness h;
    h.controller.awakeFromNib();
    h.window.choosePopUpEntry("sf_countryBtn", "Japan ");
    h.window.clearCalls();
    h.controller.sf_changeCountry(nullptr);
    h.controller.tabSwitch(nullptr);
    h.controller.sf_storedDocsSelected(nullptr);
    EXPECT_TRUE(h.log.contains("sf_changeCountry to: <entry Japan >: "));
    EXPECT_TRUE(h.log.contains("Tab switched.."));
    EXPECT_TRUE(h.window.callsStartingWith("set").empty());
}

// Fax log without the service ------------------------------------------------------------

TEST(FaxLogTable, HasNoRowsUntilFilledAndClearing) {
    // Before any refresh the table has no rows and no value for row 0. Clearing keeps zero rows
    // but reloads the table once.
    ControllerHarness h;
    EXPECT_EQ(h.controller.numberOfRowsInTableView(nullptr), 0);
    EXPECT_EQ(h.controller.tableViewObjectValueForTableColumnRow(nullptr, "dateCol", 0),
              std::nullopt);
    h.controller.clearFaxLog(nullptr);
    EXPECT_EQ(h.controller.numberOfRowsInTableView(nullptr), 0);
    EXPECT_EQ(h.window.tableReloads(), 1);
}

// Without a login the refresh only alerts: hidden() stays nullopt because the busy indicator is
// never touched, and no blocking run starts.
TEST(FaxLogTable, TheRefreshWithoutALoginAsksAndLeavesEverything) {
    ControllerHarness h;
    h.controller.fl_faxLogUpdate(nullptr);
    EXPECT_EQ(h.window.alerts(),
              (std::vector<Alert>{{"Quillora", h.controller.introductionText()}}));
    EXPECT_EQ(h.window.hidden("busyIndicator"), std::nullopt);
    EXPECT_EQ(h.window.blockingRuns(), 0);
}

// duringFetch runs while the request is outstanding and captures that the indicator was shown and
// animating. The failed request then hides and stops it, with no alert and no table reload.
TEST(FaxLogTable, TheIndicatorTurnsInViewWhileTheRefreshWaitsAndAFailureStopsIt) {
    ControllerHarness h;
    h.storeLogin("ann@example.com", "pw", "1");
    h.controller.clearFaxLog(nullptr);
    std::optional<bool> hiddenDuringWait;
    bool animatingDuringWait = false;
    h.duringFetch = [&] {
        hiddenDuringWait = h.window.hidden("busyIndicator");
        animatingDuringWait = h.window.busyAnimating();
    };
    h.controller.fl_faxLogUpdate(nullptr);
    EXPECT_EQ(hiddenDuringWait, false);
    EXPECT_TRUE(animatingDuringWait);
    EXPECT_TRUE(h.window.alerts().empty());
    EXPECT_EQ(h.window.hidden("busyIndicator"), true);
    EXPECT_FALSE(h.window.busyAnimating());
    EXPECT_EQ(h.window.tableReloads(), 1) << "only the clear reloaded";
}

// The combo text splits on '-'. "12/01 " before the first dash is the date, and " 2125551212" is
// the number with its leading space kept; then come status, to and from. The sixth piece "extra"
// is ignored, and fl_iPages keeps what was typed.
TEST(FaxLogTable, TheComboTextFillsTheDetailFields) {
    ControllerHarness h;
    h.window.type("fl_faxLogComboBox", "12/01 - 2125551212-Sent-Bob-Ann-extra");
    h.window.type("fl_iPages", "3");
    h.controller.faxLogSelection(nullptr);
    EXPECT_EQ(h.window.text("fl_iDate"), "12/01 ");
    EXPECT_EQ(h.window.text("fl_iFaxNum"), " 2125551212");
    EXPECT_EQ(h.window.text("fl_iStatus"), "Sent");
    EXPECT_EQ(h.window.text("fl_iTo"), "Bob");
    EXPECT_EQ(h.window.text("fl_iFrom"), "Ann");
    EXPECT_EQ(h.window.text("fl_iPages"), "3");
    // The recorded call shows two spaces after the field name: the separator plus the number's own
    // leading space.
    EXPECT_EQ(h.window.callsStartingWith("setFieldText fl_iFaxNum")[0],
              "setFieldText fl_iFaxNum  2125551212");
}

// The attachment -------------------------------------------------------------------------

TEST(Attachment, TheChosenPathReplacesTheOldOneAndCancelKeepsIt) {
    // scriptChooseFile queues dialog answers in order: two paths, then a cancel (nullopt). The
    // second pick replaces the first, the cancel keeps it, and clearAttach1 empties the field.
    ControllerHarness h;
    h.window.scriptChooseFile("/home/ann/first.pdf");
    h.window.scriptChooseFile("/home/ann/second.pdf");
    h.window.scriptChooseFile(std::nullopt);
    h.controller.selectFileButtonClicked(nullptr);
    h.controller.selectFileButtonClicked(nullptr);
    EXPECT_EQ(h.window.text("sf_upload1Txt"), "/home/ann/second.pdf");
    h.controller.selectFileButtonClicked(nullptr);
    EXPECT_EQ(h.window.text("sf_upload1Txt"), "/home/ann/second.pdf");
    h.controller.clearAttach1(nullptr);
    EXPECT_EQ(h.window.text("sf_upload1Txt"), "");
}

// Sending: the checks before anything leaves ------------------------------------------------

TEST(SendFaxChecks, WithoutALoginOffersTheFaxPackages) {
    // Without a login, sending raises one alert offering the packages, selects tab 2, and starts
    // no blocking run.
    ControllerHarness h;
    h.controller.sf_faxNow(nullptr);
    ASSERT_EQ(h.window.alerts().size(), 1u);
    EXPECT_EQ(h.window.alerts()[0].title, "Quillora");
    EXPECT_TRUE(h.window.alerts()[0].text.ends_with("customer\nRegister for a fax package"));
    EXPECT_EQ(h.window.selectedTab(), 2);
    EXPECT_EQ(h.window.blockingRuns(), 0);
}

// The paths of the service requests that an action made, in order.
std::vector<std::string> requestedPaths(const ControllerHarness& h) {
    std::vector<std::string> paths;
    for (const testing::FetchedRequest& request : h.fetched) {
        const std::size_t path = request.url.find("/mobile/");
        paths.push_back(request.url.substr(path, request.url.find('?') - path));
    }
    return paths;
}

// Each case sets faxCredits to an earlier balance, scripts the getCredits answer (or a reset
// connection), and sends to a valid number. It then checks which requests went out and which
// alerts came first. A failed refresh leaves the earlier balance, so 0 or -3 stops with the limit
// alert while 5 sends. OK.Credits=N replaces the balance, so 5 followed by Credits=0 stops.
// OK.NoCreditsToFax alerts noCredits first.
TEST(SendFaxChecks, TheBalanceThatTheRefreshBringsDecidesWhetherTheSendGoesOn) {
    const Alert faxLimit{"Quillora",
                         "You have reached your fax limit.\n\nPlease goto www.quillora.test to "
                         "purchase additional fax credits. "};
    const Alert noCredits{"Quillora can not send your Fax",
                          "You do not have enough credits to Fax your document. \n\nYou can "
                          "visit www.quillora.test to increase your fax package"};
    const std::vector<std::string> refreshOnly{"/mobile/getCredits.asp"};
    const std::vector<std::string> refreshAndSend{"/mobile/getCredits.asp", "/mobile/sendFax.asp"};
    const struct {
        std::int32_t before;             // the balance of an earlier refresh
        const char* reply;               // the refresh's answer; nullptr: the request fails
        std::vector<Alert> firstAlerts;  // before the send's own outcome
        std::vector<std::string> requests;
    } cases[] = {
        {0, nullptr, {faxLimit}, refreshOnly},
        {-3, nullptr, {faxLimit}, refreshOnly},
        {5, nullptr, {}, refreshAndSend},
        {0, "OK.Credits=5", {}, refreshAndSend},
        {5, "OK.Credits=0", {faxLimit}, refreshOnly},
        {5, "OK.Credits=-3", {faxLimit}, refreshOnly},
        // A refused refresh keeps the earlier balance, and that decides.
        {5, "OK.NoCreditsToFax", {noCredits}, refreshAndSend},
        {0, "OK.NoCreditsToFax", {noCredits, faxLimit}, refreshOnly},
    };
    // SCOPED_TRACE labels any failure with the case's balance and reply.
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.before) + ", " + (c.reply ? c.reply : "no reply"));
        testing::HttpTestServer service;
        service.answerPath(
            "/mobile/getCredits.asp",
            c.reply ? testing::HttpAnswer().send(testing::httpReply(200, c.reply)).close()
                    : testing::HttpAnswer().reset());
        // A fresh server and harness per case; only the service host is redirected to the local
        // server.
        InstallationSettings settings = testing::unreachableSettings();
        settings.serviceHost = service.hostPort();
        ControllerHarness h(settings);
        h.storeLogin("ann@example.com", "pw", "1");
        faxCredits = c.before;
        h.window.type("sf_faxNumberTxt", "2125551212");
        h.controller.sf_faxNow(nullptr);

        EXPECT_EQ(requestedPaths(h), c.requests);
        const std::vector<Alert>& alerts = h.window.alerts();
        ASSERT_GE(alerts.size(), c.firstAlerts.size());
        EXPECT_EQ(std::vector<Alert>(alerts.begin(), alerts.begin() + c.firstAlerts.size()),
                  c.firstAlerts);
        // When only the refresh went out, the limit alert must be the last alert and the busy
        // indicator must be left untouched.
        if (c.requests == refreshOnly) {
            EXPECT_EQ(alerts.size(), c.firstAlerts.size()) << "the limit ends the send";
            EXPECT_EQ(h.window.hidden("busyIndicator"), std::nullopt) << "untouched";
        }
    }
}

// From the rows: a US number passes with exactly ten digits after trimming outer spaces, or with a
// leading '+'. Other countries accept any digit run or a leading '+', but reject an empty,
// all-space or inner-spaced number. For a passing number, the first new alert must be anything but
// the two number alerts.
TEST(SendFaxChecks, TheNumberRuleDependsOnTheCountry) {
    const struct {
        const char* number;
        const char* country;
        const char* alert;  // nullptr: the number passes
    } cases[] = {
        {"2125551212", "USA - United States", nullptr},
        {" 2125551212 ", "USA - United States", nullptr},
        {"21255512123", "USA - United States", kTenDigits},
        {"212555121", "USA - United States", kTenDigits},
        {"", "USA - United States", kTenDigits},
        {"+212555121", "USA - United States", nullptr},
        {"212-555-12", "USA - United States", kTenDigits},
        {"21255512123", "Japan ", nullptr},
        {"492125551212345", "Germany - Deutschland", nullptr},
        {"+4930123456", "Germany - Deutschland", nullptr},
        {"", "Japan ", kGeneralNumber},
        {"   ", "Japan ", kGeneralNumber},
        {"4930 123456", "Germany - Deutschland", kGeneralNumber},
    };
    for (const auto& c : cases) {
        ControllerHarness h;
        h.storeLogin("ann@example.com", "pw", "1");
        h.controller.awakeFromNib();
        faxCredits = 5;
        h.window.choosePopUpEntry("sf_countryBtn", c.country);
        h.window.type("sf_faxNumberTxt", c.number);
        // The count is taken after awakeFromNib, so only alerts raised by this send are examined.
        const std::size_t before = h.window.alerts().size();
        h.controller.sf_faxNow(nullptr);
        ASSERT_GT(h.window.alerts().size(), before) << c.number;
        const std::string& text = h.window.alerts()[before].text;
        if (c.alert) {
            EXPECT_EQ(text, c.alert) << "[" << c.number << "] " << c.country;
            // A rejected number also leaves sf_uniqueFaxID empty.
            EXPECT_EQ(h.window.text("sf_uniqueFaxID"), "") << "no ID before the number passes";
        } else {
            EXPECT_TRUE(text != kTenDigits && text != kGeneralNumber)
                << "[" << c.number << "] " << c.country;
        }
    }
}

// With the default settings the send request fails. The busy indicator is already hidden when the
// alert appears, the alert says the fax was not queued, and the form keeps its text.
// sf_uniqueFaxID holds the login's third stored value followed by uniqueFaxIDDateText of the fixed
// number given.
TEST(SendFaxChecks, AFaxThatDidNotReachTheServiceKeepsTheForm) {
    ControllerHarness h;
    h.storeLogin("ann@example.com", "pw", "100042");
    h.controller.awakeFromNib();
    faxCredits = 5;
    h.window.type("sf_faxNumberTxt", "2125551212");
    h.window.type("sf_fromTxt", "Ann");
    std::optional<bool> busyHiddenDuringAlert;
    h.window.onAlert(
        [&](const Alert&) { busyHiddenDuringAlert = h.window.hidden("busyIndicator"); });
    h.controller.sf_faxNow(nullptr);
    EXPECT_EQ(busyHiddenDuringAlert, true) << "a failed request hides the indicator first";
    ASSERT_FALSE(h.window.alerts().empty());
    EXPECT_EQ(h.window.alerts().back().title, "Quillora");
    EXPECT_NE(h.window.alerts().back().text.find("not queued"), std::string::npos);
    EXPECT_EQ(h.window.text("sf_fromTxt"), "Ann");
    EXPECT_EQ(h.window.text("sf_faxNumberTxt"), "2125551212");
    EXPECT_EQ(h.window.text("sf_uniqueFaxID"), "100042" + uniqueFaxIDDateText(1797239225930.0));
    EXPECT_EQ(h.window.hidden("busyIndicator"), true);
}

}  // namespace
}  // namespace quillora
