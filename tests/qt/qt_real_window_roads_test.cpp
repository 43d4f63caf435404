// The window's main roads, travelled as a customer does, against the stand-in service:
// a fax with a document chosen in the open dialog, the fax log in the table, a new
// account through the registration form, and the payment page in the pay area. A
// screenshot of the fax-log tab goes into $QUILLORA_SCREENSHOT_DIR.

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QComboBox>
#include <QDateTime>
#include <QFileDialog>
#include <QLineEdit>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QPoint>
#include <QProgressBar>
#include <QRect>
#include <QTabWidget>
#include <QTableView>
#include <QTemporaryDir>
#include <QTest>
#include <QUrl>
#include <algorithm>
#include <array>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <string>
#include <string_view>
#include <vector>

#include "qt/qt_strings.h"
#include "qt_window_test_support.h"
#include "standin_service.h"

namespace quillora::qt {
namespace {

namespace fs = std::filesystem;
using quillora::qt::testing::ControlledWindow;
using quillora::qt::testing::ModalHandler;
using quillora::qt::testing::saveScreenshot;
using quillora::testing::RecordedRequest;
using quillora::testing::StandInService;

// The request paths the window calls on the service; requestsTo filters the recorded requests by
// one of these, so a test counts and inspects only the calls of one kind.
constexpr std::string_view kSendFaxPath = "/mobile/sendFax.asp";
constexpr std::string_view kFaxLogPath = "/mobile/faxLog.asp";
constexpr std::string_view kRegisterPath = "/mobile/faxRegister.asp";
constexpr std::string_view kCreditsPath = "/mobile/getCredits.asp";
// A safety net for a broken build, not a measure of speed.
constexpr int kPatienceMs = 20000;

// One alert as the customer saw it: title takes the box's text and text its informative text, as
// the modal handler fills them, and the defaulted == lets whole vectors of alerts be compared in
// one expectation.
struct Alert {
    std::string title;
    std::string text;
    bool operator==(const Alert&) const = default;
};

// GoogleTest finds this overload by argument-dependent lookup in the same namespace and prints an
// Alert in failure messages as {"title", "text"} instead of as raw bytes.
void PrintTo(const Alert& alert, std::ostream* out) {
    *out << "{\"" << alert.title << "\", \"" << alert.text << "\"}";
}

// The alerts are compared exactly, trailing spaces in titles and double spaces and line breaks in
// bodies included, so any change to the wording the window shows fails the tests.
const Alert kWelcome{"Quillora", "Welcome, you can begin faxing."};
const Alert kPendingNotice{"Quillora Fax Pending",
                           "Your fax has been submitted.\nWe are attempting to send your "
                           "fax.\n\nYou can check the Fax Status in 5 minutes."};
const Alert kAccountCreated{"Quillora ",
                            "Thank you.  Your account is now Active! \n\n You can now LOGIN to "
                            "begin using Quillora."};
const Alert kAddressInUse{"Quillora ",
                          "The email address you requested is already in use. \n\nPlease try a "
                          "different email to register your account."};

// Returns the value of the first query pair with that key; an absent key yields "(missing)", which
// no expected value equals, so a missing parameter fails with a readable value.
std::string valueOf(const RecordedRequest& request, std::string_view key) {
    const auto found = std::find_if(request.query.begin(), request.query.end(),
                                    [&](const auto& pair) { return pair.first == key; });
    return found == request.query.end() ? "(missing)" : found->second;
}

// Binary mode keeps line ends untranslated; a file that cannot be opened reads as an empty string.
std::string fileBytes(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// The window wired to the controller and a fresh stand-in, logged out, with a customer
// at the keyboard who answers every alert with Return and, when the open dialog comes
// up, does what the test has put into chooseFile.
class RoadTest : public ::testing::Test {
protected:
    // A fatal failure in SetUp skips the test body, so no test presses buttons on a window that
    // never became exposed.
    void SetUp() override {
        app.start();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&app.mainWindow()));
    }

    // findChild searches every descendant of the main window, so controls on tabs that are not
    // current are found too; the result is null when no child of that name and type exists.
    template <class Widget = QWidget>
    Widget* find(const char* name) const {
        return app.mainWindow().findChild<Widget*>(QString::fromLatin1(name));
    }

