#pragma once

#include "shared/widgets/dialogs/window_card.h"

#include <QString>
#include <QWidget>

#include <QCoroTask>

#include <functional>
#include <optional>

class QLabel;
class QPushButton;

namespace velora {

// The modal confirmation card drawn over its window. Clicking outside the card
// dismisses it. finished() answers true when confirmed, false when cancelled
// or dismissed.
class ConfirmDialog : public WindowCard {
    Q_OBJECT
public:
    ConfirmDialog(QWidget* window, const QString& title, const QString& content, const QString& confirmText,
                  bool isDangerous);
    QPushButton* confirmButton() const { return confirm_; }
    QPushButton* cancelButton() const { return cancel_; }

private:
    QPushButton* confirm_ = nullptr;
    QPushButton* cancel_ = nullptr;
};

class DialogUtil {
public:
    // Completes with true after a confirmation, with nothing after "取消" or a
    // dismissal. No nested event loop: the answer is awaited as a signal.
    static QCoro::Task<std::optional<bool>> showConfirmDialog(QWidget* context, QString title, QString content,
                                                              QString confirmText = QStringLiteral("确定"),
                                                              bool isDangerous = false,
                                                              std::function<void()> onConfirm = {});
    // The dialog now open over the window of `context`, or nullptr.
    static ConfirmDialog* openDialog(QWidget* context);
};

}  // namespace velora
