#include "features/chat/presentation/providers/read_cursor.h"

#include "features/chat/presentation/providers/chat_message_rules.h"

#include <algorithm>

namespace velora {

qint64 ReadCursor::position(const ChatMessage& message) const {
    return isGroup ? messageSequence(message) : message.timestamp();
}

bool ReadCursor::isRead(const ChatMessage& message) const {
    if (message.isSelf() || !isValid()) return false;
    // A one-to-one mark's own second holds messages from both sides of it.
    return isGroup ? position(message) <= cursor() : position(message) < cursor();
}

bool ReadCursor::mayBeUnread(const ChatMessage& message) const { return !message.isSelf() && !isRead(message); }

bool ReadCursor::isAfterMark(const ChatMessage& message) const {
    return isValid() && !message.isSelf() && position(message) > cursor();
}

bool ReadCursor::reachesRead(const QList<ChatMessage>& messages) const {
    return std::any_of(messages.cbegin(), messages.cend(), [this](const ChatMessage& m) { return isRead(m); });
}

bool ReadCursor::hasMayBeUnread(const QList<ChatMessage>& messages) const {
    return std::any_of(messages.cbegin(), messages.cend(), [this](const ChatMessage& m) { return mayBeUnread(m); });
}

std::optional<QString> ReadCursor::firstUnread(const QList<ChatMessage>& messages) const {
    // From the newest back: the list is in time order, so the unread ones
    // end where a message that may be unread is neither after the mark nor
    // among the counted.
    std::optional<QString> found;
    qsizetype counted = unreadCount;
    for (auto it = messages.crbegin(); it != messages.crend(); ++it) {
        if (!mayBeUnread(*it)) continue;
        if (counted <= 0 && !isAfterMark(*it)) break;
        found = it->msgId();
        --counted;
    }
    return found;
}

}  // namespace velora
