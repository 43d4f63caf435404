// Qt WebEngine in a module of its own, loaded once the window is on screen: linked into
// the program, its libraries alone more than double the time to the first paint.

#include <QWebEngineView>

extern "C" Q_DECL_EXPORT QWidget* quilloraCreateWebView(QWidget* parent) {
    return new QWebEngineView(parent);
}
