#pragma once

#include "shared/utils/ordered_json.h"

#include <QString>

#include <optional>

namespace velora {

// The three forms of a video payload ("type": "video"), keys in wire order.
struct VideoMessagePayload {
    // The optimistic local copy (never sent): the file name is the last
    // segment of the local path.
    static OrderedJsonObject localCopy(const QString& localPath);
    // The placeholder sent before the upload, with no location yet (the
    // local path stays in this device's local data). A file size of none
    // (the file's length could not be read) is written as null.
    static OrderedJsonObject placeholder(const QString& fileName, std::optional<qint64> fileSize);
    // The modification once the video and its cover are uploaded.
    static OrderedJsonObject uploaded(const QString& fileName, std::optional<qint64> fileSize, const QString& videoUrl,
                                      const QString& videoCoverUrl);

    // The description text of the custom element.
    static QString description() { return QStringLiteral("[视频]"); }
};

}  // namespace velora
