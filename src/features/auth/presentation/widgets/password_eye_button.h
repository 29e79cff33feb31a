#pragma once

#include <QToolButton>

namespace velora {

// The eye at the end of a password field: a closed eye while the password
// is masked, an open eye while it is shown.
class PasswordEyeButton : public QToolButton {
    Q_OBJECT
public:
    explicit PasswordEyeButton(QWidget* parent = nullptr);
    void setPasswordShown(bool shown);
    bool isPasswordShown() const { return shown_; }

private:
    bool shown_ = false;
};

}  // namespace velora
