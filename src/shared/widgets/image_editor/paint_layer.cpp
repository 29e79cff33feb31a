/*
 * Builds layers from pointer points, paints them, carries them through transforms and cuts eraser
 * strokes out of them. A shape or region is a path in image coordinates. A text keeps its words
 * and a placement matrix, and its box is measured anew when needed. Erasing leaves the path whole
 * and gathers the removed area beside it, which painting clips away and area tests subtract.
 * Regions hold no pixels either: their effect is computed from the background when painted, unless
 * the caller passes a cached one. The functions return new layers or lists and leave their inputs
 * unchanged.
 */
#include "shared/widgets/image_editor/paint_layer.h"

#include <QFont>
#include <QFontMetricsF>
#include <QLineF>
#include <QPainter>
#include <QPainterPathStroker>
#include <QPolygonF>
#include <QtMath>

#include <algorithm>
#include <atomic>
#include <cmath>

namespace velora {

namespace {

bool isLineMode(PaintMode mode) {
    return mode == PaintMode::arrow || mode == PaintMode::line || mode == PaintMode::dashLine ||
           mode == PaintMode::dashDotLine;
}

bool isClosedShape(PaintMode mode) {
    return mode == PaintMode::rectangle || mode == PaintMode::circle || mode == PaintMode::hexagon ||
           mode == PaintMode::polygon;
}

QPen penFor(PaintMode mode, const PaintSettings& settings) {
    // Qt draws a pen of width 0 as a hairline that ignores the view's scale, so the width never
    // drops below 0.5.
    QPen pen(settings.color, std::max<qreal>(0.5, settings.width), Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin);
    if (mode == PaintMode::dashLine) pen.setStyle(Qt::DashLine);
    if (mode == PaintMode::dashDotLine) pen.setStyle(Qt::DashDotLine);
    // Round caps would lengthen each dash by half a pen width at both ends and eat into the gaps,
    // so dashed pens get flat ones.
    if (mode == PaintMode::dashLine || mode == PaintMode::dashDotLine) pen.setCapStyle(Qt::FlatCap);
    return pen;
}

// Two short lines meeting at `tip`, opening towards `from`.
void addArrowHead(QPainterPath& path, QPointF from, QPointF tip, qreal width) {
    // The line runs from the tip back along the shaft, so its angle plus and minus 30 degrees
    // gives the two barbs. With no length there is no direction, and no head is added.
    const QLineF shaft(tip, from);
    if (shaft.length() <= 0) return;
    // The barbs grow with the pen but stay at least 12 long: width 6 gives 18, width 2 still gives
    // 12.
    const qreal length = std::max<qreal>(12, width * 3);
    QLineF left = QLineF::fromPolar(length, shaft.angle() + 30).translated(tip);
    QLineF right = QLineF::fromPolar(length, shaft.angle() - 30).translated(tip);
    // Starting with moveTo makes the head a subpath of its own, not joined to the end of the
    // shaft.
    path.moveTo(left.p2());
    path.lineTo(tip);
    path.lineTo(right.p2());
}

// Places the corners at 60 degree steps on the ellipse inside the rectangle, the first at the
// right. The hexagon fills the width but only about 87% of the height: in a 100 by 100 box, y runs
// from about 6.7 to 93.3.
QPainterPath hexagonIn(const QRectF& rect) {
    QPolygonF corners;
    const QPointF c = rect.center();
    for (int i = 0; i < 6; ++i) {
        const qreal a = qDegreesToRadians(60.0 * i);
        corners << QPointF(c.x() + rect.width() / 2 * std::cos(a), c.y() + rect.height() / 2 * std::sin(a));
    }
    QPainterPath path;
    path.addPolygon(corners);
    path.closeSubpath();
    return path;
}

// Turns a trail of points into the area a round pen of this width would cover. The list must not
// be empty, which eraseAlong checks first.
QPainterPath strokeOutline(const QList<QPointF>& points, qreal width) {
    QPainterPath line;
    line.moveTo(points.first());
    for (qsizetype i = 1; i < points.size(); ++i) line.lineTo(points[i]);
    // A path without a segment has no outline, so a lone point gets a tiny one and the round caps
    // make it a dot.
    if (points.size() == 1) line.lineTo(points.first() + QPointF(0.01, 0));
    QPainterPathStroker stroker;
    stroker.setWidth(width);
    stroker.setCapStyle(Qt::RoundCap);
    stroker.setJoinStyle(Qt::RoundJoin);
    // Merges the overlaps of a trail that crosses itself, which keeps the later unions and
    // subtractions simpler.
    return stroker.createStroke(line).simplified();
}

}  // namespace

const QList<PaintModeInfo>& paintModes() {
    static const QList<PaintModeInfo> modes{
        {PaintMode::moveAndZoom, QStringLiteral("缩放")}, {PaintMode::freeStyle, QStringLiteral("自由绘制")},
        {PaintMode::arrow, QStringLiteral("箭头")},       {PaintMode::line, QStringLiteral("直线")},
        {PaintMode::rectangle, QStringLiteral("矩形")},   {PaintMode::circle, QStringLiteral("圆形")},
        {PaintMode::dashLine, QStringLiteral("虚线")},    {PaintMode::dashDotLine, QStringLiteral("点划线")},
        {PaintMode::hexagon, QStringLiteral("六边形")},   {PaintMode::polygon, QStringLiteral("多边形")},
        {PaintMode::pixelate, QStringLiteral("马赛克")},  {PaintMode::blur, QStringLiteral("模糊")},
        {PaintMode::eraser, QStringLiteral("橡皮擦")},
    };
    return modes;
}

// Counting up before returning makes the first id 1, so 0, the default of a PaintLayer, is left to
// mean no id. The atomic counter keeps ids distinct across threads.
quint64 nextPaintLayerId() {
    static std::atomic<quint64> counter{0};
    return ++counter;
}

QPainterPath PaintLayer::coveredArea() const {
    if (isRegion()) return path;
    if (isText()) {
        QPainterPath area;
        area.addPolygon(frame());
        area.closeSubpath();
        return area;
    }
    QPainterPath area;
    if (pen.style() != Qt::NoPen) {
        // The stroker takes width, caps, joins and dash pattern from the pen, so the gaps of a
        // dashed line do not count as covered.
        QPainterPathStroker stroker(pen);
        area = stroker.createStroke(path);
    }
    // Without a fill the inside of a shape stays uncovered; only its outline can then be hit.
    if (fill.style() != Qt::NoBrush) area = area.united(path);
    return area.simplified();
}

QPainterPath PaintLayer::visibleArea() const {
    const QPainterPath area = coveredArea();
    return erased.isEmpty() ? area : area.subtracted(erased);
}

// For a text this asks frame(), while frame() asks bounds() for the other kinds. Both need their
// isText() branch, or the two would call each other without end.
QRectF PaintLayer::bounds() const {
    if (isText()) return frame().boundingRect().adjusted(-1, -1, 1, 1);
    // The pen reaches half its width beyond the path, so this margin is generous: width 6 gives
    // 13. eraseAlong uses the result as a quick test and paintLayer as the outer limit of its
    // clip, so it must not be too small.
    const qreal margin = pen.style() == Qt::NoPen ? 0 : pen.widthF() * 2 + 1;
    return path.boundingRect().adjusted(-margin, -margin, margin, margin);
}

QPolygonF PaintLayer::frame() const {
    // Mapping the polygon, not a rectangle, keeps the tilt of a rotated text. A polygon made from
    // a rectangle is closed: five points, the first repeated at the end.
    if (isText()) return placement.map(QPolygonF(textBox(content)));
    return QPolygonF(bounds());
}

namespace {

// Room between a text and the edge of its box.
constexpr qreal kTextPadding = 0.25;

// Black or white, whichever reads better on `color`.
QColor contrastOn(const QColor& color) { return color.lightnessF() > 0.6 ? Qt::black : Qt::white; }

}  // namespace

// Measuring and painting both take their font from here, so the box fits the letters. QFont
// rejects pixel sizes of zero or less, hence the lower limit of 1.
QFont textFont(const TextContent& content) {
    QFont font;
    font.setFamilies({QStringLiteral("NotoSansSC"), QStringLiteral("Noto Sans CJK SC"), QStringLiteral("Noto Sans SC")});
    font.setPixelSize(std::max(1, content.pixelSize));
    return font;
}

// A quarter of the letter size, at least 2: size 48 gives 12, and sizes below 8 stay at 2.
qreal textPadding(const TextContent& content) { return std::max(2.0, content.pixelSize * kTextPadding); }

QColor textInk(const TextContent& content) {
    return content.background == TextBackground::inverted ? contrastOn(content.color) : content.color;
}

void paintTextBackground(QPainter& painter, const TextContent& content, const QRectF& box) {
    if (content.background == TextBackground::none) return;
    const qreal pad = textPadding(content);
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing, true);
    painter.setPen(Qt::NoPen);
    painter.setBrush(content.background == TextBackground::box ? QColor(0, 0, 0, 150) : content.color);
    // The padding doubles as the corner radius, so the rounding grows with the text.
    painter.drawRoundedRect(box, pad, pad);
    painter.restore();
}

