/*
 * Keeps pairs of subscriber and target in one SQLite table, with the pair as primary key, so
 * watching runs in one direction. subscribe, unsubscribe and clear edit a subscriber's rows, while
 * subscribersOf reads the other way, from a target to those who must be told; the index on target
 * serves that lookup. createTables has to run before the rest.
 */
#include "devserver/core/status_subscription_store.h"

#include "devserver/core/chat_core.h"
#include "devserver/core/sql.h"

namespace velora::devserver {

bool StatusSubscriptionStore::createTables(ChatCore& core) {
    const auto db = core.database();
    // The first failing statement stops the chain and makes the result false. The closing DELETE
    // empties a table left in the database, so a second call during a run would drop live
    // subscriptions.
    return Sql::exec(db, QStringLiteral("CREATE TABLE IF NOT EXISTS status_subscriptions ("
                                        "subscriber TEXT NOT NULL, target TEXT NOT NULL, "
                                        "PRIMARY KEY(subscriber, target))")) &&
           Sql::exec(db, QStringLiteral("CREATE INDEX IF NOT EXISTS status_subscriptions_by_target "
                                        "ON status_subscriptions(target)")) &&
           Sql::exec(db, QStringLiteral("DELETE FROM status_subscriptions"));
}

// Repeating a pair is no error: the primary key makes SQLite ignore the second insert.
bool StatusSubscriptionStore::subscribe(const QString& subscriber, const QString& target) {
    return Sql::exec(core_.database(),
                     QStringLiteral("INSERT OR IGNORE INTO status_subscriptions(subscriber, target) VALUES(?, ?)"),
                     {subscriber, target});
}

bool StatusSubscriptionStore::unsubscribe(const QString& subscriber, const QString& target) {
    return Sql::exec(core_.database(),
                     QStringLiteral("DELETE FROM status_subscriptions WHERE subscriber = ? AND target = ?"),
                     {subscriber, target});
}

bool StatusSubscriptionStore::clear(const QString& subscriber) {
    return Sql::exec(core_.database(), QStringLiteral("DELETE FROM status_subscriptions WHERE subscriber = ?"),
                     {subscriber});
}

QStringList StatusSubscriptionStore::subscribersOf(const QString& target) const {
    QStringList out;
    auto q = Sql::run(core_.database(),
                      QStringLiteral("SELECT subscriber FROM status_subscriptions WHERE target = ? ORDER BY subscriber"),
                      {target});
    // A failed query gives an empty list, just like a target nobody watches.
    if (q)
        while (q->next()) out.append(q->value(0).toString());
    return out;
}

}  // namespace velora::devserver
