/*
 * Paints small controls by hand and builds a search row. Spinner and SelectionMark draw through
 * static functions that need only a painter and a rectangle, so other painting code can share
 * their look; both functions put the painter's state back. ToggleSwitch leaves clicks and its
 * state to QAbstractButton and paints the result. clearableSearchRow() connects nothing: placing
 * the row, showing the clear button and acting on its click are up to the caller.
 */
#include "shared/widgets/controls.h"

#include <QHBoxLayout>
#include <QLineEdit>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QTimer>

namespace velora {

Spinner::Spinner(const QColor& color, int size, QWidget* parent)
    : QWidget(parent), color_(color), size_(size), timer_(new QTimer(this)) {
    setFixedSize(size, size);
    setAttribute(Qt::WA_TransparentForMouseEvents);
    timer_->setInterval(50);
    connect(timer_, &QTimer::timeout, this, [this] {
        // 30 degrees every 50 ms is a full turn in 12 steps, or 600 ms; 330 + 30 wraps to 0.
        angle_ = (angle_ + 30) % 360;
        update();
    });
}

void Spinner::showEvent(QShowEvent*) { timer_->start(); }
void Spinner::hideEvent(QHideEvent*) { timer_->stop(); }

void Spinner::paintEvent(QPaintEvent*) {
    QPainter p(this);
    // The stroke is an eighth of the size but at least 1.5: size 20 gives 2.5, size 8 gives 1.5
    // instead of 1.
    paintArc(p, QRectF(rect()), color_, std::max(1.5, size_ / 8.0), angle_);
}

void Spinner::paintArc(QPainter& p, const QRectF& rect, const QColor& color, qreal stroke, int angle) {
    p.save();
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(color, stroke, Qt::SolidLine, Qt::RoundCap));
    p.setBrush(Qt::NoBrush);
    // drawArc() takes sixteenths of a degree, counter-clockwise from three o'clock, so the negated
    // angle turns the arc clockwise.
    p.drawArc(rect.adjusted(stroke, stroke, -stroke, -stroke), -angle * 16, 270 * 16);
    p.restore();
}

SelectionMark::SelectionMark(int size, QWidget* parent) : QWidget(parent), size_(size) {
    setFixedSize(size, size);
    setAttribute(Qt::WA_TransparentForMouseEvents);
}

void SelectionMark::setChecked(bool checked) {
    if (checked_ == checked) return;
    checked_ = checked;
    update();
}

void SelectionMark::paintMark(QPainter& p, const QRectF& rect, bool checked, bool enabled) {
    p.save();
    p.setRenderHint(QPainter::Antialiasing);
    // The inset leaves room for the outer half of the ring's 1.5 wide pen.
    const QRectF r = rect.adjusted(1, 1, -1, -1);
    if (checked) {
        p.setPen(Qt::NoPen);
        p.setBrush(enabled ? QColor(0x00, 0x93, 0xFF) : QColor(0x9E, 0xCF, 0xF5));
        p.drawEllipse(r);
        QPainterPath tick;
        // The tick's points are fractions of the disc, so it scales with it: at size 20 the disc
        // is 18 wide and the tick starts near (5.9, 10.4).
        tick.moveTo(r.left() + r.width() * 0.27, r.top() + r.height() * 0.52);
        tick.lineTo(r.left() + r.width() * 0.44, r.top() + r.height() * 0.68);
        tick.lineTo(r.left() + r.width() * 0.74, r.top() + r.height() * 0.36);
        p.setPen(QPen(Qt::white, std::max(1.5, r.width() / 10), Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
        p.setBrush(Qt::NoBrush);
        p.drawPath(tick);
    } else {
        p.setPen(QPen(QColor(0xC4, 0xC4, 0xC4), 1.5));
        p.setBrush(Qt::NoBrush);
        p.drawEllipse(r);
    }
    p.restore();
}

void SelectionMark::paintEvent(QPaintEvent*) {
    QPainter p(this);
    paintMark(p, QRectF(rect()), checked_, isEnabled());
}

ToggleSwitch::ToggleSwitch(QWidget* parent) : QAbstractButton(parent) {
    setCheckable(true);
    setCursor(Qt::PointingHandCursor);
    // In the constructor this call reaches ToggleSwitch's own sizeHint(), not a subclass's.
    setFixedSize(sizeHint());
}

void ToggleSwitch::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QRectF track = QRectF(rect()).adjusted(1, 1, -1, -1);
    QColor on(0x00, 0x93, 0xFF);
    QColor off(0xD9, 0xD9, 0xD9);
    if (!isEnabled()) {
        on.setAlpha(110);
        off.setAlpha(110);
    }
    p.setPen(Qt::NoPen);
    p.setBrush(isChecked() ? on : off);
    p.drawRoundedRect(track, track.height() / 2, track.height() / 2);
    const qreal knob = track.height() - 4;
    // At 44 by 24 the track spans 1 to 43 and the knob is 18 wide: its left edge is at 3 when off
    // and 23 when on.
    const qreal x = isChecked() ? track.right() - 2 - knob : track.left() + 2;
    p.setBrush(Qt::white);
    p.drawEllipse(QRectF(x, track.top() + 2, knob, knob));
}

ClearableSearchRow clearableSearchRow(QWidget* parent, const QString& name, const QString& hint) {
    ClearableSearchRow r;
    // Made without a parent, so the caller owns the layout until adding it to another; the field
    // and button belong to `parent`.
    r.row = new QHBoxLayout;
    r.row->setContentsMargins(16, 0, 16, 8);
    r.field = new QLineEdit(parent);
    r.field->setObjectName(name);
    r.field->setPlaceholderText(hint);
    r.field->setFixedHeight(36);
    r.field->setStyleSheet(QStringLiteral("QLineEdit{border:none;border-radius:8px;padding:0 12px;"
                                          "background:white;font-size:14px;color:#1A1A1A;}"));
    r.clear = new QPushButton(QStringLiteral("×"), parent);
    r.clear->setObjectName(name + QStringLiteral("Clear"));
    r.clear->setCursor(Qt::PointingHandCursor);
    r.clear->setFixedSize(24, 24);
    r.clear->setStyleSheet(QStringLiteral("QPushButton{border:none;border-radius:12px;background:#D0D0D0;"
                                          "color:white;font-size:15px;}"));
    // A hidden widget takes no room in the layout, so the field fills the row until the button
    // shows.
    r.clear->hide();
    r.row->addWidget(r.field);
    r.row->addWidget(r.clear);
    return r;
}

}  // namespace velora
