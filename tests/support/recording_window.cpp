/*
 * Implements the test window. wire gives each controller outlet a control object of its own and
 * registers it by address and by outlet name, with an empty state. Each window call from the
 * controller appends one text line to calls_, naming the control through nameOf, and then updates
 * that control's state; a control the window does not know is recorded as "(null)". The test-side
 * readers and the type and choosePopUpEntry actions look the same state up by outlet name and
 * record nothing.
 */
#include "recording_window.h"

namespace quillora::testing {

namespace {

// Gives each outlet an object of its own kind; only the object's address matters, as the key into
// names_ and states_.
template <typename Kind>
class NamedControl final : public Kind {};

// Booleans appear in recorded lines as 1 or 0.
std::string flag(bool value) { return value ? "1" : "0"; }

}  // namespace

RecordingWindow::RecordingWindow() = default;
RecordingWindow::~RecordingWindow() = default;

void RecordingWindow::wire(QuilloraAppDelegate& controller) {
// QUILLORA_FIELDS expands once per controller field through these three macros, and only outlets
// produce code. For each outlet the block makes the control and maps its address to the field name
// and back. It default-constructs the control's state so that stateOf finds it with every value
// unset, keeps the object alive in owned_, and hands the pointer to the controller's setter.
#define QUILLORA_WIRE_OUTLET(Kind, field, property, setter)    \
    {                                                          \
        auto owned = std::make_unique<NamedControl<Kind>>();   \
        Kind* handle = owned.get();                            \
        names_[handle] = #field;                               \
        byName_[#field] = handle;                              \
        states_[handle];                                       \
        owned_.push_back(std::move(owned));                    \
        controller.setter(handle);                             \
    }
#define QUILLORA_SKIP_ARRAY(field, setter)
#define QUILLORA_SKIP_STATE(field)
    QUILLORA_FIELDS(QUILLORA_WIRE_OUTLET, QUILLORA_SKIP_ARRAY, QUILLORA_SKIP_STATE)
#undef QUILLORA_WIRE_OUTLET
#undef QUILLORA_SKIP_ARRAY
#undef QUILLORA_SKIP_STATE
}

Control* RecordingWindow::control(std::string_view outletName) const {
    const auto found = byName_.find(outletName);
    return found == byName_.end() ? nullptr : found->second;
}

// Keeps the recorded order and matches only at the start of each line, so "setControl" matches
// both the setControlHidden and the setControlEnabled lines.
std::vector<std::string> RecordingWindow::callsStartingWith(std::string_view prefix) const {
    std::vector<std::string> matching;
    for (const std::string& call : calls_) {
        if (call.starts_with(prefix)) {
            matching.push_back(call);
        }
    }
    return matching;
}

std::string RecordingWindow::nameOf(const Control* control) const {
    const auto found = names_.find(control);
    // Controls not made by wire, null included, show as "(null)" in the recorded lines.
    return found == names_.end() ? "(null)" : found->second;
}

RecordingWindow::ControlState* RecordingWindow::stateOf(const Control* control) {
    const auto found = states_.find(control);
    return found == states_.end() ? nullptr : &found->second;
}

const RecordingWindow::ControlState* RecordingWindow::stateOf(std::string_view outletName) const {
    // An unknown outlet name gives a null control, which has no entry in states_, so the lookup
    // ends in nullptr.
    const auto found = states_.find(control(outletName));
    return found == states_.end() ? nullptr : &found->second;
}

std::optional<bool> RecordingWindow::hidden(std::string_view outletName) const {
    const ControlState* state = stateOf(outletName);
    // An unknown outlet reads as empty, the same as a control whose value the controller never
    // set.
    return state ? state->hidden : std::nullopt;
}

std::optional<bool> RecordingWindow::enabled(std::string_view outletName) const {
    const ControlState* state = stateOf(outletName);
    return state ? state->enabled : std::nullopt;
}

std::optional<bool> RecordingWindow::editable(std::string_view outletName) const {
    const ControlState* state = stateOf(outletName);
    return state ? state->editable : std::nullopt;
}

std::string RecordingWindow::text(std::string_view outletName) const {
    const ControlState* state = stateOf(outletName);
    return state ? state->text : std::string();
}

std::vector<std::string> RecordingWindow::popUpTitles(std::string_view outletName) const {
    const ControlState* state = stateOf(outletName);
    return state ? state->entries : std::vector<std::string>();
}

// Changes the state as user input would, without recording a call, so later fieldText reads return
// the typed text.
void RecordingWindow::type(std::string_view outletName, std::string_view text) {
    if (ControlState* state = stateOf(control(outletName))) {
        state->text = std::string(text);
    }
}

// Selects the entry with this title; a title that is not listed leaves the selection as it was.
void RecordingWindow::choosePopUpEntry(std::string_view outletName, std::string_view title) {
    if (ControlState* state = stateOf(control(outletName))) {
        for (std::size_t i = 0; i < state->entries.size(); ++i) {
            if (state->entries[i] == title) {
                state->selected = i;
            }
        }
    }
}

void RecordingWindow::setApplicationDelegate(QuilloraAppDelegate* delegate) {
    record("setApplicationDelegate");
    applicationDelegate_ = delegate;
}

void RecordingWindow::setControlHidden(Control* control, bool hidden) {
    record("setControlHidden " + nameOf(control) + " " + flag(hidden));
    if (ControlState* state = stateOf(control)) {
        state->hidden = hidden;
    }
}

void RecordingWindow::setControlEnabled(Control* control, bool enabled) {
    record("setControlEnabled " + nameOf(control) + " " + flag(enabled));
    if (ControlState* state = stateOf(control)) {
        state->enabled = enabled;
    }
}

void RecordingWindow::setFieldText(TextField* field, std::string_view text) {
    record("setFieldText " + nameOf(field) + " " + std::string(text));
    if (ControlState* state = stateOf(field)) {
        state->text = std::string(text);
    }
}

// Serves text fields and combo boxes alike, since both keep their text in the same field of the
// state.
std::string RecordingWindow::fieldText(Control* fieldOrComboBox) {
    record("fieldText " + nameOf(fieldOrComboBox));
    const ControlState* state = stateOf(fieldOrComboBox);
    return state ? state->text : std::string();
}

void RecordingWindow::setTextViewText(TextView* view, std::string_view text) {
    record("setTextViewText " + nameOf(view) + " " + std::string(text));
    if (ControlState* state = stateOf(view)) {
        state->text = std::string(text);
    }
}

std::string RecordingWindow::textViewText(TextView* view) {
    record("textViewText " + nameOf(view));
    const ControlState* state = stateOf(view);
    return state ? state->text : std::string();
}

void RecordingWindow::setTextViewEditable(TextView* view, bool editable) {
    record("setTextViewEditable " + nameOf(view) + " " + flag(editable));
    if (ControlState* state = stateOf(view)) {
        state->editable = editable;
    }
}

// Adding a title that is already listed moves it to the end instead of duplicating it, and the
// title that was selected stays selected at its new index. Example: with entries A, B and B
// selected, adding A gives B, A with index 0 selected. When nothing was selected, as when the
// first entry is added, the selection falls to index 0.
void RecordingWindow::addPopUpEntry(PopUpButton* popUp, std::string_view title) {
    record("addPopUpEntry " + nameOf(popUp) + " " + std::string(title));
    ControlState* state = stateOf(popUp);
    if (!state) {
        return;
    }
    std::optional<std::string> selectedTitle;
    if (state->selected) {
        // Remember the title, not the index, because the erase below can shift the index.
        selectedTitle = state->entries[*state->selected];
    }
    std::erase(state->entries, std::string(title));
    state->entries.emplace_back(title);
    state->selected.reset();
    for (std::size_t i = 0; i < state->entries.size(); ++i) {
        if (selectedTitle && state->entries[i] == *selectedTitle) {
            state->selected = i;
        }
    }
    if (!state->selected) {
        state->selected = 0;  // a pop-up always shows an entry once it has one
    }
}

std::string RecordingWindow::selectedPopUpTitle(PopUpButton* popUp) {
    record("selectedPopUpTitle " + nameOf(popUp));
    const ControlState* state = stateOf(popUp);
    // Empty when the pop-up is unknown or has no entries yet.
    return state && state->selected ? state->entries[*state->selected] : std::string();
}

// Returns the selected title wrapped as "<entry title>", a value that differs from what
// selectedPopUpTitle returns.
std::string RecordingWindow::selectedPopUpEntry(PopUpButton* popUp) {
    record("selectedPopUpEntry " + nameOf(popUp));
    const ControlState* state = stateOf(popUp);
    return state && state->selected ? "<entry " + state->entries[*state->selected] + ">"
                                    : std::string();
}

void RecordingWindow::selectTab(TabView* tabs, int index) {
    record("selectTab " + nameOf(tabs) + " " + std::to_string(index));
    // A null tab view is recorded but leaves selectedTab_ unchanged; any non-null view, known or
    // not, sets it.
    if (tabs) {
        selectedTab_ = index;
    }
}

void RecordingWindow::reloadFaxLogTable(TableView* table) {
    record("reloadFaxLogTable " + nameOf(table));
    if (table) {
        ++tableReloads_;
    }
}

void RecordingWindow::loadPage(WebView* view, std::string_view url) {
    record("loadPage " + nameOf(view) + " " + std::string(url));
    if (view) {
        loadedPages_.emplace_back(url);
    }
}

// Hands out the scripted answers first in, first out; once the script is used up, every call
// returns nullopt.
std::optional<std::string> RecordingWindow::chooseFile() {
    record("chooseFile");
    if (chooseFileAnswers_.empty()) {
        return std::nullopt;
    }
    std::optional<std::string> answer = chooseFileAnswers_.front();
    chooseFileAnswers_.pop_front();
    return answer;
}

void RecordingWindow::showAlert(std::string_view title, std::string_view text) {
    record("showAlert " + std::string(title));
    // Only the title goes into the call log. The whole alert is kept in alerts_, and the hook sees
    // it after it has been stored.
    alerts_.push_back({std::string(title), std::string(text)});
    if (alertHook_) {
        alertHook_(alerts_.back());
    }
}

void RecordingWindow::startAnimation(ProgressIndicator* indicator) {
    record("startAnimation " + nameOf(indicator));
    if (indicator) {
        busyAnimating_ = true;
    }
}

void RecordingWindow::stopAnimation(ProgressIndicator* indicator) {
    record("stopAnimation " + nameOf(indicator));
    if (indicator) {
        busyAnimating_ = false;
    }
}

// Only recorded; the threaded setting leaves no state to check.
void RecordingWindow::setUsesThreadedAnimation(ProgressIndicator* indicator, bool threaded) {
    record("setUsesThreadedAnimation " + nameOf(indicator) + " " + flag(threaded));
}

void RecordingWindow::setDisplayedWhenStopped(ProgressIndicator* indicator, bool displayed) {
    record("setDisplayedWhenStopped " + nameOf(indicator) + " " + flag(displayed));
}

// Runs the work at once on the calling thread, so a test sees its effects as soon as the
// controller's call returns.
void RecordingWindow::runBlocking(const std::function<void()>& work) {
    record("runBlocking");
    ++blockingRuns_;
    work();
}

}  // namespace quillora::testing
