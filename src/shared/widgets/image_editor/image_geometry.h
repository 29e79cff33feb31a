#pragma once

#include "shared/widgets/image_editor/paint_layer.h"

#include <QImage>
#include <QList>
#include <QRect>
#include <QSize>
#include <QTransform>

#include <optional>

namespace velora {

// Where the picture is turned, mirrored and cut. The orientation is an
// integer 2×2 matrix on the picture's own coordinates (quarter turns and
// mirroring only); the crop is a rectangle of the turned picture, empty for
// all of it.
struct ImageGeometry {
    int m11 = 1;
    int m12 = 0;
    int m21 = 0;
    int m22 = 1;
    QRect crop;

    bool isIdentity() const { return *this == ImageGeometry(); }
    bool operator==(const ImageGeometry&) const = default;
};

// The turned picture's coordinates from the source picture's.
QTransform orientationTransform(const ImageGeometry& geometry, QSize source);
QSize orientedSize(const ImageGeometry& geometry, QSize source);
// The crop in the turned picture (all of it when none is set).
QRect cropRect(const ImageGeometry& geometry, QSize source);
// The edited picture's coordinates from the source picture's.
QTransform imageTransform(const ImageGeometry& geometry, QSize source);
// The edited picture's coordinates under `to` from those under `from`.
QTransform geometryChange(const ImageGeometry& from, const ImageGeometry& to, QSize source);

// A quarter turn clockwise; the crop turns with the picture.
ImageGeometry rotatedClockwise(const ImageGeometry& geometry, QSize source);
// Mirrored left to right; the crop is mirrored with the picture.
ImageGeometry flippedHorizontally(const ImageGeometry& geometry, QSize source);
// The same orientation with another crop (clipped to the picture).
ImageGeometry withCrop(const ImageGeometry& geometry, QSize source, const QRect& crop);

// The crop ratios of the crop tool, in the order it offers them. A ratio of
// none is free; the image's own is its width over height.
struct CropRatio {
    QString label;
    std::optional<qreal> ratio;  // width / height
    bool imageOwn = false;
};
const QList<CropRatio>& cropRatios();
// The largest rectangle of `ratio` (width / height) in `area`, centred.
QRect centredCrop(QSize area, qreal ratio);

// The source picture turned, mirrored and cut.
QImage applyGeometry(const QImage& source, const ImageGeometry& geometry);

// The layers carried by `transform` (strokes stay where they were drawn).
QList<PaintLayer> transformLayers(const QList<PaintLayer>& layers, const QTransform& transform);

}  // namespace velora
