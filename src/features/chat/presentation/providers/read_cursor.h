#pragma once

#include "domain/chat/chat_message.h"

#include <QList>
#include <QString>

#include <optional>

namespace velora {

// Where the user stopped reading a conversation: a time in seconds for a
// one-to-one chat, a message sequence for a group. Another user's message at
// or before the cursor is read, one after it unread; own messages are neither.
struct ReadCursor {
    bool isGroup = false;
    qint64 readTimestamp = 0;
    qint64 readSequence = 0;

    // A position of at least 1: anything less says nothing about what was read.
    bool isValid() const { return isGroup ? readSequence >= 1 : readTimestamp >= 1; }
    bool isRead(const ChatMessage& message) const;
    bool isUnread(const ChatMessage& message) const;

    // The first unread message of the list.
    std::optional<QString> firstUnread(const QList<ChatMessage>& messages) const;
    // The first unread message, when the list also holds a read one (so the
    // boundary between read and unread lies inside it); else nothing.
    std::optional<QString> findBoundaryInside(const QList<ChatMessage>& messages) const;
    bool hasUnread(const QList<ChatMessage>& messages) const { return firstUnread(messages).has_value(); }
    // The n-th newest unread message of the list (n at least 1), or its
    // oldest unread one when it holds fewer; nothing when it holds none.
    std::optional<QString> nthNewestUnread(const QList<ChatMessage>& messages, qsizetype n) const;

private:
    qint64 position(const ChatMessage& message) const;
    qint64 cursor() const { return isGroup ? readSequence : readTimestamp; }
};

}  // namespace velora
