/*
 * Paints two small fixed-size widgets, a padlock scaled from the widget's side and a turning arc.
 * The arc's timer advances an angle and asks for a repaint, which reads it; that timer runs only
 * between a show and a hide event. Both widgets let mouse events through to what lies beneath.
 */
#include "app/lock/lock_icon.h"

#include <QPainter>
#include <QPainterPath>
#include <QTimerEvent>

namespace velora {

LockIcon::LockIcon(int size, QColor color, QWidget* parent) : QWidget(parent), color_(color) {
    setFixedSize(size, size);
    setAttribute(Qt::WA_TransparentForMouseEvents);
}

void LockIcon::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const qreal s = qMin(width(), height());
    const qreal stroke = s * 0.09;
    // The shackle: an arch above the body.
    p.setPen(QPen(color_, stroke, Qt::SolidLine, Qt::RoundCap));
    p.setBrush(Qt::NoBrush);
    const QRectF arch(s * 0.3, s * 0.1, s * 0.4, s * 0.5);
    QPainterPath shackle;
    shackle.moveTo(arch.left(), s * 0.48);
    shackle.lineTo(arch.left(), arch.center().y());
    // From 180 degrees, the left end, a sweep of -180 runs clockwise over the top to the right
    // end.
    shackle.arcTo(arch, 180, -180);
    shackle.lineTo(arch.right(), s * 0.48);
    p.drawPath(shackle);
    // The body with a keyhole.
    p.setPen(Qt::NoPen);
    p.setBrush(color_);
    p.drawRoundedRect(QRectF(s * 0.18, s * 0.45, s * 0.64, s * 0.45), s * 0.08, s * 0.08);
    p.setBrush(Qt::white);  // the card's colour
    p.drawEllipse(QPointF(s * 0.5, s * 0.64), s * 0.06, s * 0.06);
    p.drawRect(QRectF(s * 0.475, s * 0.66, s * 0.05, s * 0.13));
}

BusySpinner::BusySpinner(int size, QColor color, QWidget* parent) : QWidget(parent), color_(color) {
    setFixedSize(size, size);
    setAttribute(Qt::WA_TransparentForMouseEvents);
}

void BusySpinner::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const qreal w = qMax(2.0, width() / 8.0);
    p.setPen(QPen(color_, w, Qt::SolidLine, Qt::RoundCap));
    const QRectF r = QRectF(rect()).adjusted(w, w, -w, -w);
    // Angles count in sixteenths of a degree and grow counter-clockwise, so the minus sign turns
    // the 270-degree arc clockwise.
    p.drawArc(r, -angle_ * 16, 270 * 16);
}

void BusySpinner::timerEvent(QTimerEvent* event) {
    if (event->timerId() != timer_) return;
    // Twelve steps of 30 degrees at 80 ms make one turn in about a second.
    angle_ = (angle_ + 30) % 360;
    update();
}

void BusySpinner::showEvent(QShowEvent*) {
    if (!timer_) timer_ = startTimer(80);
}

void BusySpinner::hideEvent(QHideEvent*) {
    if (timer_) killTimer(timer_);
    timer_ = 0;
}

}  // namespace velora
