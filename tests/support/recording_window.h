/*
 * Declares the test window that takes the place of the real window interface. Tests call wire
 * first, so that the controller's outlets point at controls the window owns. After that the
 * controller drives the window through the WindowInterface overrides, while the test reads back
 * control state, the call log and the counters, and scripts the user's input. All control state
 * lives in maps keyed by control address, and byName_ translates outlet names into those
 * addresses.
 */
#pragma once

// A window realisation for tests: it keeps the state of every control, records every
// call in order, and answers the reading operations from that state and a script.

#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <ostream>
#include <string>
#include <string_view>
#include <vector>

#include "core/quillora_app_delegate.h"
#include "core/window_interface.h"

namespace quillora::testing {

// Compared field by field, so a test can match an expected title and text in one step.
struct Alert {
    std::string title;
    std::string text;
    friend bool operator==(const Alert&, const Alert&) = default;
    // How a failed expectation shows it.
    friend void PrintTo(const Alert& alert, std::ostream* out) {
        *out << "{\"" << alert.title << "\", \"" << alert.text << "\"}";
    }
};

class RecordingWindow : public WindowInterface {
public:
    RecordingWindow();
    ~RecordingWindow() override;

    // Makes one named control per outlet of the controller and connects it.
    void wire(QuilloraAppDelegate& controller);
    // Returns nullptr for a name that wire did not register.
    Control* control(std::string_view outletName) const;

    // What the controller did, one line per call: "setControlHidden fa_logInBtn 1".
    const std::vector<std::string>& calls() const { return calls_; }
    // Only the call log starts over; control state and counters are left untouched.
    void clearCalls() { calls_.clear(); }
    // The recorded calls that begin with `prefix`.
    std::vector<std::string> callsStartingWith(std::string_view prefix) const;

    // The state of the controls.
    std::optional<bool> hidden(std::string_view outletName) const;
    std::optional<bool> enabled(std::string_view outletName) const;
    std::optional<bool> editable(std::string_view outletName) const;
    std::string text(std::string_view outletName) const;
    std::vector<std::string> popUpTitles(std::string_view outletName) const;
    // Zero until the controller selects a tab.
    int selectedTab() const { return selectedTab_; }
    const std::vector<std::string>& loadedPages() const { return loadedPages_; }
    const std::vector<Alert>& alerts() const { return alerts_; }
    int tableReloads() const { return tableReloads_; }
    bool busyAnimating() const { return busyAnimating_; }
    // How many times runBlocking has run work.
    int blockingRuns() const { return blockingRuns_; }
    QuilloraAppDelegate* applicationDelegate() const { return applicationDelegate_; }

    // What the user does.
    void type(std::string_view outletName, std::string_view text);
    void choosePopUpEntry(std::string_view outletName, std::string_view title);
    // Queues one answer for a later chooseFile call; a nullopt answer makes that call report no
    // file.
    void scriptChooseFile(std::optional<std::string> answer) {
        chooseFileAnswers_.push_back(answer);
    }
    // Runs while an alert is up, before the user dismisses it.
    void onAlert(std::function<void(const Alert&)> hook) { alertHook_ = std::move(hook); }

    // WindowInterface
    void setApplicationDelegate(QuilloraAppDelegate* delegate) override;
    void setControlHidden(Control* control, bool hidden) override;
    void setControlEnabled(Control* control, bool enabled) override;
    void setFieldText(TextField* field, std::string_view text) override;
    std::string fieldText(Control* fieldOrComboBox) override;
    void setTextViewText(TextView* view, std::string_view text) override;
    std::string textViewText(TextView* view) override;
    void setTextViewEditable(TextView* view, bool editable) override;
    void addPopUpEntry(PopUpButton* popUp, std::string_view title) override;
    std::string selectedPopUpTitle(PopUpButton* popUp) override;
    std::string selectedPopUpEntry(PopUpButton* popUp) override;
    void selectTab(TabView* tabs, int index) override;
    void reloadFaxLogTable(TableView* table) override;
    void loadPage(WebView* view, std::string_view url) override;
    std::optional<std::string> chooseFile() override;
    void showAlert(std::string_view title, std::string_view text) override;
    void startAnimation(ProgressIndicator* indicator) override;
    void stopAnimation(ProgressIndicator* indicator) override;
    void setUsesThreadedAnimation(ProgressIndicator* indicator, bool threaded) override;
    void setDisplayedWhenStopped(ProgressIndicator* indicator, bool displayed) override;
    void runBlocking(const std::function<void()>& work) override;

private:
    // Per-control state. The optional flags stay empty until the controller sets them, so a test
    // can tell "never set" from false.
    struct ControlState {
        std::optional<bool> hidden;
        std::optional<bool> enabled;
        std::optional<bool> editable;
        std::string text;
        std::vector<std::string> entries;
        // Index into entries of the entry the pop-up shows; empty until the first entry is added.
        std::optional<std::size_t> selected;
    };

    std::string nameOf(const Control* control) const;
    ControlState* stateOf(const Control* control);
    const ControlState* stateOf(std::string_view outletName) const;
    void record(std::string line) { calls_.push_back(std::move(line)); }

    // Owns every control made by wire; the maps below hold only their addresses, which stay valid
    // while this window lives.
    std::vector<std::unique_ptr<Control>> owned_;
    std::map<const Control*, std::string> names_;
    // The transparent comparator allows lookups by string_view.
    std::map<std::string, Control*, std::less<>> byName_;
    std::map<const Control*, ControlState> states_;

    std::vector<std::string> calls_;
    std::vector<std::string> loadedPages_;
    std::vector<Alert> alerts_;
    // Answers for chooseFile, taken from the front.
    std::deque<std::optional<std::string>> chooseFileAnswers_;
    std::function<void(const Alert&)> alertHook_;
    // Not owned; whatever the controller last passed to setApplicationDelegate.
    QuilloraAppDelegate* applicationDelegate_ = nullptr;
    int selectedTab_ = 0;
    int tableReloads_ = 0;
    int blockingRuns_ = 0;
    bool busyAnimating_ = false;
};

}  // namespace quillora::testing
