/*
 * Draws embedded pictures into pixmaps for a given size and pixel ratio. assetPixmap first makes
 * sure the resources are registered, then paints an SVG or a bitmap into a transparent image and
 * recolours it on request. An empty size or an unreadable file gives a null pixmap.
 */
#include "shared/widgets/shell_assets.h"

#include <QImageReader>
#include <QPainter>
#include <QSvgRenderer>

// Q_INIT_RESOURCE must be used outside any namespace.
static void registerShellAssets() { Q_INIT_RESOURCE(shell_assets); }

namespace velora {

void initShellAssets() {
    static const bool done = (registerShellAssets(), true);
    Q_UNUSED(done);
}

QString assetResource(const QString& assetPath) { return QStringLiteral(":/") + assetPath; }

QPixmap assetPixmap(const QString& assetPath, const QSize& size, qreal dpr, std::optional<QColor> tint) {
    initShellAssets();
    const QString file = assetResource(assetPath);
    // All painting is done in device pixels: 16×16 at a ratio of 1.5 becomes 24×24.
    const QSize device = (QSizeF(size) * dpr).toSize();
    if (device.isEmpty()) return {};
    QImage image(device, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    if (assetPath.endsWith(QStringLiteral(".svg"), Qt::CaseInsensitive)) {
        QSvgRenderer renderer(file);
        if (!renderer.isValid()) return {};
        QPainter p(&image);
        renderer.render(&p, QRectF(QPointF(0, 0), QSizeF(device)));
    } else {
        QImageReader reader(file);
        const QImage source = reader.read();
        if (source.isNull()) return {};
        QPainter p(&image);
        p.setRenderHint(QPainter::SmoothPixmapTransform);
        p.drawImage(QRectF(QPointF(0, 0), QSizeF(device)), source);
    }
    if (tint) {
        QPainter p(&image);
        // SourceIn keeps the coverage already painted and swaps only the colour, so smooth edges
        // stay smooth.
        p.setCompositionMode(QPainter::CompositionMode_SourceIn);
        p.fillRect(image.rect(), *tint);
    }
    QPixmap pixmap = QPixmap::fromImage(image);
    pixmap.setDevicePixelRatio(dpr);
    return pixmap;
}

}  // namespace velora
