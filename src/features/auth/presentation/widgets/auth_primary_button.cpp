/*
 * Paints a push button by hand in one of two states: a label on a blue fill, or a turning ring
 * while busy. setBusy() starts and stops a repeating timer that advances the angle paintEvent()
 * reads, and the same flag makes the mouse and key handlers swallow their events before
 * QPushButton can turn them into a click.
 */
#include "features/auth/presentation/widgets/auth_primary_button.h"

#include "features/auth/presentation/widgets/auth_style.h"

#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>

namespace velora {

AuthPrimaryButton::AuthPrimaryButton(const QString& label, bool greyWhileBusy, QWidget* parent)
    : QPushButton(label, parent), greyWhileBusy_(greyWhileBusy) {
    setCursor(Qt::PointingHandCursor);
    // A click leaves the keyboard focus in the input being typed in.
    setFocusPolicy(Qt::NoFocus);
    setScale(1.0);
}

void AuthPrimaryButton::setScale(double scale) {
    setFont(AuthStyle::font(16, QFont::Medium, scale));
    // Grows with the scale but does not shrink: 1.5 gives 69 pixels, 0.8 still gives 46.
    setFixedHeight(qRound(AuthStyle::buttonHeight * std::max(1.0, scale)));
}

void AuthPrimaryButton::setBusy(bool busy) {
    if (busy_ == busy) return;
    busy_ = busy;
    setCursor(busy ? Qt::ArrowCursor : Qt::PointingHandCursor);
    spin_.cancel();
    if (busy) {
        spin_ = Clock::instance().repeat(std::chrono::milliseconds(50), this, [this] {
            // Twelve steps of 30 degrees at 50 ms each make one turn in 600 ms.
            angle_ = (angle_ + 30) % 360;
            update();
        });
    }
    update();
}

void AuthPrimaryButton::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    QColor fill = AuthStyle::blue();
    if (busy_ && greyWhileBusy_)
        fill = AuthStyle::grey();
    else if (hovered_ && !busy_)
        fill = AuthStyle::blueHover();
    p.setPen(Qt::NoPen);
    p.setBrush(fill);
    p.drawRoundedRect(QRectF(rect()), 10, 10);
    if (!busy_) {
        p.setPen(Qt::white);
        p.setFont(font());
        p.drawText(rect(), Qt::AlignCenter, text());
        return;
    }
    const double d = 20;
    const QRectF ring(width() / 2.0 - d / 2, height() / 2.0 - d / 2, d, d);
    p.setPen(QPen(Qt::white, 2.2, Qt::SolidLine, Qt::RoundCap));
    p.setBrush(Qt::NoBrush);
    // QPainter counts in sixteenths of a degree, counterclockwise, so the minus sign turns the
    // ring clockwise; 270 degrees leaves a quarter open.
    p.drawArc(ring, -angle_ * 16, 270 * 16);
}

void AuthPrimaryButton::mousePressEvent(QMouseEvent* event) {
    if (busy_) {
        event->accept();
        return;
    }
    QPushButton::mousePressEvent(event);
}

void AuthPrimaryButton::mouseReleaseEvent(QMouseEvent* event) {
    if (busy_) {
        // A press made before the button became busy would otherwise stay drawn as held down.
        setDown(false);
        event->accept();
        return;
    }
    QPushButton::mouseReleaseEvent(event);
}

void AuthPrimaryButton::keyPressEvent(QKeyEvent* event) {
    if (busy_) {
        event->accept();
        return;
    }
    QPushButton::keyPressEvent(event);
}

void AuthPrimaryButton::enterEvent(QEnterEvent* event) {
    hovered_ = true;
    update();
    QPushButton::enterEvent(event);
}

void AuthPrimaryButton::leaveEvent(QEvent* event) {
    hovered_ = false;
    update();
    QPushButton::leaveEvent(event);
}

}  // namespace velora
