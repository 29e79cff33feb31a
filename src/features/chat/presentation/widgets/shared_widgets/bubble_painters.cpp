/*
 * Draws the shared pieces of the message views, from bubble outlines and progress rings to tinted
 * icons and text formats. The bubble, pill and ring functions save and restore the painter, so a
 * caller's pen, brush and hints survive. Rendered icons are the one thing kept between calls: they
 * sit in Qt's application-wide pixmap cache, found again by asset, size, colour and pixel ratio.
 */
#include "features/chat/presentation/widgets/shared_widgets/bubble_painters.h"

#include "core/theme/app_theme.h"
#include "shared/widgets/controls.h"
#include "shared/widgets/shell_assets.h"

#include <QPainter>
#include <QPen>
#include <QPixmapCache>

#include <algorithm>
#include <cmath>

// Q_INIT_RESOURCE must be used outside any namespace.
static void registerMessageIcons() { Q_INIT_RESOURCE(message_icons); }

namespace velora {

// The static's initialiser runs on the first call and not again, so calling this before each
// render costs next to nothing.
void initMessageIcons() {
    static const bool done = (registerMessageIcons(), true);
    Q_UNUSED(done);
}

QPixmap messageIcon(const QString& asset, const QSize& size, const QColor& color, qreal dpr) {
    // Rows ask for the same few icons over and over, on every build and
    // paint: each look is rendered from its SVG once and shared. A button's
    // QIcon keeps its scaled copies in the pixmap cache under the pixmap's
    // own key, so a fresh pixmap for every row would leave one more copy
    // there each time a row is built.
    const QString key = QStringLiteral("velora:message-icon:%1:%2x%3:%4:%5")
                            .arg(asset)
                            .arg(size.width())
                            .arg(size.height())
                            .arg(color.rgba(), 8, 16, QLatin1Char('0'))
                            .arg(dpr);
    QPixmap pixmap;
    if (QPixmapCache::find(key, &pixmap)) return pixmap;
    initMessageIcons();
    pixmap = assetPixmap(asset, size, dpr, color);
    pixmap.setDevicePixelRatio(dpr);
    // A null result is not stored, so an asset that fails to render is tried again on the next
    // request.
    if (!pixmap.isNull()) QPixmapCache::insert(key, pixmap);
    return pixmap;
}

// Traces the outline clockwise from the top edge. Qt measures arc angles counter-clockwise from
// three o'clock, so each rounded corner sweeps -90 degrees: the top right one starts at 90 and
// ends at 0. The radius is capped at half the shorter side to keep the corners from overlapping: a
// rect 10 wide and 40 high with radius 8 gets 5.
QPainterPath bubblePath(const QRectF& rect, bool own, qreal radius) {
    const qreal r = std::min({radius, rect.width() / 2, rect.height() / 2});
    const qreal d = 2 * r;
    QPainterPath path;
    path.moveTo(rect.left() + r, rect.top());
    path.lineTo(rect.right() - r, rect.top());
    path.arcTo(QRectF(rect.right() - d, rect.top(), d, d), 90, -90);
    if (own) {
        path.lineTo(rect.right(), rect.bottom());
    } else {
        path.lineTo(rect.right(), rect.bottom() - r);
        path.arcTo(QRectF(rect.right() - d, rect.bottom() - d, d, d), 0, -90);
    }
    if (own) {
        path.lineTo(rect.left() + r, rect.bottom());
        path.arcTo(QRectF(rect.left(), rect.bottom() - d, d, d), 270, -90);
    } else {
        path.lineTo(rect.left(), rect.bottom());
    }
    path.lineTo(rect.left(), rect.top() + r);
    path.arcTo(QRectF(rect.left(), rect.top(), d, d), 180, -90);
    path.closeSubpath();
    return path;
}

void paintBubble(QPainter& painter, const QRectF& rect, bool own) {
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(own ? BubbleColors::ownBubble : BubbleColors::peerBubble);
    painter.drawPath(bubblePath(rect, own));
    painter.restore();
}

void paintPill(QPainter& painter, const QRectF& rect) {
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    QColor face(Qt::white);
    face.setAlphaF(0.7f);
    painter.setBrush(face);
    painter.drawRoundedRect(rect, 4, 4);
    painter.restore();
}

void paintSpinner(QPainter& painter, const QRectF& rect, const QColor& color, qreal stroke, int angle) {
    Spinner::paintArc(painter, rect, color, stroke, angle);
}

void paintProgressRing(QPainter& painter, const QRectF& rect, const QColor& color, qreal stroke,
                       std::optional<double> percent, int angle) {
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    // A pen straddles its line, so the inset by half the stroke keeps the ring's outer edge inside
    // the rect.
    const QRectF r = rect.adjusted(stroke / 2, stroke / 2, -stroke / 2, -stroke / 2);
    QColor faint = color;
    faint.setAlphaF(0.3f);
    painter.setBrush(Qt::NoBrush);
    painter.setPen(QPen(faint, stroke));
    painter.drawEllipse(r);
    painter.setPen(QPen(color, stroke, Qt::SolidLine, Qt::FlatCap));
    if (percent && *percent >= 0) {
        const double p = std::clamp(*percent, 0.0, 100.0);
        // drawArc counts in sixteenths of a degree and a negative span runs clockwise: 25 percent
        // starts at twelve o'clock and spans -1440, a quarter turn.
        painter.drawArc(r, 90 * 16, -static_cast<int>(p / 100.0 * 360 * 16));
    } else {
        painter.drawArc(r, (90 - angle) * 16, -90 * 16);
    }
    painter.restore();
}

// A scale of zero or less counts as 1, and the result is at least 1 because a font needs a
// positive pixel size. For example, 14 at scale 1.25 is 17.5, which rounds to 18.
int scaledBubblePx(int pixelSize, double scale) {
    return std::max(1, int(std::lround(pixelSize * (scale > 0 ? scale : 1.0))));
}

QTextCharFormat bubbleTextFormat(int pixelSize, int weight, const QColor& colour) {
    QTextCharFormat f;
    QFont font;
    font.setFamilies(AppTheme::lightTheme().fontFamilies);
    font.setPixelSize(pixelSize);
    font.setWeight(QFont::Weight(weight));
    f.setFont(font);
    f.setForeground(colour);
    return f;
}

}  // namespace velora
