/*
 * Declares the password pane, a widget whose three inputs, eye buttons and error labels are tied
 * to a ChangePasswordNotifier. The notifier owns the rules and the requests, and the page keeps
 * pointers to what it shows. The inline accessors hand out those pointers without checks, so a
 * caller must allow for null before using one.
 */
#pragma once

#include "features/settings/presentation/account_pages/account_pane_parts.h"
#include "features/settings/presentation/account_pages/change_password_provider.h"

#include <QCoroTask>

#include <QLabel>
#include <QPointer>
#include <QWidget>

namespace velora {


class DesktopCenteredInput;
class PasswordEyeButton;
class ProviderContainer;

// "修改密码": the old, new and confirmed password in a card; sets a first
// password or changes the one the account has, then closes the settings
// window one second after a success.
class ChangePasswordPage : public QWidget {
    Q_OBJECT
public:
    static constexpr int kCloseDelayMs = 1000;

    explicit ChangePasswordPage(ProviderContainer* container, QWidget* parent = nullptr);

    DesktopCenteredInput* oldInput() const { return old_; }
    DesktopCenteredInput* newInput() const { return new_; }
    DesktopCenteredInput* confirmInput() const { return confirm_; }
    QLabel* oldError() const { return oldError_; }
    QLabel* newError() const { return newError_; }
    QLabel* confirmError() const { return confirmError_; }
    QLabel* confirmCheck() const { return check_; }
    AccountSubmitButton* submitButton() const { return submit_; }
    AccountPaneCard* card() const { return card_; }
    ChangePasswordNotifier* notifier() const { return notifier_; }

    QCoro::Task<> handleSubmit();

private:
    void redraw();

    // The container and the notifier are held through QPointer because they can be destroyed while
    // the page still stands. Each then reads as null, also through notifier(), so test them again
    // after every co_await.
    QPointer<ProviderContainer> container_;
    QPointer<ChangePasswordNotifier> notifier_;
    AccountPaneCard* card_ = nullptr;
    DesktopCenteredInput* old_ = nullptr;
    DesktopCenteredInput* new_ = nullptr;
    DesktopCenteredInput* confirm_ = nullptr;
    PasswordEyeButton* oldEye_ = nullptr;
    PasswordEyeButton* newEye_ = nullptr;
    PasswordEyeButton* confirmEye_ = nullptr;
    QLabel* check_ = nullptr;
    QLabel* oldError_ = nullptr;
    QLabel* newError_ = nullptr;
    QLabel* confirmError_ = nullptr;
    AccountSubmitButton* submit_ = nullptr;
};

}  // namespace velora