    // A press of the mouse on a button that the customer can see.
    void press(const char* name) {
        auto* button = find<QAbstractButton>(name);
        ASSERT_NE(button, nullptr) << name;
        // A click on a hidden or disabled button would be ignored and the test would fail later
        // for a misleading reason, so this stops at once and names the control.
        ASSERT_TRUE(button->isVisible() && button->isEnabled()) << name << " cannot be pressed";
        QTest::mouseClick(button, Qt::LeftButton);
    }

    // One key press a character, carrying the character as its text, as a keyboard
    // layout that has the letter would send it; a line break is the Return key.
    static void typeInto(QWidget* widget, const QString& text) {
        for (const QChar c : text) {
            if (c == u'\n') {
                QTest::keyClick(widget, Qt::Key_Return);
                continue;
            }
            // For Latin-1 characters the Qt key code equals the upper-case code point, so 'j'
            // becomes Qt::Key_J (0x4a) and 'ë' becomes Key_Ediaeresis (0xcb); anything outside
            // 0x20 to 0xff is sent as Key_unknown, carried only by its text.
            const char16_t upper = c.toUpper().unicode();
            const auto key =
                upper >= 0x20 && upper <= 0xff ? static_cast<Qt::Key>(upper) : Qt::Key_unknown;
            // The event carries QString(c) as its text, so the widget receives the character in
            // its own case, e.g. lower-case letters and the accent in "Zoë".
            QTest::sendKeyEvent(QTest::Click, widget, key, QString(c), Qt::NoModifier);
        }
    }
    // Fatal when the named control is missing; the characters then go to it through typeInto.
    void type(const char* name, const QString& text) {
        QWidget* widget = find(name);
        ASSERT_NE(widget, nullptr) << name;
        typeInto(widget, text);
    }

    // What the customer reads in a field or label, or in a text view.
    std::string text(const char* name) const {
        QWidget* widget = find(name);
        if (!widget) {
            return std::string("(no control named ") + name + ")";
        }
        // QPlainTextEdit keeps its content in plainText, other controls in text; a widget with
        // neither property gives an invalid QVariant and thus an empty string.
        const char* shown = qobject_cast<QPlainTextEdit*>(widget) ? "plainText" : "text";
        return toStdString(widget->property(shown).toString());
    }

    // The welcome alert is checked as soon as the log-in press returns, so the log-in is expected
    // to finish within the click; clearing afterwards leaves each test only its own alerts.
    void logInAsDemo() {
        press("accountTabBtn");
        type("fa_loginNameTxtBox", QString::fromLatin1(StandInService::kDemoLoginName));
        type("fa_loginPassTxtBox", QString::fromLatin1(StandInService::kDemoPassword));
        press("fa_logInBtn");
        ASSERT_EQ(alerts, std::vector<Alert>{kWelcome});
        alerts.clear();
    }

    // Spins the event loop until an asynchronous reply has been shown and dismissed.
    bool waitForAlerts(std::size_t count) {
        // Done only once at least count alerts are recorded and no modal widget remains, so the
        // last box has been answered and closed before the form is read; false after kPatienceMs.
        return QTest::qWaitFor(
            [&] { return alerts.size() >= count && !QApplication::activeModalWidget(); },
            kPatienceMs);
    }

    // Members are built in declaration order: service must exist before app takes its settings,
    // and window and controller are references into app, valid for the fixture's lifetime.
    StandInService service;
    ControlledWindow app{service.settings()};
    QtWindow& window = app.window;
    QuilloraAppDelegate& controller = app.controller;

