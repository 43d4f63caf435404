// The window definition wired to the controller: every outlet reaches the control of its
// name, every action is sent by a control, and a faulty definition stops the start.

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QAbstractItemView>
#include <QAction>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QScrollArea>
#include <QTabWidget>
#include <QTableView>
#include <QTest>
#include <set>
#include <utility>

#include "controller_harness.h"
#include "qt/qt_strings.h"
#include "qt_window_test_support.h"

namespace quillora::qt {
namespace {

using quillora::qt::testing::LoadedWindow;

using WiredWindow = quillora::qt::testing::WindowAndController;

TEST(WindowWiring, EveryOutletOfTheControllerIsTheControlOfItsName) {
    WiredWindow wired;
    connectOutlets(wired.window, wired.controller);
    // Through a const reference: the controller's own window() is not the outlet's.
    const QuilloraAppDelegate& controller = wired.controller;

    // The outlet fields are visited in declaration order, with array and state fields skipped. An
    // ASSERT inside the lambda only returns from the lambda, so one missing outlet is reported and
    // the remaining outlets are still checked.
    quillora::qt::testing::forEachOutlet(controller, [&](std::string_view field, Control* handle) {
        SCOPED_TRACE(std::string(field));
        ASSERT_NE(handle, nullptr);
        // widgetOf and handleOf are checked in both directions, so each outlet handle and its
        // widget must map to each other and nowhere else.
        QWidget* widget = wired.window.widgetOf(handle);
        ASSERT_NE(widget, nullptr);
        EXPECT_EQ(widget->objectName().toStdString(), field);
        EXPECT_EQ(wired.window.handleOf(widget), handle);
    });
}

// Does to a sending control what a user does to it.
void actOn(QObject* sender) {
    // Actions are tried first because a QAction is not a widget; the remaining kinds are disjoint
    // widget classes, so their order does not matter.
    if (auto* action = qobject_cast<QAction*>(sender)) {
        action->trigger();
    } else if (auto* button = qobject_cast<QAbstractButton*>(sender)) {
        // A click on a disabled button does nothing, so the button is enabled first in case the
        // definition starts it disabled.
        button->setEnabled(true);
        button->click();
    } else if (auto* combo = qobject_cast<QComboBox*>(sender)) {
        if (combo->isEditable()) {
            // Keys reach the combo box, the focus proxy of its line edit, which hands
            // them on.
            QTest::keyClick(combo, Qt::Key_Return);
        } else {
            // The pop-up may start empty. Two items with the first one current let the Down key
            // move to the second row, a change made from the keyboard as a user would make it.
            combo->addItems({QStringLiteral("one"), QStringLiteral("two")});
            combo->setCurrentIndex(0);
            QTest::keyClick(combo, Qt::Key_Down);
        }
    } else if (auto* tabs = qobject_cast<QTabWidget*>(sender)) {
        // Control+Tab on the current page moves the tab widget to its next page.
        QTest::keyClick(tabs->currentWidget(), Qt::Key_Tab, Qt::ControlModifier);
    } else if (auto* list = qobject_cast<QListWidget*>(sender)) {
        // The item is appended; if the list was empty it is row 0, and making it current changes
        // the current row as a user's selection would.
        list->addItem(QStringLiteral("document"));
        list->setCurrentRow(0);
    } else {
        // FAIL only returns from this helper, so the test goes on and its own size check then
        // fails for this control as well.
        FAIL() << "no way to act on " << sender->metaObject()->className();
    }
}

// Each action name gets its own handler, which records the name with the sender's handle; senders
// lists the objects that send each action.
TEST(WindowWiring, EveryActionIsSentByAControlWithItsOutletAsSender) {
    WiredWindow wired;
    connectOutlets(wired.window, wired.controller);
    std::vector<std::pair<std::string, Control*>> sent;
    const auto senders = connectActions(wired.window, [&](std::string_view action) {
        // The name is copied into a string so the handler does not rely on how long the view
        // passed to the factory lives.
        return [&sent, name = std::string(action)](Control* sender) {
            sent.emplace_back(name, sender);
        };
    });

    std::set<std::string> actionsSent;
    for (const auto& [action, objects] : senders) {
        for (QObject* object : objects) {
            // The record is cleared for each control, so a control that sends twice, or sends
            // nothing, fails the size check below.
            sent.clear();
            actOn(object);
            // Whatever a control sends a turn of the event loop later counts too.
            QCoreApplication::processEvents();
            // A fatal assertion here ends the test at the first control whose send count is wrong.
            ASSERT_EQ(sent.size(), 1u) << object->objectName().toStdString();
            EXPECT_EQ(sent.back().first, action) << object->objectName().toStdString();
            EXPECT_EQ(sent.back().second, wired.window.handleOf(object))
                << object->objectName().toStdString();
            actionsSent.insert(action);
        }
    }
    // Coverage: the action names that really fired, taken as a set, must equal the full list of
    // action names.
    const std::vector<std::string_view>& all = actionNames();
    EXPECT_EQ(actionsSent, std::set<std::string>(all.begin(), all.end()));
}

// Each fault is applied to a fresh window, so spoilings never build up from one case to the next.
// Each case expects wireWindow to throw a WiringError whose message contains the case's reason. An
// exception of any other type leaves the loop and fails the test.
TEST(WindowWiring, AFaultyWindowDefinitionStopsTheWiringWithItsReason) {
    struct Case {
        const char* fault;
        std::function<void(QMainWindow&)> spoil;
        const char* reason;
    };
    // findChild returns null for an unknown name, so each spoil relies on the named control being
    // present in the loaded definition.
    auto widget = [](QMainWindow& window, const char* name) {
        return window.findChild<QWidget*>(QString::fromLatin1(name));
    };
    // The reasons are matched as substrings, so the full message may carry more text around them.
    const Case cases[] = {
        {"an outlet's control is missing",
         [&](QMainWindow& w) { widget(w, "fa_logInBtn")->setObjectName("logInButton"); },
         "no control named \"fa_logInBtn\""},
        {"two controls carry one outlet's name",
         [&](QMainWindow& w) { widget(w, "sf_attentionTxt")->setObjectName("sf_fromTxt"); },
         "more than one control named \"sf_fromTxt\""},
        {"a combo box outlet is not editable",
         [&](QMainWindow& w) {
             qobject_cast<QComboBox*>(widget(w, "fl_faxLogComboBox"))->setEditable(false);
         },
         "\"fl_faxLogComboBox\" is a QComboBox, not an editable QComboBox"},
        {"a pop-up outlet is editable",
         [&](QMainWindow& w) {
             qobject_cast<QComboBox*>(widget(w, "sf_countryBtn"))->setEditable(true);
         },
         "\"sf_countryBtn\" is a QComboBox, not a non-editable QComboBox"},
        {"a text view outlet is a line edit",
         [&](QMainWindow& w) {
             // The original control is renamed first, so the new line edit is the only control
             // named sf_coverTxt; otherwise the duplicate-name fault would be reported instead of
             // the type fault.
             widget(w, "sf_coverTxt")->setObjectName("oldCover");
             (new QLineEdit(widget(w, "sendFaxTab")))->setObjectName("sf_coverTxt");
         },
         "\"sf_coverTxt\" is a QLineEdit, not a QPlainTextEdit"},
        {"the table names no column identifiers",
         [&](QMainWindow& w) {
             // An empty QVariant removes the property, leaving the table with no column
             // identifiers.
             widget(w, "fl_faxLogTableView")->setProperty("columnIdentifiers", QVariant());
         },
         "names no column identifiers"},
        {"a control names an unknown action",
         [&](QMainWindow& w) { widget(w, "helpBtn")->setProperty(kActionProperty, "helpMe"); },
         "sends the unknown action \"helpMe\""},
        {"an action has no control",
         [&](QMainWindow& w) {
             // Clearing the action property takes this button out of the senders; the expected
             // reason shows it is the only control that sends clearFaxLog.
             widget(w, "fl_clearFaxLogBtn")->setProperty(kActionProperty, QVariant());
         },
         "No control of the window sends the action \"clearFaxLog\""},
        {"a label names an action",
         [&](QMainWindow& w) { widget(w, "sf_fromLabel")->setProperty(kActionProperty, "logIn"); },
         "\"sf_fromLabel\", a QLabel, cannot send actions"},
    };
    for (const Case& test : cases) {
        SCOPED_TRACE(test.fault);
        WiredWindow wired;
        // The spoiling happens before any wiring; wireWindow then connects both outlets and
        // actions, where the earlier tests did only one of the two.
        test.spoil(*wired.mainWindow);
        try {
            wireWindow(wired.window, wired.controller);
            ADD_FAILURE() << "wired without complaint";
        } catch (const WiringError& error) {
            EXPECT_NE(std::string(error.what()).find(test.reason), std::string::npos)
                << error.what();
        }
    }
}

TEST(WindowWiring, TheFaxLogTableShowsTheControllersFourColumnsByIdentifier) {
    WiredWindow wired;
    wireWindow(wired.window, wired.controller);
    auto* table = qobject_cast<QTableView*>(wired.window.widgetOf(wired.controller.tableView()));
    ASSERT_NE(table, nullptr);
    // The table must show the very model that QtWindow keeps for the table outlet, not a copy.
    ASSERT_EQ(table->model(), wired.window.faxLogModel(wired.controller.tableView()));

    QStringList identifiers;
    for (int column = 0; column < table->model()->columnCount(); ++column) {
        // ColumnIdentifierRole gives each column's identifier, while the display role gives its
        // visible title, which must not be empty.
        identifiers << table->model()
                           ->headerData(column, Qt::Horizontal, FaxLogModel::ColumnIdentifierRole)
                           .toString();
        EXPECT_FALSE(table->model()->headerData(column, Qt::Horizontal).toString().isEmpty());
    }
    EXPECT_EQ(identifiers, (QStringList{"dateCol", "faxCol", "statusCol", "attentionCol"}));
}

// Every input and button of the window can be found by a screen reader and reached with
// the keyboard.
TEST(WindowWiring, EveryControlIsLabelledAndReachableByKeyboard) {
    // Only the window definition is checked here, with no controller behind it.
    LoadedWindow loaded;
    std::set<const QWidget*> labelled;
    // A label with a buddy counts as the label of that buddy widget.
    for (const QLabel* label : loaded.mainWindow->findChildren<QLabel*>()) {
        if (label->buddy()) {
            labelled.insert(label->buddy());
        }
    }
    for (QWidget* widget : loaded.mainWindow->findChildren<QWidget*>()) {
        const std::string name = widget->objectName().toStdString();
        if (name.empty() || name.starts_with("qt_")) {
            continue;  // parts that Qt makes inside its own widgets
        }
        const bool isInput =
            qobject_cast<QLineEdit*>(widget) || qobject_cast<QPlainTextEdit*>(widget) ||
            qobject_cast<QComboBox*>(widget) || qobject_cast<QAbstractItemView*>(widget);
        // Display-only widgets need an accessible name, but they are not required to take focus.
        const bool isShown = qobject_cast<QProgressBar*>(widget) ||
                             qobject_cast<QScrollArea*>(widget) ||
                             widget->objectName() == QStringLiteral("webView");
        if (auto* button = qobject_cast<QAbstractButton*>(widget)) {
            EXPECT_FALSE(button->text().isEmpty() && button->accessibleName().isEmpty()) << name;
            // Both TabFocus and StrongFocus contain the TabFocus bit, so either policy lets the
            // Tab key reach the button.
            EXPECT_TRUE(button->focusPolicy() & Qt::TabFocus) << name;
        } else if (isInput) {
            // An input counts as labelled when a label names it as its buddy or when it has an
            // accessible name of its own.
            EXPECT_TRUE(labelled.contains(widget) || !widget->accessibleName().isEmpty()) << name;
            EXPECT_TRUE(widget->focusPolicy() & Qt::TabFocus) << name;
        } else if (isShown) {
            EXPECT_FALSE(widget->accessibleName().isEmpty()) << name;
        }
    }
}

}  // namespace
}  // namespace quillora::qt
