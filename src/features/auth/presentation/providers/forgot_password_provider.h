/*
 * Declares the password-reset form: its state, the set of changes applied to it, the holder that
 * runs it and the provider that creates the holder. The holder never edits a field in place; it
 * describes a change, copyWith merges that into a copy, and the copy becomes the new state. The
 * page reports typing through onPhoneChanged, asks for a code and then submits, while errors and
 * progress come back through the state.
 */
#pragma once

#include "features/profile/data/api/user_api.h"
#include "features/auth/presentation/providers/account_form_deps.h"
#include "features/auth/presentation/providers/sms_countdown.h"
#include "platform/state/notifier.h"
#include "platform/state/provider.h"

#include <QCoroTask>
#include <QString>

#include <optional>

namespace velora {

// Changes for ForgotPasswordState::copyWith: an absent value keeps the
// current one; a clear flag empties its error field and wins over a value
// given with it.
struct ForgotPasswordStateChanges {
    std::optional<bool> isLoading{};
    std::optional<bool> isSendingCode{};
    std::optional<bool> phoneExists{};
    std::optional<int> countdown{};
    // Absent here means "leave the error as it is", not "no error"; removing one takes the
    // matching clear flag.
    std::optional<QString> phoneError{};
    std::optional<QString> codeError{};
    std::optional<QString> newPasswordError{};
    std::optional<QString> confirmPasswordError{};
    bool clearPhoneError = false;
    bool clearCodeError = false;
    bool clearNewPasswordError = false;
    bool clearConfirmPasswordError = false;
};

// The password-reset form.
struct ForgotPasswordState {
    using Changes = ForgotPasswordStateChanges;

    bool isLoading = false;
    bool isSendingCode = false;
    // True until a check says otherwise, so the form is not blocked before the first answer.
    bool phoneExists = true;
    int countdown = 0;
    std::optional<QString> phoneError;
    std::optional<QString> codeError;
    std::optional<QString> newPasswordError;
    std::optional<QString> confirmPasswordError;

    ForgotPasswordState copyWith(const ForgotPasswordStateChanges& changes) const;
    bool operator==(const ForgotPasswordState&) const = default;
};

// Password reset by SMS code. Ends with its page.
class ForgotPasswordNotifier : public Notifier<ForgotPasswordState> {
    Q_OBJECT
public:
    explicit ForgotPasswordNotifier(AccountFormDeps deps = {}, QObject* parent = nullptr);

    void onPhoneChanged(const QString& phone);
    QCoro::Task<bool> sendCode(QString phone);
    bool validatePhone(const QString& phone);
    bool validateCode(const QString& code);
    bool validateNewPassword(const QString& password);
    bool validateConfirmPassword(const QString& confirmation, const QString& password);
    // True once the reset succeeded. False means an invalid field, a failed step with its error in
    // the state, or a holder destroyed meanwhile.
    QCoro::Task<bool> submitReset(QString phone, QString code, QString newPassword);
    void syncCountdown();

private:
    QCoro::Task<> checkPhoneExists(QString phone);
    void update(const ForgotPasswordStateChanges& changes);

    AccountFormDeps deps_;
    UserApi api_;
    SmsCountdown countdown_;
    QString typedPhone_;  // the phone text the last onPhoneChanged gave
};

inline const Provider<ForgotPasswordNotifier> forgotPasswordProvider{
    QStringLiteral("forgotPasswordProvider"),
    [](ProviderContainer& container) {
        // Only the container is set; the other members keep their defaults.
        AccountFormDeps deps;
        deps.container = &container;
        return new ForgotPasswordNotifier(deps);
    },
    ProviderOptions{.keepAlive = false, .resetOnSignOut = false}};

}  // namespace velora
