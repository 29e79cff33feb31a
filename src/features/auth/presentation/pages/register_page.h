#pragma once

#include <QWidget>

namespace velora {

class DesktopRegisterPage;
class ProviderContainer;

// The page of "/register". Its texts keep their size whatever font size the
// user chose; each return of the application to the foreground recomputes
// the SMS countdown.
class RegisterPage : public QWidget {
    Q_OBJECT
public:
    explicit RegisterPage(ProviderContainer& container, QWidget* parent = nullptr);

    DesktopRegisterPage* screen() const { return screen_; }

private:
    DesktopRegisterPage* screen_;
};

}  // namespace velora
