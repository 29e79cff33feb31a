/*
 * Lays out the window buttons and an optional back arrow by hand, without a layout, and turns
 * mouse presses between them into window moves. A press passes through isDragArea(), and its
 * result goes to drag_ together with the event; moves and releases are then simply forwarded to
 * it.
 */
#include "features/auth/presentation/widgets/auth_top_strip.h"

#include "features/auth/presentation/widgets/auth_icons.h"
#include "features/auth/presentation/widgets/auth_style.h"
#include "shared/widgets/window_controls.h"

#include <QMouseEvent>
#include <QResizeEvent>
#include <QToolButton>

namespace velora {

AuthTopStrip::AuthTopStrip(std::function<void()> onBack, QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("authTopStrip"));
    setFixedHeight(AuthStyle::topStripHeight);
    controls_ = new WindowControls(WindowControls::minimizeButton | WindowControls::closeButton, this);
    controls_->setButtonSize(40, 32);
    // Fixes the width that resizeEvent() needs to align the buttons to the right edge.
    controls_->adjustSize();
    // Without a handler there is no arrow, and backButton() returns null.
    if (!onBack) return;
    back_ = new QToolButton(this);
    back_->setObjectName(QStringLiteral("authBackButton"));
    back_->setCursor(Qt::PointingHandCursor);
    back_->setAutoRaise(true);
    back_->setFocusPolicy(Qt::NoFocus);
    back_->setIcon(QIcon(authIcon(AuthIcon::backArrow, 22, devicePixelRatioF(), AuthStyle::text())));
    back_->setIconSize(QSize(22, 22));
    back_->setFixedSize(36, 36);
    back_->setStyleSheet(QStringLiteral("QToolButton{border:none;border-radius:18px;background:transparent;}"
                                        "QToolButton:hover{background:rgba(0,0,0,12);}"));
    // Centred vertically: (60 - 36) / 2 = 12, the same as the left margin.
    back_->move(12, (AuthStyle::topStripHeight - 36) / 2);
    connect(back_, &QToolButton::clicked, this, [onBack = std::move(onBack)] { onBack(); });
}

bool AuthTopStrip::isDragArea(int x) const {
    // The left bound counts, the right one does not: at a width of 442, x from 50 to 391 drags. A
    // strip of 100 pixels or less has no drag area.
    return x >= AuthStyle::topStripDragInset && x < width() - AuthStyle::topStripDragInset;
}

void AuthTopStrip::mousePressEvent(QMouseEvent* event) {
    drag_.press(event, isDragArea(qRound(event->position().x())));
}

void AuthTopStrip::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    controls_->move(width() - controls_->width(), 0);
}

void AuthTopStrip::mouseMoveEvent(QMouseEvent* event) { drag_.move(this, event); }

void AuthTopStrip::mouseReleaseEvent(QMouseEvent* event) { drag_.release(event); }

}  // namespace velora
