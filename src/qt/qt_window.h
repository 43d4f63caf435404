#pragma once

// The window interface on Qt Widgets. QtWindow takes the main window loaded from the
// window definition, hands out one handle per outlet (bind) and performs every window
// operation of the controller on the widget behind a handle.
//
// Blocking and callbacks
//
//   runBlocking() runs its work on a worker thread and waits in a nested event loop
//   that excludes user input: the window keeps painting (the busy indicator turns),
//   takes no input meanwhile, and the input that arrived is delivered afterwards, in
//   order. A runBlocking() that is called again from inside that wait (from a timer,
//   say) runs its work at once on the calling thread, without a second nested loop.
//   Work that throws is abandoned with one log line and runBlocking() returns as usual:
//   whatever the work was to set keeps the value it had, which callers read as failure.
//
//   The controller must receive asynchronous callbacks only from the top of the event
//   loop: never while an action waits in runBlocking(), in a modal alert or in the
//   open dialog. isHoldingCallbacks() is true during any of these. A transport that
//   gets a reply meanwhile keeps it and delivers it after callbacksReleased().
//
//   callbacksReleased() is emitted from the event loop once the last hold has ended
//   and the action that held it has returned; it may come when nothing is waiting, and
//   it is not emitted again until a new hold has ended. Deliver held callbacks one at a
//   time, in the order they arrived, and check isHoldingCallbacks() before each one: a
//   callback may itself show an alert, and the rest must then wait for the next
//   callbacksReleased().

#include <QObject>
#include <QPointer>
#include <QUrl>
#include <functional>
#include <memory>
#include <stdexcept>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "core/controls.h"
#include "core/window_interface.h"
#include "qt/qt_fax_log_model.h"

class QMainWindow;
class QWidget;

namespace quillora::qt {

// The window definition lacks a control the controller needs, or has it in another
// class: the window cannot be used, and the start stops with this message.
class WiringError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// The handle types of core/controls.h.
// clang-format off
#define QUILLORA_QT_CONTROL_KINDS(KIND) \
    KIND(Window)                        \
    KIND(TabView)                       \
    KIND(TextField)                     \
    KIND(TextView)                      \
    KIND(Button)                        \
    KIND(Box)                           \
    KIND(PopUpButton)                   \
    KIND(ComboBox)                      \
    KIND(ScrollView)                    \
    KIND(TableView)                     \
    KIND(ProgressIndicator)             \
    KIND(WebView)
// clang-format on

#define QUILLORA_QT_KIND_ENUMERATOR(Kind) Kind,
enum class ControlKind { QUILLORA_QT_CONTROL_KINDS(QUILLORA_QT_KIND_ENUMERATOR) };
#undef QUILLORA_QT_KIND_ENUMERATOR

template <class Kind>
struct KindOf;
#define QUILLORA_QT_KIND_OF(Kind)                               \
    template <>                                                 \
    struct KindOf<Kind> {                                       \
        static constexpr ControlKind value = ControlKind::Kind; \
    };
QUILLORA_QT_CONTROL_KINDS(QUILLORA_QT_KIND_OF)
#undef QUILLORA_QT_KIND_OF

class QtWindow final : public QObject, public WindowInterface {
    Q_OBJECT

public:
    // `window` must outlive this object.
    explicit QtWindow(QMainWindow& window);
    ~QtWindow() override;
    QtWindow(const QtWindow&) = delete;
    QtWindow& operator=(const QtWindow&) = delete;

    QMainWindow& mainWindow() const { return window_; }

    // The handle for the control whose objectName is `objectName`, made on the first
    // call. Throws WiringError when there is no such control, more than one, or one of
    // a class that cannot stand for `Kind`.
    template <class Kind>
    Kind* bind(std::string_view objectName) {
        return static_cast<Kind*>(bindControl(KindOf<Kind>::value, objectName));
    }
    // The handle of a bound widget; nullptr for any other object.
    Control* handleOf(const QObject* widget) const;
    // The widget behind a handle; nullptr for a null or foreign handle.
    QWidget* widgetOf(const Control* control) const;

    FaxLogModel* faxLogModel(const TableView* table) const;
    void setFaxLogSource(TableView* table, FaxLogSource source);

    // Qt WebEngine is loaded, and the web view made, only after the window's first
    // paint; a page loaded before then is remembered and loaded into the new view.
    QWidget* webEngineView(const WebView* view) const;
    // Makes the web views now (tests that need one without painting the window).
    void createWebViews();

    // Runs an action that a control of the main window sent. A control can be pressed
    // without the mouse or the keyboard, by an assistive technology, and no nested event
    // loop holds that back: during a blocking wait the action waits, like held input, and
    // runs in order once the wait is over; under a modal alert or dialog it is dropped,
    // as a click on the window behind would be.
    void deliverAction(std::function<void()> action);

    bool isHoldingCallbacks() const { return holds_ > 0; }
    bool isInBlockingWait() const { return blockingDepth_ > 0; }
    // True while selectTab() changes a tab widget's page: a page change seen then is the
    // program's own, not the user's.
    bool isSelectingTab() const { return selectingTab_; }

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

signals:
    void callbacksReleased();
    // The window has been painted for the first time.
    void firstPainted();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    // A progress bar has no "displayed when stopped" of its own: it is shown while not
    // hidden and either turning or displayed when stopped.
    struct Indicator {
        bool hidden = true;
        bool animating = false;
        bool displayedWhenStopped = true;
    };
    struct WebSlot {
        QWidget* container = nullptr;
        QPointer<QWidget> view;
        QUrl pendingUrl;
    };

    Control* bindControl(ControlKind kind, std::string_view objectName);
    void setUpControl(ControlKind kind, Control* handle, QWidget* widget);
    template <class Widget>
    Widget* widgetAs(const Control* control) const;
    Indicator* indicatorOf(const Control* control);
    void applyIndicator(const Control* control);

    void beginHold();
    void endHold();
    void releaseIfIdle();
    void windowClosed();
    void showTabOnButtons(int index);

    QMainWindow& window_;
    std::vector<std::unique_ptr<Control>> handles_;
    std::unordered_map<const Control*, QWidget*> widgets_;
    std::unordered_map<const QObject*, Control*> byWidget_;
    std::unordered_map<const Control*, Indicator> indicators_;
    std::unordered_map<const Control*, FaxLogModel*> models_;
    std::unordered_map<const Control*, WebSlot> webViews_;
    QuilloraAppDelegate* applicationDelegate_ = nullptr;
    int holds_ = 0;
    int blockingDepth_ = 0;
    bool closePending_ = false;
    std::vector<std::function<void()>> heldActions_;
    bool painted_ = false;
    bool selectingTab_ = false;
};

}  // namespace quillora::qt
