/*
 * Draws the small icons of the auth widgets as vector shapes. authIcon() prepares a transparent
 * canvas scaled for the screen, and its switch draws the requested icon, partly through the
 * helpers. Coordinates are fractions of the logical side s with y growing downwards, so the same
 * numbers serve different sizes. Pen and brush carry over from one shape to the next, so the order
 * in which they are set matters.
 */
#include "features/auth/presentation/widgets/auth_icons.h"

#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>

namespace velora {

namespace {

// At s = 18 the stroke runs from about (4, 9.4) through (7.6, 12.8) to (14, 5.6).
void drawTick(QPainter& p, double s, const QColor& color, double width) {
    QPen pen(color, width, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin);
    p.setPen(pen);
    // The caller may have left a brush set, as tickBoxOn does, and drawPath would fill the open
    // path with it.
    p.setBrush(Qt::NoBrush);
    QPainterPath path;
    path.moveTo(0.22 * s, 0.52 * s);
    path.lineTo(0.42 * s, 0.71 * s);
    path.lineTo(0.78 * s, 0.31 * s);
    p.drawPath(path);
}

void drawEye(QPainter& p, double s, const QColor& color, bool open) {
    p.setPen(QPen(color, s * 0.08, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    p.setBrush(Qt::NoBrush);
    QPainterPath lid;
    lid.moveTo(0.08 * s, 0.5 * s);
    lid.quadTo(0.5 * s, 0.05 * s, 0.92 * s, 0.5 * s);
    if (open) {
        // Mirrors the upper lid about y = 0.5 s and returns to its start, which closes the
        // outline.
        lid.quadTo(0.5 * s, 0.95 * s, 0.08 * s, 0.5 * s);
        p.drawPath(lid);
        p.setBrush(color);
        // The lid's pen is still set, so half its width adds to the pupil: 0.12 s + 0.04 s gives a
        // radius of 0.16 s.
        p.drawEllipse(QPointF(0.5 * s, 0.5 * s), 0.12 * s, 0.12 * s);
        return;
    }
    // Closed: the lower lid with its lashes.
    QPainterPath closed;
    closed.moveTo(0.08 * s, 0.42 * s);
    // A curve reaches only half way to its control point: from 0.42 s towards 0.86 s the lowest
    // point is 0.64 s, where the middle lash begins.
    closed.quadTo(0.5 * s, 0.86 * s, 0.92 * s, 0.42 * s);
    p.drawPath(closed);
    p.drawLine(QPointF(0.5 * s, 0.64 * s), QPointF(0.5 * s, 0.8 * s));
    p.drawLine(QPointF(0.27 * s, 0.58 * s), QPointF(0.18 * s, 0.72 * s));
    p.drawLine(QPointF(0.73 * s, 0.58 * s), QPointF(0.82 * s, 0.72 * s));
}

void drawLogo(QPainter& p, double s) {
    QLinearGradient g(0, 0, s, s);
    g.setColorAt(0, QColor(0x4C, 0x8D, 0xFF));
    g.setColorAt(1, QColor(0x2F, 0x5B, 0xE8));
    p.setPen(Qt::NoPen);
    p.setBrush(g);
    p.drawRoundedRect(QRectF(0, 0, s, s), 0.24 * s, 0.24 * s);
    // A speech bubble with a "V" cut into it.
    QPainterPath bubble;
    bubble.addRoundedRect(QRectF(0.2 * s, 0.24 * s, 0.6 * s, 0.44 * s), 0.14 * s, 0.14 * s);
    QPainterPath tail;
    tail.moveTo(0.32 * s, 0.6 * s);
    tail.lineTo(0.28 * s, 0.8 * s);
    tail.lineTo(0.48 * s, 0.64 * s);
    tail.closeSubpath();
    p.setBrush(Qt::white);
    // The tail overlaps the bubble. United they form one outline; as two subpaths of one path, the
    // default odd-even fill would leave a hole there.
    p.drawPath(bubble.united(tail));
    p.setPen(QPen(QColor(0x2F, 0x6B, 0xF6), 0.07 * s, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    QPainterPath v;
    v.moveTo(0.38 * s, 0.36 * s);
    v.lineTo(0.5 * s, 0.56 * s);
    v.lineTo(0.62 * s, 0.36 * s);
    p.setBrush(Qt::NoBrush);
    p.drawPath(v);
}

}  // namespace

QPixmap authIcon(AuthIcon icon, int size, qreal dpr, const QColor& color) {
    // An 18 px icon at ratio 1.5 gets 27 device pixels, while the painter keeps working in 18
    // logical units. The ratio must be set before the painter starts.
    QPixmap pm(QSize(size, size) * dpr);
    pm.setDevicePixelRatio(dpr);
    // A new pixmap has undefined content until it is filled.
    pm.fill(Qt::transparent);
    QPainter p(&pm);
    p.setRenderHint(QPainter::Antialiasing);
    const double s = size;
    const QPen line(color, s * 0.08, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin);
    switch (icon) {
    case AuthIcon::backArrow: {
        p.setPen(line);
        QPainterPath path;
        path.moveTo(0.62 * s, 0.18 * s);
        path.lineTo(0.3 * s, 0.5 * s);
        path.lineTo(0.62 * s, 0.82 * s);
        p.drawPath(path);
        break;
    }
    case AuthIcon::person:
        p.setPen(line);
        p.setBrush(Qt::NoBrush);
        p.drawEllipse(QPointF(0.5 * s, 0.34 * s), 0.17 * s, 0.17 * s);
        // Qt counts arc angles in sixteenths of a degree, so this is the upper half of the
        // ellipse: the shoulders, from 0.58 s down to 0.88 s.
        p.drawArc(QRectF(0.18 * s, 0.58 * s, 0.64 * s, 0.6 * s), 0, 180 * 16);
        break;
    case AuthIcon::lock:
        p.setPen(line);
        p.setBrush(Qt::NoBrush);
        p.drawRoundedRect(QRectF(0.2 * s, 0.44 * s, 0.6 * s, 0.44 * s), 0.08 * s, 0.08 * s);
        // The half arc ends at 0.39 s, the middle of its rectangle; the two short lines carry it
        // down to the lock body at 0.44 s.
        p.drawArc(QRectF(0.32 * s, 0.14 * s, 0.36 * s, 0.5 * s), 0, 180 * 16);
        p.drawLine(QPointF(0.32 * s, 0.39 * s), QPointF(0.32 * s, 0.44 * s));
        p.drawLine(QPointF(0.68 * s, 0.39 * s), QPointF(0.68 * s, 0.44 * s));
        break;
    case AuthIcon::eyeOpen:
        drawEye(p, s, color, true);
        break;
    case AuthIcon::eyeClosed:
        drawEye(p, s, color, false);
        break;
    case AuthIcon::clear:
        p.setPen(Qt::NoPen);
        p.setBrush(color);
        p.drawEllipse(QRectF(0.08 * s, 0.08 * s, 0.84 * s, 0.84 * s));
        p.setPen(QPen(Qt::white, s * 0.09, Qt::SolidLine, Qt::RoundCap));
        p.drawLine(QPointF(0.35 * s, 0.35 * s), QPointF(0.65 * s, 0.65 * s));
        p.drawLine(QPointF(0.65 * s, 0.35 * s), QPointF(0.35 * s, 0.65 * s));
        break;
    case AuthIcon::tickBoxOn:
        p.setPen(Qt::NoPen);
        p.setBrush(color);
        p.drawRoundedRect(QRectF(0.1 * s, 0.1 * s, 0.8 * s, 0.8 * s), 0.16 * s, 0.16 * s);
        drawTick(p, s, Qt::white, s * 0.1);
        break;
    case AuthIcon::tickBoxOff:
        // Half the pen lies outside the rectangle: 0.13 s - 0.035 s = 0.095 s, close to the filled
        // box's edge at 0.1 s, so the box hardly changes size when toggled.
        p.setPen(QPen(color, s * 0.07));
        p.setBrush(Qt::NoBrush);
        p.drawRoundedRect(QRectF(0.13 * s, 0.13 * s, 0.74 * s, 0.74 * s), 0.14 * s, 0.14 * s);
        break;
    case AuthIcon::greenTick:
        // The tick takes the caller's colour; no green is set here.
        drawTick(p, s, color, s * 0.11);
        break;
    case AuthIcon::logo:
        // The logo has fixed colours and ignores `color`.
        drawLogo(p, s);
        break;
    }
    return pm;
}

}  // namespace velora
