// The main of the window tests: one application object for the whole run, made after
// the OpenGL sharing that Qt WebEngine asks for.

#include <gtest/gtest.h>

#include <unistd.h>
#include <QApplication>

int main(int argc, char** argv) {
    ::testing::InitGoogleTest(&argc, argv);
    if (GTEST_FLAG_GET(list_tests)) {
        // The build lists the tests where there may be no display to open.
        return RUN_ALL_TESTS();
    }
    // What the test registration asks for, should its environment not arrive: the window
    // offscreen, and Qt WebEngine, which refuses root with its sandbox on, without it.
    if (!qEnvironmentVariableIsSet("QT_QPA_PLATFORM")) {
        qputenv("QT_QPA_PLATFORM", "offscreen");
    }
    if (geteuid() == 0 && !qEnvironmentVariableIsSet("QTWEBENGINE_DISABLE_SANDBOX")) {
        qputenv("QTWEBENGINE_DISABLE_SANDBOX", "1");
    }
    QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
    QApplication application(argc, argv);
    return RUN_ALL_TESTS();
}
