/*
 * Builds Qt's own dialog in single-file mode and adds an action button. Clicking it records a
 * folder in `chosenFolder_` and accepts the dialog; `chosenPath` then prefers that folder over any
 * selected file.
 */
#include "qt/qt_file_chooser.h"

#include <QDialogButtonBox>
#include <QFileInfo>
#include <QPushButton>

namespace quillora::qt {

FileOrFolderDialog::FileOrFolderDialog(QWidget* parent) : QFileDialog(parent) {
    setOption(QFileDialog::DontUseNativeDialog);
    setFileMode(QFileDialog::ExistingFile);
    setAcceptMode(QFileDialog::AcceptOpen);
    setWindowTitle(tr("Choose a Document to Fax"));
    setLabelText(QFileDialog::Accept, tr("&Attach"));

    auto* buttons = findChild<QDialogButtonBox*>();
    // With no button box found, no button is added and `chooseFolderButton()` stays null.
    if (buttons) {
        chooseFolderButton_ = buttons->addButton(tr("Use &Folder"), QDialogButtonBox::ActionRole);
        chooseFolderButton_->setToolTip(
            tr("Attach the highlighted folder, or the folder shown when none is highlighted"));
        connect(chooseFolderButton_, &QPushButton::clicked, this,
                &FileOrFolderDialog::chooseFolder);
    }
}

void FileOrFolderDialog::chooseFolder() {
    const QStringList selected = selectedFiles();
    QString folder;
    // A highlighted folder wins. Otherwise the folder on show is used: with "/home/a/docs" shown
    // and a file or nothing highlighted, that path is chosen.
    if (!selected.isEmpty() && QFileInfo(selected.first()).isDir()) {
        folder = selected.first();
    } else {
        folder = directory().absolutePath();
    }
    chosenFolder_ = QFileInfo(folder).absoluteFilePath();
    // QFileDialog::accept() would open the folder instead of choosing it.
    QDialog::done(QDialog::Accepted);
}

std::optional<QString> FileOrFolderDialog::chosenPath() const {
    if (result() != QDialog::Accepted) {
        return std::nullopt;
    }
    // Empty unless the folder button accepted the dialog.
    if (!chosenFolder_.isEmpty()) {
        return chosenFolder_;
    }
    const QStringList selected = selectedFiles();
    if (selected.isEmpty()) {
        return std::nullopt;
    }
    return selected.first();
}

}  // namespace quillora::qt
