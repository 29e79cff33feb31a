/*
 * Shows the state of a code request that is handed to it. It runs no timer and keeps no countdown
 * or phone number, so a change in them appears only after another call of apply.
 */
#include "features/auth/presentation/widgets/send_code_button.h"

#include "features/auth/presentation/providers/account_form_rules.h"
#include "features/auth/presentation/widgets/auth_style.h"

namespace velora {

SendCodeButton::SendCodeButton(QWidget* parent) : QPushButton(parent) {
    setObjectName(QStringLiteral("sendCodeButton"));
    setFocusPolicy(Qt::NoFocus);
    setCursor(Qt::PointingHandCursor);
    setStyleSheet(QStringLiteral("QPushButton{border:none;background:transparent;padding:0 4px;color:%1;}"
                                 "QPushButton:disabled{color:%2;}")
                      .arg(AuthStyle::css(AuthStyle::blue()), AuthStyle::css(AuthStyle::grey())));
    setScale(1.0);
    apply(false, 0, QString());
}

QString SendCodeButton::label(bool isSendingCode, int countdown) {
    // Sending wins over the countdown: label(true, 30) gives the sending text, label(false, 30)
    // gives "30s".
    if (isSendingCode) return QStringLiteral("发送中...");
    if (countdown < 1) return QStringLiteral("获取验证码");
    return QString::number(countdown) + QLatin1Char('s');
}

bool SendCodeButton::isUsable(int countdown, bool isSendingCode, const QString& phone) {
    // Needs exactly 0, so a countdown handed in has to end at 0 and not below it.
    return countdown == 0 && !isSendingCode && AccountFormRules::isValidPhone(phone);
}

void SendCodeButton::apply(bool isSendingCode, int countdown, const QString& phone) {
    setText(label(isSendingCode, countdown));
    setEnabled(isUsable(countdown, isSendingCode, phone));
}

void SendCodeButton::setScale(double scale) {
    // The font is set first because the width below is measured with it.
    setFont(AuthStyle::font(14, QFont::Medium, scale));
    // Wide enough for "获取验证码" so the field does not jump while counting.
    setMinimumWidth(fontMetrics().horizontalAdvance(QStringLiteral("获取验证码")) + 10);
}

}  // namespace velora
