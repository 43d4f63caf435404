// The Quillora program: loads the installation's settings and the main window, wires
// the window to the controller and runs the event loop until the window is closed.
//
// Measurement hook: with QUILLORA_EXIT_AFTER_FIRST_PAINT=1 in its environment the
// program ends, with status 0, right after the window's first paint. bench/startup.sh
// times the start-up with it; nothing else uses it.

#include <QApplication>
#include <QMainWindow>
#include <cstdio>
#include <cstdlib>
#include <memory>

#include "core/installation_settings.h"
#include "core/quillora_app_delegate.h"
#include "qt/first_paint.h"
#include "qt/qt_credential_store.h"
#include "qt/qt_preferences.h"
#include "qt/qt_startup.h"
#include "qt/qt_transport.h"
#include "qt/qt_window.h"
#include "qt/qt_wiring.h"

namespace {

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
        quillora::qt::afterFirstPaint(*mainWindow, [] {
            std::fflush(nullptr);
            std::_Exit(EXIT_SUCCESS);
        });
    }

    mainWindow->show();
    controller.awakeFromNib();
    controller.applicationDidFinishLaunching();
    return QApplication::exec();
}

}  // namespace

int main(int argc, char* argv[]) {
    // Qt WebEngine, loaded later for the fax packages page, needs OpenGL contexts that
    // share with the application's; this can only be set before the application exists.
    QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
    QApplication application(argc, argv);
    QCoreApplication::setOrganizationName(QStringLiteral("Quillora"));
    QCoreApplication::setApplicationName(QStringLiteral("Quillora"));
    QGuiApplication::setDesktopFileName(QStringLiteral("quillora"));
    return run();
}
