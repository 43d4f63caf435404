#pragma once

// Loading the main window from its definition and connecting it to the controller, as
// the window definition says: each outlet is the control whose objectName is the
// outlet's name, and each control that sends an action names it in its dynamic
// property "quilloraAction".

#include <QMainWindow>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "core/quillora_app_delegate.h"
#include "qt/qt_window.h"

namespace quillora::qt {

inline constexpr char kActionProperty[] = "quilloraAction";

// The main window, built from resources/MainWindow.ui.
std::unique_ptr<QMainWindow> loadMainWindow();

// The names of the controller's actions.
const std::vector<std::string_view>& actionNames();

// Binds every outlet of the controller to its control through the outlet's setter.
// Throws WiringError when a control is missing or of the wrong class.
void connectOutlets(QtWindow& window, QuilloraAppDelegate& controller);

// What runs an action: given the action's name, a function that takes the sending
// outlet (nullptr for a control that is no outlet).
using ActionTarget = std::function<std::function<void(Control*)>(std::string_view action)>;
ActionTarget controllerActions(QuilloraAppDelegate& controller);

// Connects each control that names an action to it. Throws WiringError when a control
// names an unknown action or cannot send one, or when an action has no control.
// Gives the sending objects of each action.
std::map<std::string, std::vector<QObject*>, std::less<>> connectActions(
    QtWindow& window, const ActionTarget& target);

// All of it: outlets, actions, and the controller as the fax-log table's data source.
void wireWindow(QtWindow& window, QuilloraAppDelegate& controller);

}  // namespace quillora::qt
