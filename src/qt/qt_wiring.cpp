#include "qt/qt_wiring.h"

#include <QAbstractButton>
#include <QAction>
#include <QComboBox>
#include <QLineEdit>
#include <QListWidget>
#include <QTabWidget>
#include <algorithm>
#include <memory>

#include "qt/qt_strings.h"
#include "ui_MainWindow.h"

namespace quillora::qt {

std::unique_ptr<QMainWindow> loadMainWindow() {
    auto window = std::make_unique<QMainWindow>();
    Ui::MainWindow ui;
    ui.setupUi(window.get());
    return window;
}

const std::vector<std::string_view>& actionNames() {
#define QUILLORA_QT_ACTION_NAME(name) #name,
    static const std::vector<std::string_view> names{QUILLORA_ACTIONS(QUILLORA_QT_ACTION_NAME)};
#undef QUILLORA_QT_ACTION_NAME
    return names;
}

void connectOutlets(QtWindow& window, QuilloraAppDelegate& controller) {
#define QUILLORA_QT_BIND_OUTLET(Kind, field, property, setter) \
    controller.setter(window.bind<Kind>(#field));
#define QUILLORA_QT_SKIP_ARRAY(field, setter)
#define QUILLORA_QT_SKIP_STATE(field)
    QUILLORA_FIELDS(QUILLORA_QT_BIND_OUTLET, QUILLORA_QT_SKIP_ARRAY, QUILLORA_QT_SKIP_STATE)
#undef QUILLORA_QT_BIND_OUTLET
#undef QUILLORA_QT_SKIP_ARRAY
#undef QUILLORA_QT_SKIP_STATE
}

ActionTarget controllerActions(QuilloraAppDelegate& controller) {
    using Method = void (QuilloraAppDelegate::*)(Control*);
#define QUILLORA_QT_ACTION_METHOD(name) {#name, &QuilloraAppDelegate::name},
    static const std::map<std::string_view, Method> methods{
        QUILLORA_ACTIONS(QUILLORA_QT_ACTION_METHOD)};
#undef QUILLORA_QT_ACTION_METHOD
    return [&controller](std::string_view action) -> std::function<void(Control*)> {
        const auto found = methods.find(action);
        if (found == methods.end()) {
            return {};
        }
        const Method method = found->second;
        return [&controller, method](Control* sender) { (controller.*method)(sender); };
    };
}

namespace {

// A checkable button acts when it is clicked, by the mouse or the keyboard, and when it
// is checked without a click, as an assistive technology's Toggle does. A click that
// checks the button signals both, toggled first; the click alone sends, so the check
// waits a turn of the event loop and is dropped when a click came with it. Unchecking
// sends nothing (an exclusive button refuses it anyway); the window marks the tab
// buttons with their signals blocked.
void connectCheckableButton(QAbstractButton* button, const std::function<void()>& send) {
    auto checkPending = std::make_shared<bool>(false);
    QObject::connect(button, &QAbstractButton::clicked, button, [checkPending, send] {
        *checkPending = false;
        send();
    });
    QObject::connect(button, &QAbstractButton::toggled, button,
                     [button, checkPending, send](bool checked) {
                         if (!checked) {
                             return;
                         }
                         *checkPending = true;
                         QMetaObject::invokeMethod(
                             button,
                             [button, checkPending, send] {
                                 if (*checkPending && button->isChecked()) {
                                     *checkPending = false;
                                     send();
                                 }
                             },
                             Qt::QueuedConnection);
                     });
}

// Connects the signal by which a control of this class acts: a button's click, a
// choice in a pop-up, Return in an editable combo box, the user's change of tab, a
// change of selection.
bool connectSender(const QtWindow& window, QObject* sender, const std::function<void()>& send) {
    if (auto* action = qobject_cast<QAction*>(sender)) {
        QObject::connect(action, &QAction::triggered, action, send);
    } else if (auto* button = qobject_cast<QAbstractButton*>(sender)) {
        if (button->isCheckable()) {
            connectCheckableButton(button, send);
        } else {
            QObject::connect(button, &QAbstractButton::clicked, button, send);
        }
    } else if (auto* combo = qobject_cast<QComboBox*>(sender)) {
        QObject::connect(combo, &QComboBox::activated, combo, send);
        if (combo->lineEdit()) {
            // With entries never inserted, Return in the box activates nothing itself.
            QObject::connect(combo->lineEdit(), &QLineEdit::returnPressed, combo, send);
        }
    } else if (auto* tabs = qobject_cast<QTabWidget*>(sender)) {
        // Only the user's switch, by the tab bar, Ctrl+Tab or an assistive technology:
        // the program's own selection of a page is no switch.
        QObject::connect(tabs, &QTabWidget::currentChanged, &window, [&window, send] {
            if (!window.isSelectingTab()) {
                send();
            }
        });
    } else if (auto* list = qobject_cast<QListWidget*>(sender)) {
        QObject::connect(list, &QListWidget::itemSelectionChanged, list, send);
    } else {
        return false;
    }
    return true;
}

}  // namespace

std::map<std::string, std::vector<QObject*>, std::less<>> connectActions(
    QtWindow& window, const ActionTarget& target) {
    std::map<std::string, std::vector<QObject*>, std::less<>> senders;
    QList<QObject*> candidates = window.mainWindow().findChildren<QObject*>();
    candidates.prepend(&window.mainWindow());
    for (QObject* object : candidates) {
        const QVariant named = object->property(kActionProperty);
        if (!named.isValid()) {
            continue;
        }
        const std::string action = toStdString(named.toString());
        const std::string objectName = toStdString(object->objectName());
        std::function<void(Control*)> run = target(action);
        if (!run) {
            throw WiringError("The control \"" + objectName + "\" sends the unknown action \"" +
                              action + "\"");
        }
        Control* handle = window.handleOf(object);
        const auto send = [&window, run = std::move(run), handle] {
            window.deliverAction([run, handle] { run(handle); });
        };
        if (!connectSender(window, object, send)) {
            throw WiringError("The control \"" + objectName + "\", a " +
                              object->metaObject()->className() + ", cannot send actions");
        }
        senders[action].push_back(object);
    }
    for (std::string_view action : actionNames()) {
        if (!senders.contains(action)) {
            throw WiringError("No control of the window sends the action \"" + std::string(action) +
                              "\"");
        }
    }
    return senders;
}

void wireWindow(QtWindow& window, QuilloraAppDelegate& controller) {
    connectOutlets(window, controller);
    connectActions(window, controllerActions(controller));
    TableView* table = controller.tableView();
    window.setFaxLogSource(
        table, {[&controller, table] { return controller.numberOfRowsInTableView(table); },
                [&controller, table](std::string_view column, int row) {
                    return controller.tableViewObjectValueForTableColumnRow(table, column, row);
                }});
}

}  // namespace quillora::qt
