#pragma once

#include <QString>

namespace velora {

// Temporary ids of optimistic messages: the user's own messages that the
// service has not taken yet. Each is issued by this process alone and never
// leaves it; an id is temporary because this process issued it, not because
// of its form, since a peer may send its messages under any id it likes.
enum class TempMessageKind {
    plain,     // text, mention, reply, video, call-blocked notice: "temp_"
    image,     // "temp_img_"
    file,      // "temp_file_"
    richText,  // "temp_rich_"
};

// A new temporary id: prefix + milliseconds since the epoch + "_" + the value
// of the one process-wide counter, which then increases by one, + "_" + 64
// random bits, so that no one can send a message under an id issued here.
QString nextTempMessageId(TempMessageKind kind);
// Whether this process issued `msgId` through nextTempMessageId.
bool isTempMessageId(const QString& msgId);

}  // namespace velora
