// The window on a real X server: typing that arrives while an action waits is held and
// delivered afterwards in order, and a customer logs in against the stand-in service.
// Screenshots of the window after the log-in go into $QUILLORA_SCREENSHOT_DIR.

#include <gtest/gtest.h>
#include <xcb/xcb.h>

#include <QAbstractButton>
#include <QAbstractNativeEventFilter>
#include <QDir>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPixmap>
#include <QPushButton>
#include <QScreen>
#include <QSignalSpy>
#include <QTabWidget>
#include <QTableView>
#include <QTest>
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string_view>
#include <thread>

#include "memory_stores.h"
#include "qt/qt_strings.h"
#include "qt/qt_transport.h"
#include "qt_window_test_support.h"
#include "standin_service.h"

namespace quillora::qt {
namespace {

using quillora::qt::testing::ControlledWindow;
using quillora::qt::testing::LoadedWindow;
using quillora::qt::testing::ModalHandler;
using quillora::qt::testing::saveScreenshot;
using quillora::qt::testing::waitFor;

// A second client of the X server that sends key presses to a window, as the server
// sends the user's typing, and a marker message after them.
class XClient {
public:
    // A null display name makes xcb_connect use the DISPLAY environment variable; on a failed
    // connection root_ stays XCB_NONE, which connected() reports.
    XClient() : connection_(xcb_connect(nullptr, nullptr)) {
        if (xcb_connection_has_error(connection_) == 0) {
            root_ = xcb_setup_roots_iterator(xcb_get_setup(connection_)).data->root;
        }
    }
    ~XClient() { xcb_disconnect(connection_); }
    XClient(const XClient&) = delete;
    XClient& operator=(const XClient&) = delete;

    bool connected() const { return root_ != XCB_NONE; }

    // only_if_exists is 0, so the atom is created when missing; a failed request gives XCB_NONE.
    xcb_atom_t atom(const char* name) {
        xcb_intern_atom_reply_t* reply = xcb_intern_atom_reply(
            connection_,
            xcb_intern_atom(connection_, 0, static_cast<std::uint16_t>(std::strlen(name)), name),
            nullptr);
        const xcb_atom_t atom = reply ? reply->atom : XCB_NONE;
        std::free(reply);
        return atom;
    }

    // Lower-case letters only: their keysym is their ASCII code.
    void type(xcb_window_t window, std::string_view letters) {
        // Each letter is a press followed by a release; a letter with no key gives keycode 0.
        for (char letter : letters) {
            const xcb_keycode_t code = keycodeOf(static_cast<xcb_keysym_t>(letter));
            send(window, XCB_KEY_PRESS, XCB_EVENT_MASK_KEY_PRESS, code);
            send(window, XCB_KEY_RELEASE, XCB_EVENT_MASK_KEY_RELEASE, code);
        }
    }

    // A client message typed with the marker atom; xcb_flush sends it together with all key events
    // still buffered, and the server handles one connection's requests in the order sent.
    void mark(xcb_window_t window, xcb_atom_t marker) {
        xcb_client_message_event_t message{};
        message.response_type = XCB_CLIENT_MESSAGE;
        message.format = 32;
        message.window = window;
        message.type = marker;
        xcb_send_event(connection_, 0, window, XCB_EVENT_MASK_NO_EVENT,
                       reinterpret_cast<const char*>(&message));
        xcb_flush(connection_);
    }

private:
    // Fetches the whole keyboard mapping and takes the first keycode whose first keysym equals the
    // symbol; with min_keycode 8, a match at index 30 is keycode 38; 0 when there is no reply or
    // no match.
    xcb_keycode_t keycodeOf(xcb_keysym_t symbol) {
        const xcb_setup_t* setup = xcb_get_setup(connection_);
        const int count = setup->max_keycode - setup->min_keycode + 1;
        xcb_get_keyboard_mapping_reply_t* mapping = xcb_get_keyboard_mapping_reply(
            connection_,
            xcb_get_keyboard_mapping(connection_, setup->min_keycode,
                                     static_cast<std::uint8_t>(count)),
            nullptr);
        xcb_keycode_t found = 0;
        if (mapping) {
            const xcb_keysym_t* symbols = xcb_get_keyboard_mapping_keysyms(mapping);
            for (int key = 0; key < count && found == 0; ++key) {
                if (symbols[key * mapping->keysyms_per_keycode] == symbol) {
                    found = static_cast<xcb_keycode_t>(setup->min_keycode + key);
                }
            }
        }
        std::free(mapping);
        return found;
    }

