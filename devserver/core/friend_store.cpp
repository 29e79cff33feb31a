/*
 * Keeps friend lists as one-directional rows, so a mutual friendship is two rows that are added,
 * changed and removed separately. Questions about a pair, such as relation and checkSend, are
 * answered by looking up both directions. Rows travel as FriendRow: find or list reads one, the
 * caller changes it and update writes it back. The class caches nothing; each call goes to the
 * database of the ChatCore it holds.
 */
#include "devserver/core/friend_store.h"

#include "devserver/core/blacklist_store.h"
#include "devserver/core/chat_core.h"
#include "devserver/core/sql.h"
#include "devserver/core/user_store.h"
#include "platform/chat_sdk/sdk_codes.h"

#include <QJsonDocument>

namespace velora::devserver {

namespace {
// The order is fixed by readRow, which reads by position, so change both together.
const QString kColumns = QStringLiteral("owner, friend, remark, custom_info, friend_groups, add_time");

// Fills FriendRow in the order its fields are declared. Text that is not valid JSON, or of the
// wrong kind, becomes an empty object or array rather than an error.
FriendRow readRow(const QSqlQuery& q) {
    return FriendRow{q.value(0).toString(),
                     q.value(1).toString(),
                     q.value(2).toString(),
                     QJsonDocument::fromJson(q.value(3).toString().toUtf8()).object(),
                     QJsonDocument::fromJson(q.value(4).toString().toUtf8()).array(),
                     q.value(5).toLongLong()};
}
}  // namespace

// The primary key allows one row per direction and is what the conflict clause in add relies on.
// It also serves searches by owner; the second index serves ownersListing, which searches by
// friend alone.
bool FriendStore::createTables(ChatCore& core) {
    return Sql::exec(core.database(), QStringLiteral("CREATE TABLE IF NOT EXISTS friends ("
                                                     "owner TEXT NOT NULL, friend TEXT NOT NULL, "
                                                     "remark TEXT NOT NULL DEFAULT '', "
                                                     "custom_info TEXT NOT NULL DEFAULT '{}', "
                                                     "friend_groups TEXT NOT NULL DEFAULT '[]', "
                                                     "add_time INTEGER NOT NULL, "
                                                     "PRIMARY KEY(owner, friend))")) &&
           Sql::exec(core.database(), QStringLiteral("CREATE INDEX IF NOT EXISTS friends_by_friend ON friends(friend)"));
}

bool FriendStore::lists(const QString& owner, const QString& other) const {
    return Sql::scalar(core_.database(), QStringLiteral("SELECT 1 FROM friends WHERE owner = ? AND friend = ?"),
                       {owner, other})
        .has_value();
}

// Called by the message and conversation decorators, so it reads a single column instead of the
// full row. Not listed and listed without a remark look the same here; use find to tell them
// apart.
QString FriendStore::remark(const QString& owner, const QString& other) const {
    static const QString sql = QStringLiteral("SELECT remark FROM friends WHERE owner = ? AND friend = ?");
    return Sql::lookUp(core_, sql, {owner, other}, [](const QSqlQuery& q) { return q.value(0).toString(); })
        .value_or(QString());
}

std::optional<FriendRow> FriendStore::find(const QString& owner, const QString& other) const {
    auto q = Sql::run(core_.database(),
                      QStringLiteral("SELECT ") + kColumns + QStringLiteral(" FROM friends WHERE owner = ? AND friend = ?"),
                      {owner, other});
    // A failed query and a missing row both give nullopt, so callers cannot tell them apart.
    if (!q || !q->next()) return std::nullopt;
    return readRow(*q);
}

QList<FriendRow> FriendStore::list(const QString& owner) const {
    QList<FriendRow> out;
    // add_time is in whole seconds, so friends added in the same second tie; the friend id then
    // keeps the order stable.
    auto q = Sql::run(core_.database(),
                      QStringLiteral("SELECT ") + kColumns +
                          QStringLiteral(" FROM friends WHERE owner = ? ORDER BY add_time, friend"),
                      {owner});
    // A failed query gives an empty list, the same as having no friends.
    if (q)
        while (q->next()) out.append(readRow(*q));
    return out;
}

QStringList FriendStore::ownersListing(const QString& user) const {
    QStringList out;
    auto q = Sql::run(core_.database(), QStringLiteral("SELECT owner FROM friends WHERE friend = ? ORDER BY owner"),
                      {user});
    if (q)
        while (q->next()) out.append(q->value(0).toString());
    return out;
}

// Inserts, or on an existing row touches the remark alone, so add_time, custom fields and groups
// survive a second add. With "Bob" stored, adding with an empty remark keeps "Bob" and adding with
// "Rob" replaces it. New rows take the table's defaults for custom_info and friend_groups.
bool FriendStore::add(const QString& owner, const QString& other, const QString& remark) {
    return Sql::exec(core_.database(),
                     QStringLiteral("INSERT INTO friends(owner, friend, remark, add_time) VALUES(?, ?, ?, ?) "
                                    "ON CONFLICT(owner, friend) DO UPDATE SET remark = "
                                    "CASE WHEN excluded.remark = '' THEN remark ELSE excluded.remark END"),
                     {owner, other, remark, Clock::instance().nowSecs()});
}

// Deletes one direction. Matching no row is not an SQL error, so a caller who must know whether
// the entry existed asks lists first.
bool FriendStore::remove(const QString& owner, const QString& other) {
    return Sql::exec(core_.database(), QStringLiteral("DELETE FROM friends WHERE owner = ? AND friend = ?"),
                     {owner, other});
}

// The second add runs only if the first succeeded. No transaction is opened here, so a caller who
// needs both sides or neither must hold one.
bool FriendStore::makeFriends(const QString& a, const QString& b) { return add(a, b) && add(b, a); }

// Owner and friendID select the row and add_time is not written. Remark, custom fields and groups
// are all overwritten, so pass a row that came from find, not a partly filled one.
bool FriendStore::update(const FriendRow& row) {
    return Sql::exec(core_.database(),
                     QStringLiteral("UPDATE friends SET remark = ?, custom_info = ?, friend_groups = ? "
                                    "WHERE owner = ? AND friend = ?"),
                     {row.remark, QString::fromUtf8(QJsonDocument(row.customInfo).toJson(QJsonDocument::Compact)),
                      QString::fromUtf8(QJsonDocument(row.groups).toJson(QJsonDocument::Compact)), row.owner,
                      row.friendID});
}

// Seen from `me`: if A lists B but B does not list A, relation(A, B) is IN_MY_FRIEND_LIST and
// relation(B, A) is IN_OTHER_FRIEND_LIST.
int FriendStore::relation(const QString& me, const QString& other) const {
    const bool mine = lists(me, other);
    const bool theirs = lists(other, me);
    if (mine && theirs) return SDK_FRIEND_RELATION_TYPE_BOTH_WAY;
    if (mine) return SDK_FRIEND_RELATION_TYPE_IN_MY_FRIEND_LIST;
    if (theirs) return SDK_FRIEND_RELATION_TYPE_IN_OTHER_FRIEND_LIST;
    return SDK_FRIEND_RELATION_TYPE_NONE;
}

QJsonObject FriendStore::infoJson(const QString& owner, const QString& other) const {
    const auto profile = UserStore(core_).find(other);
    QJsonObject o{{QStringLiteral("userID"), other},
                  {QStringLiteral("userProfile"),
                   profile ? profile->toJson() : QJsonObject{{QStringLiteral("userID"), other}}}};
    // For a user who is not listed these keys are absent, not empty.
    if (const auto row = find(owner, other)) {
        o.insert(QStringLiteral("friendRemark"), row->remark);
        o.insert(QStringLiteral("friendCustomInfo"), row->customInfo);
        o.insert(QStringLiteral("friendGroups"), row->groups);
        o.insert(QStringLiteral("addTime"), row->addTime);
    }
    return o;
}

int FriendStore::checkSend(const QString& sender, const QString& receiver) const {
    if (sender == receiver) return 0;
    // Comes before the friendship checks, so a blocked sender gets the blacklist code even when
    // both users list each other.
    if (BlacklistStore(core_).blocks(receiver, sender)) return SDK_ERR_IN_PEER_BLACKLIST;
    const bool senderLists = lists(sender, receiver);
    const bool receiverLists = lists(receiver, sender);
    // Must come before the one-sided checks, or a pair of strangers would be reported as missing
    // on one side only. If the sender lists the receiver but was deleted by them, this test is
    // passed and the next line answers.
    if (!senderLists && !receiverLists) return SDK_ERR_NOT_FRIENDS;
    if (!receiverLists) return SDK_ERR_NOT_IN_PEER_FRIEND_LIST;
    if (!senderLists) return SDK_ERR_PEER_NOT_IN_MY_FRIEND_LIST;
    return 0;
}

}  // namespace velora::devserver
