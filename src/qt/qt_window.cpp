#include "qt/qt_window.h"

#include <QAbstractButton>
#include <QAction>
#include <QApplication>
#include <QCloseEvent>
#include <QComboBox>
#include <QCoreApplication>
#include <QEventLoop>
#include <QFileInfo>
#include <QFrame>
#include <QGroupBox>
#include <QLabel>
#include <QLibrary>
#include <QLineEdit>
#include <QMainWindow>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QScopedValueRollback>
#include <QScrollArea>
#include <QSignalBlocker>
#include <QTabBar>
#include <QTabWidget>
#include <QTableView>
#include <QTextDocument>
#include <QThread>
#include <QTimer>
#include <QVBoxLayout>
#include <exception>
#include <new>

#include "core/log.h"
#include "core/quillora_app_delegate.h"
#include "qt/first_paint.h"
#include "qt/qt_file_chooser.h"
#include "qt/qt_strings.h"

namespace quillora::qt {

namespace {

template <class Kind>
class Handle final : public Kind {};

std::unique_ptr<Control> makeHandle(ControlKind kind) {
    switch (kind) {
#define QUILLORA_QT_MAKE_HANDLE(Kind) \
    case ControlKind::Kind:           \
        return std::make_unique<Handle<Kind>>();
        QUILLORA_QT_CONTROL_KINDS(QUILLORA_QT_MAKE_HANDLE)
#undef QUILLORA_QT_MAKE_HANDLE
    }
    return nullptr;
}

template <class Widget>
bool isA(QWidget* widget) {
    return qobject_cast<Widget*>(widget) != nullptr;
}

template <bool editable>
bool isComboBox(QWidget* widget) {
    auto* combo = qobject_cast<QComboBox*>(widget);
    return combo && combo->isEditable() == editable;
}

bool isExactly(const QWidget* widget, const QMetaObject& metaObject) {
    return widget->metaObject() == &metaObject;
}

// Which widget classes may stand for each kind of control.
struct KindRule {
    const char* expected;
    bool (*accepts)(QWidget*);
};

KindRule ruleFor(ControlKind kind) {
    switch (kind) {
        case ControlKind::Window:
            return {"a QMainWindow", isA<QMainWindow>};
        case ControlKind::TabView:
            return {"a QTabWidget", isA<QTabWidget>};
        case ControlKind::TextField:
            return {"a QLineEdit or a QLabel",
                    [](QWidget* w) { return isA<QLineEdit>(w) || isA<QLabel>(w); }};
        case ControlKind::TextView:
            return {"a QPlainTextEdit", isA<QPlainTextEdit>};
        case ControlKind::Button:
            return {"a button", isA<QAbstractButton>};
        case ControlKind::Box:
            return {"a QFrame line or a QGroupBox", [](QWidget* w) {
                        return isExactly(w, QFrame::staticMetaObject) || isA<QGroupBox>(w);
                    }};
        case ControlKind::PopUpButton:
            return {"a non-editable QComboBox", isComboBox<false>};
        case ControlKind::ComboBox:
            return {"an editable QComboBox", isComboBox<true>};
        case ControlKind::ScrollView:
            return {"a QScrollArea", isA<QScrollArea>};
        case ControlKind::TableView:
            return {"a QTableView", isA<QTableView>};
        case ControlKind::ProgressIndicator:
            return {"a QProgressBar", isA<QProgressBar>};
        case ControlKind::WebView:
            // A plain container: the web engine view goes into it after the first paint.
            return {"a plain QWidget",
                    [](QWidget* w) { return isExactly(w, QWidget::staticMetaObject); }};
    }
    return {"?", [](QWidget*) { return false; }};
}

std::string describe(const QWidget* widget) {
    return std::string(widget->metaObject()->className());
}

// The web engine lives in a module of its own (see webview/quillora_webview.cpp).
using CreateWebView = QWidget* (*)(QWidget* parent);

QStringList webViewModuleCandidates() {
    const QString programDir = QCoreApplication::applicationDirPath();
    QStringList candidates{programDir + QStringLiteral("/libquillora_webview.so"),
                           programDir + QStringLiteral("/../lib/quillora/libquillora_webview.so")};
#ifdef QUILLORA_WEBVIEW_BUILD_PATH
    candidates << QStringLiteral(QUILLORA_WEBVIEW_BUILD_PATH);
#endif
    return candidates;
}

CreateWebView webViewFactory(QString& error) {
    static CreateWebView factory = nullptr;
    static QString loadError;
    static bool tried = false;
    if (!tried) {
        tried = true;
        loadError = QStringLiteral("the web view module was not found");
        for (const QString& path : webViewModuleCandidates()) {
            if (!QFileInfo::exists(path)) {
                continue;
            }
            QLibrary module(path);
            factory = reinterpret_cast<CreateWebView>(module.resolve("quilloraCreateWebView"));
            if (factory) {
                break;
            }
            loadError = module.errorString();
        }
    }
    error = loadError;
    return factory;
}

}  // namespace

QtWindow::QtWindow(QMainWindow& window) : window_(window) {
    window_.installEventFilter(this);

    // The tab buttons of the toolbar row navigate; the tab bar would be a second way to
    // do the same, so it is hidden and the buttons show which tab is in front.
    if (QWidget* central = window_.centralWidget()) {
        if (auto* tabs = central->findChild<QTabWidget*>(QString(), Qt::FindDirectChildrenOnly)) {
            tabs->tabBar()->hide();
            connect(tabs, &QTabWidget::currentChanged, this, &QtWindow::showTabOnButtons);
            showTabOnButtons(tabs->currentIndex());
        }
    }
    for (QAction* action : window_.findChildren<QAction*>()) {
        if (action->menuRole() == QAction::QuitRole) {
            connect(action, &QAction::triggered, &window_, &QWidget::close);
        }
    }

    afterFirstPaint(window_, [this] {
        painted_ = true;
        emit firstPainted();
        // A turn of the event loop later, so that whatever else waited for the first
        // paint runs before the web engine starts.
        QTimer::singleShot(0, this, &QtWindow::createWebViews);
    });
}

QtWindow::~QtWindow() {
    window_.removeEventFilter(this);
}

void QtWindow::showTabOnButtons(int index) {
    for (QAbstractButton* button : window_.findChildren<QAbstractButton*>()) {
        const QVariant shows = button->property("showsTab");
        if (shows.isValid() && button->isCheckable()) {
            // Marking the button is no press of it: a checked tab button that signalled
            // it would send its action again.
            const QSignalBlocker quiet(button);
            button->setChecked(shows.toInt() == index);
        }
    }
}

// Handles -----------------------------------------------------------------------------

Control* QtWindow::bindControl(ControlKind kind, std::string_view objectName) {
    const QString name = toQString(objectName);
    QWidget* widget = nullptr;
    if (window_.objectName() == name) {
        widget = &window_;
    } else {
        const QList<QWidget*> found = window_.findChildren<QWidget*>(name);
        if (found.size() > 1) {
            throw WiringError("The window has more than one control named \"" +
                              std::string(objectName) + "\"");
        }
        widget = found.value(0);
    }
    if (!widget) {
        throw WiringError("The window has no control named \"" + std::string(objectName) + "\"");
    }
    const KindRule rule = ruleFor(kind);
    if (!rule.accepts(widget)) {
        throw WiringError("The control \"" + std::string(objectName) + "\" is a " +
                          describe(widget) + ", not " + rule.expected);
    }
    if (const auto bound = byWidget_.find(widget); bound != byWidget_.end()) {
        return bound->second;
    }

    handles_.push_back(makeHandle(kind));
    Control* handle = handles_.back().get();
    widgets_[handle] = widget;
    byWidget_[widget] = handle;
    setUpControl(kind, handle, widget);
    return handle;
}

void QtWindow::setUpControl(ControlKind kind, Control* handle, QWidget* widget) {
    switch (kind) {
        case ControlKind::TextField:
            // The controller's texts, the service's among them, are shown as they are,
            // never read as markup.
            if (auto* label = qobject_cast<QLabel*>(widget)) {
                label->setTextFormat(Qt::PlainText);
            }
            break;
        case ControlKind::ProgressIndicator: {
            auto* bar = static_cast<QProgressBar*>(widget);
            QSizePolicy policy = bar->sizePolicy();
            // The toolbar row keeps its place while the indicator comes and goes.
            policy.setRetainSizeWhenHidden(true);
            bar->setSizePolicy(policy);
            indicators_[handle] = {bar->isHidden(), bar->minimum() == bar->maximum(), true};
            break;
        }
        case ControlKind::TableView: {
            auto* table = static_cast<QTableView*>(widget);
            const QStringList identifiers = table->property("columnIdentifiers").toStringList();
            if (identifiers.isEmpty()) {
                throw WiringError("The table \"" + toStdString(table->objectName()) +
                                  "\" names no column identifiers");
            }
            QStringList titles = table->property("columnTitles").toStringList();
            while (titles.size() < identifiers.size()) {
                titles << identifiers.at(titles.size());
            }
            auto* model = new FaxLogModel(identifiers, titles, table);
            table->setModel(model);
            models_[handle] = model;
            break;
        }
        case ControlKind::WebView:
            if (!widget->layout()) {
                auto* layout = new QVBoxLayout(widget);
                layout->setContentsMargins(0, 0, 0, 0);
            }
            webViews_[handle] = {widget, nullptr, {}};
            if (painted_) {
                QTimer::singleShot(0, this, &QtWindow::createWebViews);
            }
            break;
        default:
            break;
    }
}

Control* QtWindow::handleOf(const QObject* widget) const {
    const auto found = byWidget_.find(widget);
    return found == byWidget_.end() ? nullptr : found->second;
}

QWidget* QtWindow::widgetOf(const Control* control) const {
    const auto found = widgets_.find(control);
    return found == widgets_.end() ? nullptr : found->second;
}

template <class Widget>
Widget* QtWindow::widgetAs(const Control* control) const {
    return qobject_cast<Widget*>(widgetOf(control));
}

FaxLogModel* QtWindow::faxLogModel(const TableView* table) const {
    const auto found = models_.find(table);
    return found == models_.end() ? nullptr : found->second;
}

void QtWindow::setFaxLogSource(TableView* table, FaxLogSource source) {
    if (FaxLogModel* model = faxLogModel(table)) {
        model->setSource(std::move(source));
    }
}

// The web view ------------------------------------------------------------------------

QWidget* QtWindow::webEngineView(const WebView* view) const {
    const auto found = webViews_.find(view);
    return found == webViews_.end() ? nullptr : found->second.view.data();
}

void QtWindow::createWebViews() {
    for (auto& [handle, slot] : webViews_) {
        if (slot.view) {
            continue;
        }
        QString error;
        const CreateWebView create = webViewFactory(error);
        if (!create) {
            logLine("The fax packages page cannot be shown: " + toStdString(error));
            auto* notice = new QLabel(
                QObject::tr("The fax packages page cannot be shown here (%1).").arg(error),
                slot.container);
            notice->setTextFormat(Qt::PlainText);
            notice->setWordWrap(true);
            notice->setAlignment(Qt::AlignCenter);
            slot.container->layout()->addWidget(notice);
            slot.view = notice;
            continue;
        }
        QWidget* view = create(slot.container);
        view->setObjectName(QStringLiteral("webEngineView"));
        view->setAccessibleName(slot.container->accessibleName());
        slot.container->layout()->addWidget(view);
        slot.view = view;
        if (slot.pendingUrl.isValid()) {
            view->setProperty("url", slot.pendingUrl);
            slot.pendingUrl.clear();
        }
    }
}

void QtWindow::loadPage(WebView* view, std::string_view url) {
    const auto found = webViews_.find(view);
    if (found == webViews_.end()) {
        return;
    }
    // Like a URL made from a malformed string, an invalid one loads nothing.
    const QUrl page(toQString(url), QUrl::StrictMode);
    if (!page.isValid()) {
        return;
    }
    WebSlot& slot = found->second;
    if (slot.view && slot.view->property("url").isValid()) {
        slot.view->setProperty("url", page);
    } else if (!slot.view) {
        slot.pendingUrl = page;
    }
}

// The application ---------------------------------------------------------------------

void QtWindow::setApplicationDelegate(QuilloraAppDelegate* delegate) {
    applicationDelegate_ = delegate;
    // From now on the delegate decides whether closing the window ends the program.
    QGuiApplication::setQuitOnLastWindowClosed(delegate == nullptr);
}

bool QtWindow::eventFilter(QObject* watched, QEvent* event) {
    if (watched == &window_ && event->type() == QEvent::Close) {
        if (isInBlockingWait()) {
            // The action that waits must end first; the window closes right after.
            closePending_ = true;
            event->ignore();
            return true;
        }
        QMetaObject::invokeMethod(this, &QtWindow::windowClosed, Qt::QueuedConnection);
    }
    return QObject::eventFilter(watched, event);
}

void QtWindow::windowClosed() {
    if (window_.isVisible() || !applicationDelegate_) {
        return;
    }
    if (applicationDelegate_->applicationShouldTerminateAfterLastWindowClosed()) {
        QCoreApplication::quit();
    }
}

// Holding callbacks -------------------------------------------------------------------

void QtWindow::beginHold() {
    ++holds_;
}

void QtWindow::endHold() {
    if (--holds_ == 0) {
        // Queued, so that it runs once the action that held has returned to the loop.
        QMetaObject::invokeMethod(this, &QtWindow::releaseIfIdle, Qt::QueuedConnection);
    }
}

void QtWindow::deliverAction(std::function<void()> action) {
    if (isInBlockingWait()) {
        heldActions_.push_back(std::move(action));
        return;
    }
    if (QApplication::activeModalWidget()) {
        return;
    }
    action();
}

void QtWindow::releaseIfIdle() {
    if (holds_ > 0) {
        return;  // a new hold began; its end queues another release
    }
    // Actions held during a wait first, as the input held with them: one at a time, since
    // each may hold again, and the rest then wait for that hold's end.
    while (!heldActions_.empty() && holds_ == 0) {
        std::function<void()> action = std::move(heldActions_.front());
        heldActions_.erase(heldActions_.begin());
        deliverAction(std::move(action));
    }
    if (holds_ > 0) {
        return;
    }
    if (closePending_) {
        closePending_ = false;
        window_.close();
    }
    emit callbacksReleased();
}

namespace {

// Runs `work`; whatever it throws comes back instead of leaving.
std::exception_ptr runCatching(const std::function<void()>& work) {
    try {
        work();
    } catch (...) {
        return std::current_exception();
    }
    return nullptr;
}

// The window's last line of defence: the clients turn their own faults into failures,
// and a fault that gets past them must not end the program from inside the event loop.
// The work's results keep whatever they held before, which its caller reads as failure.
// What the exception says is left out: it may quote a request, and a request may carry
// a password.
void reportAbandonedWork(const std::exception_ptr& failure) {
    const char* line = "A blocking step failed unexpectedly and was abandoned.";
    try {
        std::rethrow_exception(failure);
    } catch (const std::bad_alloc&) {
        line = "A blocking step ran out of memory and was abandoned.";
    } catch (...) {
    }
    try {
        logLine(line);
    } catch (...) {
        // Not even a log line fits in memory; the caller still sees the failure.
    }
}

}  // namespace

void QtWindow::runBlocking(const std::function<void()>& work) {
    if (isInBlockingWait()) {
        // Called from a timer or signal inside the wait: a second nested loop would let
        // the outer wait end under it, so this work simply runs here and now.
        if (const std::exception_ptr failure = runCatching(work)) {
            reportAbandonedWork(failure);
        }
        return;
    }
    ++blockingDepth_;
    beginHold();
    std::exception_ptr failure;
    QEventLoop loop;
    std::unique_ptr<QThread> worker(
        QThread::create([&work, &failure] { failure = runCatching(work); }));
    // Queued across threads: a worker that ends before exec() starts still ends the loop.
    connect(worker.get(), &QThread::finished, &loop, &QEventLoop::quit);
    worker->start();
    loop.exec(QEventLoop::ExcludeUserInputEvents);
    worker->wait();
    --blockingDepth_;
    endHold();
    if (failure) {
        reportAbandonedWork(failure);
    }
}

// Alerts and the open dialog -----------------------------------------------------------

void QtWindow::showAlert(std::string_view title, std::string_view text) {
    QMessageBox alert(&window_);
    alert.setWindowModality(Qt::ApplicationModal);
    alert.setTextFormat(Qt::PlainText);
    alert.setText(toQString(title));
    alert.setInformativeText(toQString(text));
    if (auto* informative =
            alert.findChild<QLabel*>(QStringLiteral("qt_msgbox_informativelabel"))) {
        informative->setTextFormat(Qt::PlainText);
    }
    alert.setStandardButtons(QMessageBox::Ok);
    alert.setDefaultButton(QMessageBox::Ok);
    beginHold();
    alert.exec();
    endHold();
}

std::optional<std::string> QtWindow::chooseFile() {
    FileOrFolderDialog dialog(&window_);
    dialog.setWindowModality(Qt::ApplicationModal);
    beginHold();
    dialog.exec();
    endHold();
    const std::optional<QString> path = dialog.chosenPath();
    return path ? std::optional(toStdString(*path)) : std::nullopt;
}

// Controls ----------------------------------------------------------------------------

void QtWindow::setControlHidden(Control* control, bool hidden) {
    if (Indicator* indicator = indicatorOf(control)) {
        indicator->hidden = hidden;
        applyIndicator(control);
    } else if (QWidget* widget = widgetOf(control)) {
        widget->setHidden(hidden);
    }
}

void QtWindow::setControlEnabled(Control* control, bool enabled) {
    if (QWidget* widget = widgetOf(control)) {
        widget->setEnabled(enabled);
    }
}

void QtWindow::setFieldText(TextField* field, std::string_view text) {
    QWidget* widget = widgetOf(field);
    if (auto* edit = qobject_cast<QLineEdit*>(widget)) {
        edit->setText(toQString(text));
    } else if (auto* label = qobject_cast<QLabel*>(widget)) {
        label->setText(toQString(text));
    }
}

std::string QtWindow::fieldText(Control* fieldOrComboBox) {
    QWidget* widget = widgetOf(fieldOrComboBox);
    if (auto* edit = qobject_cast<QLineEdit*>(widget)) {
        return toStdString(edit->text());
    }
    if (auto* label = qobject_cast<QLabel*>(widget)) {
        return toStdString(label->text());
    }
    if (auto* combo = qobject_cast<QComboBox*>(widget)) {
        return toStdString(combo->currentText());
    }
    return {};
}

void QtWindow::setTextViewText(TextView* view, std::string_view text) {
    if (auto* edit = widgetAs<QPlainTextEdit>(view)) {
        edit->setPlainText(toQString(text));
    }
}

std::string QtWindow::textViewText(TextView* view) {
    auto* edit = widgetAs<QPlainTextEdit>(view);
    if (!edit) {
        return {};
    }
    // toPlainText() would turn no-break spaces into blanks; the cover text is sent as
    // typed, so only the document's own line separators are translated.
    QString text = edit->document()->toRawText();
    text.replace(QChar::ParagraphSeparator, u'\n');
    text.replace(QChar::LineSeparator, u'\n');
    return toStdString(text);
}

void QtWindow::setTextViewEditable(TextView* view, bool editable) {
    if (auto* edit = widgetAs<QPlainTextEdit>(view)) {
        edit->setReadOnly(!editable);
        if (!editable) {
            // Still readable and selectable from the keyboard, for screen readers.
            edit->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
        }
    }
}

void QtWindow::addPopUpEntry(PopUpButton* popUp, std::string_view title) {
    auto* combo = widgetAs<QComboBox>(popUp);
    if (!combo) {
        return;
    }
    constexpr Qt::MatchFlags exact = Qt::MatchExactly | Qt::MatchCaseSensitive;
    const QString entry = toQString(title);
    const QString selected = combo->currentIndex() >= 0 ? combo->currentText() : QString();
    if (const int existing = combo->findText(entry, exact); existing >= 0) {
        combo->removeItem(existing);
    }
    combo->addItem(entry);
    // The user's choice survives the list being built again.
    if (!selected.isNull()) {
        if (const int index = combo->findText(selected, exact); index >= 0) {
            combo->setCurrentIndex(index);
        }
    }
}

std::string QtWindow::selectedPopUpTitle(PopUpButton* popUp) {
    auto* combo = widgetAs<QComboBox>(popUp);
    return combo && combo->currentIndex() >= 0 ? toStdString(combo->currentText()) : std::string();
}

std::string QtWindow::selectedPopUpEntry(PopUpButton* popUp) {
    auto* combo = widgetAs<QComboBox>(popUp);
    if (!combo || combo->currentIndex() < 0) {
        return {};
    }
    return "entry " + std::to_string(combo->currentIndex()) + " \"" +
           toStdString(combo->currentText()) + "\"";
}

void QtWindow::selectTab(TabView* tabs, int index) {
    auto* tabWidget = widgetAs<QTabWidget>(tabs);
    if (tabWidget && index >= 0 && index < tabWidget->count()) {
        const QScopedValueRollback selecting(selectingTab_, true);
        tabWidget->setCurrentIndex(index);
    }
}

void QtWindow::reloadFaxLogTable(TableView* table) {
    if (FaxLogModel* model = faxLogModel(table)) {
        model->scheduleReset();
    }
}

// The busy indicator ------------------------------------------------------------------

QtWindow::Indicator* QtWindow::indicatorOf(const Control* control) {
    const auto found = indicators_.find(control);
    return found == indicators_.end() ? nullptr : &found->second;
}

void QtWindow::applyIndicator(const Control* control) {
    auto* bar = widgetAs<QProgressBar>(control);
    const Indicator* indicator = indicatorOf(control);
    if (!bar || !indicator) {
        return;
    }
    if (indicator->animating) {
        bar->setRange(0, 0);  // Qt's busy animation
    } else {
        bar->setRange(0, 1);
        bar->setValue(0);
    }
    bar->setVisible(!indicator->hidden &&
                    (indicator->animating || indicator->displayedWhenStopped));
}

void QtWindow::startAnimation(ProgressIndicator* indicator) {
    if (Indicator* state = indicatorOf(indicator)) {
        state->animating = true;
        applyIndicator(indicator);
    }
}

void QtWindow::stopAnimation(ProgressIndicator* indicator) {
    if (Indicator* state = indicatorOf(indicator)) {
        state->animating = false;
        applyIndicator(indicator);
    }
}

void QtWindow::setUsesThreadedAnimation(ProgressIndicator*, bool) {
    // Qt animates in the event loop, which runBlocking() keeps running while it waits;
    // no thread of the indicator's own is needed.
}

void QtWindow::setDisplayedWhenStopped(ProgressIndicator* indicator, bool displayed) {
    if (Indicator* state = indicatorOf(indicator)) {
        state->displayedWhenStopped = displayed;
        applyIndicator(indicator);
    }
}

}  // namespace quillora::qt
