/*
 * Declares the registration form widget that RegisterPage embeds. The input widgets are reached
 * through plain accessors, while the form state lives outside the widget and is reached through a
 * guarded pointer. RegisterPage calls syncCountdown() each time the application becomes active
 * again, so the seconds shown can catch up with the clock.
 */
#pragma once

#include "features/auth/presentation/providers/register_provider.h"

#include <QPointer>
#include <QWidget>

#include <QCoroTask>

namespace velora {

class AgreementRow;
class AuthPrimaryButton;
class AuthTextField;
class PointerShield;
class ProviderContainer;
class SendCodeButton;

// The registration screen: phone number, SMS code and enterprise code. The
// form state belongs to RegisterNotifier, which also signs the new account in.
class DesktopRegisterPage : public QWidget {
    Q_OBJECT
public:
    explicit DesktopRegisterPage(ProviderContainer& container, QWidget* parent = nullptr);

    AuthTextField* phoneField() const { return phone_; }
    AuthTextField* codeField() const { return code_; }
    AuthTextField* inviteCodeField() const { return inviteCode_; }
    SendCodeButton* sendCodeButton() const { return sendCode_; }
    AuthPrimaryButton* registerButton() const { return submit_; }
    AgreementRow* agreementRow() const { return agreement_; }
    QWidget* form() const { return formBox_; }

    void syncCountdown();

protected:
    void mousePressEvent(QMouseEvent* event) override;

private:
    RegisterNotifier* notifier() const { return form_.data(); }
    void render();
    void sendCode();
    QCoro::Task<> handleSubmit();

    // QPointer turns null by itself when the notifier is destroyed, so notifier() can return null.
    // Code that resumes after a co_await has to test it again before use.
    QPointer<RegisterNotifier> form_;
    std::optional<RegisterResult> shownResult_;
    QWidget* formBox_ = nullptr;
    PointerShield* shield_ = nullptr;
    AuthTextField* phone_ = nullptr;
    AuthTextField* code_ = nullptr;
    AuthTextField* inviteCode_ = nullptr;
    SendCodeButton* sendCode_ = nullptr;
    AuthPrimaryButton* submit_ = nullptr;
    AgreementRow* agreement_ = nullptr;
};

}  // namespace velora
