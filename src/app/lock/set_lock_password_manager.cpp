#include "app/lock/set_lock_password_manager.h"

#include "app/lock/lock_password_dialog.h"

#include <QCoroSignal>

namespace velora {

namespace {

// The pending result of the dialog now shown; completes once.
class PendingResult : public QObject {
    Q_OBJECT
public:
    void complete(bool outcome) {
        if (done_) return;
        done_ = true;
        Q_EMIT finished(outcome);
    }

Q_SIGNALS:
    void finished(bool outcome);

private:
    bool done_ = false;
};

QPointer<LockPasswordDialog>& shown() {
    static QPointer<LockPasswordDialog> dialog;
    return dialog;
}

QPointer<PendingResult>& pending() {
    static QPointer<PendingResult> result;
    return result;
}

void removeDialog() {
    if (LockPasswordDialog* dialog = shown()) {
        dialog->hide();
        dialog->deleteLater();
    }
    shown() = nullptr;
}

}  // namespace

QCoro::Task<bool> SetLockPasswordManager::show(QWidget* context) {
    hide();
    QWidget* window = context ? context->window() : nullptr;
    if (!window) co_return false;

    auto* result = new PendingResult;
    pending() = result;
    QPointer<PendingResult> mine(result);
    auto* dialog = new LockPasswordDialog(
        [mine](bool outcome) {
            if (pending() == mine) {
                removeDialog();
                pending() = nullptr;
            }
            if (mine) mine->complete(outcome);
        },
        window);
    // A dialog that goes with its window never answers: its result is false.
    QObject::connect(dialog, &QObject::destroyed, result, [mine]() {
        if (mine) mine->complete(false);
    });
    shown() = dialog;
    dialog->show();
    dialog->raise();

    // The result goes only once its answer has reached this task: deleted
    // on its own answer, a resumption still on its way would be lost with it.
    const bool outcome = co_await qCoro(result, &PendingResult::finished);
    if (mine) mine->deleteLater();
    co_return outcome;
}

void SetLockPasswordManager::hide() {
    removeDialog();
    if (PendingResult* result = pending()) {
        pending() = nullptr;
        result->complete(false);
    }
}

LockPasswordDialog* SetLockPasswordManager::current() { return shown(); }

}  // namespace velora

#include "set_lock_password_manager.moc"
