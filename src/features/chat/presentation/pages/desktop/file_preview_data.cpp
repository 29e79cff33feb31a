/*
 * Formats a waiting file's size and sorts files into "image", "video" or "file", by the name's
 * extension and, for pictures, by the contents as well.
 */
#include "features/chat/presentation/pages/desktop/file_preview_data.h"

#include "shared/media/media_storage_service.h"
#include "shared/media/raster_picture.h"

#include <QStringList>

namespace velora {

QString FilePreviewData::displaySize() const { return MediaStorageService::formatFileSize(size); }

QString FilePreviewData::typeOfName(const QString& name) {
    // Only the part after the last dot counts, in lower case: "trip.old.PNG" gives "png". A name
    // without a dot has an empty extension and ends as "file".
    const qsizetype dot = name.lastIndexOf(QLatin1Char('.'));
    const QString ext = dot < 0 ? QString() : name.mid(dot + 1).toLower();
    static const QStringList images{QStringLiteral("jpg"), QStringLiteral("jpeg"), QStringLiteral("png"),
                                    QStringLiteral("gif"), QStringLiteral("bmp"),  QStringLiteral("webp")};
    static const QStringList videos{QStringLiteral("mp4"), QStringLiteral("mov"), QStringLiteral("avi"),
                                    QStringLiteral("mkv"), QStringLiteral("wmv"), QStringLiteral("flv"),
                                    QStringLiteral("webm")};
    if (images.contains(ext)) return QStringLiteral("image");
    if (videos.contains(ext)) return QStringLiteral("video");
    return QStringLiteral("file");
}

QString FilePreviewData::typeOfFile(const QString& path, const QString& name) {
    const QString type = typeOfName(name);
    // Only a name that claims a picture has its contents checked, so a picture under another
    // extension keeps the type its name gives.
    if (type != QLatin1String("image")) return type;
    return sendableAsPicture(path) ? type : QStringLiteral("file");
}

}  // namespace velora
