#pragma once

#include <QPointer>
#include <QWidget>

#include <QCoroTask>

namespace velora {

class LockPasswordDialog;

// Opens the set-lock-password dialog over the window of a view. One dialog
// at a time: a new show() removes the earlier dialog, whose result is false.
class SetLockPasswordManager {
public:
    // True when a new lock password was saved; false when the dialog was
    // cancelled, replaced, removed by hide() or nothing could be stored.
    static QCoro::Task<bool> show(QWidget* context);
    // Removes the dialog, if any; a pending result becomes false.
    static void hide();
    // The dialog now shown, or nullptr.
    static LockPasswordDialog* current();
};

}  // namespace velora
