// The reference of the purchase-page benchmark: a Qt program that does nothing but show
// a web view with the page, set up as Qt WebEngine asks for (OpenGL context sharing
// before the application exists, Qt WebEngine linked in), ending right after the view
// has loaded the page, as quillora does with QUILLORA_EXIT_AFTER_PAGE_LOAD=1: status 0
// when the page loaded, 1 when it failed.
//
//   startup_web_reference URL

#include <QApplication>
#include <QTimer>
#include <QWebEngineView>
#include <cstdio>
#include <cstdlib>

int main(int argc, char* argv[]) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s URL\n", argv[0]);
        return 2;
    }
    QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
    QApplication application(argc, argv);
    QWebEngineView view;
    QObject::connect(&view, &QWebEngineView::loadFinished, [](bool loaded) {
        QTimer::singleShot(0, [loaded] {
            std::fflush(nullptr);
            std::_Exit(loaded ? EXIT_SUCCESS : EXIT_FAILURE);
        });
    });
    view.resize(800, 600);
    view.setUrl(QUrl(QString::fromLocal8Bit(argv[1])));
    view.show();
    return QApplication::exec();
}
