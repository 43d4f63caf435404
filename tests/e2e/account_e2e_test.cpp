// Log-in, the window set-up that follows it, and the credit balance, against the
// stand-in service.

#include "e2e_fixture.h"

namespace quillora::testing {
namespace {

using CreditsTest = ServiceTest;
using LogInTest = ServiceTest;

TEST_F(CreditsTest, TheBalanceFillsBothFieldsAndTheRequestCarriesTheStoredLogin) {
    h.storeLogin(StandInService::kDemoLoginName, StandInService::kDemoPassword, "100042");
    h.controller.getCredits();

    EXPECT_EQ(creditStr, "25");
    EXPECT_EQ(faxCredits, 25);
    EXPECT_EQ(h.window.text("sf_creditTxt"), "25");
    EXPECT_EQ(h.window.text("fa_faxBalanceTxt"), "25");
    const auto requests = service.requestsTo(kCreditsPath);
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_EQ(keysOf(requests[0]), (std::vector<std::string>{"Ver", "userID", "lpass"}));
    EXPECT_EQ(valueOf(requests[0], "Ver"), "1.0b");
    EXPECT_EQ(valueOf(requests[0], "userID"), StandInService::kDemoLoginName);
    EXPECT_EQ(valueOf(requests[0], "lpass"), StandInService::kDemoPassword);
    EXPECT_FALSE(h.log.contains(StandInService::kDemoPassword));
}

TEST_F(CreditsTest, RepliesAreReadAsTheServiceWroteThem) {
    // Each case runs on its own reply; worked examples: "OK.Credits= 42 " loses its spaces but
    // "OK.Credits=42\n" keeps the newline, "7 more words" counts as 7, and 99999999999 is clamped
    // to 2147483647. The prefix must match case and start at the first character, or nothing
    // changes.
    const struct {
        const char* reply;
        const char* creditStr;  // nullptr: nothing changes
        std::int32_t faxCredits;
    } cases[] = {
        {"OK.Credits= 42 ", "42", 42},
        {"OK.Credits=42\n", "42\n", 42},
        {"OK.Credits=", "", 0},
        {"OK.Credits=7 more words", "7 more words", 7},
        {"OK.Credits=-3", "-3", -3},
        {"OK.Credits=99999999999", "99999999999", 2147483647},
        {"ok.credits=42", nullptr, 0},
        {" OK.Credits=42", nullptr, 0},
        {"Balance OK.Credits=42", nullptr, 0},
    };
    h.storeLogin(StandInService::kDemoLoginName, StandInService::kDemoPassword, "100042");
    for (const auto& c : cases) {
        // The globals and the field are reset before every case, so a reply that changes nothing
        // still reads "before" and 5.
        creditStr = "before";
        faxCredits = 5;
        h.window.type("sf_creditTxt", "before");
        service.setFixedReply(std::string(kCreditsPath), c.reply);
        h.controller.getCredits();
        EXPECT_EQ(creditStr, c.creditStr ? c.creditStr : "before") << c.reply;
        EXPECT_EQ(faxCredits, c.creditStr ? c.faxCredits : 5) << c.reply;
        EXPECT_EQ(h.window.text("sf_creditTxt"), c.creditStr ? c.creditStr : "before") << c.reply;
        // No reply here, recognised or not, may raise an alert.
        EXPECT_TRUE(h.window.alerts().empty()) << c.reply;
    }
}

// The first call leaves a balance of 25; after the account drops to "0" the second call shows the
// alert and leaves 25 in place.
TEST_F(CreditsTest, NoCreditsShowsItsAlertAndKeepsTheLastBalance) {
    h.storeLogin(StandInService::kDemoLoginName, StandInService::kDemoPassword, "100042");
    h.controller.getCredits();
    service.setCredits(StandInService::kDemoLoginName, "0");
    h.controller.getCredits();
    EXPECT_EQ(h.window.alerts(),
              (std::vector<Alert>{{"Quillora can not send your Fax",
                                   "You do not have enough credits to Fax your document. \n\nYou "
                                   "can visit www.quillora.test to increase your fax package"}}));
    EXPECT_EQ(faxCredits, 25);
    EXPECT_EQ(h.window.text("fa_faxBalanceTxt"), "25");
}

// None of these stored names, including the padded " a " and the two tabs, may reach the credits
// path.
TEST_F(CreditsTest, AShortStoredNameSendsNothing) {
    for (const char* name : {"a", " a ", "\t\t"}) {
        h.preferences.values["userID"] = name;
        h.controller.getCredits();
    }
    EXPECT_EQ(requestCount(kCreditsPath), 0u);
}

// A password still stored in the preferences under "loginPass" is sent, removed from them, and
// kept in the credentials store instead.
TEST_F(CreditsTest, APasswordLeftInThePreferencesIsSentAndMoved) {
    h.preferences.values = {{"userID", StandInService::kDemoLoginName},
                            {"loginPass", StandInService::kDemoPassword}};
    h.controller.getCredits();
    const auto requests = service.requestsTo(kCreditsPath);
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_EQ(valueOf(requests[0], "lpass"), StandInService::kDemoPassword);
    EXPECT_FALSE(h.preferences.values.contains("loginPass"));
    EXPECT_EQ(h.credentials.passwords.at("loginPass"), StandInService::kDemoPassword);
    EXPECT_EQ(faxCredits, 25);
}

// With the request failing, faxCredits keeps 5 and no alert appears; the log gets lines, but
// neither the raw password nor its percent-encoded form.
TEST(CreditsFailure, AFailedRequestIsLoggedWithThePasswordMasked) {
    ControllerHarness h;  // a closed port
    const std::string password = "p&ss word";
    h.storeLogin("ann@example.com", password, "1");
    faxCredits = 5;
    h.controller.getCredits();
    EXPECT_EQ(faxCredits, 5);
    EXPECT_TRUE(h.window.alerts().empty());
    ASSERT_FALSE(h.log.lines.empty());
    EXPECT_FALSE(h.log.contains(password));
    EXPECT_FALSE(h.log.contains("p%26ss%20word"));
}

// Before login, awakeFromNib sends no credits request. The alert hook records the request count at
// each alert, so the expected {0} proves the welcome appears before the set-up's credit fetches.
TEST_F(LogInTest, SucceedsStoresTheLoginAndSetsUpTheWindowAgain) {
    h.controller.awakeFromNib();
    EXPECT_EQ(requestCount(kCreditsPath), 0u) << "nobody is logged in yet";
    std::vector<std::size_t> creditsDuringAlerts;
    h.window.onAlert([&](const Alert&) { creditsDuringAlerts.push_back(requestCount(kCreditsPath)); });
    // Text left in the unique fax ID field must be cleared by the set-up.
    h.window.type("sf_uniqueFaxID", "left over");

    logInAsDemo();

    EXPECT_EQ(h.window.alerts(),
              (std::vector<Alert>{{"Quillora", "Welcome, you can begin faxing."}}));
    EXPECT_EQ(creditsDuringAlerts, std::vector<std::size_t>{0}) << "welcome before the set-up";
    EXPECT_EQ(dbUserID, StandInService::kDemoUserID);
    EXPECT_EQ(h.preferences.values.at("userID"), StandInService::kDemoLoginName);
    EXPECT_EQ(h.preferences.values.at("dbUserID"), StandInService::kDemoUserID);
    EXPECT_EQ(h.credentials.passwords.at("loginPass"), StandInService::kDemoPassword);
    EXPECT_FALSE(h.preferences.values.contains("loginPass"));
    EXPECT_EQ(h.window.text("sf_emailTxt"), StandInService::kDemoLoginName);
    EXPECT_EQ(h.window.text("sf_uniqueFaxID"), "");
    EXPECT_EQ(h.window.hidden("fa_logOutBtn"), false);
    EXPECT_EQ(h.window.hidden("fa_logInBtn"), true);
    EXPECT_EQ(h.window.hidden("fa_faxBalanceTxt"), true) << "left as the logged-out state left it";
    EXPECT_EQ(h.window.hidden("webView"), false);
    EXPECT_EQ(h.window.loadedPages().back(),
              "https://" + service.serviceHost() + "/paypal/orderform.asp");
    // The set-up after login leaves exactly two credits requests, and the balance field shows 25.
    EXPECT_EQ(requestCount(kCreditsPath), 2u);
    EXPECT_EQ(h.window.text("fa_faxBalanceTxt"), "25");
    EXPECT_FALSE(h.log.contains(StandInService::kDemoPassword));

    // The login request carries just these two keys, in this order.
    const auto login = service.requestsTo(kLoginPath);
    ASSERT_EQ(login.size(), 1u);
    EXPECT_EQ(keysOf(login[0]), (std::vector<std::string>{"loginName", "loginPass"}));
}

// Spaces and "&" are neither trimmed nor altered on the way to the service or into the preferences
// and the email field. The log still holds neither the raw password nor its encoded form.
TEST_F(LogInTest, NamesAndPasswordsTravelAsTyped) {
    service.addAccount(" ann@example.com ", " pa&ss ", "777", "3");
    h.window.type("fa_loginNameTxtBox", " ann@example.com ");
    h.window.type("fa_loginPassTxtBox", " pa&ss ");
    h.controller.logIn(nullptr);
    EXPECT_EQ(dbUserID, "777");
    EXPECT_EQ(h.preferences.values.at("userID"), " ann@example.com ");
    EXPECT_EQ(h.window.text("sf_emailTxt"), " ann@example.com ");
    EXPECT_FALSE(h.log.contains(" pa&ss "));
    EXPECT_FALSE(h.log.contains("%20pa%26ss%20"));
}

// In every case the stored login stays as it was and the typed name stays in its field. An empty
// name or whitespace-only password shows the introduction without a request. A reply with a
// leading space or in lower case shows nothing.
TEST_F(LogInTest, EveryOtherOutcomeChangesNothingButItsAlert) {
    const std::string intro = h.controller.introductionText();
    const struct {
        const char* fixedReply;  // nullptr: the account book answers
        const char* name;
        const char* password;
        std::optional<Alert> alert;
        std::size_t loginRequests;
    } cases[] = {
        {nullptr, "", "pw", Alert{"Quillora", intro}, 0},
        {nullptr, "ann@example.com", " \t", Alert{"Quillora", intro}, 0},
        {nullptr, "ann@example.com", "wrong",
         Alert{"Quillora Login",
               "The Login Name and Password combination were not found. \n\nPlease try again "
               "or register at www.quillora.test"},
         1},
        {"OK.NoLoginPass", "ann@example.com", "pw", Alert{"Quillora Login", intro}, 1},
        {"Service Unavailable", "ann@example.com", "pw", std::nullopt, 1},
        {" OK.LoginSuccessful,UserID=1", "ann@example.com", "pw", std::nullopt, 1},
        {"ok.loginsuccessful,UserID=1", "ann@example.com", "pw", std::nullopt, 1},
    };
    // A login stored beforehand makes any overwrite by a failing case visible.
    h.storeLogin("earlier@example.com", "earlier", "5");
    for (const auto& c : cases) {
        // Requests are cleared so each case's count covers only its own login request.
        service.clearRequests();
        service.setFixedReply(std::string(kLoginPath), c.fixedReply ? c.fixedReply : "");
        h.window.type("fa_loginNameTxtBox", c.name);
        h.window.type("fa_loginPassTxtBox", c.password);
        // Only the alerts raised by this case are compared, since earlier cases leave theirs in
        // the list.
        const std::size_t alertsBefore = h.window.alerts().size();
        h.controller.logIn(nullptr);
        const std::vector<Alert> shown(h.window.alerts().begin() + alertsBefore,
                                       h.window.alerts().end());
        EXPECT_EQ(shown, c.alert ? std::vector<Alert>{*c.alert} : std::vector<Alert>{})
            << c.name << " / " << (c.fixedReply ? c.fixedReply : "(account book)");
        EXPECT_EQ(requestCount(kLoginPath), c.loginRequests);
        EXPECT_EQ(h.preferences.values.at("userID"), "earlier@example.com");
        EXPECT_EQ(h.window.text("fa_loginNameTxtBox"), c.name);
    }
}

// The user ID is whatever follows the first 26 characters. "OK.LoginSuccessful" is 18 characters,
// so "12345678" fills positions 19 to 26 and "abc" is taken. A reply of 26 or fewer characters
// gives "".
TEST_F(LogInTest, TheUserIDStandsFromThe27thCharacter) {
    const struct {
        const char* reply;
        const char* userID;
    } cases[] = {
        {"OK.LoginSuccessful12345678abc", "abc"},
        {"OK.LoginSuccessful,UserID=42\n", "42\n"},
        {"OK.LoginSuccessful,UserID=", ""},
        {"OK.LoginSuccessful", ""},
        {"OK.LoginSuccessful\u00E9\u00E9\u00E9\u00E9\u00E9\u00E9\u00E9\u00E9X", "X"},
    };
    for (const auto& c : cases) {
        service.setFixedReply(std::string(kLoginPath), c.reply);
        logInAsDemo();
        EXPECT_EQ(dbUserID, c.userID) << c.reply;
        EXPECT_EQ(h.preferences.values.at("dbUserID"), c.userID) << c.reply;
        EXPECT_EQ(h.window.alerts().back().text, "Welcome, you can begin faxing.");
    }
}

// With the request failing, each press still runs one blocking call and shows no alert. Nothing is
// stored, so a second press simply tries again.
TEST(LogInFailure, AFailedRequestShowsNothingAndASecondPressTriesAgain) {
    ControllerHarness offline;  // a closed port
    offline.window.type("fa_loginNameTxtBox", "ann@example.com");
    offline.window.type("fa_loginPassTxtBox", "secret-pw");
    offline.controller.logIn(nullptr);
    offline.controller.logIn(nullptr);
    EXPECT_TRUE(offline.window.alerts().empty());
    EXPECT_EQ(offline.window.blockingRuns(), 2);
    EXPECT_FALSE(offline.log.contains("secret-pw"));
    EXPECT_TRUE(offline.preferences.values.empty());
}

// After logging out, a new account whose credits request fails keeps the previous balance of 25
// but takes its own user ID "9".
TEST_F(LogInTest, ANewLoginAfterLogOutKeepsTheOldBalanceWhenTheServiceFails) {
    logInAsDemo();
    h.controller.logOut(nullptr);
    service.addAccount("other@example.com", "pw", "9", "4");
    service.setFixedReply(std::string(kCreditsPath), "Service Unavailable");
    h.window.type("fa_loginNameTxtBox", "other@example.com");
    h.window.type("fa_loginPassTxtBox", "pw");
    h.controller.logIn(nullptr);
    EXPECT_EQ(creditStr, "25");
    EXPECT_EQ(faxCredits, 25);
    EXPECT_EQ(h.window.text("sf_creditTxt"), "25");
    EXPECT_EQ(dbUserID, "9");
    // The logged-in text and the balance field keep the visibility that log-out gave them.
    EXPECT_EQ(h.window.hidden("fa_loggedInAsTxt"), false) << "as log-out left it";
    EXPECT_EQ(h.window.hidden("fa_faxBalanceTxt"), true);
}

}  // namespace
}  // namespace quillora::testing
