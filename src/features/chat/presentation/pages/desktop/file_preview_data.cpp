#include "features/chat/presentation/pages/desktop/file_preview_data.h"

#include "shared/media/media_storage_service.h"

#include <QStringList>

namespace velora {

QString FilePreviewData::displaySize() const { return MediaStorageService::formatFileSize(size); }

QString FilePreviewData::toDraftLine() const {
    return path + QLatin1Char('|') + name + QLatin1Char('|') + QString::number(size) + QLatin1Char('|') + type;
}

std::optional<FilePreviewData> FilePreviewData::fromDraftLine(const QString& line) {
    const QStringList parts = line.split(QLatin1Char('|'));
    if (parts.size() < 4) return std::nullopt;
    bool ok = false;
    const qint64 size = parts[2].toLongLong(&ok);
    return FilePreviewData{parts[0], parts[1], ok ? size : 0, parts[3], std::nullopt};
}

bool FilePreviewData::fitsDraftLine() const {
    for (const QString& part : {path, name})
        if (part.contains(QLatin1Char('|')) || part.contains(QLatin1Char('\n')) || part.contains(QLatin1Char('\r')))
            return false;
    return true;
}

QString FilePreviewData::typeOfName(const QString& name) {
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

}  // namespace velora
