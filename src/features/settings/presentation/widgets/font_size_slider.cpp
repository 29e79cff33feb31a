/*
 * Paints a slider with fixed steps and turns mouse input into a font scale. The font_scale_steps
 * functions convert between a fraction of the track and a value. The widget paints value_ and
 * keeps it apart from passed_, the last scale accepted from outside. A left press only arms the
 * slider, moves beyond the drag distance change value_ through moveTo, and the release emits
 * changeRequested.
 */
#include "features/settings/presentation/widgets/font_size_slider.h"

#include <QApplication>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QRadialGradient>

#include <algorithm>
#include <cmath>

namespace velora {

namespace font_scale_steps {
double valueAt(double t) {
    const double v = kMin + std::clamp(t, 0.0, 1.0) * (kMax - kMin);
    // For t = 0.34, v is 1.006 and k = round(3.4) = 3, which gives 0.97. Positions off the track
    // end at 0.7 or 1.6.
    const double k = std::round((v - kMin) / kStep);  // halves away from zero
    return k * kStep + kMin;
}

double fractionOf(double scale) { return std::clamp((scale - kMin) / (kMax - kMin), 0.0, 1.0); }

// No step is exactly 1.0, hence the tolerance: 0.97 is 0.03 away and counts as standard, 0.88 does
// not.
bool isStandard(double scale) { return std::abs(scale - 1.0) < 0.06; }
}  // namespace font_scale_steps

namespace {
constexpr int kLabelHeight = 24;
}

// The scale is not snapped here, so a value between two steps is drawn where it lies until the
// user moves the thumb.
FontSizeSlider::FontSizeSlider(double scale, QWidget* parent) : QWidget(parent), value_(scale), passed_(scale) {
    setObjectName(QStringLiteral("fontSizeSlider"));
    setCursor(Qt::PointingHandCursor);
}

QSize FontSizeSlider::sizeHint() const { return QSize(400, kTrackHeight + kLabelHeight); }

// At least 1, because moveTo divides by it and a widget narrower than both insets would give zero
// or less.
double FontSizeSlider::innerWidth() const { return std::max(1, width() - 2 * kInset); }

int FontSizeSlider::xAt(double t) const { return kInset + static_cast<int>(std::lround(t * innerWidth())); }

void FontSizeSlider::setScale(double scale) {
    // Compared with passed_ and not value_, so passing the same scale again does not disturb a
    // drag in progress.
    if (std::abs(scale - passed_) <= font_scale_steps::kThreshold) return;
    passed_ = scale;
    value_ = scale;
    update();
}

void FontSizeSlider::moveTo(double x) {
    const double snapped = font_scale_steps::valueAt((x - kInset) / innerWidth());
    // Steps are 0.09 apart, so this skips repaints while the pointer stays within one step.
    if (std::abs(snapped - value_) <= font_scale_steps::kThreshold) return;
    value_ = snapped;
    update();
}

void FontSizeSlider::mousePressEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton) return QWidget::mousePressEvent(event);
    pressed_ = true;
    dragging_ = false;
    pressX_ = event->position().toPoint().x();
}

void FontSizeSlider::mouseMoveEvent(QMouseEvent* event) {
    if (!pressed_) return QWidget::mouseMoveEvent(event);
    const double x = event->position().x();
    // The distance counts only until the drag starts; afterwards the thumb can return to the press
    // point.
    if (!dragging_ && std::abs(x - pressX_) < QApplication::startDragDistance()) return;
    dragging_ = true;
    moveTo(x);
}

void FontSizeSlider::mouseReleaseEvent(QMouseEvent* event) {
    if (!pressed_ || event->button() != Qt::LeftButton) return QWidget::mouseReleaseEvent(event);
    pressed_ = false;
    // After a drag value_ already holds the last step, so only a tap has to move the thumb here.
    if (!dragging_) moveTo(event->position().x());  // a tap
    dragging_ = false;
    Q_EMIT changeRequested(value_);
}

void FontSizeSlider::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QColor accent = QColor::fromRgba(kAccent);
    const double w = innerWidth();
    const double cy = kTrackHeight / 2.0;
    const double t = font_scale_steps::fractionOf(value_);
    const double thumbX = kInset + t * w;

    QColor inactive = accent;
    inactive.setAlphaF(0.3);
    p.setPen(Qt::NoPen);
    p.setBrush(inactive);
    p.drawRoundedRect(QRectF(kInset, cy - 7, w, 14), 7, 7);
    p.setBrush(accent);
    p.drawRoundedRect(QRectF(kInset, cy - 7, t * w, 14), 7, 7);
    p.setBrush(Qt::white);
    // The dots span w - 8 so that the end dots, 4 in radius, stay inside the track. With w = 372
    // the middle one is at 14 + 182 + 4 = 200.
    for (int i = 0; i <= 10; ++i) p.drawEllipse(QPointF(kInset + i / 10.0 * (w - 8) + 4, cy), 4, 4);

    // Thumb: a soft shadow, a white disc and an accent dot.
    QRadialGradient shadow(QPointF(thumbX, cy + 1), 19 + 8);
    shadow.setColorAt(0.0, QColor(0, 0, 0, 46));
    // This stop lies 19 px from the centre, just outside the white disc of radius 18, so the
    // visible shadow fades from there to 27 px.
    shadow.setColorAt(19.0 / 27.0, QColor(0, 0, 0, 30));
    shadow.setColorAt(1.0, QColor(0, 0, 0, 0));
    p.setBrush(shadow);
    p.drawEllipse(QPointF(thumbX, cy + 1), 27, 27);
    p.setBrush(Qt::white);
    p.drawEllipse(QPointF(thumbX, cy), 18, 18);
    p.setBrush(accent);
    p.drawEllipse(QPointF(thumbX, cy), 7, 7);

    const QColor labelColor(0x66, 0x66, 0x66);
    const QRectF labels(kInset, kTrackHeight, w, kLabelHeight);
    p.setFont(font());
    p.setPen(labelColor);
    p.drawText(labels, Qt::AlignLeft | Qt::AlignVCenter, QStringLiteral("小"));
    p.drawText(labels, Qt::AlignRight | Qt::AlignVCenter, QStringLiteral("大"));
    // Scale 1.0 lies at (1.0 - 0.7) / 0.9, one third of the track, so the label is centred there.
    const double third = kInset + w / 3.0;
    p.setPen(standardHighlighted() ? accent : labelColor);
    p.drawText(QRectF(third - 40, kTrackHeight, 80, kLabelHeight), Qt::AlignCenter, QStringLiteral("标准"));
}

}  // namespace velora
