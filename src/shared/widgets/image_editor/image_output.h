#pragma once

#include "shared/widgets/image_editor/paint_layer.h"

#include <QByteArray>
#include <QImage>
#include <QList>
#include <QSize>
#include <QString>

#include <optional>

namespace velora {

// Longest side of an image the editor works on; larger files are read scaled
// down (the output is far smaller anyway).
inline constexpr int kEditorMaxInputSide = 4096;
// The output fits in this box and is never enlarged.
inline constexpr QSize kEditorOutputBound(2000, 2000);
inline constexpr int kEditorJpegQuality = 90;

// Reads a picture file (PNG, JPEG or GIF by its bytes, within the decode
// bounds) with its orientation applied, its long side capped at `maxSide`. A
// null image when it cannot be read or is of another kind.
QImage loadEditorImage(const QString& path, int maxSide = kEditorMaxInputSide);

// The size `source` takes when fitted in `bound` (never larger than itself).
QSize fittedSize(QSize source, QSize bound);

// The picture and its layers drawn onto white at the fitted size (opaque RGB32).
QImage composeOutput(const QImage& background, const QList<PaintLayer>& layers, QSize bound = kEditorOutputBound);

// JPEG bytes of `image` with every channel sampled at full resolution (4:4:4).
// Transparent pixels turn white. None when the encoder fails.
std::optional<QByteArray> encodeJpeg444(const QImage& image, int quality = kEditorJpegQuality);

// composeOutput then encodeJpeg444: what "done" hands back.
std::optional<QByteArray> renderEditorOutput(const QImage& background, const QList<PaintLayer>& layers);

}  // namespace velora
