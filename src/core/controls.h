#pragma once

// Handle types for the window's controls. The controller refers to its controls
// through these and never owns them: the window realisation creates one handle per
// control, keeps it alive as long as the window, and maps it back to its widget.
// A null handle stands for an outlet that nothing is connected to; every window
// operation on it does nothing and gives nothing back.

#include <string>
#include <vector>

namespace quillora {

class Control {
public:
    virtual ~Control() = default;
    Control(const Control&) = delete;
    Control& operator=(const Control&) = delete;

protected:
    Control() = default;
};

class Window : public Control {};
class TabView : public Control {};
class TextField : public Control {};
class TextView : public Control {};
class Button : public Control {};
class Box : public Control {};
class PopUpButton : public Control {};
class ComboBox : public Control {};
class ScrollView : public Control {};
class TableView : public Control {};
class ProgressIndicator : public Control {};
class WebView : public Control {};

// The list fields that the controller declares but no code fills.
using TextArray = std::vector<std::string>;

}  // namespace quillora
