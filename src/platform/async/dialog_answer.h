#pragma once

#include "platform/async/signal_awaiter.h"

#include <QDialog>
#include <QPointer>

#include <QCoroTask>

#include <optional>

namespace velora {

// Opens `dialog` window-modally with open() - never exec(), so no nested
// event loop - and completes with its result code (QDialog::Accepted,
// QDialog::Rejected or a done() code). Completes with nothing when the dialog
// is destroyed before it answers. The caller keeps ownership of the dialog.
inline QCoro::Task<std::optional<int>> awaitDialogResult(QDialog* dialog) {
    QPointer<QDialog> guard(dialog);
    // Listen before opening, so an answer given at once is not missed.
    auto answer = awaitSignal(dialog, &QDialog::finished);
    if (guard) guard->open();
    auto code = co_await answer;
    co_return code;
}

}  // namespace velora
