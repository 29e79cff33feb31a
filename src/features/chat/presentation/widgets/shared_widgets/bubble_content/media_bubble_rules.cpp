/*
 * Decides from plain values what media and file bubbles show: box sizes, overlays, status lines,
 * size texts and file names. The functions keep no state and can be called in any order, but
 * videoOverlayText() expects the overlay that chooseVideoOverlay() picked for the same numbers.
 * Only isOwnLocalFile() looks outside its arguments, at the file system. An upload progress of -1
 * means the message is still being prepared.
 */
#include "features/chat/presentation/widgets/shared_widgets/bubble_content/media_bubble_rules.h"

#include "features/chat/presentation/widgets/shared_widgets/bubble_painters.h"

#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>

#include <algorithm>

namespace velora {

QSize imageDisplaySize(std::optional<int> width, std::optional<int> height) {
    if (!width || !height || *width <= 0 || *height <= 0) return QSize(150, 150);
    // A picture of 800 × 400 gives 200 × 100. One of 300 × 1200 would come out 50 wide and is held
    // at 90 × 200; one of 950 × 1000 would be 190 wide and is held at 150 × 200.
    const double r = double(*width) / double(*height);
    if (r > 1) return QSize(200, int(std::lround(200.0 / r)));
    if (r == 1) return QSize(150, 150);
    return QSize(int(std::lround(std::clamp(r * 200.0, 90.0, 150.0))), 200);
}

bool isOwnLocalFile(const ChatMessage& message, const std::optional<QString>& path) {
    if (!message.isFromThisDevice() || !path || path->isEmpty() || isWebUrl(*path)) return false;
    return QFileInfo(*path).isFile();
}

VideoOverlay chooseVideoOverlay(bool hasVideoUrl, int status, std::optional<int> uploadProgress,
                                std::optional<int> downloadProgress, bool downloaded) {
    // An upload entry counts only while the message is being sent, so one left over after sending
    // changes nothing.
    const bool uploading = status == 1 && uploadProgress.has_value();
    if (!hasVideoUrl) return uploading ? VideoOverlay::UploadCard : VideoOverlay::Placeholder;
    if (uploading) return VideoOverlay::UploadVeil;
    // A progress of 100 or more counts as finished, and `downloaded` then decides between the two
    // marks. A negative progress is below 100 and keeps the veil.
    if (!downloadProgress || *downloadProgress >= 100)
        return downloaded ? VideoOverlay::PlayMark : VideoOverlay::DownloadMark;
    return VideoOverlay::DownloadVeil;
}

QString videoOverlayText(VideoOverlay overlay, std::optional<int> uploadProgress,
                         std::optional<int> downloadProgress) {
    const bool preparing = uploadProgress && *uploadProgress == -1;
    switch (overlay) {
    case VideoOverlay::UploadCard:
        return preparing ? QStringLiteral("发送中") : QStringLiteral("上传中 %1%").arg(uploadProgress.value_or(0));
    case VideoOverlay::UploadVeil:
        return preparing ? QStringLiteral("发送中") : QStringLiteral("%1%").arg(uploadProgress.value_or(0));
    case VideoOverlay::DownloadVeil: {
        const int d = downloadProgress.value_or(0);
        // A negative value carries kilobytes instead of a percentage: -350 reads "下载中 350 KB", 35
        // reads "下载中 35%".
        return d >= 0 ? QStringLiteral("下载中 %1%").arg(d) : QStringLiteral("下载中 %1 KB").arg(-d);
    }
    default: return {};
    }
}

FileCardStatus fileCardStatus(const FileCardInput& in) {
    const bool preparing = in.status == 1 && in.uploadProgress == -1;
    // The first half covers another user's file that has not arrived yet, the second a message
    // being sent with an entry in the upload map. Neither holds for status 3, so a failed message
    // is never taken for an uploading one.
    const bool uploading = (!in.isSelf && in.status != 3 && (in.payloadUploading || in.urlEmpty)) ||
                           (in.status == 1 && in.uploadProgress.has_value());
    const bool failed = in.status == 3;
    const QColor grey = BubbleColors::secondaryText;
    FileCardStatus out;
    out.color = failed ? BubbleColors::error : grey;
    // An upload at 45 gives a ring of 0.45, and values outside 0 to 100 are clamped. An upload
    // outranks a download, and a finished download has no ring.
    if (uploading && in.uploadProgress)
        out.ring = preparing ? -1.0 : std::clamp(*in.uploadProgress, 0, 100) / 100.0;
    else if (in.downloadProgress && !in.downloaded)
        out.ring = std::clamp(*in.downloadProgress, 0, 100) / 100.0;
    out.tappable = !(uploading || preparing || failed);
    // Preparing is tested first because it also counts as uploading, and its -1 would otherwise be
    // printed as a percentage.
    if (preparing)
        out.text = QStringLiteral("发送中");
    else if (uploading && in.uploadProgress)
        out.text = QStringLiteral("上传中 %1%").arg(*in.uploadProgress);
    else if (uploading)
        out.text = QStringLiteral("对方上传中");
    else if (failed)
        out.text = in.isSelf ? QStringLiteral("发送失败") : QStringLiteral("对方上传失败");
    else if (in.downloadProgress && !in.downloaded)
        out.text = QStringLiteral("下载中 %1%").arg(*in.downloadProgress);
    else if (in.downloaded)
        out.text = QStringLiteral("已下载");
    else
        out.text = QStringLiteral("未下载");
    return out;
}

bool payloadSaysUploading(const std::optional<QJsonObject>& customData) {
    if (!customData) return false;
    QJsonObject payload = *customData;
    // A missing or null entry means the payload itself is read. An entry of another type, or text
    // that is not a JSON object, gives false without falling back to the payload.
    const QJsonValue inner = customData->value(QStringLiteral("custom_elem_data"));
    if (inner.isObject()) {
        payload = inner.toObject();
    } else if (inner.isString()) {
        const QJsonDocument doc = QJsonDocument::fromJson(inner.toString().toUtf8());
        if (!doc.isObject()) return false;
        payload = doc.object();
    } else if (!inner.isUndefined() && !inner.isNull()) {
        return false;
    }
    return payload.value(QStringLiteral("uploading")).toBool(false);
}

QString formatCardFileSize(std::optional<qint64> bytes) {
    if (!bytes) return QStringLiteral("未知");
    if (*bytes < 1) return QStringLiteral("0 B");
    const double b = double(*bytes);
    // The unit is chosen from the exact byte count and the rounding comes after, so 1048575 bytes
    // read "1024.0 KB".
    if (*bytes < 1024) return QStringLiteral("%1 B").arg(*bytes);
    if (*bytes < 1048576) return QStringLiteral("%1 KB").arg(b / 1024, 0, 'f', 1);
    if (*bytes < 1073741824) return QStringLiteral("%1 MB").arg(b / 1048576, 0, 'f', 1);
    return QStringLiteral("%1 GB").arg(b / 1073741824, 0, 'f', 2);
}

QString displayFileName(const std::optional<QString>& name) {
    QString out;
    if (name) {
        for (const QChar c : *name) {
            // The format category takes in the direction overrides, which could make a name read
            // in another order. The line and paragraph separators have categories of their own and
            // are named one by one. Surrogate halves pass, so emoji survive.
            const QChar::Category cat = c.category();
            if (cat == QChar::Other_Control || cat == QChar::Other_Format || c == QChar(0x2028) ||
                c == QChar(0x2029))
                continue;
            out.append(c);
        }
    }
    // Trimmed last, so a name of nothing but spaces and removed characters gets the fallback too.
    out = out.trimmed();
    return out.isEmpty() ? QStringLiteral("未知文件") : out;
}

}  // namespace velora
