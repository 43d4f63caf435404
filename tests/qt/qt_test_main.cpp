// The main of the tests of the Qt realisation: an application object for the event loop,
// and preferences that never reach the developer's own: every run writes its QSettings
// into a folder of its own, removed at the end.

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QTemporaryDir>

int main(int argc, char** argv) {
    ::testing::InitGoogleTest(&argc, argv);
    QTemporaryDir configHome;
    if (!configHome.isValid()) {
        return 2;
    }
    // Before the application object: QSettings takes its folder once per process.
    qputenv("XDG_CONFIG_HOME", configHome.path().toLocal8Bit());
    QCoreApplication application(argc, argv);
    return RUN_ALL_TESTS();
}
