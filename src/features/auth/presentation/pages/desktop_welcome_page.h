#pragma once

#include <QWidget>

class QPushButton;

namespace velora {

// The first screen of every launch: the two ways in, signing in and
// registering.
class DesktopWelcomePage : public QWidget {
    Q_OBJECT
public:
    explicit DesktopWelcomePage(QWidget* parent = nullptr);

    QPushButton* loginButton() const { return login_; }
    QPushButton* registerButton() const { return register_; }

private:
    QPushButton* login_ = nullptr;
    QPushButton* register_ = nullptr;
};

}  // namespace velora
