/*
 * Keeps pending friend requests in one SQLite table and turns them into client records. The key is
 * the ordered pair of applicant and target, so a request from ann to bob and one from bob to ann
 * are separate rows and have to be removed separately. There is no status column: a row means the
 * request is waiting, and settling it means deleting it.
 */
#include "devserver/core/friend_application_store.h"

#include "devserver/core/chat_core.h"
#include "devserver/core/sql.h"
#include "devserver/core/user_store.h"
#include "platform/chat_sdk/sdk_codes.h"

namespace velora::devserver {

namespace {
// The order matters: readRow() reads these columns by position and put() binds its values in the
// same sequence. A column added here must be added in both, along with a placeholder.
const QString kColumns = QStringLiteral("applicant, target, add_wording, add_source, remark, add_time");

FriendApplicationRow readRow(const QSqlQuery& q) {
    return FriendApplicationRow{q.value(0).toString(), q.value(1).toString(), q.value(2).toString(),
                                q.value(3).toString(), q.value(4).toString(), q.value(5).toLongLong()};
}
}  // namespace

bool FriendApplicationStore::createTables(ChatCore& core) {
    const auto db = core.database();
    // The primary key starts with applicant and cannot serve a search by target alone, hence the
    // second index for the other half of involving(). Both statements can run again on an existing
    // database.
    return Sql::exec(db, QStringLiteral("CREATE TABLE IF NOT EXISTS friend_applications ("
                                        "applicant TEXT NOT NULL, target TEXT NOT NULL, "
                                        "add_wording TEXT NOT NULL DEFAULT '', add_source TEXT NOT NULL DEFAULT '', "
                                        "remark TEXT NOT NULL DEFAULT '', add_time INTEGER NOT NULL, "
                                        "PRIMARY KEY(applicant, target))")) &&
           Sql::exec(db, QStringLiteral("CREATE INDEX IF NOT EXISTS friend_applications_by_target "
                                        "ON friend_applications(target)"));
}

std::optional<FriendApplicationRow> FriendApplicationStore::find(const QString& applicant,
                                                                 const QString& target) const {
    auto q = Sql::run(core_.database(),
                      QStringLiteral("SELECT ") + kColumns +
                          QStringLiteral(" FROM friend_applications WHERE applicant = ? AND target = ?"),
                      {applicant, target});
    if (!q || !q->next()) return std::nullopt;
    return readRow(*q);
}

bool FriendApplicationStore::put(const FriendApplicationRow& r) {
    // A second request for the same pair collides with the primary key and replaces the whole row,
    // wording, source, remark and time included.
    return Sql::exec(core_.database(),
                     QStringLiteral("INSERT OR REPLACE INTO friend_applications(") + kColumns +
                         QStringLiteral(") VALUES(?, ?, ?, ?, ?, ?)"),
                     {r.applicant, r.target, r.addWording, r.addSource, r.remark, r.addTime});
}

bool FriendApplicationStore::remove(const QString& applicant, const QString& target) {
    return Sql::exec(core_.database(),
                     QStringLiteral("DELETE FROM friend_applications WHERE applicant = ? AND target = ?"),
                     {applicant, target});
}

QList<FriendApplicationRow> FriendApplicationStore::involving(const QString& user) const {
    QList<FriendApplicationRow> out;
    // Times are whole seconds, so two requests can share one; rowid then puts the later insert
    // first. The user is bound twice, once for each side of the OR.
    auto q = Sql::run(core_.database(),
                      QStringLiteral("SELECT ") + kColumns +
                          QStringLiteral(" FROM friend_applications WHERE applicant = ? OR target = ? "
                                         "ORDER BY add_time DESC, rowid DESC"),
                      {user, user});
    // A failed query gives an empty list, which the caller cannot tell from having no requests.
    if (q)
        while (q->next()) out.append(readRow(*q));
    return out;
}

QJsonObject FriendApplicationStore::toJson(const FriendApplicationRow& row, const QString& viewer) const {
    // Whoever is not the target is treated as the applicant, so the viewer must be one of the two.
    // For a request from ann to bob, bob gets ann as incoming and ann gets bob as sent.
    const bool incoming = row.target == viewer;
    const QString other = incoming ? row.applicant : row.target;
    // The profile is looked up at each call, so the record shows the current name and picture, not
    // those from when the request was made. An unknown user gets empty texts.
    const auto profile = UserStore(core_).find(other);
    return QJsonObject{{QStringLiteral("userID"), other},
                       {QStringLiteral("nickname"), profile ? profile->nickName : QString()},
                       {QStringLiteral("faceUrl"), profile ? profile->faceUrl : QString()},
                       {QStringLiteral("addWording"), row.addWording},
                       {QStringLiteral("addSource"), row.addSource},
                       {QStringLiteral("addTime"), row.addTime},
                       {QStringLiteral("type"),
                        incoming ? SDK_FRIEND_APPLICATION_COME_IN : SDK_FRIEND_APPLICATION_SEND_OUT}};
}

}  // namespace velora::devserver
