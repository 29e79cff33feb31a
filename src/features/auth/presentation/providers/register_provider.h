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

enum class RegisterResult { success, failed };

// Changes for RegisterState::copyWith: an absent value keeps the current one
// (so registerResult never goes back to none); a clear flag empties its error
// field and wins over a value given with it.
struct RegisterStateChanges {
    std::optional<bool> isLoading{};
    std::optional<bool> isSendingCode{};
    std::optional<bool> phoneExists{};
    std::optional<bool> isAgreed{};
    std::optional<int> countdown{};
    std::optional<RegisterResult> registerResult{};
    std::optional<QString> phoneError{};
    std::optional<QString> codeError{};
    std::optional<QString> inviteCodeError{};
    bool clearPhoneError = false;
    bool clearCodeError = false;
    bool clearInviteCodeError = false;
};

// The registration form.
struct RegisterState {
    using Changes = RegisterStateChanges;

    bool isLoading = false;
    bool isSendingCode = false;
    bool phoneExists = false;
    bool isAgreed = false;
    int countdown = 0;
    std::optional<RegisterResult> registerResult;
    std::optional<QString> phoneError;
    std::optional<QString> codeError;
    std::optional<QString> inviteCodeError;

    RegisterState copyWith(const RegisterStateChanges& changes) const;
    bool operator==(const RegisterState&) const = default;
};

// Registration with phone, SMS code and enterprise code, followed by the
// sign-in sequence for the new account.
class RegisterNotifier : public Notifier<RegisterState> {
    Q_OBJECT
public:
    explicit RegisterNotifier(AccountFormDeps deps = {}, QObject* parent = nullptr);

    // Cancels the countdown and publishes the start state.
    void resetState();
    void onPhoneChanged(const QString& phone);
    void toggleAgreement(bool value);
    QCoro::Task<bool> sendCode(QString phone);
    bool validatePhone(const QString& phone);
    bool validateCode(const QString& code);
    bool validateInviteCode(const QString& code);
    QCoro::Task<> submitRegister(QString phone, QString code, QString enterpriseCode);
    void syncCountdown();

private:
    QCoro::Task<> checkPhoneExists(QString phone);
    void update(const RegisterStateChanges& changes);

    AccountFormDeps deps_;
    UserApi api_;
    SmsCountdown countdown_;
    QString typedPhone_;  // the phone text the last onPhoneChanged gave
};

inline const Provider<RegisterNotifier> registerProvider{
    QStringLiteral("registerProvider"),
    [](ProviderContainer& container) {
        AccountFormDeps deps;
        deps.container = &container;
        return new RegisterNotifier(deps);
    },
    ProviderOptions{.keepAlive = true, .resetOnSignOut = true}};

}  // namespace velora
