/*
 * Draws the password eye as a flat icon button that takes no keyboard focus. It does not toggle
 * itself on a click: the icon changes only through setPasswordShown.
 */
#include "features/auth/presentation/widgets/password_eye_button.h"

#include "features/auth/presentation/widgets/auth_icons.h"
#include "features/auth/presentation/widgets/auth_style.h"

namespace velora {

PasswordEyeButton::PasswordEyeButton(QWidget* parent) : QToolButton(parent) {
    setObjectName(QStringLiteral("passwordEyeButton"));
    setCursor(Qt::PointingHandCursor);
    setFocusPolicy(Qt::NoFocus);
    setAutoRaise(true);
    setStyleSheet(QStringLiteral("QToolButton{border:none;background:transparent;}"));
    setIconSize(QSize(20, 20));
    // Starts from the opposite value so that the call below gets past its equality check and sets
    // the first icon.
    shown_ = true;
    setPasswordShown(false);
}

void PasswordEyeButton::setPasswordShown(bool shown) {
    if (shown_ == shown) return;
    shown_ = shown;
    setIcon(QIcon(authIcon(shown ? AuthIcon::eyeOpen : AuthIcon::eyeClosed, 20, devicePixelRatioF(),
                           AuthStyle::secondaryText())));
}

}  // namespace velora
