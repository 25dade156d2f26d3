/*
 * Shows a modal, non-native Qt folder picker and returns the chosen folder's path, or an empty
 * string when the user cancels. The dialog is held through a QPointer, so a dialog destroyed
 * during its own exec loop is detected before its selection is read.
 */
#include "platform/winui/folder_dialog.h"

#include <QFileDialog>
#include <QPointer>

#include "platform/winui/application.h"
#include "platform/winui/qt_access.h"

namespace kw {

std::string BrowseForFolder(Form* owner, const std::string& title, const std::string& startFolder) {
    EnsureApplication();
    QWidget* parent = owner != nullptr ? WidgetOf(*owner) : nullptr;
    // Qt's own dialog, so it looks and behaves the same on every desktop and offscreen.
    QPointer<QFileDialog> dialog =
        new QFileDialog(parent, QString::fromStdString(title), QString::fromStdString(startFolder));
    dialog->setObjectName("BrowseForFolder");
    dialog->setFileMode(QFileDialog::Directory);
    dialog->setOption(QFileDialog::ShowDirsOnly, true);
    dialog->setOption(QFileDialog::DontUseNativeDialog, true);
    dialog->setWindowModality(Qt::ApplicationModal);
    std::string chosen;
    if (dialog->exec() == QDialog::Accepted && dialog && !dialog->selectedFiles().isEmpty()) {
        chosen = dialog->selectedFiles().first().toStdString();
    }
    // Deleting a null pointer does nothing, so this line also holds when the dialog is already
    // gone.
    delete dialog.data();
    return chosen;
}

}  // namespace kw
