#pragma once

// What the window tests share: a dialog handler that acts as the user does while a modal
// dialog is up, and the loaded main window with its QtWindow.

#include <QApplication>
#include <QMainWindow>
#include <QPointer>
#include <QTimer>
#include <QWidget>
#include <chrono>
#include <functional>
#include <memory>
#include <thread>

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

struct LoadedWindow {
    std::unique_ptr<QMainWindow> mainWindow = loadMainWindow();
    QtWindow window{*mainWindow};
};

}  // namespace quillora::qt::testing
