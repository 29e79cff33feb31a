#pragma once

#include "features/profile/data/api/user_api.h"
#include "platform/state/notifier.h"
#include "platform/state/provider.h"
#include "shared/utils/outcome.h"

#include <QCoroTask>
#include <QString>
#include <QWidget>

#include <optional>

namespace velora {

class DioRequest;

// Changes for ChangePasswordState::copyWith: an absent value keeps the
// current one; a clear flag empties its error whatever else is given.
struct ChangePasswordStateChanges {
    std::optional<bool> isLoading{};
    std::optional<bool> isChecking{};
    std::optional<bool> hasPassword{};
    std::optional<bool> showOldPassword{};
    std::optional<bool> showPassword{};
    std::optional<bool> showConfirmPassword{};
    std::optional<QString> oldPasswordError{};
    std::optional<QString> passwordError{};
    std::optional<QString> confirmPasswordError{};
    bool clearOldPasswordError = false;
    bool clearPasswordError = false;
    bool clearConfirmPasswordError = false;
};

// The password form: set mode while the account has no password, change
// mode once it has one.
struct ChangePasswordState {
    bool isLoading = false;
    bool isChecking = false;
    bool hasPassword = false;
    bool showOldPassword = false;
    bool showPassword = false;
    bool showConfirmPassword = false;
    std::optional<QString> oldPasswordError;
    std::optional<QString> passwordError;
    std::optional<QString> confirmPasswordError;

    ChangePasswordState copyWith(const ChangePasswordStateChanges& changes) const;
    bool operator==(const ChangePasswordState&) const = default;
};

// Sets or changes the login password. Passwords leave only RSA-encrypted
// with the server's key, fetched anew for every submit; neither they nor
// their encrypted form reach a log.
class ChangePasswordNotifier : public Notifier<ChangePasswordState> {
    Q_OBJECT
public:
    // `client`: the process's REST client when null.
    explicit ChangePasswordNotifier(DioRequest* client = nullptr, QObject* parent = nullptr);

    // Asks whether the account has a password; false (and the state left as
    // it was) when the query fails.
    QCoro::Task<bool> checkHasPassword();

    // Each writes its own error field (the text, or cleared when it passes).
    // Lengths count UTF-16 units of the text as typed.
    std::optional<QString> validateOldPassword(const QString& oldPassword);
    std::optional<QString> validatePassword(const QString& password, const std::optional<QString>& oldPassword);
    std::optional<QString> validateConfirmPassword(const QString& confirmation, const QString& password);

    void toggleOldPasswordVisibility();
    void togglePasswordVisibility();
    void toggleConfirmPasswordVisibility();

    // Sets the password (no old one given) or changes it. A server text
    // about the old password goes to its field, any other to the new one.
    QCoro::Task<Outcome> submit(std::optional<QString> oldPassword, QString password);

    // Tells the main window the settings window closed and hides the window
    // of `context`. In the main window itself it only goes back a route.
    static QCoro::Task<> closeSettingsWindow(QWidget* context);

    // The rule of a new password alone (no field written).
    static std::optional<QString> passwordRule(const QString& password, const std::optional<QString>& oldPassword);

private:
    void update(const ChangePasswordStateChanges& changes) { setState(state().copyWith(changes)); }
    // Records a failed submit: the text under its field, loading off.
    Outcome fail(const QString& text);

    UserApi api_;
};

// Page-scoped: disposed when its pane goes.
inline const Provider<ChangePasswordNotifier> changePasswordProvider{
    QStringLiteral("changePasswordProvider"), [](ProviderContainer&) { return new ChangePasswordNotifier; },
    ProviderOptions{.keepAlive = false, .resetOnSignOut = false}};

}  // namespace velora
