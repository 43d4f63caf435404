#pragma once

// Everything the controller does to the window goes through this interface, so the
// whole logic runs without a GUI. Every operation accepts a null control and then
// does nothing and answers empty text, as a message to an unconnected outlet would.

#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "core/controls.h"

namespace quillora {

class QuilloraAppDelegate;

class WindowInterface {
public:
    virtual ~WindowInterface() = default;

    // The application object: from now on the application's messages reach `delegate`.
    virtual void setApplicationDelegate(QuilloraAppDelegate* delegate) = 0;

    virtual void setControlHidden(Control* control, bool hidden) = 0;
    virtual void setControlEnabled(Control* control, bool enabled) = 0;

    virtual void setFieldText(TextField* field, std::string_view text) = 0;
    // A text field's or the combo box's current text, untrimmed.
    virtual std::string fieldText(Control* fieldOrComboBox) = 0;

    virtual void setTextViewText(TextView* view, std::string_view text) = 0;
    virtual std::string textViewText(TextView* view) = 0;
    virtual void setTextViewEditable(TextView* view, bool editable) = 0;

    // Adds `title` at the end; an entry of the same title is removed first.
    virtual void addPopUpEntry(PopUpButton* popUp, std::string_view title) = 0;
    virtual std::string selectedPopUpTitle(PopUpButton* popUp) = 0;
    // A description of the selected entry, for a log line.
    virtual std::string selectedPopUpEntry(PopUpButton* popUp) = 0;

    virtual void selectTab(TabView* tabs, int index) = 0;
    virtual void reloadFaxLogTable(TableView* table) = 0;
    // Starts loading `url` into the web view and returns at once.
    virtual void loadPage(WebView* view, std::string_view url) = 0;

    // A modal open dialog for one file or one folder; the full path, or nothing on cancel.
    virtual std::optional<std::string> chooseFile() = 0;
    // A modal alert: `title` as its message, `text` as its informative text, one button.
    virtual void showAlert(std::string_view title, std::string_view text) = 0;

    // The progress indicator's own operations; the controller composes its four
    // busy-indicator idioms from them.
    virtual void startAnimation(ProgressIndicator* indicator) = 0;
    virtual void stopAnimation(ProgressIndicator* indicator) = 0;
    virtual void setUsesThreadedAnimation(ProgressIndicator* indicator, bool threaded) = 0;
    virtual void setDisplayedWhenStopped(ProgressIndicator* indicator, bool displayed) = 0;

    // Runs `work` to its end while the window takes no input; input that arrives
    // meanwhile is delivered afterwards, in order, and a shown busy indicator keeps
    // turning. The controller puts every synchronous request and the upload in here.
    virtual void runBlocking(const std::function<void()>& work) = 0;
};

}  // namespace quillora
