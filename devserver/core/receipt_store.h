#pragma once

#include <QString>
#include <QStringList>

#include <optional>

namespace velora::devserver {

class ChatCore;

// Read receipts of messages sent with need-read-receipt: who read a message
// (once per reader) and, for a group message, the members it counts against
// (frozen when it was sent, the sender left out).
class ReceiptStore {
public:
    explicit ReceiptStore(ChatCore& core) : core_(core) {}
    static bool createTables(ChatCore& core);

    bool setMembers(const QString& msgID, const QStringList& members);
    bool isMember(const QString& msgID, const QString& userID) const;
    // Marks the message read by reader; whether this is the first time (nothing
    // on failure).
    std::optional<bool> markRead(const QString& msgID, const QString& reader, qint64 time);
    bool isRead(const QString& msgID, const QString& reader) const;

    struct Counts {
        int read = 0;
        int unread = 0;
    };
    // Read and unread members of a group message.
    Counts groupCounts(const QString& msgID) const;
    // Up to `limit` members who have (or have not) read the message, in user
    // id order, from `offset`.
    QStringList members(const QString& msgID, bool read, int offset, int limit) const;

private:
    ChatCore& core_;
};

}  // namespace velora::devserver
