// Moving between the window's tabs: a tab button brings its page however it is pressed,
// and only the user's own switch of tabs is logged as one, never the program's.

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QAccessible>
#include <QAccessibleActionInterface>
#include <QMessageBox>
#include <QTabBar>
#include <QTabWidget>
#include <QTest>
#include <algorithm>
#include <functional>
#include <string>

#include "controller_harness.h"
#include "qt_window_test_support.h"

namespace quillora::qt {
namespace {

using quillora::qt::testing::ModalHandler;
using quillora::testing::LogCapture;

constexpr char kTabSwitched[] = "Tab switched..";

struct TabButton {
    const char* name;
    int tab;
    const char* logLine;  // what the controller's action logs
};
const TabButton kTabButtons[] = {
    {"sendFaxTabBtn", 0, "Send-fax tab chosen."},
    {"faxLogTabBtn", 1, "Fax-log tab chosen."},
    {"faxPackagesTabBtn", 2, "Fax-packages tab chosen."},
    {"accountTabBtn", 3, "Account tab chosen."},
};

// The window wired to a controller as the program wires it, shown, with nobody logged
// in; every alert is answered at once.
class NavigationTest : public ::testing::Test,
                       protected quillora::qt::testing::WindowAndController {
protected:
    void SetUp() override {
        wireWindow(window, controller);
        mainWindow->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(mainWindow.get()));
        tabs = mainWindow->findChild<QTabWidget*>(QStringLiteral("quillTabView"));
        ASSERT_NE(tabs, nullptr);
    }

    template <class Widget = QWidget>
    Widget* find(const char* name) const {
        return mainWindow->findChild<Widget*>(QString::fromLatin1(name));
    }

    static long count(const LogCapture& log, const std::string& line) {
        return std::count(log.lines.begin(), log.lines.end(), line);
    }

    static void doAccessibleAction(QAccessibleInterface* control, const QString& action) {
        ASSERT_NE(control, nullptr);
        ASSERT_NE(control->actionInterface(), nullptr);
        control->actionInterface()->doAction(action);
    }

    // Which tab button is checked, by the tab it shows; -1 for none or several.
    int checkedTabButton() const {
        int checked = -1;
        for (const TabButton& button : kTabButtons) {
            if (find<QAbstractButton>(button.name)->isChecked()) {
                checked = checked == -1 ? button.tab : -2;
            }
        }
        return checked < 0 ? -1 : checked;
    }

    ModalHandler user{[](QWidget* modal) { qobject_cast<QMessageBox*>(modal)->accept(); }};
    QTabWidget* tabs = nullptr;
};

TEST_F(NavigationTest, ATabButtonBringsItsPageOnceHoweverItIsPressed) {
    struct Way {
        const char* name;
        std::function<void(QAbstractButton*)> press;
    };
    const Way ways[] = {
        {"the mouse", [](QAbstractButton* b) { QTest::mouseClick(b, Qt::LeftButton); }},
        {"the keyboard",
         [](QAbstractButton* b) {
             b->setFocus();
             QTest::keyClick(b, Qt::Key_Space);
         }},
        {"an assistive technology's Toggle",
         [](QAbstractButton* b) {
             doAccessibleAction(QAccessible::queryAccessibleInterface(b),
                                QAccessibleActionInterface::toggleAction());
         }},
        {"an assistive technology's Press",
         [](QAbstractButton* b) {
             doAccessibleAction(QAccessible::queryAccessibleInterface(b),
                                QAccessibleActionInterface::pressAction());
         }},
    };
    TabView* tabView = controller.quillTabView();
    for (const Way& way : ways) {
        for (const TabButton& tabButton : kTabButtons) {
            SCOPED_TRACE(std::string(way.name) + ", " + tabButton.name);
            window.selectTab(tabView, (tabButton.tab + 2) % 4);
            auto* button = find<QAbstractButton>(tabButton.name);
            LogCapture log;
            way.press(button);
            // A toggle is sent a turn of the event loop later, a press once its
            // animation ends.
            EXPECT_TRUE(QTest::qWaitFor([&] { return tabs->currentIndex() == tabButton.tab; }));
            QTest::qWait(1);
            EXPECT_EQ(count(log, tabButton.logLine), 1) << log.joined();
            EXPECT_EQ(count(log, kTabSwitched), 0) << log.joined();
            EXPECT_EQ(checkedTabButton(), tabButton.tab);
        }
    }

    // Toggling the button of the page in front would uncheck it: that sends nothing.
    for (const TabButton& tabButton : kTabButtons) {
        SCOPED_TRACE(tabButton.name);
        window.selectTab(tabView, tabButton.tab);
        LogCapture log;
        doAccessibleAction(QAccessible::queryAccessibleInterface(find(tabButton.name)),
                           QAccessibleActionInterface::toggleAction());
        QTest::qWait(1);
        EXPECT_TRUE(log.lines.empty()) << log.joined();
        EXPECT_EQ(tabs->currentIndex(), tabButton.tab);
        EXPECT_EQ(checkedTabButton(), tabButton.tab);
    }
}

TEST_F(NavigationTest, OnlyTheUsersOwnSwitchOfTabsIsLoggedAsOne) {
    auto pressTab = [this](int index) {
        QAccessibleInterface* bar = QAccessible::queryAccessibleInterface(tabs->tabBar());
        ASSERT_NE(bar, nullptr);
        doAccessibleAction(bar->child(index), QAccessibleActionInterface::pressAction());
    };
    auto click = [this](const char* name) { QTest::mouseClick(find(name), Qt::LeftButton); };
    const struct {
        const char* name;
        std::function<void()> act;
        int from;
        int to;
        long logged;  // lines "Tab switched.."
    } switches[] = {
        // The user's own.
        {"Ctrl+Tab",
         [this] { QTest::keyClick(tabs->currentWidget(), Qt::Key_Tab, Qt::ControlModifier); }, 1, 2,
         1},
        {"Ctrl+Shift+Tab",
         [this] {
             QTest::keyClick(tabs->currentWidget(), Qt::Key_Tab,
                             Qt::ControlModifier | Qt::ShiftModifier);
         },
         0, 3, 1},
        {"an assistive technology's press on a tab", [&] { pressTab(3); }, 1, 3, 1},
        // The program's: for a tab button, for Buy Credits, for a fax sent without a login.
        {"the fax-log tab button", [&] { click("faxLogTabBtn"); }, 0, 1, 0},
        {"the account tab button", [&] { click("accountTabBtn"); }, 0, 3, 0},
        {"Buy Credits", [&] { click("sf_buyCreditsBtn"); }, 0, 2, 0},
        {"Send Fax without a login", [&] { click("sf_faxNowBtn"); }, 0, 2, 0},
    };
    for (const auto& change : switches) {
        SCOPED_TRACE(change.name);
        window.selectTab(controller.quillTabView(), change.from);
        LogCapture log;
        change.act();
        QTest::qWait(1);
        EXPECT_EQ(tabs->currentIndex(), change.to);
        EXPECT_EQ(count(log, kTabSwitched), change.logged) << log.joined();
        EXPECT_EQ(checkedTabButton(), change.to) << "the buttons show the page in front";
    }
}

}  // namespace
}  // namespace quillora::qt
