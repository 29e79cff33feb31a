/*
 * Tracks how a picture is turned, mirrored and cut, and turns that record into point transforms,
 * rectangles and finished pixels. Coordinates pass through three stages: the source, the oriented
 * picture shifted to start at (0, 0), and the edited picture, which starts at the crop's corner.
 * The crop is stored in the oriented stage, so a change of orientation has to move it too.
 * Turning, mirroring and cropping return a new record and leave the one passed in as it was.
 */
#include "shared/widgets/image_editor/image_geometry.h"

#include "shared/widgets/image_editor/pixel_bands.h"

#include <algorithm>
#include <cmath>

namespace velora {

namespace {

QTransform matrixOf(const ImageGeometry& g) { return QTransform(g.m11, g.m12, g.m21, g.m22, 0, 0); }

// A matrix product on the orientation only: `outer` after `g`.
ImageGeometry reoriented(const ImageGeometry& g, int a11, int a12, int a21, int a22) {
    // QTransform maps row vectors: p' = p · M, so doing M first then A is M · A.
    ImageGeometry next = g;
    // The products read `g`, not `next`, which is being overwritten. Turning a left-right mirror
    // (-1, 0, 0, 1) clockwise gives (0, -1, -1, 0).
    next.m11 = g.m11 * a11 + g.m12 * a21;
    next.m12 = g.m11 * a12 + g.m12 * a22;
    next.m21 = g.m21 * a11 + g.m22 * a21;
    next.m22 = g.m21 * a12 + g.m22 * a22;
    return next;
}

// `g` re-oriented as `next` keeps the same part of the picture cut out.
ImageGeometry carryCrop(const ImageGeometry& g, ImageGeometry next, QSize source) {
    if (g.crop.isEmpty()) {
        next.crop = {};
        return next;
    }
    // Goes back to the source and out again under the new orientation. With an upright 400 × 300
    // source turned clockwise, a crop at (10, 20) of 100 × 50 lands at (230, 10) as 50 × 100.
    const QTransform step = orientationTransform(g, source).inverted() * orientationTransform(next, source);
    next.crop = step.mapRect(QRectF(g.crop)).toAlignedRect();
    return next;
}

}  // namespace

// The matrix turns about the origin and can push the picture to negative coordinates, so a shift
// brings its top left back to (0, 0). For a 400 × 300 source turned clockwise, x runs from -300 to
// 0 and 300 is added.
QTransform orientationTransform(const ImageGeometry& geometry, QSize source) {
    const QTransform turn = matrixOf(geometry);
    const QRectF bounds = turn.mapRect(QRectF(QPointF(0, 0), QSizeF(source)));
    return turn * QTransform::fromTranslate(-bounds.left(), -bounds.top());
}

// m11 is 0 just for the quarter turns, mirrored or not, and those swap width and height.
QSize orientedSize(const ImageGeometry& geometry, QSize source) {
    return geometry.m11 == 0 ? source.transposed() : source;
}

QRect cropRect(const ImageGeometry& geometry, QSize source) {
    const QRect all(QPoint(0, 0), orientedSize(geometry, source));
    return geometry.crop.isEmpty() ? all : (geometry.crop & all);
}

QTransform imageTransform(const ImageGeometry& geometry, QSize source) {
    const QRect crop = cropRect(geometry, source);
    return orientationTransform(geometry, source) * QTransform::fromTranslate(-crop.left(), -crop.top());
}

// Carries points across a geometry change by way of the source: when an uncropped picture gets a
// crop at (100, 50), (120, 80) becomes (20, 30).
QTransform geometryChange(const ImageGeometry& from, const ImageGeometry& to, QSize source) {
    return imageTransform(from, source).inverted() * imageTransform(to, source);
}

ImageGeometry rotatedClockwise(const ImageGeometry& geometry, QSize source) {
    // (x, y) → (-y, x) with y pointing down turns clockwise.
    return carryCrop(geometry, reoriented(geometry, 0, 1, -1, 0), source);
}

ImageGeometry flippedHorizontally(const ImageGeometry& geometry, QSize source) {
    return carryCrop(geometry, reoriented(geometry, -1, 0, 0, 1), source);
}

ImageGeometry withCrop(const ImageGeometry& geometry, QSize source, const QRect& crop) {
    ImageGeometry next = geometry;
    const QRect all(QPoint(0, 0), orientedSize(geometry, source));
    const QRect clipped = crop & all;
    // A crop covering the whole picture is stored as empty, so it compares equal to no crop and
    // isIdentity can still hold.
    next.crop = clipped == all ? QRect() : clipped;
    return next;
}

const QList<CropRatio>& cropRatios() {
    static const QList<CropRatio> ratios{
        {QStringLiteral("自由"), std::nullopt, false},
        {QStringLiteral("原始"), std::nullopt, true},
        {QStringLiteral("1:1"), 1.0, false},
        {QStringLiteral("4:3"), 4.0 / 3.0, false},
        {QStringLiteral("3:4"), 3.0 / 4.0, false},
        {QStringLiteral("16:9"), 16.0 / 9.0, false},
        {QStringLiteral("9:16"), 9.0 / 16.0, false},
    };
    return ratios;
}

QRect centredCrop(QSize area, qreal ratio) {
    if (area.isEmpty() || ratio <= 0) return {};
    // Tries full width first and falls back to full height. For 400 × 300 at 1:1, height 400 does
    // not fit, so the result is 300 × 300 at (50, 0).
    int width = area.width();
    int height = int(std::lround(width / ratio));
    if (height > area.height()) {
        height = area.height();
        width = std::min(area.width(), int(std::lround(height * ratio)));
    }
    width = std::max(1, width);
    height = std::max(1, height);
    return QRect((area.width() - width) / 2, (area.height() - height) / 2, width, height);
}

QImage applyGeometry(const QImage& source, const ImageGeometry& geometry) {
    if (geometry.isIdentity() || source.isNull()) return source;
    const QRect crop = cropRect(geometry, source.size());
    if (source.depth() != 32) {
        // Other formats take the image's own exact paths: a left-right
        // mirror for a mirrored orientation, then the turn, then the cut.
        QImage turned = source;
        ImageGeometry turn = geometry;
        // A negative determinant means mirrored. Negating the first row takes the left-right
        // mirror out of the matrix, leaving a plain turn to do after it.
        if (geometry.m11 * geometry.m22 - geometry.m12 * geometry.m21 < 0) {
            turned = turned.mirrored(true, false);
            turn = ImageGeometry{-geometry.m11, -geometry.m12, geometry.m21, geometry.m22, {}};
        }
        if (!(turn.m11 == 1 && turn.m22 == 1)) turned = turned.transformed(matrixOf(turn));
        if (geometry.crop.isEmpty()) return turned;
        return turned.copy(crop);
    }
    // One pass over the cut: each of its pixels is read from where the
    // inverse orientation puts its centre in the source, in whole steps.
    const QTransform back = orientationTransform(geometry, source.size()).inverted();
    auto sourcePixel = [&back, &crop](int x, int y) {
        const QPointF p = back.map(QPointF(crop.left() + x + 0.5, crop.top() + y + 0.5));
        return QPoint(int(std::floor(p.x())), int(std::floor(p.y())));
    };
    // One origin and two steps describe the whole mapping. For a 400 × 300 source turned clockwise
    // and uncropped, output (0, 0) reads (0, 299); a step right reads one row up, a step down one
    // column right.
    const QPoint origin = sourcePixel(0, 0);
    const QPoint alongX = sourcePixel(1, 0) - origin;
    const QPoint alongY = sourcePixel(0, 1) - origin;
    QImage out = pixel_bands::blankLike(source, crop.size(), source.format());
    if (out.isNull()) return out;
    const qsizetype stride = source.bytesPerLine() / qsizetype(sizeof(quint32));
    const qsizetype stepX = alongX.x() + alongX.y() * stride;
    const qsizetype stepY = alongY.x() + alongY.y() * stride;
    const auto* first = reinterpret_cast<const quint32*>(source.constBits()) + origin.x() + origin.y() * stride;
    const int w = crop.width();
    pixel_bands::forBands(crop.height(), qint64(w) * crop.height(), [&](int begin, int end) {
        // In tiles, so that a turn reads a few source rows at a time.
        constexpr int kTile = 64;
        for (int top = begin; top < end; top += kTile) {
            const int bottom = std::min(top + kTile, end);
            for (int left = 0; left < w; left += kTile) {
                const int right = std::min(left + kTile, w);
                for (int y = top; y < bottom; ++y) {
                    auto* line = reinterpret_cast<quint32*>(pixel_bands::rowToWrite(out, y));
                    // Worked out afresh from `first` for each row of a tile, so tiles and bands do
                    // not depend on each other's progress.
                    const quint32* from = first + y * stepY + left * stepX;
                    for (int x = left; x < right; ++x, from += stepX) line[x] = *from;
                }
            }
        }
    });
    return out;
}

QList<PaintLayer> transformLayers(const QList<PaintLayer>& layers, const QTransform& transform) {
    if (transform.isIdentity()) return layers;
    QList<PaintLayer> moved;
    moved.reserve(layers.size());
    for (const PaintLayer& layer : layers) moved.append(transformedLayer(layer, transform));
    return moved;
}

}  // namespace velora
