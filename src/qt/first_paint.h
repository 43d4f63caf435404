#pragma once

// Header-only, so that the start-up benchmark's bare reference program can use the
// very same hook without linking the rest of the window layer.

#include <QEvent>
#include <QObject>
#include <QTimer>
#include <QWidget>
#include <QWindow>
#include <functional>
#include <utility>

namespace quillora::qt {

// Runs `then` once, from the event loop, right after `window` has been painted for the
// first time. Qt paints a widget window synchronously while it handles the window's
// first expose, so a call queued from that expose runs after the paint has been
// flushed to the screen.
inline void afterFirstPaint(QWidget& window, std::function<void()> then) {
    class Watcher final : public QObject {
    public:
        Watcher(QWidget& watched, std::function<void()> action)
            : QObject(&watched), window_(watched), then_(std::move(action)) {
            // The native window exists only once the widget is about to be shown.
            if (QWindow* native = window_.windowHandle()) {
                native->installEventFilter(this);
            } else {
                window_.installEventFilter(this);
            }
        }

        bool eventFilter(QObject* watched, QEvent* event) override {
            QWindow* native = window_.windowHandle();
            if (event->type() == QEvent::Show && watched == &window_ && native) {
                window_.removeEventFilter(this);
                native->installEventFilter(this);
            } else if (event->type() == QEvent::Expose && watched == native &&
                       native->isExposed()) {
                native->removeEventFilter(this);
                QTimer::singleShot(0, this, [this] {
                    const std::function<void()> action = std::move(then_);
                    deleteLater();
                    action();
                });
            }
            return false;
        }

    private:
        QWidget& window_;
        std::function<void()> then_;
    };
    new Watcher(window, std::move(then));
}

}  // namespace quillora::qt
