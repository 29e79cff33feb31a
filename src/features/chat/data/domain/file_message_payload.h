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
    // The placeholder sent before the upload.
    static OrderedJsonObject placeholder(const QString& fileName, qint64 fileSize, const QString& localPath);
    // The modification once the file is uploaded.
    static OrderedJsonObject uploaded(const QString& fileName, qint64 fileSize, const QString& fileUrl);
};

// A file payload as list previews read it.
struct CustomFileMessageData {
    QString fileName;

    // A record only for a payload whose "type" is "file" ("未知文件" when it
    // names no file); nothing for any other payload, and nothing with a
    // fatal-level log line when the payload cannot be read.
    static std::optional<CustomFileMessageData> fromCustomData(const QJsonObject& customData);
};

}  // namespace velora
