#pragma once

#include "domain/conversation/conversation.h"

#include <QList>
#include <QSet>
#include <QString>

#include <functional>

namespace velora {

// The rules of the conversation list: how an SDK update merges into a listed
// row, the display order and the unread total.

// `incoming` merged over the listed row of the same id (nothing: not listed).
// An empty incoming name keeps the listed one, the local @ mark always comes
// from the listed row, and the listed last message and its time stay when
// `keepExistingLastMessage` is set or when an update of the user's own
// conversation carries no last message at all.
Conversation mergeConversation(const Conversation& incoming, const Conversation* existing,
                               bool keepExistingLastMessage = false);

// What the order looks at, read once per row. Rows come pinned first, then
// locally added rows without any time, then rows with a time (newest first),
// then the rest; rows that tie on all of that come in the order of their
// conversation ids, so that they never swap places from one update to the next.
struct ConversationSortKey {
    bool pinned = false;
    bool localWithoutTime = false;
    bool hasTime = false;
    qint64 timeMs = 0;  // the draft time, else the last message's time
    QString conversationID;

    // Whether a row with this key comes before one with `other` (a strict total order).
    bool before(const ConversationSortKey& other) const {
        if (pinned != other.pinned) return pinned;
        if (localWithoutTime != other.localWithoutTime) return localWithoutTime;
        if (hasTime != other.hasTime) return hasTime;
        if (timeMs != other.timeMs) return timeMs > other.timeMs;
        return conversationID < other.conversationID;
    }
};

// `localKeys`: the ids of the rows added locally (the notifier's private map).
ConversationSortKey conversationSortKey(const Conversation& conversation, const QSet<QString>& localKeys);

// Sorts the whole list into the one order of the keys.
void sortConversations(QList<Conversation>& list, const QSet<QString>& localKeys);

// Moves list[index] to its place, every other row being in order already;
// gives the row's new index.
qsizetype placeConversation(QList<Conversation>& list, qsizetype index, const QSet<QString>& localKeys);
// The same with the row's key given and the other rows' keys from `keyOf`
// (a table kept beside the list: working a key out reads the row's time in
// local time, a look at the system's time zone each time).
qsizetype placeConversation(QList<Conversation>& list, qsizetype index, const ConversationSortKey& key,
                            const std::function<ConversationSortKey(const Conversation&)>& keyOf);

// The sum of the unread counts; muted rows count only when they are the
// system-notices row.
int calculateTotalUnread(const QList<Conversation>& list);
// What one row adds to that sum.
int unreadShare(const Conversation& conversation);

}  // namespace velora