    // Each event's time is one above the last, so the synthetic presses and releases carry
    // ascending timestamps.
    void send(xcb_window_t window, std::uint8_t type, std::uint32_t mask, xcb_keycode_t code) {
        xcb_key_press_event_t key{};
        key.response_type = type;
        key.detail = code;
        key.time = ++time_;
        key.root = root_;
        key.event = window;
        key.child = XCB_NONE;
        key.event_x = key.event_y = key.root_x = key.root_y = 5;
        key.same_screen = 1;
        xcb_send_event(connection_, 0, window, mask, reinterpret_cast<const char*>(&key));
    }

    xcb_connection_t* connection_;
    xcb_window_t root_ = XCB_NONE;
    xcb_timestamp_t time_ = 1000;
};

// Runs `onMark` when Qt takes the marker message from the X server: everything the
// server sent before it has then reached Qt too.
class MarkerFilter : public QAbstractNativeEventFilter {
public:
    // Installed on construction and removed on destruction, so the filter is active exactly while
    // this object lives.
    MarkerFilter(xcb_atom_t marker, std::function<void()> onMark)
        : marker_(marker), onMark_(std::move(onMark)) {
        QCoreApplication::instance()->installNativeEventFilter(this);
    }
    ~MarkerFilter() override { QCoreApplication::instance()->removeNativeEventFilter(this); }

    bool nativeEventFilter(const QByteArray& type, void* message, qintptr*) override {
        // Qt's xcb platform hands native events under the type name "xcb_generic_event_t"; any
        // other kind passes through untouched.
        if (type != "xcb_generic_event_t") {
            return false;
        }
        const auto* event = static_cast<const xcb_generic_event_t*>(message);
        // The high bit of response_type marks an event delivered through SendEvent, as the marker
        // is, so it is masked off before comparing.
        if ((event->response_type & 0x7f) != XCB_CLIENT_MESSAGE ||
            reinterpret_cast<const xcb_client_message_event_t*>(event)->type != marker_) {
            return false;
        }
        // Returning true consumes the marker, so Qt does no further handling of it.
        onMark_();
        return true;
    }

private:
    xcb_atom_t marker_;
    std::function<void()> onMark_;
};

TEST(RealWindow, TypingDuringABlockingWaitIsDeliveredAfterItInOrder) {
    XClient user;
    ASSERT_TRUE(user.connected());
    LoadedWindow loaded;
    auto* field = loaded.mainWindow->findChild<QLineEdit*>("sf_fromTxt");
    loaded.mainWindow->show();
    loaded.mainWindow->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(loaded.mainWindow.get()));
    // Focus on the field, so the key presses sent to the top-level window are delivered to it.
    field->setFocus();

    const auto window = static_cast<xcb_window_t>(loaded.mainWindow->winId());
    const xcb_atom_t marker = user.atom("QUILLORA_TEST_MARKER");
    // The filter sets marked while waitFor polls it from inside the blocking action.
    std::atomic<bool> marked{false};
    QString textWhenMarked = QStringLiteral("(never marked)");
    MarkerFilter filter(marker, [&] {
        textWhenMarked = field->text();
        marked = true;
    });

    // While the action blocks, the keys and the marker are sent and the action waits until the
    // marker reaches Qt; at that moment the field must still be empty, and only afterwards shows
    // "abc" in order.
    loaded.window.runBlocking([&] {
        user.type(window, "abc");
        user.mark(window, marker);
        EXPECT_TRUE(waitFor([&] { return marked.load(); }));
    });
    EXPECT_EQ(textWhenMarked, QString());
    EXPECT_TRUE(QTest::qWaitFor([&] { return field->text() == QStringLiteral("abc"); }))
        << field->text().toStdString();
}

TEST(RealWindow, ACustomerLogsInAndSeesTheLoggedInStateAndTheBalance) {
    quillora::testing::StandInService service;
    ControlledWindow program(service.settings());
    LoadedWindow& loaded = program.loaded;
    QtWindow& window = program.window;
    QuilloraAppDelegate& controller = program.controller;
    program.start();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(loaded.mainWindow.get()));
    // The web view comes after the first paint; the log-in loads its page again.
    ASSERT_TRUE(QTest::qWaitFor([&] { return window.webEngineView(controller.webView()); }));
    // The spy is made before the log-in so that the page load the log-in starts is counted.
    QSignalSpy pageLoads(window.webEngineView(controller.webView()), SIGNAL(loadFinished(bool)));

