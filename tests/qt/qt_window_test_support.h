#pragma once

// What the window tests share: a dialog handler that acts as the user does while a modal
// dialog is up, screenshots, the loaded main window with its QtWindow, and that window
// wired to a controller as the program wires it.

#include <QApplication>
#include <QDir>
#include <QMainWindow>
#include <QPixmap>
#include <QPointer>
#include <QScreen>
#include <QTimer>
#include <QWidget>
#include <chrono>
#include <functional>
#include <memory>
#include <string_view>
#include <thread>

#include "controller_harness.h"
#include "core/installation_settings.h"
#include "core/quillora_app_delegate.h"
#include "memory_stores.h"
#include "qt/qt_transport.h"
#include "qt/qt_window.h"
#include "qt/qt_wiring.h"

namespace quillora::qt::testing {

// Calls `act` with each modal dialog that comes up while this object lives, once per
// dialog, from the dialog's own event loop. `act` is expected to close it.
class ModalHandler {
public:
    explicit ModalHandler(std::function<void(QWidget*)> act) : act_(std::move(act)) {
        timer_.setInterval(5);
        QObject::connect(&timer_, &QTimer::timeout, [this] {
            QWidget* modal = QApplication::activeModalWidget();
            if (modal && modal != handled_.data() && modal->isVisible()) {
                handled_ = modal;
                act_(modal);
            }
        });
        timer_.start();
    }

private:
    std::function<void(QWidget*)> act_;
    QPointer<QWidget> handled_;
    QTimer timer_;
};

// Waits, from a worker thread, until `done` holds; false when it never does. A safety
// net for a broken build, not a measure of speed.
inline bool waitFor(const std::function<bool()>& done) {
    const auto giveUp = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (!done()) {
        if (std::chrono::steady_clock::now() > giveUp) {
            return false;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return true;
}

// Saves a picture of the window as it is on screen (as painted offscreen, where there is
// no screen to read) into $QUILLORA_SCREENSHOT_DIR, or the current folder; false when
// it could not be written.
inline bool saveScreenshot(QMainWindow& window, const QString& name) {
    QCoreApplication::processEvents();
    QPixmap shot = window.screen()->grabWindow(window.winId());
    if (shot.isNull()) {
        shot = window.grab();
    }
    const QString folder = qEnvironmentVariable("QUILLORA_SCREENSHOT_DIR", QDir::currentPath());
    return shot.save(folder + QLatin1Char('/') + name);
}

struct LoadedWindow {
    std::unique_ptr<QMainWindow> mainWindow = loadMainWindow();
    QtWindow window{*mainWindow};
};

// Calls `visit` with the name and the handle of each outlet of the controller, in
// declaration order: visit(std::string_view field, Kind* outlet).
template <class Visit>
void forEachOutlet(const QuilloraAppDelegate& controller, Visit&& visit) {
#define QUILLORA_TEST_VISIT_OUTLET(Kind, field, property, setter) \
    visit(std::string_view(#field), controller.property());
#define QUILLORA_TEST_SKIP_ARRAY(field, setter)
#define QUILLORA_TEST_SKIP_STATE(field)
    QUILLORA_FIELDS(QUILLORA_TEST_VISIT_OUTLET, QUILLORA_TEST_SKIP_ARRAY, QUILLORA_TEST_SKIP_STATE)
#undef QUILLORA_TEST_VISIT_OUTLET
#undef QUILLORA_TEST_SKIP_ARRAY
#undef QUILLORA_TEST_SKIP_STATE
}

// The loaded window beside a controller on in-memory stores and a hand-driven transport,
// pointed at a service that nobody answers; the test connects the two as it needs.
struct WindowAndController : LoadedWindow {
    quillora::testing::MemoryPreferences preferences;
    quillora::testing::MemoryCredentialStore credentials;
    quillora::testing::ScriptedTransport transport;
    QuilloraAppDelegate controller{{window,
                                    preferences,
                                    credentials,
                                    transport,
                                    quillora::testing::unreachableSettings(),
                                    {},
                                    {},
                                    {}}};
};

// The loaded window wired to a controller as the program wires it, with the real
// asynchronous transport and in-memory preferences and credential store: nobody is
// logged in unless the test stores a login before start().
struct ControlledWindow {
    explicit ControlledWindow(InstallationSettings settings)
        : controller(
              {window, preferences, credentials, transport, std::move(settings), {}, {}, {}}) {
        QObject::connect(&window, &QtWindow::callbacksReleased, &window,
                         [this] { transport.releaseHeldCallbacks(); });
        wireWindow(window, controller);
    }

    // Shows the window and runs the set-up that the program runs at start.
    void start() {
        loaded.mainWindow->show();
        controller.awakeFromNib();
        controller.applicationDidFinishLaunching();
    }

    QMainWindow& mainWindow() const { return *loaded.mainWindow; }

    LoadedWindow loaded;
    QtWindow& window = loaded.window;
    quillora::testing::MemoryPreferences preferences;
    quillora::testing::MemoryCredentialStore credentials;
    QtAsyncTransport transport{[this] { return window.isHoldingCallbacks(); }};
    QuilloraAppDelegate controller;
};

}  // namespace quillora::qt::testing
