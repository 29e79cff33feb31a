/*
 * Keeps a log of message changes in the table message_changes, one row per change and viewer, so
 * that a returning session can catch up. record() appends the rows and hands their AUTOINCREMENT
 * numbers back for the live events; since() later reads them back, and head() gives the newest
 * number. All of them rest on createTables() having run, which also drops rows past kKeepSecs.
 */
#include "devserver/core/message_change_store.h"

#include "devserver/core/chat_core.h"
#include "devserver/core/sql.h"

namespace velora::devserver {

namespace {
// Longer than a user signature is valid: a session that lost its link signs
// in again with the same signature or not at all.
constexpr qint64 kKeepSecs = 30LL * 24 * 3600;
}  // namespace

// Old rows are trimmed here and not in record(), so a table made at start grows until the next
// start.
bool MessageChangeStore::createTables(ChatCore& core) {
    const auto db = core.database();
    return Sql::exec(db, QStringLiteral("CREATE TABLE IF NOT EXISTS message_changes ("
                                        "seq INTEGER PRIMARY KEY AUTOINCREMENT, user_id TEXT NOT NULL, "
                                        "msg_id TEXT NOT NULL, change_time INTEGER NOT NULL)")) &&
           Sql::exec(db, QStringLiteral("CREATE INDEX IF NOT EXISTS message_changes_by_user "
                                        "ON message_changes(user_id, seq)")) &&
           Sql::exec(db, QStringLiteral("DELETE FROM message_changes WHERE change_time < ?"),
                     {Clock::instance().nowSecs() - kKeepSecs});
}

// Opens no transaction of its own: a failure half-way leaves the earlier rows inserted and seqs
// partly filled, so the map must not be used then.
bool MessageChangeStore::record(const QString& msgID, const QStringList& viewers, QHash<QString, qint64>& seqs) {
    const auto db = core_.database();
    const qint64 now = Clock::instance().nowSecs();
    for (const QString& viewer : viewers) {
        auto q = Sql::run(db, QStringLiteral("INSERT INTO message_changes(user_id, msg_id, change_time) VALUES(?, ?, ?)"),
                          {viewer, msgID, now});
        if (!q) return false;
        seqs.insert(viewer, q->lastInsertId().toLongLong());
    }
    return true;
}

// Reads SQLite's own counter table, which has no row for message_changes until the first insert;
// that case gives 0.
qint64 MessageChangeStore::head() const {
    // AUTOINCREMENT keeps the highest sequence ever handed out here, also
    // once its rows were forgotten.
    const auto v = Sql::scalar(core_.database(),
                               QStringLiteral("SELECT seq FROM sqlite_sequence WHERE name = 'message_changes'"));
    return v ? v->toLongLong() : 0;
}

// With rows 4 for A, 5 for B and 7 for A, since = 3 gives B at 5 and then A at 7.
QList<MessageChangeStore::Change> MessageChangeStore::since(const QString& userID, qint64 since) const {
    QList<Change> out;
    auto q = Sql::run(core_.database(),
                      QStringLiteral("SELECT msg_id, MAX(seq) AS newest FROM message_changes "
                                     "WHERE user_id = ? AND seq > ? GROUP BY msg_id ORDER BY newest"),
                      {userID, since});
    // A failed query looks the same to the caller as no changes.
    if (!q) return out;
    while (q->next()) out.append(Change{q->value(0).toString(), q->value(1).toLongLong()});
    return out;
}

}  // namespace velora::devserver