QRectF textBox(const TextContent& content) {
    const QFontMetricsF metrics(textFont(content));
    // An empty text still has the height of one line.
    const QString shown = content.text.isEmpty() ? QStringLiteral(" ") : content.text;
    // The huge rectangle leaves the text free to spread; lines break only where the text itself
    // breaks. With size 48 the padding then adds 24 to both width and height.
    const QRectF laid = metrics.boundingRect(QRectF(0, 0, 1e6, 1e6), int(Qt::AlignLeft | Qt::AlignTop), shown);
    const qreal pad = textPadding(content);
    return QRectF(0, 0, laid.width() + 2 * pad, laid.height() + 2 * pad);
}

void paintText(QPainter& painter, const TextContent& content) {
    const QRectF box = textBox(content);
    const qreal pad = textPadding(content);
    paintTextBackground(painter, content, box);
    painter.save();
    painter.setRenderHint(QPainter::TextAntialiasing, true);
    painter.setFont(textFont(content));
    painter.setPen(textInk(content));
    // Only the horizontal part of the alignment is used. The box is as wide as the longest line,
    // so alignment shows only when lines differ in length.
    const Qt::Alignment horizontal = content.alignment & Qt::AlignHorizontal_Mask;
    // drawText takes the string as it is: no markup, no mnemonics.
    painter.drawText(box.adjusted(pad, pad, -pad, -pad), int(horizontal | Qt::AlignTop), content.text);
    painter.restore();
}

