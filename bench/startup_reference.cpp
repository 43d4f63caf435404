// The reference of the start-up benchmark: Qt Widgets alone showing the same window
// definition, with no controller, no settings and no web view, ending right after the
// first paint exactly as quillora does with QUILLORA_EXIT_AFTER_FIRST_PAINT=1.
// With --share-opengl-contexts it also sets up the OpenGL sharing that quillora needs for
// Qt WebEngine, so that the benchmark can tell that cost apart from the program's own.

#include <QApplication>
#include <QMainWindow>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "qt/first_paint.h"
#include "ui_MainWindow.h"

int main(int argc, char* argv[]) {
    if (argc > 1 && std::strcmp(argv[1], "--share-opengl-contexts") == 0) {
        QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
    }
    QApplication application(argc, argv);
    QMainWindow window;
    Ui::MainWindow ui;
    ui.setupUi(&window);
    quillora::qt::afterFirstPaint(window, [] {
        std::fflush(nullptr);
        std::_Exit(EXIT_SUCCESS);
    });
    window.show();
    return QApplication::exec();
}
