#pragma once

#include "platform/chat_sdk/sdk_message.h"

#include <QList>
#include <QString>

#include <optional>

namespace velora {

// Where a message stands in its chat: by timestamp, then sequence, then id.
// Messages that never reached the service have sequence 0, so they come
// first within their second.
struct SdkMessagePosition {
    qint64 timestamp = 0;
    qint64 seq = 0;
    QString msgID;

    static SdkMessagePosition of(const SdkMessage& m) { return {m.timestamp, m.seqNumber(), m.msgID}; }
    bool operator<(const SdkMessagePosition& o) const {
        if (timestamp != o.timestamp) return timestamp < o.timestamp;
        if (seq != o.seq) return seq < o.seq;
        return msgID < o.msgID;
    }
};

// Merges the unsent messages of a chat into a history answer. `older` pages
// go back from the anchor (newest first), newer ones forward (oldest first).
// When the service's page was full, only unsent messages inside its span are
// added; otherwise every one beyond the anchor in that direction.
QList<SdkMessage> sdkMergeUnsent(const QList<SdkMessage>& page, const QList<SdkMessage>& unsent,
                                 const std::optional<SdkMessagePosition>& anchor, bool older, bool pageFull);

}  // namespace velora
