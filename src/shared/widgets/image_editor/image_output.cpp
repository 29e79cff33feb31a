/*
 * Reads a picture for editing and turns the edited result into JPEG bytes. Loading caps the long
 * side; output then shrinks the background to its bound, paints the layers over it in list order
 * and compresses the result. Failure travels as a null image or an empty optional, so a null
 * background comes out of renderEditorOutput as no bytes.
 */
#include "shared/widgets/image_editor/image_output.h"

#include "shared/media/raster_picture.h"

#include <QPainter>

#include <turbojpeg.h>

#include <algorithm>
#include <memory>

namespace velora {

QImage loadEditorImage(const QString& path, int maxSide) {
    // A received picture as often as the person's own: read only as the
    // raster kind its bytes are, within the decode bounds. The stored size:
    // a quarter turn swaps the sides, but the long one stays.
    std::optional<QImage> read = readRasterFile(path, [maxSide](QSize stored) {
        return std::max(stored.width(), stored.height()) > maxSide ? fittedSize(stored, QSize(maxSide, maxSide)) : stored;
    });
    if (!read) return {};
    QImage image = std::move(*read);
    // Checks the size actually decoded, whatever size was asked for above.
    if (std::max(image.width(), image.height()) > maxSide)
        image = image.scaled(QSize(maxSide, maxSide), Qt::KeepAspectRatio, Qt::SmoothTransformation);
    return image;
}

QSize fittedSize(QSize source, QSize bound) {
    if (source.isEmpty()) return {};
    if (source.width() <= bound.width() && source.height() <= bound.height()) return source;
    // The tighter side decides: 4000 × 1000 in 2000 × 2000 gives 2000 × 500. The floor of 1 keeps
    // a very thin picture from rounding to nothing.
    const qreal ratio = std::min(qreal(bound.width()) / source.width(), qreal(bound.height()) / source.height());
    return QSize(std::max(1, qRound(source.width() * ratio)), std::max(1, qRound(source.height() * ratio)));
}

QImage composeOutput(const QImage& background, const QList<PaintLayer>& layers, QSize bound) {
    const QSize size = fittedSize(background.size(), bound);
    if (size.isEmpty()) return {};
    QImage out(size, QImage::Format_RGB32);
    out.fill(Qt::white);
    QPainter painter(&out);
    painter.setRenderHint(QPainter::SmoothPixmapTransform, true);
    painter.setRenderHint(QPainter::Antialiasing, true);
    // Layers use the background's coordinates, so one scale serves both. Each axis has its own
    // factor because the fitted sides are rounded separately.
    painter.scale(qreal(size.width()) / background.width(), qreal(size.height()) / background.height());
    painter.drawImage(QPointF(0, 0), background);
    for (const PaintLayer& layer : layers) paintLayer(painter, layer, background);
    painter.end();
    return out;
}

std::optional<QByteArray> encodeJpeg444(const QImage& image, int quality) {
    if (image.isNull()) return std::nullopt;
    QImage rgb;
    // JPEG has no alpha, so transparency is blended onto white here first.
    if (image.hasAlphaChannel()) {
        rgb = QImage(image.size(), QImage::Format_RGB32);
        rgb.fill(Qt::white);
        QPainter painter(&rgb);
        painter.drawImage(0, 0, image);
    } else {
        rgb = image.convertToFormat(QImage::Format_RGB32);
    }
    // RGB32 is 0xffRRGGBB in a native-endian word: BGRX in memory here.
    const int pixelFormat = QSysInfo::ByteOrder == QSysInfo::LittleEndian ? TJPF_BGRX : TJPF_XRGB;

    std::unique_ptr<void, int (*)(tjhandle)> encoder(tjInitCompress(), tjDestroy);
    if (!encoder) return std::nullopt;
    // Starting from null with no flags, TurboJPEG allocates the buffer itself; the bytes are
    // copied out before tjFree releases it.
    unsigned char* jpeg = nullptr;
    unsigned long jpegSize = 0;
    const int failed = tjCompress2(encoder.get(), rgb.constBits(), rgb.width(), int(rgb.bytesPerLine()),
                                   rgb.height(), pixelFormat, &jpeg, &jpegSize, TJSAMP_444, quality, 0);
    std::optional<QByteArray> bytes;
    if (!failed && jpeg) bytes = QByteArray(reinterpret_cast<const char*>(jpeg), qsizetype(jpegSize));
    if (jpeg) tjFree(jpeg);
    return bytes;
}

std::optional<QByteArray> renderEditorOutput(const QImage& background, const QList<PaintLayer>& layers) {
    return encodeJpeg444(composeOutput(background, layers));
}

}  // namespace velora
