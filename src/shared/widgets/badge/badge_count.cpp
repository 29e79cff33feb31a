#include "shared/widgets/badge/badge_count.h"

#include <QFontMetricsF>
#include <QPainter>

#include <cmath>

namespace velora {

BadgeCount::BadgeCount(int count, std::optional<QColor> color, int maxCount, double scale, QWidget* parent)
    : QWidget(parent), count_(count), color_(color.value_or(kDefaultColor)), maxCount_(maxCount), scale_(scale) {
    setAttribute(Qt::WA_TransparentForMouseEvents);
    resize(sizeHint());
}

QString BadgeCount::textFor(int count, int maxCount) {
    return count <= maxCount ? QString::number(count) : QString::number(maxCount) + QLatin1Char('+');
}

void BadgeCount::setCount(int count) {
    if (count == count_) return;
    count_ = count;
    resize(sizeHint());
    updateGeometry();
    update();
}

QFont BadgeCount::badgeFont() const {
    QFont f = font();
    f.setFamilies({QStringLiteral("NotoSansSC"), QStringLiteral("Noto Sans CJK SC"), QStringLiteral("Noto Sans SC")});
    f.setPixelSize(std::max(1, int(std::lround(10 * scale_))));
    f.setWeight(QFont::Normal);
    return f;
}

QSize BadgeCount::sizeHint() const {
    const double side = 16 * scale_;
    const QString t = text();
    if (t.size() <= 1) return QSize(int(std::lround(side)), int(std::lround(side)));
    const double textWidth = QFontMetricsF(badgeFont()).horizontalAdvance(t);
    return QSize(int(std::ceil(std::max(side, textWidth + 8 * scale_))), int(std::lround(side)));
}

void BadgeCount::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(color_);
    const double radius = 8 * scale_;
    p.drawRoundedRect(QRectF(rect()), radius, radius);
    p.setPen(Qt::white);
    p.setFont(badgeFont());
    p.drawText(rect(), Qt::AlignCenter, text());
}

}  // namespace velora
