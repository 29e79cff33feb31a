/*
 * Opens file dialogs without blocking and remembers the folder last used. Both pickers create the
 * dialog through newDialog, which asks pickerStartFolder for its folder, then await the answer,
 * read the selection and pass it to rememberPickerFolder. The remembered folder is read and
 * written only while UserStorage is initialized; otherwise the fallback for the picker's kind
 * applies.
 */
#include "shared/utils/file_picker.h"

#include "core/storage/user_storage.h"
#include "platform/async/dialog_answer.h"

#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QPointer>
#include <QStandardPaths>

namespace velora {

namespace {
QString fallbackFolder(PickerFolder kind) {
    QString folder;
    if (kind == PickerFolder::pictures)
        folder = QStandardPaths::writableLocation(QStandardPaths::PicturesLocation);
    else if (kind == PickerFolder::saving)
        folder = QStandardPaths::writableLocation(QStandardPaths::DownloadLocation);
    // For PickerFolder::files the folder is still empty here, so it becomes the home folder, as
    // does a standard folder that does not exist on disk.
    if (folder.isEmpty() || !QFileInfo(folder).isDir()) folder = QDir::homePath();
    return folder;
}

// The dialog a picker opens, in the start folder of `kind`.
QFileDialog* newDialog(QWidget* parent, const QString& title, PickerFolder kind) {
    return new QFileDialog(parent, title, pickerStartFolder(kind));
}
}  // namespace

QString pickerStartFolder(PickerFolder kind) {
    if (UserStorage::instance().isInitialized()) {
        const std::optional<QString> last = UserStorage::instance().getLastFileFolder();
        // A remembered folder can have been deleted or unmounted since, so it is checked again for
        // each dialog.
        if (last && QDir::isAbsolutePath(*last) && QFileInfo(*last).isDir()) return *last;
    }
    return fallbackFolder(kind);
}

void rememberPickerFolder(const QString& chosenPath) {
    // Dialogs answer absolute paths; a relative one would name the working folder.
    if (!QDir::isAbsolutePath(chosenPath) || !UserStorage::instance().isInitialized()) return;
    // absolutePath() drops the last part: /data/a/x.png gives /data/a. This also works for a save
    // target that does not exist yet.
    const QString folder = QFileInfo(chosenPath).absolutePath();
    if (QFileInfo(folder).isDir()) UserStorage::instance().setLastFileFolder(folder);
}

QCoro::Task<QStringList> pickExistingFiles(QWidget* parent, QString title, QString nameFilter, bool several,
                                           PickerFolder kind) {
    // The guard turns null if the parent's destruction deletes the dialog during the wait.
    QPointer<QFileDialog> dialog = newDialog(parent, title, kind);
    dialog->setFileMode(several ? QFileDialog::ExistingFiles : QFileDialog::ExistingFile);
    if (!nameFilter.isEmpty()) dialog->setNameFilter(nameFilter);
    const std::optional<int> code = co_await awaitDialogResult(dialog.data());
    if (!dialog) co_return QStringList();  // closed with its window
    // An empty code does not equal Accepted, so a wait that ended without an answer counts as
    // cancelled.
    QStringList chosen = code == QDialog::Accepted ? dialog->selectedFiles() : QStringList();
    dialog->deleteLater();
    chosen.removeAll(QString());
    if (!chosen.isEmpty()) rememberPickerFolder(chosen.first());
    co_return chosen;
}

QCoro::Task<std::optional<QString>> pickSaveFile(QWidget* parent, QString title, QString suggestedName) {
    QPointer<QFileDialog> dialog = newDialog(parent, title, PickerFolder::saving);
    dialog->setAcceptMode(QFileDialog::AcceptSave);
    dialog->setFileMode(QFileDialog::AnyFile);
    dialog->selectFile(suggestedName);
    const std::optional<int> code = co_await awaitDialogResult(dialog.data());
    if (!dialog) co_return std::nullopt;  // closed with its window
    // value(0) gives an empty string for an empty list, which the test below turns into nullopt.
    // The selection is copied before the dialog is scheduled for deletion.
    const QString target = dialog->selectedFiles().value(0);
    dialog->deleteLater();
    if (code != QDialog::Accepted || target.isEmpty()) co_return std::nullopt;
    rememberPickerFolder(target);
    co_return target;
}

}  // namespace velora
