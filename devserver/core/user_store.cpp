/*
 * Reads and writes the users table, one row per user id, and turns rows into profile records.
 * ensure and upsert are the two ways a row comes into being: the first leaves an existing profile
 * alone, the second overwrites it. Custom fields are held as compact JSON text in a single column,
 * written by upsert and parsed again by find. createTables has to run before the other calls.
 */
#include "devserver/core/user_store.h"

#include "devserver/core/chat_core.h"
#include "devserver/core/sql.h"

#include <QJsonDocument>

namespace velora::devserver {

// Client code receives these keys as they stand, through getUsersInfo among others, so renaming
// one changes the protocol. The creation time is not part of the record and is not exposed.
QJsonObject UserRecord::toJson() const {
    return QJsonObject{{QStringLiteral("userID"), userID},
                       {QStringLiteral("nickName"), nickName},
                       {QStringLiteral("faceUrl"), faceUrl},
                       {QStringLiteral("selfSignature"), selfSignature},
                       {QStringLiteral("gender"), gender},
                       {QStringLiteral("customInfo"), customInfo}};
}

// ensure relies on the column defaults, as it supplies just the id and the creation time. A new
// NOT NULL column therefore needs a default too, or ensure would stop inserting rows.
bool UserStore::createTables(ChatCore& core) {
    return Sql::exec(core.database(), QStringLiteral("CREATE TABLE IF NOT EXISTS users ("
                                                     "user_id TEXT PRIMARY KEY, nick_name TEXT NOT NULL DEFAULT '', "
                                                     "face_url TEXT NOT NULL DEFAULT '', "
                                                     "self_signature TEXT NOT NULL DEFAULT '', "
                                                     "gender INTEGER NOT NULL DEFAULT 0, "
                                                     "custom_info TEXT NOT NULL DEFAULT '{}', "
                                                     "created_at INTEGER NOT NULL)"));
}

bool UserStore::exists(const QString& userID) const {
    return Sql::scalar(core_.database(), QStringLiteral("SELECT 1 FROM users WHERE user_id = ?"), {userID})
        .has_value();
}

std::optional<UserRecord> UserStore::find(const QString& userID) const {
    static const QString sql = QStringLiteral(
        "SELECT nick_name, face_url, self_signature, gender, custom_info FROM users WHERE user_id = ?");
    // The indexes follow the column order of the SELECT above and must change with it. Custom info
    // that does not parse as a JSON object becomes an empty object, so the rest of the profile is
    // still returned.
    return Sql::lookUp(core_, sql, {userID}, [&userID](const QSqlQuery& q) {
        return UserRecord{userID,
                          q.value(0).toString(),
                          q.value(1).toString(),
                          q.value(2).toString(),
                          q.value(3).toInt(),
                          QJsonDocument::fromJson(q.value(4).toString().toUtf8()).object()};
    });
}

// Can be called repeatedly: for a user who already has a row the insert is ignored, and both the
// profile and created_at keep their values.
bool UserStore::ensure(const QString& userID) {
    return Sql::exec(core_.database(),
                     QStringLiteral("INSERT OR IGNORE INTO users(user_id, created_at) VALUES(?, ?)"),
                     {userID, Clock::instance().nowSecs()});
}

// The profile columns are all replaced from `u`, so to change one field a caller has to start from
// the complete record. created_at is missing from the update list on purpose of keeping the first
// value: a row created at 1000 and upserted at 2000 still says 1000.
bool UserStore::upsert(const UserRecord& u) {
    return Sql::exec(core_.database(),
                     QStringLiteral("INSERT INTO users(user_id, nick_name, face_url, self_signature, gender, "
                                    "custom_info, created_at) VALUES(?, ?, ?, ?, ?, ?, ?) "
                                    "ON CONFLICT(user_id) DO UPDATE SET nick_name = excluded.nick_name, "
                                    "face_url = excluded.face_url, self_signature = excluded.self_signature, "
                                    "gender = excluded.gender, custom_info = excluded.custom_info"),
                     {u.userID, u.nickName, u.faceUrl, u.selfSignature, u.gender,
                      QString::fromUtf8(QJsonDocument(u.customInfo).toJson(QJsonDocument::Compact)),
                      Clock::instance().nowSecs()});
}

}  // namespace velora::devserver
