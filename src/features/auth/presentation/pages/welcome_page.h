#pragma once

#include <QWidget>

namespace velora {

class DesktopWelcomePage;
class ProviderContainer;

// The page of "/welcome". Its texts keep their size whatever font size the
// user chose.
class WelcomePage : public QWidget {
    Q_OBJECT
public:
    explicit WelcomePage(ProviderContainer& container, QWidget* parent = nullptr);

    DesktopWelcomePage* screen() const { return screen_; }

private:
    DesktopWelcomePage* screen_;
};

}  // namespace velora
