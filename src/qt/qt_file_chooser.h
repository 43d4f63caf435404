#pragma once

// The open dialog for the document to fax: one file, or one folder. Qt's file dialog
// picks either files or folders, never both, so this one runs in file mode and adds a
// button that takes the highlighted folder (or, with none highlighted, the folder on
// show). It is Qt's own dialog rather than the desktop's, because only that one can
// carry the extra button; all of it is reachable by keyboard.

#include <QFileDialog>
#include <optional>

class QPushButton;

namespace quillora::qt {

class FileOrFolderDialog final : public QFileDialog {
    Q_OBJECT

public:
    explicit FileOrFolderDialog(QWidget* parent = nullptr);

    // The full path of the chosen file or folder; nothing when the dialog was cancelled.
    std::optional<QString> chosenPath() const;

    QPushButton* chooseFolderButton() const { return chooseFolderButton_; }

private:
    void chooseFolder();

    QPushButton* chooseFolderButton_ = nullptr;
    QString chosenFolder_;
};

}  // namespace quillora::qt
