// The Quillora program: loads the installation's settings and the main window, wires
// the window to the controller and runs the event loop until the window is closed.
//
// Measurement hooks, for bench/startup.sh and the tests that start the program:
// - QUILLORA_EXIT_AFTER_FIRST_PAINT=1: the program ends, with status 0, right after the
//   window's first paint.
// - QUILLORA_EXIT_AFTER_PAGE_LOAD=1: the program presses the fax-packages button as soon
//   as it has started and ends once the web view there has loaded its page: status 0
//   when the page loaded, 1 when it failed.

#include <QAction>
#include <QApplication>
#include <QMainWindow>
#include <QTimer>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>

#include "core/installation_settings.h"
#include "core/quillora_app_delegate.h"
#include "qt/first_paint.h"
#include "qt/qt_credential_store.h"
#include "qt/qt_opengl_notices.h"
#include "qt/qt_preferences.h"
#include "qt/qt_startup.h"
#include "qt/qt_transport.h"
#include "qt/qt_window.h"
#include "qt/qt_wiring.h"

namespace {

void exitNow(int status) {
    std::fflush(nullptr);
    std::_Exit(status);
}

// The web view comes from a module after the first paint; its loadFinished(bool) is
// found by name and relayed through a checkable action's slot, which keeps its outcome.
void exitAfterPageLoad(QMainWindow& window) {
    auto* poll = new QTimer(&window);
    QObject::connect(poll, &QTimer::timeout, &window, [poll, &window] {
        QWidget* view = window.findChild<QWidget*>(QStringLiteral("webEngineView"));
        if (!view) {
            return;
        }
        poll->stop();
        auto* loaded = new QAction(&window);
        loaded->setCheckable(true);
        auto* done = new QTimer(&window);
        done->setSingleShot(true);
        done->setInterval(0);
        QObject::connect(done, &QTimer::timeout,
                         [loaded] { exitNow(loaded->isChecked() ? 0 : 1); });
        QObject::connect(view, SIGNAL(loadFinished(bool)), loaded, SLOT(setChecked(bool)));
        QObject::connect(view, SIGNAL(loadFinished(bool)), done, SLOT(start()));
    });
    poll->start(5);
}

// Whether OpenGL could run on a GPU here: a DRM device (Mesa's drivers, the open AMD,
// Intel and NVIDIA ones, virtual GPUs) or the proprietary NVIDIA driver's device.
bool hasGpuDevice() {
    std::error_code error;
    for (const auto& entry : std::filesystem::directory_iterator("/dev/dri", error)) {
        const std::string name = entry.path().filename().string();
        if (name.starts_with("card") || name.starts_with("renderD")) {
            return true;
        }
    }
    return std::filesystem::exists("/dev/nvidiactl", error);
}

// Qt WebEngine, loaded later for the fax packages page, needs OpenGL contexts that share
// with the application's, and that can only be asked for before the application exists;
// Qt then makes the shared context while it starts. Without a GPU that context is Mesa's
// software renderer, which costs the start about 50 ms and 60 MiB before the window is
// painted and buys nothing: the web view shows its pages sooner when it composes them in
// software than through a software OpenGL. So without a GPU, Qt is told to start no
// OpenGL on X and to draw Qt Quick (which the web view uses) in software. A GPU machine
// keeps OpenGL as before, and whatever the user set in these variables stands.
// Gives true when the program itself turned OpenGL off.
bool askForOpenGlSharing() {
    bool turnedOff = false;
    if (!hasGpuDevice()) {
        if (!qEnvironmentVariableIsSet("QT_XCB_GL_INTEGRATION")) {
            qputenv("QT_XCB_GL_INTEGRATION", "none");
            turnedOff = true;
        }
        if (!qEnvironmentVariableIsSet("QT_QUICK_BACKEND")) {
            qputenv("QT_QUICK_BACKEND", "software");
        }
    }
    QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
    return turnedOff;
}

int run() {
    const quillora::SettingsResult loaded =
        quillora::loadInstallationSettings(quillora::installationSettingsPath());
    if (!loaded.settings) {
        quillora::qt::reportStartFailure(loaded.error);
        return EXIT_FAILURE;
    }

    const std::unique_ptr<QMainWindow> mainWindow = quillora::qt::loadMainWindow();
    quillora::qt::QtWindow window(*mainWindow);
    quillora::qt::QtPreferences preferences;
    quillora::qt::QtCredentialStore credentials;
    // Asynchronous replies reach the controller only when the window holds none back.
    quillora::qt::QtAsyncTransport transport([&window] { return window.isHoldingCallbacks(); });
    QObject::connect(&window, &quillora::qt::QtWindow::callbacksReleased, &window,
                     [&transport] { transport.releaseHeldCallbacks(); });
    quillora::QuilloraAppDelegate controller(
        {window, preferences, credentials, transport, *loaded.settings, {}, {}, {}});
    try {
        quillora::qt::wireWindow(window, controller);
    } catch (const quillora::qt::WiringError& error) {
        quillora::qt::reportStartFailure(error.what());
        return EXIT_FAILURE;
    }

    if (qEnvironmentVariableIntValue("QUILLORA_EXIT_AFTER_FIRST_PAINT") == 1) {
        quillora::qt::afterFirstPaint(*mainWindow, [] { exitNow(EXIT_SUCCESS); });
    }

    mainWindow->show();
    controller.awakeFromNib();
    controller.applicationDidFinishLaunching();
    if (qEnvironmentVariableIntValue("QUILLORA_EXIT_AFTER_PAGE_LOAD") == 1) {
        controller.faxPackage(nullptr);
        exitAfterPageLoad(*mainWindow);
    }
    return QApplication::exec();
}

}  // namespace

int main(int argc, char* argv[]) {
    // Qt and the web engine then say at every start that there is no OpenGL; that is
    // the program's choice, not news for the user. A user who turned OpenGL off by hand
    // still sees what it brings.
    if (askForOpenGlSharing()) {
        quillora::qt::dropNoOpenGlNotices();
    }
    QApplication application(argc, argv);
    QCoreApplication::setOrganizationName(QStringLiteral("Quillora"));
    QCoreApplication::setApplicationName(QStringLiteral("Quillora"));
    QGuiApplication::setDesktopFileName(QStringLiteral("quillora"));
    return run();
}
