/*
 * Keeps who blocked whom as one database row per pair, with the time of the block. The methods
 * hold no state of their own: each runs one statement on the core's connection, so their writes
 * belong to whatever transaction the caller has open there.
 */
#include "devserver/core/blacklist_store.h"

#include "devserver/core/chat_core.h"
#include "devserver/core/sql.h"

namespace velora::devserver {

bool BlacklistStore::createTables(ChatCore& core) {
    return Sql::exec(core.database(), QStringLiteral("CREATE TABLE IF NOT EXISTS blacklist ("
                                                     "owner TEXT NOT NULL, blocked TEXT NOT NULL, "
                                                     "add_time INTEGER NOT NULL, "
                                                     "PRIMARY KEY(owner, blocked))"));
}

// The row's presence is the answer. Blocking goes one way: A blocking B says nothing about
// blocks(B, A).
bool BlacklistStore::blocks(const QString& owner, const QString& other) const {
    return Sql::scalar(core_.database(), QStringLiteral("SELECT 1 FROM blacklist WHERE owner = ? AND blocked = ?"),
                       {owner, other})
        .has_value();
}

// Blocking someone again changes nothing: the primary key makes the insert a no-op, and the first
// add_time keeps their place in the list.
bool BlacklistStore::add(const QString& owner, const QString& other) {
    return Sql::exec(core_.database(),
                     QStringLiteral("INSERT OR IGNORE INTO blacklist(owner, blocked, add_time) VALUES(?, ?, ?)"),
                     {owner, other, Clock::instance().nowSecs()});
}

bool BlacklistStore::remove(const QString& owner, const QString& other) {
    return Sql::exec(core_.database(), QStringLiteral("DELETE FROM blacklist WHERE owner = ? AND blocked = ?"),
                     {owner, other});
}

// add_time is in whole seconds, so rowid orders blocks made within the same second.
QStringList BlacklistStore::list(const QString& owner) const {
    QStringList out;
    auto q = Sql::run(core_.database(),
                      QStringLiteral("SELECT blocked FROM blacklist WHERE owner = ? ORDER BY add_time, rowid"),
                      {owner});
    if (q)
        while (q->next()) out.append(q->value(0).toString());
    return out;
}

}  // namespace velora::devserver
