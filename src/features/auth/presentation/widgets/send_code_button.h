#pragma once

#include <QPushButton>
#include <QString>

namespace velora {

// The send-code button at the end of an SMS-code field.
class SendCodeButton : public QPushButton {
    Q_OBJECT
public:
    explicit SendCodeButton(QWidget* parent = nullptr);

    // "发送中..." while a code is being sent, "获取验证码" when the countdown
    // is below 1, otherwise the seconds followed by "s".
    static QString label(bool isSendingCode, int countdown);
    // Enabled only with no countdown, no request running and a valid mobile
    // number as typed.
    static bool isUsable(int countdown, bool isSendingCode, const QString& phone);

    void apply(bool isSendingCode, int countdown, const QString& phone);
    void setScale(double scale);
};

}  // namespace velora
