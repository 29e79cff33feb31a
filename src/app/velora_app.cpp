#include "app/velora_app.h"

#include <QImageReader>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>

namespace velora {

namespace {
const QString kLogo = QStringLiteral(":/assets/images/logo.png");
// The same logo at 128 px: enough for the 100 px splash logo on a screen of
// ratio up to 1.28, and a quarter of the pixels to decode before the first window.
const QString kSmallLogo = QStringLiteral(":/assets/images/logo_128.png");
constexpr qreal kSmallLogoMaxRatio = 1.28;
constexpr int kLogoSide = 100;
constexpr qreal kLogoRadius = 22;

// The logo through the built-in PNG reader alone: letting the reader guess
// would load every image-format plugin to ask it, before the first window.
QPixmap readLogo(qreal devicePixelRatio) {
    QImageReader reader(devicePixelRatio <= kSmallLogoMaxRatio ? kSmallLogo : kLogo, "png");
    reader.setAutoDetectImageFormat(false);
    const QImage image = reader.read();
    return image.isNull() ? QPixmap() : QPixmap::fromImage(image);
}
}  // namespace

SplashView::SplashView(QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("splashView"));
    logo_ = readLogo(devicePixelRatioF());
}

void SplashView::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const int w = width();
    const int h = height();
    QLinearGradient gradient(0, 0, 0, h);
    gradient.setColorAt(0.0, QColor::fromRgbF(0.91f, 0.976f, 1.0f));
    gradient.setColorAt(0.6, Qt::white);
    gradient.setColorAt(1.0, Qt::white);
    p.fillRect(rect(), gradient);

    const int centreY = h / 2;
    if (!logo_.isNull()) {
        // Lower edge 20 below the centre.
        const QRectF target((w - kLogoSide) / 2.0, centreY + 20 - kLogoSide, kLogoSide, kLogoSide);
        QPainterPath clip;
        clip.addRoundedRect(target, kLogoRadius, kLogoRadius);
        p.save();
        p.setClipPath(clip);
        p.drawPixmap(target.toRect(), logo_);
        p.restore();
    }

    auto drawLine = [&p, w](const QString& text, const QFont& font, const QColor& color, int lowerEdge) {
        p.setFont(font);
        p.setPen(color);
        const int lineHeight = QFontMetrics(font).height();
        p.drawText(QRect(0, lowerEdge - lineHeight, w, lineHeight), Qt::AlignHCenter | Qt::AlignVCenter, text);
    };
    QFont title = font();
    title.setPixelSize(36);  // design points are pixels at scale 1
    title.setBold(true);
    drawLine(QStringLiteral("Velora"), title, QColor::fromRgbF(0.404f, 0.314f, 0.643f), centreY + 60);
    QFont subtitle = font();
    subtitle.setPixelSize(13);
    subtitle.setBold(false);
    drawLine(QStringLiteral("Velora即时通讯"), subtitle, QColor(0x8E, 0x8E, 0x93),
             centreY + 85);
}

}  // namespace velora
