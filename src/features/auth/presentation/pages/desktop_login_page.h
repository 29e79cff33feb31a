/*
 * Declares the sign-in page, which keeps pointers to its widgets and weak pointers to the
 * container and the form's notifier. State changes come in through the watched notifier and reach
 * the widgets in render(), while login() carries out the sign-in as a coroutine.
 */
#pragma once

#include "features/auth/presentation/providers/login_provider.h"

#include <QPointer>
#include <QWidget>

#include <QCoroTask>

class QPushButton;

namespace velora {

class AgreementRow;
class AuthPrimaryButton;
class AuthTextField;
class PasswordEyeButton;
class ProviderContainer;
class SendCodeButton;

// The sign-in screen: account and password, or phone number and SMS code.
// The form state belongs to LoginNotifier; the sign-in itself runs through
// the sign-in holder.
class DesktopLoginPage : public QWidget {
    Q_OBJECT
public:
    explicit DesktopLoginPage(ProviderContainer& container, QWidget* parent = nullptr);

    // The widgets belong to the page's Qt object tree and go with it, so callers must not delete
    // them or keep the pointers longer than the page.
    AuthTextField* accountField() const { return account_; }
    AuthTextField* passwordField() const { return password_; }
    AuthTextField* codeField() const { return code_; }
    PasswordEyeButton* eyeButton() const { return eye_; }
    SendCodeButton* sendCodeButton() const { return sendCode_; }
    AuthPrimaryButton* loginButton() const { return login_; }
    QPushButton* registerButton() const { return register_; }
    QPushButton* modeLink() const { return modeLink_; }
    QPushButton* forgotLink() const { return forgot_; }
    AgreementRow* agreementRow() const { return agreement_; }

    void syncCountdown();

protected:
    void mousePressEvent(QMouseEvent* event) override;

private:
    LoginNotifier* form() const;
    void render();
    void clearFieldFocus();
    void applyMode(LoginType type);
    // Callers check isLoggingIn first; the coroutine does not.
    QCoro::Task<> login();
    void sendCode();

    // Kept for login(), which reads the sign-in holder from it and passes it to the invite code
    // dialog.
    QPointer<ProviderContainer> container_;
    QPointer<LoginNotifier> form_;
    // The mode the widgets are laid out for, empty until the first render() with a notifier.
    std::optional<LoginType> shownMode_;
    AuthTextField* account_ = nullptr;
    AuthTextField* password_ = nullptr;
    AuthTextField* code_ = nullptr;
    PasswordEyeButton* eye_ = nullptr;
    SendCodeButton* sendCode_ = nullptr;
    AuthPrimaryButton* login_ = nullptr;
    QPushButton* register_ = nullptr;
    QPushButton* modeLink_ = nullptr;
    QPushButton* forgot_ = nullptr;
    AgreementRow* agreement_ = nullptr;
};

}  // namespace velora
