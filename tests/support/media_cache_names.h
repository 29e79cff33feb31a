#pragma once

#include "core/storage/owner_files.h"
#include "shared/media/media_storage_service.h"
#include "shared/utils/temp_dir.h"

#include <QDirIterator>
#include <QFileInfo>
#include <QString>
#include <QStringList>

namespace velora::test {

// The name (without its extension) the media cache keeps a message's own
// picture, video, cover or file fetched from `address` under.
inline QString addressedCacheName(const QString& messageId, const QString& address) {
    return safeIdSegment(messageId) + QLatin1Char('~') + textDigest(address);
}

// Every file the media cache keeps in `category` ("videos", "images", …);
// with `messageId`, only those of that message.
inline QStringList cachedFiles(const QString& category, const QString& messageId = {}) {
    QStringList found;
    QDirIterator it(*MediaStorageService::getStorageDir() + QLatin1Char('/') + category, QDir::Files | QDir::Hidden,
                    QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QFileInfo file = it.nextFileInfo();
        const QString idPiece = file.fileName().section(QLatin1Char('.'), 0, 0).section(QLatin1Char('~'), 0, 0);
        if (messageId.isEmpty() || idPiece == safeIdSegment(messageId)) found << file.absoluteFilePath();
    }
    return found;
}

}  // namespace velora::test