    // alerts is appended in the order the boxes appear; chooseFile stays empty until a test sets
    // it, and any dialog met then counts as unexpected.
    std::vector<Alert> alerts;
    std::function<void(QFileDialog*)> chooseFile;
    bool sawUnexpectedDialog = false;
    // A message box is recorded and answered with Return; a file dialog goes to chooseFile when
    // one is set; any other modal, or a file dialog with no chooseFile, is closed and flagged for
    // the test to check.
    ModalHandler customer{[this](QWidget* modal) {
        if (auto* box = qobject_cast<QMessageBox*>(modal)) {
            alerts.push_back({toStdString(box->text()), toStdString(box->informativeText())});
            QTest::keyClick(box, Qt::Key_Return);
        } else if (auto* dialog = qobject_cast<QFileDialog*>(modal); dialog && chooseFile) {
            chooseFile(dialog);
        } else {
            sawUnexpectedDialog = true;
            modal->close();
        }
    }};
};

TEST_F(RoadTest, AFaxWithADocumentChosenInTheOpenDialogIsUploadedAndQueued) {
    ASSERT_NO_FATAL_FAILURE(logInAsDemo());
    QTemporaryDir documents;
    ASSERT_TRUE(documents.isValid());
    // A name with an accent and spaces must survive the path conversions and the upload, and
    // reappear unchanged in the name stored by the service.
    const QString name = QStringLiteral("Relevé de compte.pdf");
    const QString path = documents.filePath(name);
    // Line ends of both kinds and every byte value: the upload must not touch one.
    std::string content = "%PDF-1.4\r\nfirst line\nsecond line\r\n";
    // Appends 3000 bytes cycling through 0 to 255, so each byte value occurs at least 11 times
    // (3000 / 256 is about 11.7).
    for (int i = 0; i < 3000; ++i) {
        content.push_back(static_cast<char>(i % 256));
    }
    // u8path reads the std::string as UTF-8, so the é in the name reaches the file system
    // unchanged.
    std::ofstream(fs::u8path(toStdString(path)), std::ios::binary) << content;

    bool dialogShown = false;
    // Runs inside the open dialog's modal handling: it points the dialog at the temporary
    // directory and types the file name as a customer would, then confirms with Return.
    chooseFile = [&](QFileDialog* dialog) {
        dialogShown = true;
        dialog->setDirectory(documents.path());
        auto* fileName = dialog->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
        ASSERT_NE(fileName, nullptr);
        typeInto(fileName, name);
        QTest::keyClick(fileName, Qt::Key_Return);
        if (dialog->isVisible()) {  // the name completer took the Return key
            QTest::keyClick(fileName, Qt::Key_Return);
        }
    };
    press("sendFaxTabBtn");
    press("sf_selectFileBtn");
    // The dialog must have come up during the press; afterwards the chosen path shows in a text
    // view the customer cannot edit.
    ASSERT_TRUE(dialogShown);
    EXPECT_TRUE(find<QPlainTextEdit>("sf_upload1Txt")->isReadOnly());
    EXPECT_EQ(text("sf_upload1Txt"), toStdString(path));

    type("sf_fromTxt", QStringLiteral("Ann Example"));
    type("sf_faxNumberTxt", QStringLiteral("0312345678"));
    type("sf_attentionTxt", QStringLiteral("Dr. Bob"));
    type("sf_coverTxt", QStringLiteral("Two pages follow.\nPlease sign."));
    type("sf_countryBtn", QStringLiteral("j"));  // the pop-up's keyboard search
    // The entry's text, trailing space included, is what the send request later carries as the
    // country.
    ASSERT_EQ(toStdString(find<QComboBox>("sf_countryBtn")->currentText()), "Japan ");
    // The fax ID holds whole seconds only, so the bounds are widened by one second each side; a
    // press at 10:00:00.7 yields 10:00:00, which would otherwise fall before the exact start time.
    const QDateTime before = QDateTime::currentDateTime().addSecs(-1);
    press("sf_faxNowBtn");
    const QDateTime after = QDateTime::currentDateTime().addSecs(1);

    // The pending notice is already recorded when the press returns, so the sending completes
    // within the click.
    EXPECT_EQ(alerts, std::vector<Alert>{kPendingNotice});
    // The service stores the upload as its user ID, a dash and the document's own name; the
    // directory must hold that one file and no other.
    const std::string remoteName =
        std::string(StandInService::kDemoUserID) + "-" + toStdString(name);
    std::vector<fs::path> uploaded;
    for (const auto& entry : fs::directory_iterator(service.uploadDirectory())) {
        uploaded.push_back(entry.path().filename());
    }
    EXPECT_EQ(uploaded, std::vector<fs::path>{fs::u8path(remoteName)});
    const std::string stored = fileBytes(service.uploadDirectory() / fs::u8path(remoteName));
    EXPECT_EQ(stored.size(), content.size());
    // EXPECT_TRUE instead of EXPECT_EQ keeps a dump of over 3000 binary bytes out of the failure
    // message; the size check above gives the readable detail.
    EXPECT_TRUE(stored == content) << "the stored document differs from the chosen one";

    const auto requests = service.requestsTo(kSendFaxPath);
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_EQ(valueOf(requests[0], "quill"), remoteName);
    EXPECT_EQ(valueOf(requests[0], "faxNumber"), "0312345678");
    EXPECT_EQ(valueOf(requests[0], "country"), "Japan ");
    // The line break typed into the cover text is sent as <br>.
    EXPECT_EQ(valueOf(requests[0], "faxCoverTxt"), "Two pages follow.<br>Please sign.");
    // The unique fax ID: the service's user ID, then the moment it was made.
    const std::string faxID = valueOf(requests[0], "UniqueFaxID");
    // rfind from position 0 can only match at the start, so it returns 0 exactly when the ID
    // begins with the user ID.
    ASSERT_EQ(faxID.rfind(StandInService::kDemoUserID, 0), 0u) << faxID;
    // The remainder must parse with the fourteen-digit pattern MMddyyyyHHmmss; anything else gives
    // an invalid QDateTime and fails the check below.
    const QDateTime made = QDateTime::fromString(
        QString::fromStdString(faxID.substr(std::string(StandInService::kDemoUserID).size())),
        QStringLiteral("MMddyyyyHHmmss"));
    EXPECT_TRUE(made.isValid() && before <= made && made <= after) << faxID;

    // After the send, every entry field and the file path are emptied, while the sender's email
    // and the chosen country stay, and the busy indicator is hidden.
    for (const char* emptied : {"sf_fromTxt", "sf_faxNumberTxt", "sf_attentionTxt", "sf_coverTxt",
                                "sf_upload1Txt", "sf_uniqueFaxID"}) {
        EXPECT_EQ(text(emptied), "") << emptied;
    }
    EXPECT_EQ(text("sf_emailTxt"), StandInService::kDemoLoginName);
    EXPECT_EQ(toStdString(find<QComboBox>("sf_countryBtn")->currentText()), "Japan ");
    EXPECT_FALSE(find<QProgressBar>("busyIndicator")->isVisible());
    EXPECT_FALSE(sawUnexpectedDialog);
}

TEST_F(RoadTest, TheFaxLogTabShowsEachRecordOfTheServiceInFourColumns) {
    ASSERT_NO_FATAL_FAILURE(logInAsDemo());
    // Each record leads with an item name, then key=value pairs joined by &: r1 has an empty fax,
    // r2 lacks pages, r3's status contains '=' and it carries an extra cost pair.
    service.setFaxLog(
        StandInService::kDemoLoginName,
        {"r0&date=12/14/2026 09:30&fax=2125551234&status=Sent&attention=Bo Ray&pages=2",
         "r1&date=12/15/2026 11:02&fax=&status=No answer&attention=Accounts&pages=1",
         "r2&date=12/16/2026 08:00&fax=3125550000&status=Queued&attention=Cy",
         "r3&date=12/17/2026 17:45&fax=4155550134&status=Busy=retry&attention="
         "Dr. Lee&pages=3&cost=0.20"});

    press("faxLogTabBtn");
    FaxLogModel* model = window.faxLogModel(controller.tableView());
    ASSERT_NE(model, nullptr);
    // The model resets after the reply arrives; reading only once no reset is pending avoids
    // seeing the rows of before the refresh.
    ASSERT_TRUE(QTest::qWaitFor([&] { return !model->isResetPending(); }, kPatienceMs));

    // Pressing the fax-log button makes tab index 1 current and sends exactly one log request for
    // the logged-in name.
    EXPECT_EQ(find<QTabWidget>("quillTabView")->currentIndex(), 1);
    const auto requests = service.requestsTo(kFaxLogPath);
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_EQ(valueOf(requests[0], "UserID"), StandInService::kDemoLoginName);

    auto* table = find<QTableView>("fl_faxLogTableView");
    ASSERT_EQ(table->model(), model);
    // Columns are matched by their identifier role, not their position, so each column's cells
    // land in the slot of its identifier in whatever order the model gives them.
    const std::array<QString, 4> identifiers{QStringLiteral("dateCol"), QStringLiteral("faxCol"),
                                             QStringLiteral("statusCol"),
                                             QStringLiteral("attentionCol")};
    ASSERT_EQ(model->columnCount(), 4);
    // One entry per model row, so an extra or a missing row changes the size and fails the
    // comparison.
    std::vector<std::array<std::string, 4>> shown(static_cast<std::size_t>(model->rowCount()));
    for (int column = 0; column < 4; ++column) {
        const QString identifier =
            model->headerData(column, Qt::Horizontal, FaxLogModel::ColumnIdentifierRole).toString();
        const auto slot = std::find(identifiers.begin(), identifiers.end(), identifier);
        ASSERT_NE(slot, identifiers.end()) << identifier.toStdString();
        for (int row = 0; row < model->rowCount(); ++row) {
            shown[static_cast<std::size_t>(row)]
                 [static_cast<std::size_t>(slot - identifiers.begin())] =
                     toStdString(model->index(row, column).data().toString());
        }
    }
    // An empty fax number shows as "NONE", and the '=' inside a status value is kept.
    const std::vector<std::array<std::string, 4>> expected{
        {"12/14/2026 09:30", "2125551234", "Sent", "Bo Ray"},
        {"12/15/2026 11:02", "NONE", "No answer", "Accounts"},
        {"", "", "", ""},  // four values are too few for a row to show
        {"12/17/2026 17:45", "4155550134", "Busy=retry", "Dr. Lee"},
    };
    EXPECT_EQ(shown, expected);
    EXPECT_TRUE(table->isVisible());
    EXPECT_TRUE(saveScreenshot(app.mainWindow(), QStringLiteral("quillora-roads-fax-log.png")));
}

TEST_F(RoadTest, RegistrationShowsTheServiceAnswerAndEmptiesTheFormOnlyForANewAccount) {
    // fields and typed are paired by index.
    const char* const fields[] = {"fa_loginNameTxtBox2", "fa_loginPassTxtBox2",
                                  "fa_loginPassTxtConfirmBox2", "fa_fnameTxtBox", "fa_lnameTxtBox"};
    const std::string typed[] = {"zoe.new@quillora.test", "open sesame", "open sesame", "Zoë",
                                 "Ng"};
    // Used twice with the same data, so the second attempt asks for the address the first has just
    // registered.
    auto fillAndRegister = [&] {
        press("accountTabBtn");
        for (std::size_t i = 0; i < std::size(fields); ++i) {
            type(fields[i], QString::fromStdString(typed[i]));
        }
        press("fa_registerNowBtn");
    };

    fillAndRegister();
    // The registration answer arrives asynchronously, hence the wait for the alert rather than a
    // check right after the press.
    ASSERT_TRUE(waitForAlerts(1));
    EXPECT_EQ(alerts, std::vector<Alert>{kAccountCreated});
    for (const char* field : fields) {
        EXPECT_EQ(text(field), "") << field;
    }
    const auto requests = service.requestsTo(kRegisterPath);
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_EQ(valueOf(requests[0], "pid"), "152");
    EXPECT_EQ(valueOf(requests[0], "loginName"), "zoe.new@quillora.test");
    EXPECT_EQ(valueOf(requests[0], "loginPass"), "open sesame");
    EXPECT_EQ(valueOf(requests[0], "firstName"), "Zoë");
    EXPECT_EQ(valueOf(requests[0], "lastName"), "Ng");
    // A created account leaves no userID in the preferences.
    EXPECT_FALSE(app.preferences.values.contains("userID")) << "a new account logs nobody in";

    // The second attempt is refused, and the form keeps every typed value so the customer can
    // correct it.
    alerts.clear();
    fillAndRegister();
    ASSERT_TRUE(waitForAlerts(1));
    EXPECT_EQ(alerts, std::vector<Alert>{kAddressInUse});
    for (std::size_t i = 0; i < std::size(fields); ++i) {
        EXPECT_EQ(text(fields[i]), typed[i]) << fields[i];
    }
    EXPECT_FALSE(sawUnexpectedDialog);
}

TEST_F(RoadTest, ThePurchaseButtonOpensThePaymentPageAndClosingItRefreshesTheBalance) {
    ASSERT_NO_FATAL_FAILURE(logInAsDemo());
    press("faxPackagesTabBtn");
    // Qt WebEngine is loaded after the first paint.
    ASSERT_TRUE(
        QTest::qWaitFor([&] { return window.webEngineView(controller.webView()); }, kPatienceMs));
    // Checked by class name through the meta-object, so the test needs no QWebEngineView type.
    QWidget* engine = window.webEngineView(controller.webView());
    ASSERT_TRUE(engine->inherits("QWebEngineView")) << engine->metaObject()->className();
    // isVisible is true only when the widget and all its ancestors are shown, so these checks also
    // need the pay tab to be current.
    auto shown = [&](const char* name) { return find(name)->isVisible(); };

    // The log-in leaves the pay area open on the order form; closing it brings the
    // purchase button.
    press("fc_closeBtn");
    press("fc_purchaseNowBtn");
    // The url property is read through the meta-object; toEncoded percent-encodes the '@' of the
    // login name as %40.
    EXPECT_EQ(engine->property("url").toUrl().toEncoded().toStdString(),
              "https://" + service.serviceHost() + "/ssl/payment.asp?uid=demo%40quillora.test");
    EXPECT_TRUE(shown("webView"));
    EXPECT_TRUE(shown("fc_closeBtn"));
    EXPECT_TRUE(shown("fc_retryBtn"));
    EXPECT_FALSE(shown("fc_purchaseNowBtn"));

    // The new balance is set before the close, and the count of credit requests so far is kept, so
    // exactly one new request can be attributed to the close.
    service.setCredits(StandInService::kDemoLoginName, "17");
    const std::size_t creditRequests = service.requestsTo(kCreditsPath).size();
    press("fc_closeBtn");
    EXPECT_FALSE(shown("webView"));
    EXPECT_FALSE(shown("fc_closeBtn"));
    EXPECT_FALSE(shown("fc_retryBtn"));
    EXPECT_TRUE(shown("fc_purchaseNowBtn"));
    const auto credits = service.requestsTo(kCreditsPath);
    // Closing the page asks for the balance once more, for the demo user, and both balance fields
    // show the new value.
    ASSERT_EQ(credits.size(), creditRequests + 1);
    EXPECT_EQ(valueOf(credits.back(), "userID"), StandInService::kDemoLoginName);
    EXPECT_EQ(text("sf_creditTxt"), "17");
    EXPECT_EQ(text("fa_faxBalanceTxt"), "17");
    EXPECT_TRUE(alerts.empty());
}

TEST_F(RoadTest, ClosingThePageLeavesThePayButtonsWhereTheyStood) {
    // Without a log-in.
    press("faxPackagesTabBtn");
    QWidget* tab = find("faxPackagesTab");
    ASSERT_NE(tab, nullptr);
    // Where a button stands on the tab, once the layout has placed what is shown.
    auto placeOf = [&](const char* name) {
        // Processing pending events first lets the layout place the buttons just shown or hidden
        // before their rectangles are read in tab coordinates.
        QCoreApplication::processEvents();
        QWidget* button = find(name);
        return QRect(button->mapTo(tab, QPoint(0, 0)), button->size());
    };
    // The set-up leaves the page open.
    ASSERT_TRUE(find("webView")->isVisible());
    const QRect orderForm = placeOf("fc_orderFormBtn");
    const QRect close = placeOf("fc_closeBtn");

    press("fc_closeBtn");
    ASSERT_FALSE(find("webView")->isVisible());
    // The row keeps its height and its place at the top; only the buttons in it change.
    const QRect orderFormAfter = placeOf("fc_orderFormBtn");
    const QRect purchase = placeOf("fc_purchaseNowBtn");
    // Only tops and heights are compared: the row's position and height must stay, while the
    // buttons' widths and horizontal places may differ.
    EXPECT_EQ(orderFormAfter.top(), orderForm.top());
    EXPECT_EQ(orderFormAfter.height(), orderForm.height());
    EXPECT_EQ(purchase.top(), close.top());
    EXPECT_EQ(purchase.height(), close.height());
}

}  // namespace
}  // namespace quillora::qt