    auto find = [&](const char* name) {
        return loaded.mainWindow->findChild<QWidget*>(QString::fromLatin1(name));
    };
    auto text = [&](const char* name) {
        QWidget* widget = find(name);
        if (auto* label = qobject_cast<QLabel*>(widget)) {
            return label->text().toStdString();
        }
        // Labels are read through QLabel; any other control is taken as a QLineEdit.
        return qobject_cast<QLineEdit*>(widget)->text().toStdString();
    };
    std::vector<std::pair<std::string, std::string>> alerts;
    // Every modal here must be a message box; a fatal failure only leaves the handler, and the
    // missing alert then fails the checks after the press.
    ModalHandler customer([&](QWidget* modal) {
        auto* box = qobject_cast<QMessageBox*>(modal);
        ASSERT_NE(box, nullptr);
        alerts.emplace_back(box->text().toStdString(), box->informativeText().toStdString());
        QTest::keyClick(box, Qt::Key_Return);
    });

    QTest::mouseClick(find("accountTabBtn"), Qt::LeftButton);
    // The account button makes tab index 3 current.
    ASSERT_EQ(qobject_cast<QTabWidget*>(find("quillTabView"))->currentIndex(), 3);
    EXPECT_TRUE(
        saveScreenshot(*loaded.mainWindow, QStringLiteral("quillora-before-login-account.png")));
    QTest::keyClicks(find("fa_loginNameTxtBox"), service.kDemoLoginName);
    QTest::keyClicks(find("fa_loginPassTxtBox"), service.kDemoPassword);
    QTest::mouseClick(find("fa_logInBtn"), Qt::LeftButton);

    ASSERT_FALSE(alerts.empty());
    EXPECT_EQ(alerts.front(), std::make_pair(std::string("Quillora"),
                                             std::string("Welcome, you can begin faxing.")));
    // Whether each control is shown or hidden, on whichever tab it lies.
    for (const char* shown : {"fa_logOutBtn", "webView", "fc_closeBtn", "fc_retryBtn"}) {
        // isHidden reflects the widget's own shown state, independent of whether its tab is
        // current.
        EXPECT_FALSE(find(shown)->isHidden()) << shown;
    }
    for (const char* hidden :
         {"fa_loginNameTxtBox", "fa_loginPassTxtBox", "fa_logInBtn", "fa_forgotPassBtn",
          "fa_registerNowBtn", "fa_loginNameTxtBox2", "fc_loginPromptTxt", "fc_purchaseNowBtn"}) {
        EXPECT_TRUE(find(hidden)->isHidden()) << hidden;
    }
    // The balance, the sender email, the stored login names and the saved password all come from
    // the demo account.
    EXPECT_EQ(text("sf_creditTxt"), service.kDemoCredits);
    EXPECT_EQ(text("fa_faxBalanceTxt"), service.kDemoCredits);
    EXPECT_EQ(text("sf_emailTxt"), service.kDemoLoginName);
    EXPECT_EQ(program.preferences.values["userID"], service.kDemoLoginName);
    EXPECT_EQ(program.preferences.values["dbUserID"], service.kDemoUserID);
    EXPECT_EQ(program.credentials.passwords["loginPass"], service.kDemoPassword);

    EXPECT_TRUE(
        saveScreenshot(*loaded.mainWindow, QStringLiteral("quillora-after-login-account.png")));
    QTest::mouseClick(find("sendFaxTabBtn"), Qt::LeftButton);
    EXPECT_TRUE(
        saveScreenshot(*loaded.mainWindow, QStringLiteral("quillora-after-login-send-fax.png")));
    // The fax-log tab button refreshes the log into the table.
    service.setFaxLog(service.kDemoLoginName,
                      {"item0&date=12/14/2026&fax=2125551234&status=Sent&to=Bo Ray&pages=2"});
    QTest::mouseClick(find("faxLogTabBtn"), Qt::LeftButton);
    // A single pass of the event loop is expected to bring the refreshed row into the table.
    QCoreApplication::processEvents();
    auto* table = qobject_cast<QTableView*>(find("fl_faxLogTableView"));
    ASSERT_EQ(table->model()->rowCount(), 1);
    // Column 0 shows the date and column 3 the "to" value of the record.
    EXPECT_EQ(table->model()->index(0, 0).data().toString(), QStringLiteral("12/14/2026"));
    EXPECT_EQ(table->model()->index(0, 3).data().toString(), QStringLiteral("Bo Ray"));
    EXPECT_TRUE(
        saveScreenshot(*loaded.mainWindow, QStringLiteral("quillora-after-login-fax-log.png")));

    QTest::mouseClick(find("faxPackagesTabBtn"), Qt::LeftButton);
    // Whatever the page shows (the stand-in serves none of the service's pages), once
    // it has shown it.
    if (pageLoads.isEmpty()) {
        pageLoads.wait(15000);
    }
    EXPECT_TRUE(saveScreenshot(*loaded.mainWindow,
                               QStringLiteral("quillora-after-login-fax-packages.png")));
}

}  // namespace
}  // namespace quillora::qt
