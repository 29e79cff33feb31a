/*
 * Keeps two tables: the users who count for a message, and who has read it and when. Counts and
 * member pages come from joining the two, so a read by somebody who is not in the member table is
 * stored but not counted for a group. Both tables have the message and user as their key, which
 * lets the writes be repeated without making duplicates.
 */
#include "devserver/core/receipt_store.h"

#include "devserver/core/chat_core.h"
#include "devserver/core/sql.h"

namespace velora::devserver {

bool ReceiptStore::createTables(ChatCore& core) {
    const auto db = core.database();
    return Sql::exec(db, QStringLiteral("CREATE TABLE IF NOT EXISTS receipt_members ("
                                        "msg_id TEXT NOT NULL, user_id TEXT NOT NULL, "
                                        "PRIMARY KEY(msg_id, user_id))")) &&
           Sql::exec(db, QStringLiteral("CREATE TABLE IF NOT EXISTS receipt_reads ("
                                        "msg_id TEXT NOT NULL, reader TEXT NOT NULL, read_time INTEGER NOT NULL, "
                                        "PRIMARY KEY(msg_id, reader))"));
}

// Only adds: users stored earlier for the message stay, and repeated ones are ignored. It stops at
// the first failure without undoing the rows before it, so a caller that needs all or none must
// bring its own transaction.
bool ReceiptStore::setMembers(const QString& msgID, const QStringList& members) {
    for (const auto& user : members)
        if (!Sql::exec(core_.database(),
                       QStringLiteral("INSERT OR IGNORE INTO receipt_members(msg_id, user_id) VALUES(?, ?)"),
                       {msgID, user}))
            return false;
    return true;
}

bool ReceiptStore::isMember(const QString& msgID, const QString& userID) const {
    // Only whether a row exists matters; the selected 1 is not used.
    return Sql::scalar(core_.database(),
                       QStringLiteral("SELECT 1 FROM receipt_members WHERE msg_id = ? AND user_id = ?"),
                       {msgID, userID})
        .has_value();
}

std::optional<bool> ReceiptStore::markRead(const QString& msgID, const QString& reader, qint64 time) {
    // A repeated read is ignored, so read_time keeps the time of the first one.
    auto q = Sql::run(core_.database(),
                      QStringLiteral("INSERT OR IGNORE INTO receipt_reads(msg_id, reader, read_time) VALUES(?, ?, ?)"),
                      {msgID, reader, time});
    if (!q) return std::nullopt;
    // An ignored insert affects 0 rows, which is how a repeat is told from a first read.
    return q->numRowsAffected() > 0;
}

bool ReceiptStore::isRead(const QString& msgID, const QString& reader) const {
    return Sql::scalar(core_.database(), QStringLiteral("SELECT 1 FROM receipt_reads WHERE msg_id = ? AND reader = ?"),
                       {msgID, reader})
        .has_value();
}

ReceiptStore::Counts ReceiptStore::groupCounts(const QString& msgID) const {
    // COUNT(*) counts every member row, while COUNT(r.reader) skips the NULLs the left join leaves
    // for members who have not read. Five members of whom two have read give 5 and 2, so the
    // result is 2 read and 3 unread.
    auto q = Sql::run(core_.database(),
                      QStringLiteral("SELECT COUNT(*), COUNT(r.reader) FROM receipt_members m "
                                     "LEFT JOIN receipt_reads r ON r.msg_id = m.msg_id AND r.reader = m.user_id "
                                     "WHERE m.msg_id = ?"),
                      {msgID});
    if (!q || !q->next()) return {};
    const int members = q->value(0).toInt();
    const int read = q->value(1).toInt();
    return {read, members - read};
}

QStringList ReceiptStore::members(const QString& msgID, bool read, int offset, int limit) const {
    QStringList out;
    // The two queries split the members between them: a matching read row puts a user in the
    // first, its absence in the second. The fixed order by user_id is what makes LIMIT and OFFSET
    // usable for paging.
    auto q = Sql::run(core_.database(),
                      read ? QStringLiteral("SELECT m.user_id FROM receipt_members m JOIN receipt_reads r "
                                            "ON r.msg_id = m.msg_id AND r.reader = m.user_id WHERE m.msg_id = ? "
                                            "ORDER BY m.user_id LIMIT ? OFFSET ?")
                           : QStringLiteral("SELECT m.user_id FROM receipt_members m LEFT JOIN receipt_reads r "
                                            "ON r.msg_id = m.msg_id AND r.reader = m.user_id WHERE m.msg_id = ? "
                                            "AND r.reader IS NULL ORDER BY m.user_id LIMIT ? OFFSET ?"),
                      {msgID, limit, offset});
    // A failed query gives an empty list, the same as when no user matches.
    if (q)
        while (q->next()) out << q->value(0).toString();
    return out;
}

}  // namespace velora::devserver
