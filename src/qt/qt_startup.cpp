/*
 * Writes the reason to standard error, then shows it in a modal box that renders all of its text
 * as plain text.
 */
#include "qt/qt_startup.h"

#include <QLabel>
#include <QMessageBox>
#include <iostream>

#include "qt/qt_strings.h"

namespace quillora::qt {

void reportStartFailure(std::string_view reason) {
    std::cerr << "Quillora cannot start: " << reason << std::endl;
    QMessageBox box(QMessageBox::Critical, QStringLiteral("Quillora"),
                    QObject::tr("Quillora cannot start."), QMessageBox::Ok);
    box.setTextFormat(Qt::PlainText);
    box.setInformativeText(toQString(reason));
    // The label is found by Qt's object name; if none is found, it keeps its default format.
    if (auto* informative = box.findChild<QLabel*>(QStringLiteral("qt_msgbox_informativelabel"))) {
        informative->setTextFormat(Qt::PlainText);
    }
    box.exec();
}

}  // namespace quillora::qt
