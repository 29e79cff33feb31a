/*
 * Draws a count badge, either as a widget or straight into another view's painter. The static
 * functions choose the text, measure it and paint it, and the widget only hands them its own
 * fields. Measuring and painting take their font from the same helper, so they must be given the
 * same scale and base font for the text to fit.
 */
#include "shared/widgets/badge/badge_count.h"

#include <QFontMetricsF>
#include <QPainter>

#include <cmath>

namespace velora {

BadgeCount::BadgeCount(int count, std::optional<QColor> color, int maxCount, double scale, QWidget* parent)
    : QWidget(parent), count_(count), color_(color.value_or(kDefaultColor)), maxCount_(maxCount), scale_(scale) {
    setAttribute(Qt::WA_TransparentForMouseEvents);
    // Its own size in any layout: a row taller than the badge centres it
    // rather than stretching the circle into a bar.
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    resize(sizeHint());
}

QString BadgeCount::textFor(int count, int maxCount) {
    // With a maximum of 99, a count of 99 shows as "99" and 100 as "99+".
    return count <= maxCount ? QString::number(count) : QString::number(maxCount) + QLatin1Char('+');
}

void BadgeCount::setCount(int count) {
    if (count == count_) return;
    count_ = count;
    resize(sizeHint());
    // Going from 9 to 10 can widen the badge, so the layout has to ask for the size hint again.
    updateGeometry();
    update();
}

QFont BadgeCount::badgeFont(const QFont& base, double scale) {
    QFont f = base;
    f.setFamilies({QStringLiteral("NotoSansSC"), QStringLiteral("Noto Sans CJK SC"), QStringLiteral("Noto Sans SC")});
    // setPixelSize needs a value above 0, so a very small scale still gives 1.
    f.setPixelSize(std::max(1, int(std::lround(10 * scale))));
    f.setWeight(QFont::Normal);
    return f;
}

QSize BadgeCount::sizeFor(const QString& text, double scale, const QFont& base) {
    const double side = 16 * scale;
    // One character gives a square, 16 by 16 at scale 1, which the rounding in paint() turns into
    // a circle. An empty text gets the same size.
    if (text.size() <= 1) return QSize(int(std::lround(side)), int(std::lround(side)));
    const double textWidth = QFontMetricsF(badgeFont(base, scale)).horizontalAdvance(text);
    // At scale 1 a text 14 wide gives 14 + 8 = 22 by 16, while one of 6 stays at 16. The width is
    // rounded up so the text is not cut.
    return QSize(int(std::ceil(std::max(side, textWidth + 8 * scale))), int(std::lround(side)));
}

void BadgeCount::paint(QPainter& p, const QRectF& rect, const QString& text, const QColor& color, double scale,
                       const QFont& base) {
    p.save();
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(color);
    // Half of the 16-unit side, so the short ends are full half circles at any scale.
    const double radius = 8 * scale;
    p.drawRoundedRect(rect, radius, radius);
    p.setPen(Qt::white);
    p.setFont(badgeFont(base, scale));
    p.drawText(rect, Qt::AlignCenter, text);
    p.restore();
}

QSize BadgeCount::sizeHint() const { return sizeFor(text(), scale_, font()); }

void BadgeCount::paintEvent(QPaintEvent*) {
    QPainter p(this);
    paint(p, QRectF(rect()), text(), color_, scale_, font());
}

}  // namespace velora
