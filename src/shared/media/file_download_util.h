#pragma once

#include <QString>

#include <QCoroTask>

#include <optional>

class QWidget;

namespace velora {

// Copies of images and videos that the user keeps where the save dialog
// points. (A file message's file is received into the media cache, which
// names it by the file's address: MediaStorageService::downloadFile.)
class FileDownloadUtil {
public:
    enum class SaveKind { Image, Video };

    // Lets the user save an image or video (a local path, a file:// path or
    // an http(s) URL) through the save dialog; true when it was saved.
    // `context` receives the toasts while it lives; the last one names the
    // file it was saved as. A download of an image
    // is bounded by kMaxPictureBytes, of a video by `declaredSize`, the size
    // its message declares, within the upload limit.
    static QCoro::Task<bool> saveToGallery(QString source, SaveKind kind, QWidget* context,
                                           std::optional<qint64> declaredSize = std::nullopt);
};

}  // namespace velora
