#pragma once

#include "shared/media/media_download.h"

#include <QString>

#include <QCoroTask>

#include <optional>

class QWidget;

namespace velora {

// Copies of files that the user keeps: file messages downloaded into the
// application's "files" folder, and images or videos saved where the user
// picks in the save dialog.
class FileDownloadUtil {
public:
    enum class SaveKind { Image, Video };

    // The local copy of a file message, downloading it when there is none
    // yet; no path on failure, with whether the disk was full. Concurrent
    // calls for one file each download into their own temporary file, and
    // the last rename wins. The download is bounded by the size the message
    // declares (UploadLimitConfig::downloadBound).
    static QCoro::Task<MediaDownload> download(QString fileName, QString messageId, QString url,
                                               std::optional<qint64> declaredSize = std::nullopt);
    // The local copy of an earlier download, when it exists.
    static std::optional<QString> isFileExist(const QString& fileName, const QString& messageId);

    // Lets the user save an image or video (a local path, a file:// path or
    // an http(s) URL) through the save dialog; true when it was saved.
    // `context` receives the toasts while it lives; the last one names the
    // file it was saved as. A download of an image
    // is bounded by kMaxPictureBytes, of a video by `declaredSize`, the size
    // its message declares, within the upload limit.
    static QCoro::Task<bool> saveToGallery(QString source, SaveKind kind, QWidget* context,
                                           std::optional<qint64> declaredSize = std::nullopt);

    // stem + "~" + id + extension, where the stem is the base name up to its
    // last "." and the extension the rest ("" without a "."). The name is
    // reduced to its last path component, the extension to 1-10 letters or
    // digits ("bin" otherwise) and the id to a safe name piece.
    static QString localFileName(const QString& fileName, const QString& messageId);
    // The "files" folder in the application data folder, created when missing.
    static std::optional<QString> sandboxDirectory();
};

}  // namespace velora
