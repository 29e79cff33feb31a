/*
 * Records who revoked a message and marks the message itself as revoked. revoke() makes two
 * writes, to message_revokes and to messages, with no transaction of its own, so a caller that
 * needs both or neither must open one around it. revoker() answers from the first table alone and
 * does not look at the message's status.
 */
#include "devserver/core/revoke_store.h"

#include "devserver/core/chat_core.h"
#include "devserver/core/sql.h"
#include "platform/chat_sdk/sdk_codes.h"

namespace velora::devserver {

bool RevokeStore::createTables(ChatCore& core) {
    return Sql::exec(core.database(), QStringLiteral("CREATE TABLE IF NOT EXISTS message_revokes ("
                                                     "msg_id TEXT PRIMARY KEY, revoker TEXT NOT NULL, "
                                                     "revoker_nick TEXT NOT NULL DEFAULT '', "
                                                     "revoke_time INTEGER NOT NULL)"));
}

bool RevokeStore::revoke(const QString& msgID, const QString& revoker, const QString& revokerNickName, qint64 time) {
    const auto db = core_.database();
    // A second revoke of the same message replaces the row instead of failing on the primary key.
    // The status is updated only once that row is written, and an update that matches no message
    // still counts as success.
    return Sql::exec(db, QStringLiteral("INSERT OR REPLACE INTO message_revokes(msg_id, revoker, revoker_nick, "
                                        "revoke_time) VALUES(?, ?, ?, ?)"),
                     {msgID, revoker, revokerNickName, time}) &&
           Sql::exec(db, QStringLiteral("UPDATE messages SET status = ? WHERE msg_id = ?"),
                     {SDK_MSG_STATUS_LOCAL_REVOKED, msgID});
}

std::optional<QJsonObject> RevokeStore::revoker(const QString& msgID) const {
    auto q = Sql::run(core_.database(),
                      QStringLiteral("SELECT revoker, revoker_nick FROM message_revokes WHERE msg_id = ?"), {msgID});
    // A failed query and a message without a revoke row give the same empty answer.
    if (!q || !q->next()) return std::nullopt;
    return QJsonObject{{QStringLiteral("userID"), q->value(0).toString()},
                       {QStringLiteral("nickName"), q->value(1).toString()}};
}

}  // namespace velora::devserver
