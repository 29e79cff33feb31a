/*
 * Copies a rich-text message, whole or by chosen pieces, to the clipboard. The pieces first become
 * entries, with each image resolved to a local file where possible. Texts alone are written as
 * plain text; once an image is among them, a worker thread builds an HTML body and a composite
 * picture, and the host's clipboard takes both together with the content marker. A ticket taken at
 * the start is checked again after each of the two slow preparations, so an older copy gives way
 * to a newer one.
 */
#include "features/chat/presentation/utils/rich_clipboard.h"

#include "platform/async/work_pool.h"
#include "platform/logging/log_util.h"
#include "shared/media/media_storage_service.h"
#include "shared/media/raster_picture.h"
#include "shared/services/host_clipboard.h"
#include "shared/utils/temp_dir.h"

#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QImageReader>
#include <QPainter>
#include <QUrl>
#include <QtConcurrent/QtConcurrentRun>

#include <QCoroFuture>

#include <algorithm>
#include <memory>

namespace velora {

namespace {
// A local path has no scheme, and a Windows path such as C:/a.png reads as scheme "c", so neither
// counts as remote.
bool isRemoteUrl(const QString& url) {
    const QString scheme = QUrl(url).scheme().toLower();
    return scheme == QLatin1String("http") || scheme == QLatin1String("https");
}

// The local file of an image piece, or none.
QCoro::Task<std::optional<QString>> resolveImage(ChatMessage message, int index, QString url) {
    // The path in a message names a file on the sending device. For a message from elsewhere it is
    // not looked up here, even if a file of that name happens to exist.
    if (message.isFromThisDevice() && QFileInfo(url).isFile()) co_return url;
    const MediaKey cacheKey(message.msgId(), index, url);
    if (std::optional<QString> cached = MediaStorageService::getImagePath(cacheKey, message.timestamp())) co_return cached;
    if (!isRemoteUrl(url)) co_return std::nullopt;
    std::optional<QString> downloaded = co_await MediaStorageService::downloadImage(cacheKey, message.timestamp(), url);
    // A download counts only if its file is really there; otherwise the image is treated as having
    // none.
    if (downloaded && QFileInfo(*downloaded).isFile()) co_return downloaded;
    co_return std::nullopt;
}

// What the content marker carries of the entries: texts, and images by
// their readable file or remote URL. A path from elsewhere is left out, so
// that a paste cannot take it for a file of this device.
QList<ClipboardPiece> markerPieces(const QList<RichCopyEntry>& entries) {
    QList<ClipboardPiece> pieces;
    // An image with a file already carries that file's path as its content, because entriesFor put
    // it there.
    for (const RichCopyEntry& entry : entries)
        if (!entry.piece.isImage() || entry.file || isRemoteUrl(entry.piece.content)) pieces.append(entry.piece);
    return pieces;
}
}  // namespace

// What the worker thread makes of the entries: the HTML body and the
// composite image. (Not file-local: the copy coroutine keeps one.)
struct RichPayload {
    QString html;
    // Empty when there is no composite.
    QString composite;
};

bool RichClipboard::isInlineObject(const RichTextPiece& piece) {
    return piece.type == QLatin1String("image") || piece.type == QLatin1String("video") ||
           piece.type == QLatin1String("file");
}

// The ends may come in either order, as when selecting backwards. Spans are half-open: with [0,5),
// [5,6) and [6,9), a selection from 5 to 6 gives only index 1. An empty span strictly inside the
// selection is included as well.
QList<int> RichClipboard::selectedPieces(const QList<PieceSpan>& spans, int start, int end) {
    const int s = std::min(start, end);
    const int e = std::max(start, end);
    QList<int> indices;
    for (int i = 0; i < spans.size(); ++i)
        if (s < spans.at(i).end && spans.at(i).start < e) indices.append(i);
    return indices;
}

// The message is taken by value because the coroutine may suspend at each image and must own what
// it reads afterwards. Images are resolved one after another, which keeps the entries in message
// order.
QCoro::Task<QList<RichCopyEntry>> RichClipboard::entriesFor(ChatMessage message, std::optional<QList<int>> onlyPieces) {
    QList<RichCopyEntry> entries;
    const QList<RichTextPiece> pieces = message.richTextPieces().value_or(QList<RichTextPiece>());
    for (int i = 0; i < pieces.size(); ++i) {
        // Skipped pieces still advance `i`, so an image has the same index, and with it the same
        // cache key, in a partial copy as in a full one.
        if (onlyPieces && !onlyPieces->contains(i)) continue;
        const RichTextPiece& piece = pieces.at(i);
        if (piece.type == QLatin1String("text")) {
            const QString text = piece.text.value_or(QString());
            if (!text.isEmpty()) entries.append({ClipboardPiece::text(text), std::nullopt});
        } else if (piece.type == QLatin1String("image")) {
            const QString url = piece.imageUrl.value_or(QString());
            if (url.isEmpty()) continue;
            const std::optional<QString> file = co_await resolveImage(message, i, url);
            // Without a file the entry keeps the original URL, and the empty `file` tells later
            // steps that there is nothing to read.
            entries.append({ClipboardPiece::image(file.value_or(url)), file});
        }
    }
    co_return entries;
}

QCoro::Task<RichClipboard::Result> RichClipboard::copy(ChatMessage message, QPointer<QWidget> context,
                                                      std::optional<QList<int>> onlyPieces) {
    // Fetched before the first suspension, as the widget may be gone by the time the coroutine
    // resumes; `context` is not used after this.
    const HostClipboard clipboard = HostClipboard::of(context.data());
    // Taken before any waiting, so copies rank by when they started, not by how quickly their
    // images arrived.
    const quint64 ticket = ClipboardMarkers::takeCopyTicket();
    const QList<RichCopyEntry> entries = co_await entriesFor(message, onlyPieces);
    if (entries.isEmpty()) co_return Result::nothingToCopy;
    if (!ClipboardMarkers::isNewestCopy(ticket)) co_return Result::superseded;

    QStringList texts;
    QStringList imageFiles;
    bool hasImage = false;
    for (const RichCopyEntry& entry : entries) {
        if (!entry.piece.isImage()) {
            texts.append(entry.piece.content);
            continue;
        }
        // Set for an image without a file too: such a message still goes the rich way, with a
        // placeholder in its HTML.
        hasImage = true;
        if (entry.file) imageFiles.append(*entry.file);
    }
    if (!hasImage) {
        ClipboardMarkers::writePlainText(texts.join(QLatin1Char('\n')));
        co_return Result::plainText;
    }

    const QString marker = ClipboardMarkers::encodeContent(markerPieces(entries));
    // Files are read and pictures decoded and encoded on a worker thread.
    auto preparing = QtConcurrent::run(workPool(), [entries, imageFiles]() {
        return RichPayload{htmlBody(entries), compositeImage(imageFiles).value_or(QString())};
    });
    const RichPayload payload = co_await preparing;
    // Preparing the pictures can take long enough for another copy to start, so the ticket is
    // checked once more right before the clipboard is touched.
    if (!ClipboardMarkers::isNewestCopy(ticket)) co_return Result::superseded;
    const QString& html = payload.html;
    const QString& composite = payload.composite;
    // The rich write does not pass through writeMarker, so the marker is noted here. This comes
    // before the wait, so that a paste arriving meanwhile already recognises it.
    ClipboardMarkers::noteWritten(marker);
    const Outcome written = co_await clipboard.writeRichClipboard(html, marker, composite);
    if (written.ok) co_return Result::rich;
    Log::w(QStringLiteral("富文本剪贴板写入失败: ") + written.message);
    ClipboardMarkers::writeMarker(marker);
    co_return Result::markerOnly;
}

// The ampersand must go first: replaced last, it would turn the "&lt;" made from "<" into
// "&amp;lt;". The line break must come after the angle brackets, or its own <br> would be escaped.
// Quotes are left alone, so the result suits element text, not attribute values.
QString RichClipboard::escapeHtml(const QString& text) {
    QString out = text;
    out.replace(QLatin1Char('&'), QStringLiteral("&amp;"));
    out.replace(QLatin1Char('<'), QStringLiteral("&lt;"));
    out.replace(QLatin1Char('>'), QStringLiteral("&gt;"));
    out.replace(QLatin1Char('\n'), QStringLiteral("<br>"));
    return out;
}

QString RichClipboard::htmlBody(const QList<RichCopyEntry>& entries) {
    QString html;
    for (int i = 0; i < entries.size(); ++i) {
        const RichCopyEntry& entry = entries.at(i);
        if (!entry.piece.isImage()) {
            html += escapeHtml(entry.piece.content);
        } else {
            // Only a picture a chat shows, of the kind its bytes say.
            const std::optional<RasterHeader> header = entry.file ? readablePicture(*entry.file) : std::nullopt;
            QFile file(entry.file.value_or(QString()));
            // The header is tested first, so no open is tried for an entry without a file.
            if (header && file.open(QIODevice::ReadOnly)) {
                // The file's bytes go in unchanged and grow by a third as base64. The type comes
                // from the header that was read, not from the file name.
                html += QStringLiteral("<img src=\"data:") + mimeTypeOf(header->format) + QStringLiteral(";base64,") +
                        QString::fromLatin1(file.readAll().toBase64()) + QStringLiteral("\" style=\"max-width:100%\">");
            } else {
                Log::w(QStringLiteral("富文本复制: 图片无法读取: ") + entry.piece.content);
                html += QStringLiteral("[图片]");
            }
        }
        if (i + 1 < entries.size()) html += QStringLiteral("<br>");
    }
    return html;
}

std::optional<RasterHeader> RichClipboard::readablePicture(const QString& path) {
    const std::optional<RasterHeader> header = readRasterFileHeader(path);
    if (!header) {
        Log::w(QStringLiteral("富文本复制: 不是可读的图片 (PNG、JPEG、GIF): ") + path);
        return std::nullopt;
    }
    // Decoded whole, for the composite and where the clipboard takes it.
    if (qint64(header->size.width()) * header->size.height() > kMaxImagePixels ||
        !decodeAffordable(*header, header->size)) {
        Log::w(QStringLiteral("富文本复制: 图片过大, 不予读取: ") + path);
        return std::nullopt;
    }
    return header;
}

std::optional<QString> RichClipboard::compositeImage(const QStringList& paths) {
    QStringList existing;
    for (const QString& path : paths)
        if (QFileInfo(path).isFile()) existing.append(path);
    if (existing.isEmpty()) return std::nullopt;
    // Asks how many paths were given, not how many exist. A single one is answered after the
    // header check alone, without decoding; if one of two is missing, the other goes through the
    // loop below.
    if (paths.size() == 1) return readablePicture(existing.first()) ? std::optional<QString>(existing.first()) : std::nullopt;

    QList<QImage> images;
    QString firstDecoded;
    for (const QString& path : existing) {
        if (!readablePicture(path)) continue;
        QImageReader reader(path);
        std::optional<QImage> image = readRaster(reader);
        if (!image) {
            Log::w(QStringLiteral("合成图片: 无法解码 ") + path + QStringLiteral(": ") + reader.errorString());
            continue;
        }
        // Remembers which path the first decoded image came from, so that a lone survivor among
        // several is answered as its original file, not as a new PNG.
        if (images.isEmpty()) firstDecoded = path;
        images.append(std::move(*image));
    }
    if (images.isEmpty()) return std::nullopt;
    if (images.size() == 1) return firstDecoded;

    int width = 0;
    // Gaps lie only between images: 100x50 and 80x30 give a canvas 100 wide and 4 + 50 + 30 = 84
    // high.
    int height = kCompositeGap * (static_cast<int>(images.size()) - 1);
    for (const QImage& image : images) {
        width = std::max(width, image.width());
        height += image.height();
    }
    QImage canvas(width, height, QImage::Format_ARGB32_Premultiplied);
    // A new QImage holds arbitrary pixels, and both the gaps and the space beside narrower images
    // are never painted over.
    canvas.fill(Qt::transparent);
    {
        // The inner block ends the painter before the canvas is saved.
        QPainter painter(&canvas);
        int y = 0;
        for (const QImage& image : images) {
            painter.drawImage(0, y, image);
            y += image.height() + kCompositeGap;
        }
    }
    // Frees the decoded pictures before encoding, so they do not take up memory beside the canvas.
    images.clear();
    std::unique_ptr<QFile> file = TempDir::createFile(QStringLiteral("vr_composite_"), QStringLiteral(".png"));
    if (!file) {
        Log::e(QStringLiteral("合成图片: 无法创建临时文件"));
        return std::nullopt;
    }
    if (!canvas.save(file.get(), "PNG")) {
        Log::e(QStringLiteral("合成图片: PNG 编码失败"));
        // A half-written PNG must not stay behind in the temporary folder.
        file->close();
        file->remove();
        return std::nullopt;
    }
    // Closing writes out what is still buffered, so the file is complete before its path is handed
    // on.
    file->close();
    return QFileInfo(*file).absoluteFilePath();
}

}  // namespace velora
