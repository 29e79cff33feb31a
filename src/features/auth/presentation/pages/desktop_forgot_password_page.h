#pragma once

#include "features/auth/presentation/providers/forgot_password_provider.h"

#include <QPointer>
#include <QWidget>

#include <QCoroTask>

#include <optional>

class QLabel;

namespace velora {

class AuthPrimaryButton;
class AuthTextField;
class PasswordEyeButton;
class PointerShield;
class ProviderContainer;
class SendCodeButton;

// The password-reset screen: phone number, SMS code, the new password and
// its repetition. The form state belongs to ForgotPasswordNotifier. Unlike
// the other account pages it follows the user's font size.
class DesktopForgotPasswordPage : public QWidget {
    Q_OBJECT
public:
    explicit DesktopForgotPasswordPage(ProviderContainer& container, QWidget* parent = nullptr);

    // Whether the green tick shows: both password fields hold the same
    // non-empty text and no new-password message is shown.
    static bool showsMatchTick(const QString& password, const QString& newPassword,
                               const std::optional<QString>& newPasswordError);

    AuthTextField* phoneField() const { return phone_; }
    AuthTextField* codeField() const { return code_; }
    AuthTextField* passwordField() const { return password_; }
    AuthTextField* newPasswordField() const { return newPassword_; }
    PasswordEyeButton* passwordEye() const { return passwordEye_; }
    PasswordEyeButton* newPasswordEye() const { return newPasswordEye_; }
    QLabel* matchTick() const { return tick_; }
    SendCodeButton* sendCodeButton() const { return sendCode_; }
    AuthPrimaryButton* confirmButton() const { return submit_; }
    QWidget* form() const { return formBox_; }
    double textScale() const { return scale_; }

    void syncCountdown();
    void setTextScale(double scale);

protected:
    void mousePressEvent(QMouseEvent* event) override;

private:
    ForgotPasswordNotifier* notifier() const { return form_.data(); }
    void render();
    void sendCode();
    QCoro::Task<> handleSubmit();

    QPointer<ForgotPasswordNotifier> form_;
    double scale_ = 1.0;
    int tickSize_ = 0;  // the size the tick was drawn at
    bool passwordShown_ = false;
    bool newPasswordShown_ = false;
    QLabel* heading_ = nullptr;
    QWidget* formBox_ = nullptr;
    PointerShield* shield_ = nullptr;
    AuthTextField* phone_ = nullptr;
    AuthTextField* code_ = nullptr;
    AuthTextField* password_ = nullptr;
    AuthTextField* newPassword_ = nullptr;
    PasswordEyeButton* passwordEye_ = nullptr;
    PasswordEyeButton* newPasswordEye_ = nullptr;
    QLabel* tick_ = nullptr;
    SendCodeButton* sendCode_ = nullptr;
    AuthPrimaryButton* submit_ = nullptr;
};

}  // namespace velora
