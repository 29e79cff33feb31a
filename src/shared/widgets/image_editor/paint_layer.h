#pragma once

#include <QBrush>
#include <QColor>
#include <QFont>
#include <QImage>
#include <QList>
#include <QPainterPath>
#include <QPen>
#include <QPointF>
#include <QPolygonF>
#include <QString>
#include <QTransform>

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

// What is drawn behind a text: nothing, a dark box, or a box of the text's
// colour with the text in a contrasting one.
enum class TextBackground { none, box, inverted };

// The words of a text layer and how they look. They are drawn as plain
// text, line by line.
struct TextContent {
    QString text;
    int pixelSize = 48;
    Qt::Alignment alignment = Qt::AlignLeft;
    TextBackground background = TextBackground::none;
    QColor color = Qt::white;

    bool operator==(const TextContent&) const = default;
};

// One stroke or shape over the image, a region of the image that is shown
// pixelated or blurred, or a text. Coordinates are those of the image; a
// text is laid out in its own box, which `placement` carries onto the image.
struct PaintLayer {
    enum class Kind { shape, pixelate, blur, text };

    quint64 id = 0;
    Kind kind = Kind::shape;
    QPainterPath path;
    QPen pen = QPen(Qt::NoPen);
    QBrush fill = Qt::NoBrush;
    qreal opacity = 1.0;
    // What the eraser took away (empty when it never touched the layer).
    QPainterPath erased;
    TextContent content;
    QTransform placement;

    bool isRegion() const { return kind == Kind::pixelate || kind == Kind::blur; }
    bool isText() const { return kind == Kind::text; }
    // The area the layer covers before erasing: the pen's outline and the
    // filled inside (a region's own area).
    QPainterPath coveredArea() const;
    // What is left of it after erasing.
    QPainterPath visibleArea() const;
    QRectF bounds() const;
    // The layer's frame on the image: a text's box where it is placed, the
    // bounds of anything else (corners clockwise from the top left).
    QPolygonF frame() const;
};

// A text layer of `content` whose box is centred on `centre`.
PaintLayer textLayerAt(const TextContent& content, QPointF centre);
// The box a text is laid out in, its top left at the origin.
QRectF textBox(const TextContent& content);
// Paints a text in its own box coordinates.
void paintText(QPainter& painter, const TextContent& content);
// The parts of a text's look, for drawing it while it is typed: its font,
// the room around it in its box, the colour of its letters and its
// background alone.
QFont textFont(const TextContent& content);
qreal textPadding(const TextContent& content);
QColor textInk(const TextContent& content);
void paintTextBackground(QPainter& painter, const TextContent& content, const QRectF& box);

// The layer carried by `transform`: a stroke or region is moved point by
// point (a stroke's width follows the scale), a text's placement is
// composed with it.
PaintLayer transformedLayer(const PaintLayer& layer, const QTransform& transform);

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
