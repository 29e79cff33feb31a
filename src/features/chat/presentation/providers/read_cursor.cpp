#include "features/chat/presentation/providers/read_cursor.h"

#include "features/chat/presentation/providers/chat_message_rules.h"

#include <algorithm>

namespace velora {

qint64 ReadCursor::position(const ChatMessage& message) const {
    return isGroup ? messageSequence(message) : message.timestamp();
}

bool ReadCursor::isRead(const ChatMessage& message) const {
    return !message.isSelf() && position(message) <= cursor();
}

bool ReadCursor::isUnread(const ChatMessage& message) const {
    return !message.isSelf() && position(message) > cursor();
}

std::optional<QString> ReadCursor::firstUnread(const QList<ChatMessage>& messages) const {
    for (const ChatMessage& m : messages)
        if (isUnread(m)) return m.msgId();
    return std::nullopt;
}

std::optional<QString> ReadCursor::nthNewestUnread(const QList<ChatMessage>& messages, qsizetype n) const {
    std::optional<QString> found;
    for (auto it = messages.crbegin(); it != messages.crend() && n > 0; ++it) {
        if (!isUnread(*it)) continue;
        found = it->msgId();
        --n;
    }
    return found;
}

std::optional<QString> ReadCursor::findBoundaryInside(const QList<ChatMessage>& messages) const {
    const bool anyRead = std::any_of(messages.cbegin(), messages.cend(), [this](const ChatMessage& m) { return isRead(m); });
    return anyRead ? firstUnread(messages) : std::nullopt;
}

}  // namespace velora
