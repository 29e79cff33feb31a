#include "host/clipboard_access.h"

#include <QClipboard>
#include <QGuiApplication>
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
    if (!data || !data->hasImage()) return {};
    return qvariant_cast<QImage>(data->imageData());
}

void SystemClipboard::replaceContents(std::unique_ptr<QMimeData> contents) {
    QGuiApplication::clipboard()->setMimeData(contents.release(), QClipboard::Clipboard);
}

}  // namespace velora
