/*
 * Merges an incoming conversation into its listed row, orders rows by a key and adds up unread
 * counts. Both ways of ordering compare the same ConversationSortKey: sortConversations() takes
 * the whole list, while placeConversation() moves one changed row by binary search and needs the
 * others sorted already. Nothing is kept between calls; the caller passes in the ids of the
 * locally added rows.
 */
#include "features/conversation/presentation/providers/conversation_order.h"

#include "im/im_managers/conversation_manager.h"

#include <algorithm>
#include <utility>
#include <vector>

namespace velora {

Conversation mergeConversation(const Conversation& incoming, const Conversation* existing,
                               bool keepExistingLastMessage) {
    if (!existing) return incoming;
    Conversation merged = incoming;
    if (merged.showName.isEmpty()) merged.showName = existing->showName;
    merged.localAtType = existing->localAtType;
    const bool selfWithoutLastMessage = !incoming.lastMessage && !incoming.lastMessageTime &&
                                        existing->lastMessage.has_value() &&
                                        ConversationManager::isSelfConversationID(incoming.conversationID);
    if (keepExistingLastMessage || selfWithoutLastMessage) {
        merged.lastMessage = existing->lastMessage;
        merged.lastMessageTime = existing->lastMessageTime;
    }
    return merged;
}

ConversationSortKey conversationSortKey(const Conversation& c, const QSet<QString>& localKeys) {
    ConversationSortKey key;
    key.pinned = c.isPinned;
    key.conversationID = c.conversationID;
    // A draft's time wins even when it is older than the last message.
    const std::optional<QDateTime>& time = c.draftTime ? c.draftTime : c.lastMessageTime;
    if (time) {
        key.hasTime = true;
        key.timeMs = time->toMSecsSinceEpoch();
    } else {
        key.localWithoutTime = localKeys.contains(c.conversationID);
    }
    return key;
}

void sortConversations(QList<Conversation>& list, const QSet<QString>& localKeys) {
    // Keys are worked out once per row, not once per comparison; the index tells which row to move
    // afterwards.
    std::vector<std::pair<ConversationSortKey, qsizetype>> keyed;
    keyed.reserve(size_t(list.size()));
    for (qsizetype i = 0; i < list.size(); ++i) keyed.emplace_back(conversationSortKey(list.at(i), localKeys), i);
    std::sort(keyed.begin(), keyed.end(), [](const auto& a, const auto& b) { return a.first.before(b.first); });
    QList<Conversation> sorted;
    sorted.reserve(list.size());
    for (const auto& [key, index] : keyed) sorted.append(std::move(list[index]));
    list = std::move(sorted);
}

qsizetype placeConversation(QList<Conversation>& list, qsizetype index, const QSet<QString>& localKeys) {
    return placeConversation(list, index, conversationSortKey(list.at(index), localKeys),
                             [&](const Conversation& c) { return conversationSortKey(c, localKeys); });
}

qsizetype placeConversation(QList<Conversation>& list, qsizetype index, const ConversationSortKey& key,
                            const std::function<ConversationSortKey(const Conversation&)>& keyOf) {
    // The first row among the others that does not come before this one.
    qsizetype low = 0;
    // Positions are counted among the other rows, hence size - 1. With 5 rows and index 2, mid 1
    // probes row 1 and mid 2 probes row 3.
    qsizetype high = list.size() - 1;
    while (low < high) {
        const qsizetype mid = low + (high - low) / 2;
        const qsizetype probe = mid < index ? mid : mid + 1;  // skips the row being placed
        if (keyOf(list.at(probe)).before(key))
            low = mid + 1;
        else
            high = mid;
    }
    if (low == index) return index;
    if (low == 0 && index >= list.size() / 2) {
        // To the top from the lower half: a list keeps room in front, so this
        // moves only the rows below it instead of every row above it.
        Conversation row = std::move(list[index]);
        list.removeAt(index);
        list.prepend(std::move(row));
        return 0;
    }
    auto first = list.begin();
    // Moving row 4 to 1 shifts rows 1 to 3 down by one; moving row 1 to 4 shifts rows 2 to 4 up by
    // one.
    if (low < index)
        std::rotate(first + low, first + index, first + index + 1);
    else
        std::rotate(first + index, first + index + 1, first + low + 1);
    return low;
}

int unreadShare(const Conversation& c) {
    // A muted group with 7 unread adds 0, a muted row of type system its full count.
    return c.isMuted && c.type != QLatin1String("system") ? 0 : c.unreadCount;
}

int calculateTotalUnread(const QList<Conversation>& list) {
    int total = 0;
    for (const Conversation& c : list) total += unreadShare(c);
    return total;
}

}  // namespace velora
