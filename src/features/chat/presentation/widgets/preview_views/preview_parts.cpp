/*
 * Draws the preview window's icons, failure message and loading ring, and turns left-button events
 * into a tap, a hold or a drag. The functions that draw on a caller's painter save and restore it,
 * so its pen, brush and hints survive the call. Button icons and the failure message share the
 * shapes in paintPreviewIcon. PressGesture expects press, then moves, then release: a press resets
 * its flags and starts the hold timer, and the later events read what those flags have become.
 */
#include "features/chat/presentation/widgets/preview_views/preview_parts.h"

#include <QFont>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPixmap>

#include <algorithm>
#include <optional>

namespace velora {

void paintPreviewIcon(QPainter& painter, PreviewIcon kind, const QRectF& box, const QColor& color) {
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    const qreal s = std::min(box.width(), box.height());
    const QPointF c = box.center();
    // The line grows with the icon but stays visible at small sizes: a 48 box gets a width of 4, a
    // 12 box the minimum of 1.5.
    QPen pen(color, std::max<qreal>(1.5, s / 12), Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin);
    painter.setPen(pen);
    painter.setBrush(Qt::NoBrush);
    // Shapes are given as shares of the shorter side, measured from the centre, so a box that is
    // not square neither stretches nor shifts them. With a side of 48, x = 0.3 lies 14.4 to the
    // right.
    const auto at = [&](qreal x, qreal y) { return QPointF(c.x() + x * s, c.y() + y * s); };
    switch (kind) {
    case PreviewIcon::play: {
        QPainterPath path;
        path.moveTo(at(-0.22, -0.3));
        path.lineTo(at(0.3, 0));
        path.lineTo(at(-0.22, 0.3));
        path.closeSubpath();
        painter.fillPath(path, color);
        break;
    }
    case PreviewIcon::pause:
        painter.fillRect(QRectF(at(-0.25, -0.28), at(-0.07, 0.28)), color);
        painter.fillRect(QRectF(at(0.07, -0.28), at(0.25, 0.28)), color);
        break;
    case PreviewIcon::download:
        painter.drawLine(at(0, -0.32), at(0, 0.12));
        painter.drawPolyline(QPolygonF{at(-0.18, -0.06), at(0, 0.12), at(0.18, -0.06)});
        painter.drawPolyline(QPolygonF{at(-0.3, 0.12), at(-0.3, 0.3), at(0.3, 0.3), at(0.3, 0.12)});
        break;
    case PreviewIcon::arrowLeft:
        painter.drawPolyline(QPolygonF{at(0.1, -0.25), at(-0.15, 0), at(0.1, 0.25)});
        break;
    case PreviewIcon::arrowRight:
        painter.drawPolyline(QPolygonF{at(-0.1, -0.25), at(0.15, 0), at(-0.1, 0.25)});
        break;
    case PreviewIcon::brokenImage:
        painter.drawPolyline(QPolygonF{at(0.05, -0.35), at(-0.35, -0.35), at(-0.35, 0.35), at(-0.05, 0.35)});
        painter.drawPolyline(QPolygonF{at(0.15, -0.35), at(0.35, -0.35), at(0.35, 0.35), at(0.1, 0.35)});
        painter.drawPolyline(QPolygonF{at(0.05, -0.35), at(-0.05, -0.05), at(0.1, 0.1), at(-0.05, 0.35)});
        painter.drawPolyline(QPolygonF{at(-0.3, 0.25), at(-0.15, 0.05), at(-0.05, 0.15)});
        break;
    case PreviewIcon::error:
        painter.drawEllipse(c, 0.36 * s, 0.36 * s);
        painter.drawLine(at(0, -0.2), at(0, 0.06));
        // The pen's round cap turns this single point into a visible dot.
        painter.drawPoint(at(0, 0.2));
        break;
    }
    painter.restore();
}

QIcon previewIcon(PreviewIcon kind, const QColor& color, int size) {
    // Twice the pixels at a ratio of 2 keeps the drawing in units of `size`: 28 makes a 56-pixel
    // image still painted from 0 to 28.
    QPixmap pixmap(size * 2, size * 2);
    pixmap.setDevicePixelRatio(2);
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    paintPreviewIcon(painter, kind, QRectF(0, 0, size, size), color);
    // The painter must let go of the pixmap before the icon takes its copy.
    painter.end();
    return QIcon(pixmap);
}

void paintPreviewFailure(QPainter& painter, const QRectF& area, PreviewIcon icon, const QString& text) {
    const QColor grey(255, 255, 255, 160);
    const QPointF c = area.center();
    // The icon reaches from 40 above the centre to 8 below it, and the text starts at 16 below,
    // which leaves a gap of 8.
    paintPreviewIcon(painter, icon, QRectF(c.x() - 24, c.y() - 40, 48, 48), grey);
    painter.save();
    painter.setPen(grey);
    QFont font = painter.font();
    font.setPixelSize(14);
    painter.setFont(font);
    painter.drawText(QRectF(area.left(), c.y() + 16, area.width(), 24), Qt::AlignCenter, text);
    painter.restore();
}

void paintPreviewRing(QPainter& painter, const QPointF& centre, std::optional<double> progress, int phase) {
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF ring(centre.x() - 18, centre.y() - 18, 36, 36);
    painter.setPen(QPen(QColor(255, 255, 255, 60), 3));
    painter.drawEllipse(ring);
    painter.setPen(QPen(Qt::white, 3, Qt::SolidLine, Qt::RoundCap));
    // Qt counts arc angles in sixteenths of a degree, counter-clockwise from three o'clock.
    // Starting at 90 * 16 with a negative span therefore fills clockwise from the top: 0.25 gives
    // -1440, a quarter. The clamp limits the arc to one full circle. Without a share, a quarter
    // arc turns clockwise as the phase grows.
    if (progress)
        painter.drawArc(ring, 90 * 16, -int(std::clamp(*progress, 0.0, 1.0) * 360 * 16));
    else
        painter.drawArc(ring, -phase * 16, 90 * 16);
    painter.restore();
}

bool PressGesture::press(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton) return false;
    down_ = true;
    moved_ = false;
    fired_ = false;
    pressPos_ = lastPos_ = event->position().toPoint();
    // A second press without a release between them must not leave the earlier timer to fire
    // during the new hold.
    timer_.cancel();
    timer_ = Clock::instance().singleShot(std::chrono::milliseconds(kLongPressMs), this, [this]() {
        if (!down_ || moved_) return;
        fired_ = true;
        Q_EMIT longPressed();
    });
    return true;
}

bool PressGesture::move(QMouseEvent* event) {
    if (!down_) return false;
    const QPoint pos = event->position().toPoint();
    // Horizontal and vertical distance are added: an offset of (2, 2) is still a hold, (3, 2) is a
    // move. Once set, the flag stays until the next press, even if the pointer returns.
    if (!moved_ && (pos - pressPos_).manhattanLength() > kMoveSlop) {
        moved_ = true;
        timer_.cancel();
    }
    // The step is measured from the last position, not the press: moving from 0 to 3 and then to
    // 10 reports 7. After a long press has fired, movement is consumed but not reported.
    if (moved_ && !fired_) Q_EMIT dragged(pos - lastPos_);
    lastPos_ = pos;
    return true;
}

bool PressGesture::release(QMouseEvent* event) {
    if (!down_ || event->button() != Qt::LeftButton) return false;
    down_ = false;
    timer_.cancel();
    // A release after a drag or a long press still belongs to the gesture and returns true, but
    // gives no tap.
    if (!moved_ && !fired_) Q_EMIT tapped();
    return true;
}

}  // namespace velora
