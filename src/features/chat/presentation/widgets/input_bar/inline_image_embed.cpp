/*
 * Decodes, paints and locates the pictures that stand inside the text box, and passes a tapped one
 * to the picture editor. The document's layout calls intrinsicSize to reserve room and drawObject
 * to paint; both take the pixmap from one cache, so the room and the picture agree. Painting also
 * records where a picture landed, and imageAt answers from those records. The editor's result
 * comes back through a callback and goes on to the clipboard.
 */
#include "features/chat/presentation/widgets/input_bar/inline_image_embed.h"

#include "features/chat/presentation/widgets/input_bar/input_bar_content.h"
#include "platform/async/liveness.h"
#include "platform/logging/log_util.h"
#include "shared/media/raster_picture.h"
#include "shared/services/desktop_window_manager.h"
#include "shared/services/host_clipboard.h"

#include <QImage>
#include <QImageReader>
#include <QPainter>
#include <QPainterPath>
#include <QPen>
#include <QPointer>
#include <QTextDocument>
#include <QTextEdit>

namespace velora {

namespace {
// The box an image of `size` fills: its own size, at most kMaxSide each way.
QSize boxFor(QSize size) {
    const int side = InlineImageEmbedBuilder::kMaxSide;
    return {std::min(size.width(), side), std::min(size.height(), side)};
}

QPixmap decodeCovering(const QString& path) {
    // A pasted picture may be a peer's: read only as the raster kind its
    // bytes are, within the decode bounds, at the smallest size that still
    // covers the box.
    QImageReader reader(path);
    QSize box;
    const std::optional<QImage> read = readRaster(reader, [&box](QSize full) {
        box = boxFor(full);
        return full.scaled(box, Qt::KeepAspectRatioByExpanding);
    });
    if (!read) return {};
    const QImage& image = *read;
    // Keeps the middle of the picture. A 400 × 200 file has a 120 × 120 box and is asked for at
    // 240 × 120, so the crop starts at x = (240 - 120) / 2 = 60 and y = 0.
    const QRect crop((image.width() - box.width()) / 2, (image.height() - box.height()) / 2, box.width(),
                     box.height());
    return QPixmap::fromImage(image.copy(crop));
}
}  // namespace

InlineImageEmbedBuilder::InlineImageEmbedBuilder(QTextEdit* editor, Services services)
    : QObject(editor), editor_(editor), services_(std::move(services)) {
    if (!services_.openEditor) {
        services_.openEditor = [](QString imagePath, std::function<void(std::optional<QString>)> onResult) {
            DesktopWindowManager::instance().openImageEditor(std::move(imagePath), std::move(onResult));
        };
    }
    if (!services_.writeImage) {
        QPointer<QTextEdit> owner(editor);
        // The captures of a coroutine lambda live in the closure, here inside services_, and not
        // in the coroutine's frame. So `owner` is read before the first co_await, and nothing
        // after it touches a capture.
        services_.writeImage = [owner](QString path) -> QCoro::Task<bool> {
            const HostClipboard clipboard = HostClipboard::of(owner.data());
            const Outcome written = co_await clipboard.writeImage(std::move(path));
            if (!written.ok) Log::e(QStringLiteral("InlineImage: copy to clipboard failed: ") + written.message);
            co_return written.ok;
        };
    }
    editor->document()->documentLayout()->registerHandler(kInlineImageObjectType, this);
}

// A null pixmap is cached like any other: a path that failed to decode is not tried again, and a
// file changed later under the same path keeps its first picture.
QPixmap InlineImageEmbedBuilder::pixmapFor(const QString& path) {
    auto it = cache_.find(path);
    if (it == cache_.end()) it = cache_.insert(path, decodeCovering(path));
    return *it;
}

QSizeF InlineImageEmbedBuilder::intrinsicSize(QTextDocument*, int, const QTextFormat& format) {
    const std::optional<QString> path = inlineImagePathOf(format.toCharFormat());
    const QPixmap pixmap = path ? pixmapFor(*path) : QPixmap();
    if (pixmap.isNull()) return QSizeF(kBrokenSide, kBrokenSide);
    return pixmap.size();
}

void InlineImageEmbedBuilder::drawObject(QPainter* painter, const QRectF& rect, QTextDocument*, int posInDocument,
                                         const QTextFormat& format) {
    const QString path = inlineImagePathOf(format.toCharFormat()).value_or(QString());
    // Keyed by position, so a repaint at the same position replaces the old place; places left
    // behind by an edit stay until forgetDrawnPlaces.
    drawn_.insert(posInDocument, {rect, path});
    const QPixmap pixmap = pixmapFor(path);
    painter->save();
    painter->setRenderHint(QPainter::Antialiasing);
    QPainterPath clip;
    clip.addRoundedRect(rect, kRadius, kRadius);
    if (!pixmap.isNull()) {
        painter->setClipPath(clip);
        painter->drawPixmap(rect.topLeft(), pixmap);
    } else {
        // A grey box with a torn-picture mark.
        painter->fillPath(clip, QColor(0xE0, 0xE0, 0xE0));
        // The mark is 28 × 22, so half of it (14, 11) is taken off the centre: in a 60 × 60 box at
        // the origin it starts at (16, 19).
        const QRectF mark = QRectF(0, 0, 28, 22).translated(rect.center() - QPointF(14, 11));
        painter->setPen(QPen(QColor(0x9E, 0x9E, 0x9E), 2));
        painter->drawRoundedRect(mark, 3, 3);
        painter->drawLine(mark.topLeft() + QPointF(4, 16), mark.center() + QPointF(-2, 0));
        painter->drawLine(mark.center() + QPointF(-2, 0), mark.topRight() + QPointF(-4, 18));
        painter->setPen(QPen(QColor(0xE5, 0x39, 0x35), 2));
        painter->drawLine(mark.topRight() + QPointF(-2, -4), mark.bottomRight() + QPointF(4, 4));
    }
    painter->restore();
}

// Knows only places recorded by drawObject: an image not painted since the last clearing is not
// found.
std::optional<QString> InlineImageEmbedBuilder::imageAt(const QPointF& documentPoint) const {
    for (auto it = drawn_.cbegin(); it != drawn_.cend(); ++it)
        if (it->first.contains(documentPoint)) return it->second;
    return std::nullopt;
}

void InlineImageEmbedBuilder::onImageTap(const QString& path) {
    Log::i(QStringLiteral("InlineImage: tap, opening editor for ") + path);
    // The result may arrive after the text box, and this child of it, are gone. No result or an
    // empty path leaves the clipboard as it is.
    QPointer<InlineImageEmbedBuilder> self(this);
    services_.openEditor(path, [self](std::optional<QString> edited) {
        if (edited && self && !edited->isEmpty()) self->copyEdited(*edited);
    });
}

QCoro::Task<> InlineImageEmbedBuilder::copyEdited(QString path) {
    auto writing = services_.writeImage(std::move(path));
    co_await writing;
}

}  // namespace velora
