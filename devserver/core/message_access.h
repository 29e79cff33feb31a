#pragma once

#include "devserver/core/message_store.h"

#include <QList>
#include <QString>
#include <QStringList>

#include <optional>

namespace velora::devserver {

class ChatCore;

// One chat a user may read: its thread, the user's conversation id for it and
// the sequence above which its messages are visible.
struct ThreadScope {
    QString thread;
    QString conversationID;
    qint64 floor = 0;
};

// Which messages a user may see: the two sides of a one-to-one chat and the
// members a group lets read, above the user's history floor (deleted or
// cleared conversations), without the messages the user deleted.
class MessageAccess {
public:
    explicit MessageAccess(ChatCore& core) : core_(core) {}

    // The viewer's conversation id for a message ("c2c_<other side>" or "group_<id>").
    static QString conversationOf(const QString& viewer, const StoredMessage& m);
    // The sequence above which viewer sees the chat of m; nothing when the
    // viewer is no party to it.
    std::optional<qint64> floorFor(const QString& viewer, const StoredMessage& m) const;
    bool canSee(const QString& viewer, const StoredMessage& m) const;
    // The message when it exists and viewer may see it.
    std::optional<StoredMessage> visible(const QString& viewer, const QString& msgID) const;
    // Everybody who may see m now.
    QStringList viewersOf(const StoredMessage& m) const;
    // Every chat the viewer has a conversation with (shown or not) and may read.
    QList<ThreadScope> scopeOf(const QString& viewer) const;

    bool isHidden(const QString& owner, const QString& msgID) const;
    // Deletes the message for its owner only.
    bool hide(const QString& owner, const QString& msgID);

private:
    ChatCore& core_;
};

}  // namespace velora::devserver
