#include "qt/qt_opengl_notices.h"

#include <QLatin1StringView>
#include <QString>
#include <QtGlobal>
#include <cstring>

namespace quillora::qt {

namespace {

// Set once, before the handler that reads it is installed.
QtMessageHandler previousHandler = nullptr;

bool isNoOpenGlNotice(QtMsgType type, const QMessageLogContext& context, QString message) {
    if (type != QtWarningMsg || !context.category ||
        std::strcmp(context.category, "default") != 0) {
        return false;
    }
    // The web engine ends its notice with a line break of its own.
    while (message.endsWith(u'\n')) {
        message.chop(1);
    }
    return message == QLatin1StringView(
                          "QXcbIntegration: Cannot create platform OpenGL context, "
                          "neither GLX nor EGL are enabled") ||
           message == QLatin1StringView("No suitable graphics backend found");
}

void withoutNoOpenGlNotices(QtMsgType type, const QMessageLogContext& context,
                            const QString& message) {
    if (!isNoOpenGlNotice(type, context, message)) {
        previousHandler(type, context, message);
    }
}

}  // namespace

void dropNoOpenGlNotices() {
    previousHandler = qInstallMessageHandler(withoutNoOpenGlNotices);
}

}  // namespace quillora::qt