PaintLayer textLayerAt(const TextContent& content, QPointF centre) {
    PaintLayer layer;
    layer.kind = PaintLayer::Kind::text;
    layer.content = content;
    // The text box starts at its own origin, so half its size is taken off the centre: a 100 by 60
    // box centred on (200, 150) is moved by (150, 120).
    layer.placement = QTransform::fromTranslate(centre.x() - textBox(content).width() / 2,
                                                centre.y() - textBox(content).height() / 2);
    layer.id = nextPaintLayerId();
    return layer;
}

// The result is a copy with the same id, so it can take the place of the old layer in a list.
PaintLayer transformedLayer(const PaintLayer& layer, const QTransform& transform) {
    PaintLayer moved = layer;
    if (transform.isIdentity()) return moved;
    if (layer.isText()) {
        // In Qt's order the left matrix applies first: the text goes onto the image, then through
        // the new transform.
        moved.placement = layer.placement * transform;
        return moved;
    }
    moved.path = transform.map(layer.path);
    // The erased area travels with the path, or the holes would stay behind on the image.
    if (!layer.erased.isEmpty()) moved.erased = transform.map(layer.erased);
    // The square root of the determinant is the mean scale: 2 by 2 gives 2, 4 by 1 also gives 2,
    // and a pure rotation gives 1. The absolute value covers mirroring, where the determinant is
    // negative.
    const qreal scale = std::sqrt(std::abs(transform.determinant()));
    if (moved.pen.style() != Qt::NoPen && !qFuzzyCompare(scale, 1.0))
        moved.pen.setWidthF(std::max<qreal>(0.5, moved.pen.widthF() * scale));
    return moved;
}

