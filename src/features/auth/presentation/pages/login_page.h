#pragma once

#include <QWidget>

namespace velora {

class DesktopLoginPage;
class ProviderContainer;

// The page of "/login". Its texts keep their size whatever font size the
// user chose; each return of the application to the foreground recomputes
// the SMS countdown.
class LoginPage : public QWidget {
    Q_OBJECT
public:
    explicit LoginPage(ProviderContainer& container, QWidget* parent = nullptr);

    DesktopLoginPage* screen() const { return screen_; }

private:
    DesktopLoginPage* screen_;
};

}  // namespace velora
