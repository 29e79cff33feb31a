#pragma once

#include "domain/chat/chat_message.h"

#include <QList>
#include <QString>

#include <optional>

namespace velora {

// Where the user stopped reading a conversation, as the service keeps it,
// with the number of unread messages it counts there.
//
// A group's mark is a message sequence and exact: another user's message at
// or before it is read, one after it unread. A one-to-one chat's mark is a
// whole second, the time of the newest message when the chat was last marked
// read: the peer's messages of earlier seconds were read and those of later
// ones were not, but a message of the mark's own second may have come after
// the mark was set. The service's count settles those: it counts the peer's
// messages since the mark, which are the newest ones. Own messages are
// neither read nor unread. Without a mark (a chat never read) every message
// of another user's may be unread, and the count alone tells how many are.
struct ReadCursor {
    bool isGroup = false;
    qint64 readTimestamp = 0;
    qint64 readSequence = 0;
    int unreadCount = 0;

    // A position of at least 1: anything less says nothing about what was read.
    bool isValid() const { return isGroup ? readSequence >= 1 : readTimestamp >= 1; }
    // Another user's message that was read, for certain.
    bool isRead(const ChatMessage& message) const;
    // Another user's message that may be unread: not read for certain.
    bool mayBeUnread(const ChatMessage& message) const;

    // Whether the list reaches back to a message read for certain: every
    // message that may be unread and is older than its newest one is in it.
    bool reachesRead(const QList<ChatMessage>& messages) const;
    bool hasMayBeUnread(const QList<ChatMessage>& messages) const;
    // The oldest unread message of the list (where the unread divider goes):
    // of those that may be unread, the counted newest and every one after
    // the mark; nothing when the list holds none.
    std::optional<QString> firstUnread(const QList<ChatMessage>& messages) const;

private:
    // After the mark, for certain.
    bool isAfterMark(const ChatMessage& message) const;
    qint64 position(const ChatMessage& message) const;
    qint64 cursor() const { return isGroup ? readSequence : readTimestamp; }
};

}  // namespace velora