std::optional<PaintLayer> paintLayerFor(PaintMode mode, const QList<QPointF>& points, const PaintSettings& settings) {
    if (points.isEmpty() || mode == PaintMode::moveAndZoom || mode == PaintMode::eraser) return std::nullopt;
    PaintLayer layer;
    layer.opacity = std::clamp<qreal>(settings.opacity, 0, 1);
    const QPointF first = points.first();
    const QPointF last = points.last();
    // Normalizing lets a drag go in any direction, up and to the left included.
    const QRectF dragRect = QRectF(first, last).normalized();

    if (mode == PaintMode::pixelate || mode == PaintMode::blur) {
        if (dragRect.width() < 1 || dragRect.height() < 1) return std::nullopt;
        layer.kind = mode == PaintMode::pixelate ? PaintLayer::Kind::pixelate : PaintLayer::Kind::blur;
        layer.path.addRect(dragRect);
    } else if (mode == PaintMode::freeStyle) {
        layer.pen = penFor(mode, settings);
        layer.path.moveTo(first);
        for (qsizetype i = 1; i < points.size(); ++i) layer.path.lineTo(points[i]);
        if (points.size() == 1) layer.path.lineTo(first + QPointF(0.01, 0));
    } else if (isLineMode(mode)) {
        if (QLineF(first, last).length() < 1) return std::nullopt;
        layer.pen = penFor(mode, settings);
        layer.path.moveTo(first);
        layer.path.lineTo(last);
        if (mode == PaintMode::arrow) {
            // The ends exclude each other's head, so `both` passes both tests and gets two heads.
            if (settings.arrowEnds != ArrowEnds::start) addArrowHead(layer.path, first, last, settings.width);
            if (settings.arrowEnds != ArrowEnds::end) addArrowHead(layer.path, last, first, settings.width);
        }
    } else if (mode == PaintMode::polygon) {
        if (points.size() < 3) return std::nullopt;
        layer.pen = penFor(mode, settings);
        layer.path.addPolygon(QPolygonF(points));
        layer.path.closeSubpath();
    } else {
        if (dragRect.width() < 1 || dragRect.height() < 1) return std::nullopt;
        layer.pen = penFor(mode, settings);
        if (mode == PaintMode::rectangle) layer.path.addRect(dragRect);
        if (mode == PaintMode::circle) layer.path.addEllipse(dragRect);
        if (mode == PaintMode::hexagon) layer.path = hexagonIn(dragRect);
    }
    if (isClosedShape(mode) && settings.fill) layer.fill = QBrush(settings.color);
    // An id is taken only once a layer is certain. Previews come through here too, so the ids of
    // kept layers have gaps between them.
    layer.id = nextPaintLayerId();
    return layer;
}

QList<PaintLayer> eraseAlong(const QList<PaintLayer>& layers, const QList<QPointF>& points, qreal width,
                             bool* changed) {
    // Set before the early return, so the caller gets a defined answer for an empty trail too.
    if (changed) *changed = false;
    if (points.isEmpty()) return layers;
    const QPainterPath eraser = strokeOutline(points, std::max<qreal>(1, width));
    const QRectF eraserBounds = eraser.boundingRect();
    QList<PaintLayer> kept;
    kept.reserve(layers.size());
    for (const PaintLayer& layer : layers) {
        // Comparing rectangles is cheap and spares distant layers the costly path operations
        // below.
        if (layer.kind != PaintLayer::Kind::shape || !layer.bounds().intersects(eraserBounds)) {
            kept.append(layer);
            continue;
        }
        const QPainterPath visible = layer.visibleArea();
        // Testing what is still visible means that rubbing over an erased spot, or inside an
        // unfilled outline, counts as no change.
        if (!visible.intersects(eraser)) {
            kept.append(layer);
            continue;
        }
        if (changed) *changed = true;
        PaintLayer cut = layer;
        cut.erased = layer.erased.isEmpty() ? eraser : layer.erased.united(eraser);
        // Nothing is left to see, so the layer is dropped; `changed` is already set by then.
        if (cut.visibleArea().isEmpty()) continue;
        kept.append(cut);
    }
    return kept;
}

