#pragma once

#include "shared/utils/ordered_json.h"

#include <QJsonObject>
#include <QString>

#include <optional>

namespace velora {

// The three forms of a file payload ("type": "file"), keys in wire order.
struct FileMessagePayload {
    // The optimistic local copy.
    static OrderedJsonObject localCopy(const QString& fileName, qint64 fileSize, const QString& localPath);
    // The placeholder sent before the upload: no location yet (the local
    // path stays in this device's local data, see localFilePathData).
    static OrderedJsonObject placeholder(const QString& fileName, qint64 fileSize);
    // The modification once the file is uploaded.
    static OrderedJsonObject uploaded(const QString& fileName, qint64 fileSize, const QString& fileUrl);
};

// The device-local data of a placeholder sent from here: {"localFilePath": path}.
QString localFilePathData(const QString& path);
// The local path kept in a message's device-local data; none when the data
// names none.
std::optional<QString> localFilePathOf(const std::optional<QString>& localCustomData);

// A file payload as list previews read it.
struct CustomFileMessageData {
    QString fileName;

    // A record only for a payload whose "type" is "file" ("未知文件" when it
    // names no file); nothing for any other payload, and nothing with a
    // fatal-level log line when the payload cannot be read.
    static std::optional<CustomFileMessageData> fromCustomData(const QJsonObject& customData);
};

}  // namespace velora
