// The window as a screen reader meets it, through Qt's accessibility interfaces: every
// outlet that shows a value gives that value and a caption, and every button that sends
// an action sends it through its accessibility action too.

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QAccessible>
#include <QAccessibleActionInterface>
#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QTest>
#include <QTimer>
#include <future>
#include <set>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "controller_harness.h"
#include "qt/qt_strings.h"
#include "qt_window_test_support.h"

namespace quillora::qt {
namespace {

struct WiredOutlets : quillora::qt::testing::WindowAndController {
    WiredOutlets() { connectOutlets(window, controller); }
};

// Puts a value into an outlet as the controller does; false for an outlet that the
// controller gives no value.
bool showValue(QtWindow& window, TextField* field, const std::string& value) {
    window.setFieldText(field, value);
    return true;
}
bool showValue(QtWindow& window, TextView* view, const std::string& value) {
    window.setTextViewText(view, value);
    return true;
}
bool showValue(QtWindow& window, PopUpButton* popUp, const std::string& value) {
    window.addPopUpEntry(popUp, value);
    return true;
}
bool showValue(QtWindow&, Control*, const std::string&) {
    return false;
}

// What a screen reader says a control is, beside its value: the label that names it,
// its description, or its name when the value is spoken apart from the name. The title
// of a group box that holds the control names the group, not the value ("Fax credits"
// does not say which of its controls shows the balance), so it is no caption.
QString captionOf(QAccessibleInterface* control) {
    for (const auto& [label, relation] : control->relations(QAccessible::Label)) {
        if (qobject_cast<QLabel*>(label->object()) && !label->text(QAccessible::Name).isEmpty()) {
            return label->text(QAccessible::Name);
        }
    }
    if (!control->text(QAccessible::Description).isEmpty()) {
        return control->text(QAccessible::Description);
    }
    const QString name = control->text(QAccessible::Name);
    return name != control->text(QAccessible::Value) ? name : QString();
}

// Texts that are their own meaning: notes that stand alone. (Captions, the labels with a
// buddy, are too.)
const std::set<std::string, std::less<>> kOwnMeaning{"fa_txtLine1", "fa_txtLine2",
                                                     "fa_loginNameTxt2", "fc_loginPromptTxt"};

// Shows a value in the outlet as the controller does and checks what a screen reader
// reads from it: the value, and a caption that says what the value is. A password is
// never read. False for an outlet that the controller gives no value.
template <class Kind>
bool expectValueSpoken(QtWindow& window, std::string_view field, Kind* outlet) {
    SCOPED_TRACE(std::string(field));
    QWidget* widget = window.widgetOf(outlet);
    EXPECT_NE(widget, nullptr);
    if (!widget) {
        return false;
    }
    auto* label = qobject_cast<QLabel*>(widget);
    auto* edit = qobject_cast<QLineEdit*>(widget);
    // In a caption an ampersand marks the key that takes the focus to its control.
    const bool isCaption = label && label->buddy();
    const QString value = isCaption ? QStringLiteral("Caption of ") + toQString(field)
                                    : QStringLiteral("37 & more, ") + toQString(field);
    if (!showValue(window, outlet, toStdString(value))) {
        return false;
    }
    QAccessibleInterface* control = QAccessible::queryAccessibleInterface(widget);
    EXPECT_NE(control, nullptr);
    if (!control) {
        return false;
    }
    const QString name = control->text(QAccessible::Name);
    const QString spoken = control->text(QAccessible::Value);
    if (edit && edit->echoMode() != QLineEdit::Normal) {
        EXPECT_FALSE(name.contains(value) || spoken.contains(value) ||
                     control->text(QAccessible::Description).contains(value))
            << "a password is never read";
    } else {
        EXPECT_TRUE(name == value || spoken == value)
            << "name \"" << name.toStdString() << "\", value \"" << spoken.toStdString() << "\"";
    }
    if (!isCaption && !kOwnMeaning.contains(field)) {
        const QString caption = captionOf(control);
        EXPECT_FALSE(caption.isEmpty()) << "nothing says what the value is";
        EXPECT_NE(caption, value);
    }
    return true;
}

// The pay area: what a screen reader meets there is the web engine's view, which the
// window makes from a module after its first paint. Before any page has loaded, and
// whatever page comes, the view says what it is.
bool expectValueSpoken(QtWindow& window, std::string_view field, WebView* outlet) {
    SCOPED_TRACE(std::string(field));
    window.mainWindow().show();
    EXPECT_TRUE(QTest::qWaitFor([&] { return window.webEngineView(outlet) != nullptr; }, 20000));
    QWidget* view = window.webEngineView(outlet);
    if (!view) {
        return false;
    }
    QAccessibleInterface* page = QAccessible::queryAccessibleInterface(view);
    EXPECT_NE(page, nullptr);
    if (!page) {
        return false;
    }
    EXPECT_FALSE(page->text(QAccessible::Name).isEmpty()) << "nothing says what the page is";
    return true;
}

TEST(ScreenReader, EveryOutletThatShowsAValueSpeaksItAndItsCaption) {
    WiredOutlets wired;
    int checked = 0;
    quillora::qt::testing::forEachOutlet(
        wired.controller, [&](std::string_view field, auto* outlet) {
            checked += expectValueSpoken(wired.window, field, outlet) ? 1 : 0;
        });
    EXPECT_GT(checked, 40);
}

TEST(ScreenReader, EveryButtonSendsItsActionThroughItsAccessibilityAction) {
    WiredOutlets wired;
    std::vector<std::pair<std::string, Control*>> sent;
    const auto senders = connectActions(wired.window, [&](std::string_view action) {
        return [&sent, name = std::string(action)](Control* sender) {
            sent.emplace_back(name, sender);
        };
    });
    TabView* tabs = wired.controller.quillTabView();

    int buttons = 0;
    for (const auto& [action, objects] : senders) {
        for (QObject* object : objects) {
            auto* button = qobject_cast<QAbstractButton*>(object);
            if (!button) {
                continue;
            }
            const std::string name = button->objectName().toStdString();
            SCOPED_TRACE(name);
            ++buttons;
            const QVariant showsTab = button->property("showsTab");
            if (showsTab.isValid()) {
                // The user is on another page, so that the tab's button is not checked.
                wired.window.selectTab(tabs, (showsTab.toInt() + 1) % 4);
                ASSERT_FALSE(button->isChecked());
            }
            QAccessibleInterface* control = QAccessible::queryAccessibleInterface(button);
            ASSERT_NE(control, nullptr);
            QAccessibleActionInterface* actions = control->actionInterface();
            ASSERT_NE(actions, nullptr);
            const QString act = button->isCheckable() ? QAccessibleActionInterface::toggleAction()
                                                      : QAccessibleActionInterface::pressAction();
            ASSERT_TRUE(actions->actionNames().contains(act)) << act.toStdString();

            sent.clear();
            actions->doAction(act);
            // A press is animated: the click comes a moment later.
            EXPECT_TRUE(QTest::qWaitFor([&] { return !sent.empty(); }, 5000));
            QCoreApplication::processEvents();
            ASSERT_EQ(sent.size(), 1u);
            EXPECT_EQ(sent[0].first, action);
            EXPECT_EQ(sent[0].second, wired.window.handleOf(button));
        }
    }
    EXPECT_GT(buttons, 20);
}

// Presses a window's button as an assistive technology does, with its accessibility
// action: no input event, so no nested event loop holds it back by itself.
void pressAccessibly(QAbstractButton* button) {
    QAccessible::queryAccessibleInterface(button)->actionInterface()->doAction(
        QAccessibleActionInterface::pressAction());
}

struct RecordedActions : WiredOutlets {
    RecordedActions() {
        connectActions(window, [this](std::string_view action) {
            return [this, name = std::string(action)](Control*) { sent.push_back(name); };
        });
        send = window.mainWindow().findChild<QAbstractButton*>("sf_faxNowBtn");
    }
    std::vector<std::string> sent;
    QAbstractButton* send = nullptr;
};

TEST(ScreenReader, APressDuringABlockingWaitActsOnceTheWaitIsOver) {
    RecordedActions wired;
    ASSERT_NE(wired.send, nullptr);
    std::promise<void> pressed;
    QObject::connect(wired.send, &QAbstractButton::clicked, wired.send,
                     [&] { pressed.set_value(); });
    QTimer::singleShot(0, wired.send, [&] { pressAccessibly(wired.send); });
    std::vector<std::string> sentDuringTheWait;
    wired.window.runBlocking([&] { pressed.get_future().wait(); });
    sentDuringTheWait = wired.sent;

    EXPECT_TRUE(sentDuringTheWait.empty()) << "an action ran inside another's wait";
    EXPECT_TRUE(QTest::qWaitFor([&] { return !wired.sent.empty(); }, 5000));
    EXPECT_EQ(wired.sent, std::vector<std::string>{"sf_faxNow"});
}

TEST(ScreenReader, APressBehindAModalAlertIsDropped) {
    RecordedActions wired;
    ASSERT_NE(wired.send, nullptr);
    bool clicked = false;
    QObject::connect(wired.send, &QAbstractButton::clicked, wired.send, [&] {
        clicked = true;
        QApplication::activeModalWidget()->close();
    });
    QTimer::singleShot(0, wired.send, [&] { pressAccessibly(wired.send); });
    wired.window.showAlert("Quillora", "An alert over the window.");
    QCoreApplication::processEvents();

    EXPECT_TRUE(clicked);
    EXPECT_TRUE(wired.sent.empty());
}

}  // namespace
}  // namespace quillora::qt
