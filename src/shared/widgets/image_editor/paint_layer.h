#pragma once

#include <QBrush>
#include <QImage>
#include <QList>
#include <QPainterPath>
#include <QPen>
#include <QPointF>
#include <QString>

#include <optional>

class QPainter;

namespace velora {

// The drawing modes of the paint tool, in the order the tool offers them.
enum class PaintMode {
    moveAndZoom,
    freeStyle,
    arrow,
    line,
    rectangle,
    circle,
    dashLine,
    dashDotLine,
    hexagon,
    polygon,
    pixelate,
    blur,
    eraser,
};

struct PaintModeInfo {
    PaintMode mode;
    QString label;
};

// Every mode with its label, in tool order.
const QList<PaintModeInfo>& paintModes();

enum class ArrowEnds { start, end, both };

// What the paint tool draws with.
struct PaintSettings {
    qreal width = 6;
    QColor color = QColor(0xE5, 0x39, 0x35);
    bool fill = false;
    qreal opacity = 1.0;
    ArrowEnds arrowEnds = ArrowEnds::end;
};

// One stroke or shape over the image, or a region of the image that is shown
// pixelated or blurred. Coordinates are those of the image.
struct PaintLayer {
    enum class Kind { shape, pixelate, blur };

    quint64 id = 0;
    Kind kind = Kind::shape;
    QPainterPath path;
    QPen pen = QPen(Qt::NoPen);
    QBrush fill = Qt::NoBrush;
    qreal opacity = 1.0;
    // What the eraser took away (empty when it never touched the layer).
    QPainterPath erased;

    bool isRegion() const { return kind != Kind::shape; }
    // The area the layer covers before erasing: the pen's outline and the
    // filled inside (a region's own area).
    QPainterPath coveredArea() const;
    // What is left of it after erasing.
    QPainterPath visibleArea() const;
    QRectF bounds() const;
};

// A fresh layer id (unique within the process).
quint64 nextPaintLayerId();

// The layer a drag in `mode` makes from its points (press first, every move
// after it; for a polygon, its corners). None for move-and-zoom and the
// eraser, or when the points make nothing visible.
std::optional<PaintLayer> paintLayerFor(PaintMode mode, const QList<QPointF>& points,
                                        const PaintSettings& settings);

// The layers after an eraser stroke along `points` of `width`: the crossed
// part of every stroke and shape is cut away, a layer left with nothing is
// dropped; regions and the image stay. `changed` tells whether any layer
// was touched.
QList<PaintLayer> eraseAlong(const QList<PaintLayer>& layers, const QList<QPointF>& points, qreal width,
                             bool* changed = nullptr);

// Paints one layer; regions take their pixels from `background` (the image
// in the same coordinates).
void paintLayer(QPainter& painter, const PaintLayer& layer, const QImage& background,
                const QImage* cachedEffect = nullptr);

// The pixelated or blurred picture of `rect` of the background for a region
// layer (the size of the rect, in the image's pixels).
QImage regionEffect(PaintLayer::Kind kind, const QImage& background, const QRect& rect);

}  // namespace velora
