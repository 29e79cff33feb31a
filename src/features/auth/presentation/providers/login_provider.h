#pragma once

#include "features/profile/data/api/user_api.h"
#include "features/auth/presentation/providers/account_form_deps.h"
#include "features/auth/presentation/providers/sms_countdown.h"
#include "features/auth/presentation/providers/user_storage_provider.h"
#include "platform/state/notifier.h"
#include "platform/state/provider.h"
#include "platform/state/provider_container.h"
#include "shared/utils/outcome.h"

#include <QCoroTask>
#include <QString>

#include <optional>

namespace velora {

enum class LoginType { sms, password };

// Changes for LoginState::copyWith: an absent value keeps the current one; a
// clear flag empties its error field and wins over a value given with it.
struct LoginStateChanges {
    std::optional<LoginType> loginType{};
    std::optional<bool> isAgreed{};
    std::optional<bool> isLoggingIn{};
    std::optional<bool> showPassword{};
    std::optional<bool> isSendingCode{};
    std::optional<bool> phoneExists{};
    std::optional<int> countdown{};
    std::optional<bool> isAccountLocked{};
    std::optional<int> remainingMinutes{};
    std::optional<QString> accountError{};
    std::optional<QString> passwordError{};
    std::optional<QString> codeError{};
    bool clearAccountError = false;
    bool clearPasswordError = false;
    bool clearCodeError = false;
};

// The sign-in form.
struct LoginState {
    using Changes = LoginStateChanges;

    LoginType loginType = LoginType::sms;
    bool isAgreed = false;
    bool isLoggingIn = false;       // set by the page while a sign-in runs
    bool showPassword = false;
    bool isSendingCode = false;
    bool phoneExists = true;        // the last account check found the phone
    int countdown = 0;              // seconds before a new code may be asked for
    bool isAccountLocked = false;   // the local wrong-password lock holds
    int remainingMinutes = 0;
    std::optional<QString> accountError;
    std::optional<QString> passwordError;
    std::optional<QString> codeError;  // also the agreement and send-code errors

    LoginState copyWith(const LoginStateChanges& changes) const;
    bool operator==(const LoginState&) const = default;
};

// Sign-in by SMS code or password: field checks, the send-code countdown,
// the local wrong-password lock and the enterprise-code rebind. The page runs
// the sign-in itself through the sign-in holder.
class LoginNotifier : public Notifier<LoginState> {
    Q_OBJECT
public:
    static constexpr int maxPasswordAttempts = 5;
    static constexpr qint64 lockDurationMs = 5 * 60 * 1000;

    explicit LoginNotifier(AccountFormDeps deps = {}, QObject* parent = nullptr);

    void switchLoginType(LoginType type);
    // Clears the account and password errors and the lock flag; from 3
    // characters on runs the lock check, and for an 11-character phone
    // number starts the account check.
    void onAccountChanged(const QString& account);
    void togglePasswordVisibility();
    void toggleAgreement(bool value);
    void setLoggingIn(bool value);
    void setCodeError(const QString& text);

    QCoro::Task<bool> sendCode(QString phone);
    bool validateInputs(const QString& account, const QString& code, const QString& password);
    // Routes a failed password sign-in to the lock count or the password field.
    void handlePasswordLoginFailure(const QString& account, const QString& message);
    // Counts one wrong password for `account`; the fifth locks it.
    void handlePasswordError(const QString& account);
    // Success, or a message for the user.
    QCoro::Task<Outcome> bindInviteCode(QString enterpriseCode, QString token);
    void syncCountdown();

private:
    QCoro::Task<> checkAccountExists(QString account);
    void checkAccountLockStatus(const QString& account);
    void update(const LoginStateChanges& changes);
    UserStorage& storage() const;

    AccountFormDeps deps_;
    UserApi api_;
    SmsCountdown countdown_;
    QString typedAccount_;  // the account text the last onAccountChanged gave
};

inline const Provider<LoginNotifier> loginProvider{
    QStringLiteral("loginProvider"),
    [](ProviderContainer& container) {
        AccountFormDeps deps;
        deps.container = &container;
        deps.storage = &container.read(userStorageProvider)->storage();
        return new LoginNotifier(deps);
    },
    ProviderOptions{.keepAlive = true, .resetOnSignOut = true}};

}  // namespace velora
