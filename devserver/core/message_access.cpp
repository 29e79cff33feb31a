/*
 * Decides which messages a user may see. Each check first settles whether the user is a party to
 * the chat, then compares the message's sequence with a floor, and last looks for a per-user
 * hidden mark. Single messages go through floorFor and canSee, while scopeOf applies the same
 * floors to whole chats. Group rights come from a hook in the core.
 */
#include "devserver/core/message_access.h"

#include "devserver/core/chat_core.h"
#include "devserver/core/conversation_store.h"
#include "devserver/core/sql.h"
#include "platform/chat_sdk/sdk_codes.h"

namespace velora::devserver {

QString MessageAccess::conversationOf(const QString& viewer, const StoredMessage& m) {
    if (!m.groupID.isEmpty()) return ConversationStore::idFor(SDK_CONV_GROUP, m.groupID);
    // The other side depends on who looks: for a message from A to B, A's conversation is with B
    // and B's is with A.
    return ConversationStore::idFor(SDK_CONV_C2C, m.sender == viewer ? m.receiver : m.sender);
}

// No value means no access, whereas 0 means access from the start, so callers must test the
// optional before using the number. Without a group hook, group messages are visible to nobody.
std::optional<qint64> MessageAccess::floorFor(const QString& viewer, const StoredMessage& m) const {
    qint64 floor = 0;
    if (m.groupID.isEmpty()) {
        if (viewer != m.sender && viewer != m.receiver) return std::nullopt;
    } else {
        const auto& access = core_.hooks().groupHistoryAccess;
        if (!access) return std::nullopt;
        const GroupHistoryAccess a = access(core_, viewer, m.groupID);
        if (a.code != 0) return std::nullopt;
        floor = a.minSeq;
    }
    // The higher floor wins: with minSeq 40 and a history floor of 55 the result is 55, so message
    // 55 is out of sight and 56 is visible.
    if (const auto row = ConversationStore(core_).find(viewer, conversationOf(viewer, m)))
        floor = std::max(floor, row->historyFloor);
    return floor;
}

bool MessageAccess::canSee(const QString& viewer, const StoredMessage& m) const {
    const auto floor = floorFor(viewer, m);
    return floor && m.seq > *floor && !isHidden(viewer, m.msgID);
}

std::optional<StoredMessage> MessageAccess::visible(const QString& viewer, const QString& msgID) const {
    auto m = MessageStore(core_).find(msgID);
    if (!m || !canSee(viewer, *m)) return std::nullopt;
    return m;
}

QStringList MessageAccess::viewersOf(const StoredMessage& m) const {
    QStringList candidates;
    if (m.groupID.isEmpty()) {
        candidates << m.sender;
        // A message to oneself would otherwise list the same user twice.
        if (m.receiver != m.sender) candidates << m.receiver;
    } else if (auto q = Sql::run(core_.database(), QStringLiteral("SELECT owner FROM conversations WHERE conv_id = ?"),
                                 {ConversationStore::idFor(SDK_CONV_GROUP, m.groupID)})) {
        // Every member the group delivered messages to has a conversation row.
        while (q->next()) candidates << q->value(0).toString();
    }
    QStringList out;
    for (const auto& user : candidates)
        if (canSee(user, m)) out << user;
    return out;
}

// Rows the group hook refuses are skipped rather than ending the loop. Hidden marks are not
// applied here; they belong to single messages.
QList<ThreadScope> MessageAccess::scopeOf(const QString& viewer) const {
    QList<ThreadScope> out;
    auto q = Sql::run(core_.database(),
                      QStringLiteral("SELECT conv_id, conv_type, peer, history_floor FROM conversations WHERE owner = ?"),
                      {viewer});
    if (!q) return out;
    const auto& access = core_.hooks().groupHistoryAccess;
    while (q->next()) {
        ThreadScope s;
        s.conversationID = q->value(0).toString();
        const QString peer = q->value(2).toString();
        s.floor = q->value(3).toLongLong();
        if (q->value(1).toInt() == SDK_CONV_GROUP) {
            if (!access) continue;
            const GroupHistoryAccess a = access(core_, viewer, peer);
            if (a.code != 0) continue;
            s.floor = std::max(s.floor, a.minSeq);
            s.thread = MessageStore::groupThread(peer);
        } else {
            s.thread = MessageStore::c2cThread(viewer, peer);
        }
        out.append(s);
    }
    return out;
}

bool MessageAccess::isHidden(const QString& owner, const QString& msgID) const {
    return Sql::lookUp(core_, QStringLiteral("SELECT 1 FROM message_hidden WHERE owner = ? AND msg_id = ?"),
                       {owner, msgID}, [](const QSqlQuery&) { return true; })
        .has_value();
}

// Hiding a message twice is no error, as the duplicate row is ignored.
bool MessageAccess::hide(const QString& owner, const QString& msgID) {
    return Sql::exec(core_.database(),
                     QStringLiteral("INSERT OR IGNORE INTO message_hidden(owner, msg_id) VALUES(?, ?)"),
                     {owner, msgID});
}

}  // namespace velora::devserver