QImage regionEffect(PaintLayer::Kind kind, const QImage& background, const QRect& rect) {
    // Only the part inside the background is rendered, so the result is smaller than `rect` when
    // that sticks out, and null when they do not meet.
    const QRect area = rect & background.rect();
    if (area.isEmpty() || (kind != PaintLayer::Kind::pixelate && kind != PaintLayer::Kind::blur)) return {};
    const QImage source = background.copy(area).convertToFormat(QImage::Format_ARGB32_Premultiplied);
    const int longSide = std::max(background.width(), background.height());
    if (kind == PaintLayer::Kind::pixelate) {
        // The cell size follows the whole image, not the region, so all regions get equal cells:
        // 4000 pixels give 40, anything under 700 gives 6.
        const int block = std::max(6, longSide / 100);
        // Rounds up so the cells cover the area: a width of 100 with cells of 40 gives 3 cells,
        // 120 pixels, cut back to 100 at the end. Smooth shrinking averages each cell, and fast
        // enlarging keeps its edges hard.
        const QSize cells((area.width() + block - 1) / block, (area.height() + block - 1) / block);
        const QImage small = source.scaled(cells, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
        return small.scaled(cells * block, Qt::IgnoreAspectRatio, Qt::FastTransformation)
            .copy(0, 0, area.width(), area.height());
    }
    const int factor = std::max(6, longSide / 150);
    QImage blurred = source;
    for (int pass = 0; pass < 2; ++pass) {
        // A region narrower than the factor would divide to 0 and scale to a null image, so each
        // side keeps at least one pixel.
        const QSize small(std::max(1, area.width() / factor), std::max(1, area.height() / factor));
        blurred = blurred.scaled(small, Qt::IgnoreAspectRatio, Qt::SmoothTransformation)
                      .scaled(area.size(), Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    }
    return blurred;
}

void paintLayer(QPainter& painter, const PaintLayer& layer, const QImage& background, const QImage* cachedEffect) {
    painter.save();
    // Multiplying keeps an opacity the caller has already set on the painter.
    painter.setOpacity(painter.opacity() * layer.opacity);
    if (layer.isText()) {
        // Combined with the painter's current transform, so the caller's zoom and offset still
        // apply.
        painter.setTransform(layer.placement, true);
        paintText(painter, layer.content);
        painter.restore();
        return;
    }
    if (!layer.erased.isEmpty()) {
        QPainterPath keep;
        // The clip is the layer's bounds minus the erased area, intersected with any clip the
        // caller set.
        keep.addRect(layer.bounds());
        painter.setClipPath(keep.subtracted(layer.erased), Qt::IntersectClip);
    }
    if (layer.isRegion()) {
        // Cropped just as regionEffect crops, so its picture fits pixel for pixel. A cached effect
        // must have this size too, or drawImage stretches it.
        const QRect rect = layer.path.boundingRect().toAlignedRect() & background.rect();
        const QImage effect = cachedEffect ? *cachedEffect : regionEffect(layer.kind, background, rect);
        // The picture fills an upright rectangle; a rotated region covers only part of that, so
        // its path trims the rest.
        painter.setClipPath(layer.path, Qt::IntersectClip);
        painter.drawImage(rect, effect);
    } else {
        painter.setRenderHint(QPainter::Antialiasing, true);
        painter.setPen(layer.pen);
        painter.setBrush(layer.fill);
        painter.drawPath(layer.path);
    }
    painter.restore();
}

}  // namespace velora
