#include "shared/utils/file_picker.h"

#include "platform/async/dialog_answer.h"

#include <QFileDialog>
#include <QPointer>

namespace velora {

QCoro::Task<QStringList> pickExistingFiles(QWidget* parent, QString title, QString nameFilter, bool several) {
    QPointer<QFileDialog> dialog = new QFileDialog(parent, title);
    dialog->setFileMode(several ? QFileDialog::ExistingFiles : QFileDialog::ExistingFile);
    if (!nameFilter.isEmpty()) dialog->setNameFilter(nameFilter);
    const std::optional<int> code = co_await awaitDialogResult(dialog.data());
    if (!dialog) co_return QStringList();  // closed with its window
    QStringList chosen = code == QDialog::Accepted ? dialog->selectedFiles() : QStringList();
    dialog->deleteLater();
    chosen.removeAll(QString());
    co_return chosen;
}

}  // namespace velora
