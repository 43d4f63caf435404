/*
 * Tests the controller's password-reminder and registration actions, and the asynchronous path
 * that turns a server reply into alerts and window changes. Each action reads fields from the
 * recording window, checks them, and either shows an alert or starts one connection on the
 * harness's fake transport. The test then drives that connection by hand: response, data, finish
 * or fail, or `reply` to do all of these at once. The controller's reply handling picks an alert
 * from the reply code, hides the busy indicator, and for some codes clears fields or starts a
 * credit refresh. Each case builds a fresh harness, so alerts, connections and log lines never
 * carry over from one case to the next.
 */
#include <gtest/gtest.h>

#include "controller_harness.h"

namespace quillora {
namespace {

using testing::Alert;
using testing::ControllerHarness;

// Shared by the three empty-field registration cases below, which show that a field holding only
// blanks or a tab counts as empty.
const char* const kEmptyFields =
    "You did not enter a Login Name or Password or Confirm Password \nAll three fields must be "
    "completed to register.\n\nPlease try again.";

TEST(PasswordReminder, SendsTheLoginAreasNameAsTyped) {
    ControllerHarness h;
    h.window.type("fa_loginNameTxtBox", " ann+fax@example.com ");
    h.controller.forgotPass(nullptr);
    ASSERT_EQ(h.transport.started().size(), 1u);
    EXPECT_EQ(h.transport.last().url,
              "http://127.0.0.1:1/mobile/forgotPass.asp?loginName=%20ann%2Bfax%40example.com%20");
    EXPECT_TRUE(h.window.alerts().empty());
}

// A name typed only in the registration box is not used for the reminder. Both an empty login box
// and one holding only spaces and a tab show the introduction text, and no connection starts.
TEST(PasswordReminder, ABlankNameOrOneTypedOnlyForRegistrationAsksForALogin) {
    for (const char* name : {"", "  \t "}) {
        ControllerHarness h;
        h.window.type("fa_loginNameTxtBox", name);
        h.window.type("fa_loginNameTxtBox2", "ann@example.com");
        h.controller.forgotPass(nullptr);
        EXPECT_TRUE(h.transport.started().empty());
        EXPECT_EQ(h.window.alerts(),
                  (std::vector<Alert>{{"Quillora", h.controller.introductionText()}}));
    }
}

// `refuseStarts` makes starting a connection fail. The failure is reported with the
// communication-problem text, and the typed name stays in its box so the user can try again.
TEST(PasswordReminder, AConnectionThatCannotStartIsReported) {
    ControllerHarness h;
    h.transport.refuseStarts = true;
    h.window.type("fa_loginNameTxtBox", "ann@example.com");
    h.controller.forgotPass(nullptr);
    EXPECT_EQ(h.window.alerts(),
              (std::vector<Alert>{{"Quillora", h.controller.communicationProblemText()}}));
    EXPECT_EQ(h.window.text("fa_loginNameTxtBox"), "ann@example.com");
}

// One registration attempt: the three typed fields and the alert it must show, if any.
struct RegistrationCase {
    const char* name;
    const char* password;
    const char* confirmation;
    std::optional<Alert> alert;  // nothing: the request goes out
};

// Blank fields are checked before the match. The match is an exact comparison, so a trailing space
// ("pw ") or a change of case ("PW") fails it, under a title with a trailing space. "p w" passes
// and is sent as p%20w, with empty firstName and lastName.
TEST(Registration, ChecksTheFieldsBeforeAnythingIsSent) {
    const RegistrationCase cases[] = {
        {"", "pw", "pw", Alert{"Quillora", kEmptyFields}},
        {"ann@example.com", " ", "pw", Alert{"Quillora", kEmptyFields}},
        {"ann@example.com", "pw", "\t", Alert{"Quillora", kEmptyFields}},
        {"ann@example.com", "pw", "pw ",
         Alert{"Quillora ",
               "The Password and Password Confirmation do not match \n\nPlease try again."}},
        {"ann@example.com", "pw", "PW",
         Alert{"Quillora ",
               "The Password and Password Confirmation do not match \n\nPlease try again."}},
        {"ann@example.com", "p w", "p w", std::nullopt},
    };
    for (const RegistrationCase& c : cases) {
        ControllerHarness h;
        h.window.type("fa_loginNameTxtBox2", c.name);
        h.window.type("fa_loginPassTxtBox2", c.password);
        h.window.type("fa_loginPassTxtConfirmBox2", c.confirmation);
        h.controller.registerNow(nullptr);
        if (c.alert) {
            EXPECT_EQ(h.window.alerts(), std::vector<Alert>{*c.alert}) << c.name << c.password;
            EXPECT_TRUE(h.transport.started().empty());
        } else {
            EXPECT_TRUE(h.window.alerts().empty());
            ASSERT_EQ(h.transport.started().size(), 1u);
            EXPECT_EQ(h.transport.last().url,
                      "http://127.0.0.1:1/mobile/faxRegister.asp?pid=152&loginName=ann%40example."
                      "com&loginPass=p%20w&firstName=&lastName=");
        }
        // Checked for every case: the typed password stays in its box, and the log never holds "p
        // w" whether or not a request was sent.
        EXPECT_EQ(h.window.text("fa_loginPassTxtBox2"), c.password) << "fields are kept";
        EXPECT_FALSE(h.log.contains("p w"));
    }
}

// A refused start during registration uses its own title, unlike the reminder, which uses plain
// "Quillora".
TEST(Registration, AConnectionThatCannotStartIsReported) {
    ControllerHarness h;
    h.transport.refuseStarts = true;
    h.window.type("fa_loginNameTxtBox2", "ann@example.com");
    h.window.type("fa_loginPassTxtBox2", "pw");
    h.window.type("fa_loginPassTxtConfirmBox2", "pw");
    h.controller.registerNow(nullptr);
    EXPECT_EQ(h.window.alerts(), (std::vector<Alert>{{"Quillora Login Incomplete",
                                                      h.controller.communicationProblemText()}}));
}

// Starts a password reminder and answers it with `reply`.
void remindAndAnswer(ControllerHarness& h, std::string_view reply) {
    // The reminder needs a non-blank login name, or it would alert instead of starting a
    // connection.
    h.window.type("fa_loginNameTxtBox", "ann@example.com");
    h.controller.forgotPass(nullptr);
    // Answers the connection that forgotPass just started, so the controller's reply handling runs
    // as it would for a real server.
    h.transport.reply(h.transport.last(), reply);
}

// Reply codes are matched from the start of the reply: trailing text ("OK.LoginSent and more")
// still counts. A leading space or newline, a change of case, or a code found later in the text
// shows no alert. Every reply, known or not, leaves the busy indicator hidden and stopped.
TEST(AsynchronousReply, EachCodeShowsItsAlert) {
    ControllerHarness probe;
    // A separate harness is used only to read the introduction text for the expected alert.
    const std::string intro = probe.controller.introductionText();
    const struct {
        const char* reply;
        std::optional<Alert> alert;
    } cases[] = {
        {"OK.UserIDNotFound", Alert{"Quillora Account Not Found", intro}},
        {"OK.LoginSent and more",
         Alert{"Quillora Login",
               "Your login and password were emailed to you. \n\nPlease check your email."}},
        {"OK.EmailNotFound",
         Alert{"Quillora Login",
               "The email address you provided was not found. \n\nPlease try again."}},
        {"OK.LoginAlreadyUsed",
         Alert{"Quillora ",
               "The email address you requested is already in use. \n\nPlease try a different "
               "email to register your account."}},
        {"OK.WrongVersion",
         Alert{"Quillora ",
               "Please Update your Quillora App.\nWe have made some updates to Quillora.\nYou "
               "will NOT be able to fax until you've updated the software.\n\nWe apologize for "
               "the inconvenience and thank you for your patience."}},
        {"OK.AccountCreated",
         Alert{"Quillora ",
               "Thank you.  Your account is now Active! \n\n You can now LOGIN to begin using "
               "Quillora."}},
        {" OK.LoginSent", std::nullopt},
        {"\nOK.LoginSent", std::nullopt},
        {"ok.loginsent", std::nullopt},
        {"Error: OK.EmailNotFound", std::nullopt},
        {"<html>Internal Server Error</html>", std::nullopt},
    };
    for (const auto& c : cases) {
        ControllerHarness h;
        remindAndAnswer(h, c.reply);
        if (c.alert) {
            EXPECT_EQ(h.window.alerts(), std::vector<Alert>{*c.alert}) << c.reply;
        } else {
            EXPECT_TRUE(h.window.alerts().empty()) << c.reply;
        }
        EXPECT_EQ(h.window.hidden("busyIndicator"), true) << c.reply;
        EXPECT_FALSE(h.window.busyAnimating()) << c.reply;
    }
}

// The onAlert hook records the indicator's visibility while the alert is up. It is still shown
// then (false) and is hidden only once the alert has been dismissed.
TEST(AsynchronousReply, TheBusyIndicatorTurnsBehindTheAlert) {
    ControllerHarness h;
    std::optional<bool> hiddenDuringAlert;
    h.window.onAlert([&](const Alert&) { hiddenDuringAlert = h.window.hidden("busyIndicator"); });
    remindAndAnswer(h, "OK.LoginSent");
    EXPECT_EQ(hiddenDuringAlert, false);
    EXPECT_EQ(h.window.hidden("busyIndicator"), true);
}

// An empty reply, and one ending in a byte that cannot finish a UTF-8 sequence, both give no reply
// text. The controller logs that, shows no alert and still hides the indicator.
TEST(AsynchronousReply, EmptyOrMalformedRepliesShowNothing) {
    for (const std::string& reply : {std::string(), std::string("OK.LoginSent\xC3")}) {
        ControllerHarness h;
        remindAndAnswer(h, reply);
        EXPECT_TRUE(h.window.alerts().empty());
        EXPECT_TRUE(h.log.contains("....finalString returned NULL"));
        EXPECT_EQ(h.window.hidden("busyIndicator"), true);
    }
}

// "OK.AccountCreated" clears the registration and name fields even when it answers a reminder
// request. The hook shows the fields still hold their text while the alert is up, so clearing
// happens after the alert. The login-area name box is left alone.
TEST(AsynchronousReply, AnAccountCreatedEmptiesTheRegistrationFieldsAfterItsAlert) {
    ControllerHarness h;
    for (const char* field :
         {"fa_loginNameTxtBox2", "fa_loginPassTxtBox2", "fa_loginPassTxtConfirmBox2",
          "fa_fnameTxtBox", "fa_lnameTxtBox", "fa_loginNameTxtBox"}) {
        h.window.type(field, "typed");
    }
    std::string nameDuringAlert;
    h.window.onAlert([&](const Alert&) { nameDuringAlert = h.window.text("fa_loginNameTxtBox2"); });
    remindAndAnswer(h, "OK.AccountCreated");
    EXPECT_EQ(nameDuringAlert, "typed");
    for (const char* field : {"fa_loginNameTxtBox2", "fa_loginPassTxtBox2",
                              "fa_loginPassTxtConfirmBox2", "fa_fnameTxtBox", "fa_lnameTxtBox"}) {
        EXPECT_EQ(h.window.text(field), "") << field;
    }
    EXPECT_EQ(h.window.text("fa_loginNameTxtBox"), "ann@example.com") << "the login area stays";
}

// The queued job's ID is always logged. With an empty fax number nothing else happens. A single
// space counts as a number: the pending alert shows, the sender and unique-ID fields are cleared,
// and one getCredits request is fetched only after the alert returns.
TEST(AsynchronousReply, AQueuedFaxShowsThePendingNoticeThenRefreshesOnlyWithAFaxNumber) {
    for (const char* number : {"", " "}) {
        ControllerHarness h;
        // A stored login is set up first, so the controller has what it needs to build the credit
        // request.
        h.storeLogin("ann@example.com", "pw", "1");
        h.window.type("sf_faxNumberTxt", number);
        h.window.type("sf_fromTxt", "Ann");
        h.window.type("sf_uniqueFaxID", "100042-id");
        std::size_t requestsDuringNotice = 0;
        h.window.onAlert([&](const Alert&) { requestsDuringNotice = h.fetched.size(); });
        remindAndAnswer(h, "OK.FaxInQue=JOB-7");
        EXPECT_TRUE(h.log.contains("JOB-7"));
        if (*number == '\0') {
            EXPECT_TRUE(h.window.alerts().empty());
            EXPECT_EQ(h.window.text("sf_fromTxt"), "Ann");
            EXPECT_TRUE(h.fetched.empty()) << "no refresh";
        } else {
            ASSERT_EQ(h.window.alerts().size(), 1u);
            EXPECT_EQ(h.window.alerts()[0].title, "Quillora Fax Pending");
            EXPECT_EQ(h.window.text("sf_fromTxt"), "");
            EXPECT_EQ(h.window.text("sf_uniqueFaxID"), "");
            EXPECT_EQ(requestsDuringNotice, 0u) << "the refresh waits for the notice";
            ASSERT_EQ(h.fetched.size(), 1u);
            EXPECT_NE(h.fetched[0].url.find("/mobile/getCredits.asp?"), std::string::npos);
        }
    }
}

// A new response start discards what came before it: "Moved" from the 302 is dropped, and the data
// chunks that follow are joined to "OK.LoginSent".
TEST(AsynchronousTransport, OnlyTheBytesAfterTheLastResponseStartCount) {
    ControllerHarness h;
    h.window.type("fa_loginNameTxtBox", "ann@example.com");
    h.controller.forgotPass(nullptr);
    const auto& connection = h.transport.last();
    h.transport.response(connection, 302);
    h.transport.data(connection, "Moved");
    h.transport.response(connection);
    h.transport.data(connection, "OK.Login");
    h.transport.data(connection, "Sent");
    h.transport.finish(connection);
    ASSERT_EQ(h.window.alerts().size(), 1u);
    EXPECT_EQ(h.window.alerts()[0].title, "Quillora Login");
}

// A failure after data has arrived discards that data: the buffered "OK.LoginSent" shows no login
// alert. Only the communication-problem alert shows, and the failure's detail text stays out of
// the log.
TEST(AsynchronousTransport, AFailedConnectionAlertsAndDispatchesNothing) {
    ControllerHarness h;
    h.window.type("fa_loginNameTxtBox", "ann@example.com");
    h.controller.forgotPass(nullptr);
    const auto first = h.transport.last();
    h.transport.response(first);
    h.transport.data(first, "OK.LoginSent");
    h.transport.fail(first, "secret detail");
    EXPECT_EQ(h.window.alerts(),
              (std::vector<Alert>{{"Quillora", h.controller.communicationProblemText()}}));
    EXPECT_FALSE(h.log.contains("secret detail"));

    // A second request on the same controller still works normally after the failure, adding a
    // second alert.
    h.controller.forgotPass(nullptr);
    h.transport.reply(h.transport.last(), "OK.EmailNotFound");
    ASSERT_EQ(h.window.alerts().size(), 2u);
    EXPECT_EQ(h.window.alerts()[1].text,
              "The email address you provided was not found. \n\nPlease try again.");
}

// Two connections with interleaved chunks each keep their own buffer. Alerts follow the order the
// connections finish, so the registration's "Quillora " alert comes before the reminder's.
TEST(AsynchronousTransport, OverlappingRequestsKeepTheirRepliesApart) {
    ControllerHarness h;
    h.window.type("fa_loginNameTxtBox", "ann@example.com");
    h.window.type("fa_loginNameTxtBox2", "new@example.com");
    h.window.type("fa_loginPassTxtBox2", "pw");
    h.window.type("fa_loginPassTxtConfirmBox2", "pw");
    h.controller.forgotPass(nullptr);
    const auto reminder = h.transport.last();
    h.controller.registerNow(nullptr);
    const auto registration = h.transport.last();

    h.transport.response(reminder);
    h.transport.response(registration);
    h.transport.data(reminder, "OK.Login");
    h.transport.data(registration, "OK.Account");
    h.transport.data(reminder, "Sent");
    h.transport.data(registration, "Created");
    h.transport.finish(registration);
    h.transport.finish(reminder);

    ASSERT_EQ(h.window.alerts().size(), 2u);
    EXPECT_EQ(h.window.alerts()[0].title, "Quillora ");
    EXPECT_EQ(h.window.alerts()[1].title, "Quillora Login");
}

}  // namespace
}  // namespace quillora
