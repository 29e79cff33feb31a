#pragma once

#include <QWidget>

namespace velora {

class DesktopForgotPasswordPage;
class ProviderContainer;

// The page of "/forgot-password". Unlike the other account pages it follows
// the user's font size; each return of the application to the foreground
// recomputes the SMS countdown.
class ForgotPasswordPage : public QWidget {
    Q_OBJECT
public:
    explicit ForgotPasswordPage(ProviderContainer& container, QWidget* parent = nullptr);

    DesktopForgotPasswordPage* screen() const { return screen_; }

private:
    DesktopForgotPasswordPage* screen_;
};

}  // namespace velora
