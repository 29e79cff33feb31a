#pragma once

#include <QString>

namespace velora {

// Temporary ids of optimistic messages. Every form begins with "temp_"; a
// message under such an id exists only in memory and is never handed to the
// SDK by id.
enum class TempMessageKind {
    plain,     // text, mention, reply, video, call-blocked notice: "temp_"
    image,     // "temp_img_"
    file,      // "temp_file_"
    richText,  // "temp_rich_"
};

// A new temporary id: prefix + milliseconds since the epoch + "_" + the value
// of the one process-wide counter, which then increases by one.
QString nextTempMessageId(TempMessageKind kind);
bool isTempMessageId(const QString& msgId);

// Ids of the media of a rich-text message as the media viewer shows them.
QString richTextImageId(const QString& sourceId, int position);
QString richTextVideoId(const QString& sourceId, int position);

}  // namespace velora
