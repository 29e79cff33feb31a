/*
 * Reads files and pictures from Qt's general clipboard and replaces its contents. The two reading
 * methods only fetch the current data and pass it to static functions, which work on any
 * QMimeData.
 */
#include "host/clipboard_access.h"

#include "shared/media/raster_picture.h"

#include <QBuffer>
#include <QClipboard>
#include <QGuiApplication>
#include <QImageReader>
#include <QMimeData>

namespace velora {

namespace {
constexpr auto kCopiedFilesFormat = "x-special/gnome-copied-files";
}  // namespace

QList<QUrl> SystemClipboard::localFileUrls(const QMimeData& data) {
    QList<QUrl> candidates;
    if (data.hasUrls()) {
        candidates = data.urls();
    } else {
        const QList<QByteArray> lines = data.data(QLatin1String(kCopiedFilesFormat)).split('\n');
        for (qsizetype i = 1; i < lines.size(); ++i) {
            const QByteArray line = lines.at(i).trimmed();
            if (!line.isEmpty()) candidates.append(QUrl::fromEncoded(line));
        }
    }
    QList<QUrl> urls;
    for (const QUrl& url : candidates) {
        // Web links and malformed entries are dropped here, whichever list they came from.
        if (url.isValid() && url.isLocalFile() && !url.toLocalFile().isEmpty()) urls.append(url);
    }
    return urls;
}

QList<QUrl> SystemClipboard::fileUrls() {
    const QMimeData* data = QGuiApplication::clipboard()->mimeData(QClipboard::Clipboard);
    return data ? localFileUrls(*data) : QList<QUrl>();
}

QImage SystemClipboard::image() {
    const QMimeData* data = QGuiApplication::clipboard()->mimeData(QClipboard::Clipboard);
    return data ? imageOf(*data) : QImage();
}

QImage SystemClipboard::imageOf(const QMimeData& data) {
    // A plain QMimeData is one this process put there: its picture is held as
    // a QImage already, nothing decodes it.
    if (data.metaObject() == &QMimeData::staticMetaObject) return qvariant_cast<QImage>(data.imageData());
    // Another program's: not QMimeData::imageData, which lets Qt's readers
    // pick any kind it offers (an SVG among them) from its bytes.
    for (const RasterFormat format : {RasterFormat::Png, RasterFormat::Jpeg, RasterFormat::Gif}) {
        const QString type = mimeTypeOf(format);
        // A kind that is missing or fails to decode doesn't end the search: a broken PNG still
        // leaves the JPEG and GIF to try.
        if (!data.hasFormat(type)) continue;
        QBuffer buffer;
        buffer.setData(data.data(type));
        if (!buffer.open(QIODevice::ReadOnly)) continue;
        QImageReader reader(&buffer);
        // Turns the picture as its orientation metadata says.
        reader.setAutoTransform(true);
        if (std::optional<QImage> image = readRaster(reader)) return *image;
    }
    return {};
}

void SystemClipboard::replaceContents(std::unique_ptr<QMimeData> contents) {
    // QClipboard takes ownership of the data, hence the release.
    QGuiApplication::clipboard()->setMimeData(contents.release(), QClipboard::Clipboard);
}

}  // namespace velora
