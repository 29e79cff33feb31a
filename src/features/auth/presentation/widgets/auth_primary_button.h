#pragma once

#include "platform/clock/clock.h"

#include <QColor>
#include <QPushButton>

namespace velora {

// The filled main button of the account forms. While busy it shows a small
// white progress ring instead of its label and ignores taps and keys; with
// greyWhileBusy it also turns grey then.
class AuthPrimaryButton : public QPushButton {
    Q_OBJECT
public:
    AuthPrimaryButton(const QString& label, bool greyWhileBusy, QWidget* parent = nullptr);

    void setBusy(bool busy);
    bool isBusy() const { return busy_; }
    void setScale(double scale);

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;

private:
    bool greyWhileBusy_;
    bool busy_ = false;
    bool hovered_ = false;
    int angle_ = 0;
    ClockTimer spin_;
};

}  // namespace velora
