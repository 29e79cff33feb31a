/*
 * Keeps one row per user with the last status, the signature expiry and the time of the last
 * set(). set() creates or overwrites that row, status() reads it, and resetAll() turns rows still
 * marked online into offline ones.
 */
#include "devserver/core/session_store.h"

#include "devserver/core/chat_core.h"
#include "devserver/core/sql.h"
#include "platform/chat_sdk/sdk_codes.h"

namespace velora::devserver {

bool SessionStore::createTables(ChatCore& core) {
    return Sql::exec(core.database(), QStringLiteral("CREATE TABLE IF NOT EXISTS sessions ("
                                                     "user_id TEXT PRIMARY KEY, status INTEGER NOT NULL, "
                                                     "expire_at INTEGER NOT NULL DEFAULT 0, "
                                                     "updated_at INTEGER NOT NULL)"));
}

bool SessionStore::set(const QString& userID, int status, qint64 expireAt) {
    // Overwriting on conflict keeps a single row per user however often the state changes.
    return Sql::exec(core_.database(),
                     QStringLiteral("INSERT INTO sessions(user_id, status, expire_at, updated_at) VALUES(?, ?, ?, ?) "
                                    "ON CONFLICT(user_id) DO UPDATE SET status = excluded.status, "
                                    "expire_at = excluded.expire_at, updated_at = excluded.updated_at"),
                     {userID, status, expireAt, Clock::instance().nowSecs()});
}

int SessionStore::status(const QString& userID) const {
    const auto v = Sql::scalar(core_.database(), QStringLiteral("SELECT status FROM sessions WHERE user_id = ?"),
                               {userID});
    // A failed read gives the same answer as a user without a row.
    return v ? v->toInt() : SDK_USER_STATUS_UNKNOWN;
}

// Only online rows change, so other states such as a sign-out are kept, and updated_at keeps its
// earlier value.
void SessionStore::resetAll() {
    Sql::exec(core_.database(), QStringLiteral("UPDATE sessions SET status = ?, expire_at = 0 WHERE status = ?"),
              {SDK_USER_STATUS_OFFLINE, SDK_USER_STATUS_ONLINE});
}

}  // namespace velora::devserver
