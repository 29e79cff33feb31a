#pragma once

#include "features/auth/presentation/widgets/auth_modal_overlay.h"

#include <QCoroTask>

class QLabel;
class QPushButton;

namespace velora {

// "隐私协议": asks the user to accept the user agreement and the privacy
// policy. Opening a link leaves it open; a tap outside it does nothing.
class AgreementConfirmDialog : public AuthModalOverlay {
    Q_OBJECT
public:
    // Opens the dialog over the window of `context`; true after "同意",
    // false after "取消" or when it closes in any other way.
    static QCoro::Task<bool> show(QWidget* context);
    // The dialog open over the window of `context`, or nullptr.
    static AgreementConfirmDialog* openDialog(QWidget* context);

    QPushButton* agreeButton() const { return agree_; }
    QPushButton* cancelButton() const { return cancel_; }
    QLabel* sentenceLabel() const { return sentence_; }

    static QString sentence();

private:
    explicit AgreementConfirmDialog(QWidget* context);

    QLabel* sentence_ = nullptr;
    QPushButton* cancel_ = nullptr;
    QPushButton* agree_ = nullptr;
};

}  // namespace velora
