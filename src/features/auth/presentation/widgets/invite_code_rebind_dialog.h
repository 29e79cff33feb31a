#pragma once

#include "features/profile/data/models/invite_code_invalid.h"
#include "features/auth/presentation/widgets/auth_modal_overlay.h"

#include <QCoroTask>

#include <optional>

class QLabel;
class QPushButton;

namespace velora {

class AuthPrimaryButton;
class AuthTextField;
class ProviderContainer;

// Shown when a sign-in was refused because the account's enterprise code is
// unbound or unusable: binds a new 6-character code with the refused
// sign-in's token so that the user can sign in again.
class InviteCodeRebindDialog : public AuthModalOverlay {
    Q_OBJECT
public:
    // Opens the dialog over the window of `context`; true only when it closed
    // after a successful bind.
    static QCoro::Task<bool> show(QWidget* context, ProviderContainer& container, InviteCodeInvalid refusal);
    // The dialog open over the window of `context`, or nullptr.
    static InviteCodeRebindDialog* openDialog(QWidget* context);

    static QString titleFor(InviteCodeStatus status);
    static QString messageFor(InviteCodeStatus status);
    // The refusal of a code before it is sent (trimmed first), or nothing.
    static std::optional<QString> codeError(const QString& typed);

    AuthTextField* field() const { return field_; }
    QPushButton* cancelButton() const { return cancel_; }
    QPushButton* buyButton() const { return buy_; }
    AuthPrimaryButton* bindButton() const { return bind_; }
    bool isSubmitting() const { return submitting_; }

private:
    InviteCodeRebindDialog(QWidget* context, ProviderContainer& container, InviteCodeInvalid refusal);
    QCoro::Task<> submit();
    void setSubmitting(bool submitting);
    void setError(const std::optional<QString>& error);

    ProviderContainer& container_;
    InviteCodeInvalid refusal_;
    AuthTextField* field_ = nullptr;
    QPushButton* cancel_ = nullptr;
    QPushButton* buy_ = nullptr;
    AuthPrimaryButton* bind_ = nullptr;
    bool submitting_ = false;
    std::optional<QString> error_;
};

}  // namespace velora
