/*
 * Keeps groups, current members and former members in three SQLite tables, and turns their rows
 * into the JSON records handed to clients. Rows are read by position, so the column lists, the
 * reader functions and the bound values must agree in order. A user moves between the current and
 * former member tables: saving a member clears the former entry, while removal or dismissal
 * creates one. Reads open no state of their own; they query the core's database on each call, and
 * the JSON builders combine group data with the user and conversation stores.
 */
#include "devserver/core/group_store.h"

#include "devserver/core/chat_core.h"
#include "devserver/core/conversation_store.h"
#include "devserver/core/sql.h"
#include "devserver/core/user_store.h"
#include "platform/chat_sdk/sdk_codes.h"

#include <QJsonArray>
#include <QJsonDocument>

namespace velora::devserver {

namespace {
// The order is a contract: readGroup picks values by index and insertGroup binds them in the same
// sequence. A new column has to be added at the same place in all three, and in the table
// definition.
const QString kGroupColumns = QStringLiteral(
    "group_id, group_type, name, face_url, introduction, notification, owner, create_time, add_opt, all_muted, "
    "custom_info, dismissed");
// Same contract as the group columns, here between readMember and the values bound in saveMember.
const QString kMemberColumns = QStringLiteral(
    "group_id, user_id, role, join_time, join_seq, name_card, mute_until, custom_info");
// Shared by cursorOf and memberPage so that both sides use one alphabet. The URL variant without
// padding leaves only letters, digits, "-" and "_" in a cursor.
constexpr auto kCursorEncoding = QByteArray::Base64UrlEncoding | QByteArray::OmitTrailingEquals;

QString compact(const QJsonObject& o) { return QString::fromUtf8(QJsonDocument(o).toJson(QJsonDocument::Compact)); }
// Text that is not a JSON object gives an empty object instead of an error, so a damaged
// custom_info column reads as having no entries.
QJsonObject objectOf(const QString& text) { return QJsonDocument::fromJson(text.toUtf8()).object(); }

GroupRecord readGroup(const QSqlQuery& q) {
    GroupRecord g;
    g.groupID = q.value(0).toString();
    g.groupType = q.value(1).toString();
    g.name = q.value(2).toString();
    g.faceUrl = q.value(3).toString();
    g.introduction = q.value(4).toString();
    g.notification = q.value(5).toString();
    g.owner = q.value(6).toString();
    g.createTime = q.value(7).toLongLong();
    g.addOpt = q.value(8).toString();
    g.allMuted = q.value(9).toBool();
    g.customInfo = objectOf(q.value(10).toString());
    g.dismissed = q.value(11).toBool();
    return g;
}

MemberRecord readMember(const QSqlQuery& q) {
    MemberRecord m;
    m.groupID = q.value(0).toString();
    m.userID = q.value(1).toString();
    m.role = q.value(2).toInt();
    m.joinTime = q.value(3).toLongLong();
    m.joinSeq = q.value(4).toLongLong();
    m.nameCard = q.value(5).toString();
    m.muteUntil = q.value(6).toLongLong();
    m.customInfo = objectOf(q.value(7).toString());
    return m;
}

// Encodes the sort key of a row, not an offset: a member with joinTime 1700 and userID "bob"
// becomes the array [1700,"bob"] in compact JSON, then Base64. Members who join or leave between
// two page requests therefore do not shift the position.
QString cursorOf(const MemberRecord& m) {
    const QJsonArray a{m.joinTime, m.userID};
    return QString::fromLatin1(QJsonDocument(a).toJson(QJsonDocument::Compact).toBase64(kCursorEncoding));
}
}  // namespace

// The mark has to be the string "1". A JSON number 1 does not count, because toString() gives an
// empty string for a value that is not a string.
bool MemberRecord::whitelisted() const {
    return customInfo.value(QLatin1String("whitelist")).toString() == QLatin1String("1");
}

// The chain stops at the first statement that fails and returns false. Each statement has IF NOT
// EXISTS, so running it on an existing database keeps the data, but it also means that a column
// added here does not reach a table that already exists.
bool GroupStore::createTables(ChatCore& core) {
    const auto db = core.database();
    return Sql::exec(db, QStringLiteral("CREATE TABLE IF NOT EXISTS chat_groups ("
                                        "group_id TEXT PRIMARY KEY, group_type TEXT NOT NULL, "
                                        "name TEXT NOT NULL DEFAULT '', face_url TEXT NOT NULL DEFAULT '', "
                                        "introduction TEXT NOT NULL DEFAULT '', "
                                        "notification TEXT NOT NULL DEFAULT '', owner TEXT NOT NULL, "
                                        "create_time INTEGER NOT NULL, add_opt TEXT NOT NULL DEFAULT '', "
                                        "all_muted INTEGER NOT NULL DEFAULT 0, "
                                        "custom_info TEXT NOT NULL DEFAULT '{}', "
                                        "dismissed INTEGER NOT NULL DEFAULT 0)")) &&
           Sql::exec(db, QStringLiteral("CREATE TABLE IF NOT EXISTS group_members ("
                                        "group_id TEXT NOT NULL, user_id TEXT NOT NULL, role INTEGER NOT NULL, "
                                        "join_time INTEGER NOT NULL, join_seq INTEGER NOT NULL DEFAULT 0, "
                                        "name_card TEXT NOT NULL DEFAULT '', "
                                        "mute_until INTEGER NOT NULL DEFAULT 0, "
                                        "custom_info TEXT NOT NULL DEFAULT '{}', "
                                        "PRIMARY KEY(group_id, user_id))")) &&
           Sql::exec(db, QStringLiteral("CREATE INDEX IF NOT EXISTS group_members_by_user "
                                        "ON group_members(user_id)")) &&
           Sql::exec(db, QStringLiteral("CREATE INDEX IF NOT EXISTS group_members_by_join "
                                        "ON group_members(group_id, join_time, user_id)")) &&
           Sql::exec(db, QStringLiteral("CREATE TABLE IF NOT EXISTS group_former_members ("
                                        "group_id TEXT NOT NULL, user_id TEXT NOT NULL, "
                                        "left_time INTEGER NOT NULL, PRIMARY KEY(group_id, user_id))"));
}

// Dismissed groups are returned too, since the query does not filter on the flag; a caller that
// needs a live group has to check `dismissed` itself.
std::optional<GroupRecord> GroupStore::find(const QString& groupID) const {
    static const QString sql =
        QStringLiteral("SELECT ") + kGroupColumns + QStringLiteral(" FROM chat_groups WHERE group_id = ?");
    return Sql::lookUp(core_, sql, {groupID}, readGroup);
}

// A plain INSERT, so a group_id that is already in the table fails on the primary key. That
// includes the id of a dismissed group, whose row stays.
bool GroupStore::insertGroup(const GroupRecord& g) {
    return Sql::exec(core_.database(),
                     QStringLiteral("INSERT INTO chat_groups(") + kGroupColumns +
                         QStringLiteral(") VALUES(?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)"),
                     {g.groupID, g.groupType, g.name, g.faceUrl, g.introduction, g.notification, g.owner, g.createTime,
                      g.addOpt, g.allMuted ? 1 : 0, compact(g.customInfo), g.dismissed ? 1 : 0});
}

// Updates the listed columns of an existing row and creates none. group_type, create_time and
// add_opt are not in the statement, so changes to those fields of g are not stored. All listed
// columns are written at once, so g should come from a fresh find(); a partly filled record would
// overwrite the rest with its defaults.
bool GroupStore::saveGroup(const GroupRecord& g) {
    return Sql::exec(core_.database(),
                     QStringLiteral("UPDATE chat_groups SET name = ?, face_url = ?, introduction = ?, "
                                    "notification = ?, owner = ?, all_muted = ?, custom_info = ?, dismissed = ? "
                                    "WHERE group_id = ?"),
                     {g.name, g.faceUrl, g.introduction, g.notification, g.owner, g.allMuted ? 1 : 0,
                      compact(g.customInfo), g.dismissed ? 1 : 0, g.groupID});
}

// The order matters: the former member rows are copied out of group_members, so the copy has to
// come before the DELETE. All members get the same left_time, bound once for the whole SELECT. A
// failing statement stops the ones after it, so members are not deleted when the copy failed.
bool GroupStore::dismiss(const QString& groupID) {
    const auto db = core_.database();
    return Sql::exec(db, QStringLiteral("UPDATE chat_groups SET dismissed = 1 WHERE group_id = ?"), {groupID}) &&
           Sql::exec(db,
                     QStringLiteral("INSERT OR REPLACE INTO group_former_members(group_id, user_id, left_time) "
                                    "SELECT group_id, user_id, ? FROM group_members WHERE group_id = ?"),
                     {Clock::instance().nowSecs(), groupID}) &&
           Sql::exec(db, QStringLiteral("DELETE FROM group_members WHERE group_id = ?"), {groupID});
}

// Empty when the user is not a current member; the primary key on group and user allows one row at
// most.
std::optional<MemberRecord> GroupStore::member(const QString& groupID, const QString& userID) const {
    static const QString sql =
        QStringLiteral("SELECT ") + kMemberColumns + QStringLiteral(" FROM group_members WHERE group_id = ? AND user_id = ?");
    return Sql::lookUp(core_, sql, {groupID, userID}, readMember);
}

// user_id breaks ties between members who joined in the same second, which makes the order stable
// and equal to that of memberPage. A failed query gives an empty list, the same as a group without
// members.
QList<MemberRecord> GroupStore::members(const QString& groupID) const {
    QList<MemberRecord> out;
    auto q = Sql::run(core_.database(),
                      QStringLiteral("SELECT ") + kMemberColumns +
                          QStringLiteral(" FROM group_members WHERE group_id = ? ORDER BY join_time, user_id"),
                      {groupID});
    if (q)
        while (q->next()) out.append(readMember(*q));
    return out;
}

// Same order as members(), but reads just the ids, which avoids parsing custom_info for each row.
QStringList GroupStore::memberIDs(const QString& groupID) const {
    QStringList out;
    auto q = Sql::run(core_.database(),
                      QStringLiteral("SELECT user_id FROM group_members WHERE group_id = ? ORDER BY join_time, user_id"),
                      {groupID});
    if (q)
        while (q->next()) out.append(q->value(0).toString());
    return out;
}

// A failed query counts as 0, so the result cannot tell an error from an empty group.
int GroupStore::memberCount(const QString& groupID) const {
    const auto n = Sql::scalar(core_.database(), QStringLiteral("SELECT COUNT(*) FROM group_members WHERE group_id = ?"),
                               {groupID});
    return n ? n->toInt() : 0;
}

// SQL narrows the rows by role, and the whitelist mark is checked here because it sits inside the
// custom_info JSON. With three rows of the administrator role, one of them whitelisted, the result
// is 2.
int GroupStore::adminCount(const QString& groupID) const {
    int n = 0;
    auto q = Sql::run(core_.database(),
                      QStringLiteral("SELECT ") + kMemberColumns +
                          QStringLiteral(" FROM group_members WHERE group_id = ? AND role = ?"),
                      {groupID, SDK_GROUP_MEMBER_ROLE_ADMIN});
    if (q)
        while (q->next())
            if (!readMember(*q).whitelisted()) ++n;
    return n;
}

// For an existing member the conflict clause updates role, name card, mute time and custom info
// but leaves join_time and join_seq as first stored. A role change thus moves neither the member's
// place in the join order nor the start of their history. To rejoin with new values, the old row
// must have been removed first. The former member entry is deleted once the row is written.
bool GroupStore::saveMember(const MemberRecord& m) {
    const auto db = core_.database();
    return Sql::exec(db,
                     QStringLiteral("INSERT INTO group_members(") + kMemberColumns +
                         QStringLiteral(") VALUES(?, ?, ?, ?, ?, ?, ?, ?) "
                                        "ON CONFLICT(group_id, user_id) DO UPDATE SET role = excluded.role, "
                                        "name_card = excluded.name_card, mute_until = excluded.mute_until, "
                                        "custom_info = excluded.custom_info"),
                     {m.groupID, m.userID, m.role, m.joinTime, m.joinSeq, m.nameCard, m.muteUntil,
                      compact(m.customInfo)}) &&
           Sql::exec(db, QStringLiteral("DELETE FROM group_former_members WHERE group_id = ? AND user_id = ?"),
                     {m.groupID, m.userID});
}

// REPLACE keeps one former member row per group and user, with the latest left_time, so leaving a
// second time does not fail on the primary key.
bool GroupStore::removeMember(const QString& groupID, const QString& userID) {
    const auto db = core_.database();
    return Sql::exec(db, QStringLiteral("DELETE FROM group_members WHERE group_id = ? AND user_id = ?"),
                     {groupID, userID}) &&
           Sql::exec(db,
                     QStringLiteral("INSERT OR REPLACE INTO group_former_members(group_id, user_id, left_time) "
                                    "VALUES(?, ?, ?)"),
                     {groupID, userID, Clock::instance().nowSecs()});
}

// Tests for a row in the former member table alone. Someone who left and came back gives false,
// because saveMember deleted that row.
bool GroupStore::wasMember(const QString& groupID, const QString& userID) const {
    return Sql::scalar(core_.database(),
                       QStringLiteral("SELECT 1 FROM group_former_members WHERE group_id = ? AND user_id = ?"),
                       {groupID, userID})
        .has_value();
}

// The join with chat_groups is needed for the dismissed flag, and it also drops memberships whose
// group row does not exist. group_id settles the order of groups joined in the same second.
QStringList GroupStore::joinedGroups(const QString& userID) const {
    QStringList out;
    auto q = Sql::run(core_.database(),
                      QStringLiteral("SELECT m.group_id FROM group_members m JOIN chat_groups g "
                                     "ON g.group_id = m.group_id WHERE m.user_id = ? AND g.dismissed = 0 "
                                     "ORDER BY m.join_time, m.group_id"),
                      {userID});
    if (q)
        while (q->next()) out.append(q->value(0).toString());
    return out;
}

// Pages by sort key: each page starts strictly after the (join_time, user_id) pair in the cursor,
// which the group_members_by_join index supports. Both a malformed cursor and a failed query
// return nothing, while a group without members returns an empty page with cursor "0".
std::optional<GroupStore::MemberPage> GroupStore::memberPage(const QString& groupID, const QString& cursor,
                                                             int count) const {
    QString sql = QStringLiteral("SELECT ") + kMemberColumns + QStringLiteral(" FROM group_members WHERE group_id = ? ");
    QVariantList values{groupID};
    if (!cursor.isEmpty() && cursor != QLatin1String("0")) {
        // Without the abort flag Qt would skip invalid characters and decode the rest, so a
        // damaged cursor could pass as a different one.
        const auto raw = QByteArray::fromBase64Encoding(cursor.toLatin1(),
                                                        kCursorEncoding | QByteArray::AbortOnBase64DecodingErrors);
        const QJsonArray a = raw ? QJsonDocument::fromJson(*raw).array() : QJsonArray();
        // Failed decoding leaves an empty array, so this one check covers bad Base64, bad JSON and
        // a wrong shape. The type checks keep a wrong value from silently turning into 0 or an
        // empty string.
        if (a.size() != 2 || !a[0].isDouble() || !a[1].isString()) return std::nullopt;
        sql += QStringLiteral("AND (join_time > ? OR (join_time = ? AND user_id > ?)) ");
        // The join time is bound twice because the condition has two positional placeholders for
        // it: one for later seconds, one for the same second with a greater user id.
        values << a[0].toInteger() << a[0].toInteger() << a[1].toString();
    }
    sql += QStringLiteral("ORDER BY join_time, user_id LIMIT ?");
    // Asks for one row more than the page holds, to learn whether another page follows without a
    // second query. With count 2 and three members left, three rows arrive, the third is dropped
    // and the cursor points at the second; with two left, the page is the last one.
    values << count + 1;
    auto q = Sql::run(core_.database(), sql, values);
    if (!q) return std::nullopt;
    MemberPage page;
    while (q->next()) page.rows.append(readMember(*q));
    const bool finished = page.rows.size() <= count;
    if (!finished) page.rows.removeLast();
    // The cursor comes from the last row kept, not from the dropped one: the next query uses
    // "greater than", so the dropped row becomes the first of the next page. last() needs a row to
    // be left, so count has to be at least 1.
    page.nextCursor = finished ? QStringLiteral("0") : cursorOf(page.rows.last());
    return page;
}

// A viewer who is no member gets the undefined role, and one without a conversation row for the
// group gets the normal receive option. memberCount is counted at the time of the call, so it is 0
// for a dismissed group.
QJsonObject GroupStore::groupJson(const GroupRecord& g, const QString& viewer) const {
    const auto self = member(g.groupID, viewer);
    const auto row = ConversationStore(core_).find(viewer, ConversationStore::idFor(SDK_CONV_GROUP, g.groupID));
    return QJsonObject{{QStringLiteral("groupID"), g.groupID},
                       {QStringLiteral("groupType"), g.groupType},
                       {QStringLiteral("groupName"), g.name},
                       {QStringLiteral("faceUrl"), g.faceUrl},
                       {QStringLiteral("introduction"), g.introduction},
                       {QStringLiteral("notification"), g.notification},
                       {QStringLiteral("owner"), g.owner},
                       {QStringLiteral("createTime"), g.createTime},
                       {QStringLiteral("memberCount"), memberCount(g.groupID)},
                       {QStringLiteral("memberMaxCount"), kMaxMembers},
                       {QStringLiteral("role"), self ? self->role : SDK_GROUP_MEMBER_UNDEFINED},
                       {QStringLiteral("recvOpt"), row ? row->recvOpt : SDK_RECEIVE_MESSAGE},
                       {QStringLiteral("isAllMuted"), g.allMuted},
                       {QStringLiteral("customInfo"), g.customInfo}};
}

// Nickname and face URL come from the user's profile at the time of the call, not from the member
// row. They are empty strings when the user is not found, so the keys are present either way.
QJsonObject GroupStore::memberJson(const MemberRecord& m) const {
    const auto user = UserStore(core_).find(m.userID);
    QJsonObject o{{QStringLiteral("userID"), m.userID},
                  {QStringLiteral("nickName"), user ? user->nickName : QString()},
                  {QStringLiteral("faceUrl"), user ? user->faceUrl : QString()},
                  {QStringLiteral("nameCard"), m.nameCard},
                  {QStringLiteral("friendRemark"), QString()},
                  {QStringLiteral("role"), m.role},
                  {QStringLiteral("joinTime"), m.joinTime},
                  {QStringLiteral("customInfo"), m.customInfo}};
    // Present only for a member whose mute was set and not lifted.
    if (m.muteUntil > 0) o.insert(QStringLiteral("muteUntil"), m.muteUntil);
    return o;
}

// Also works for someone who is not in the group, such as a member just removed: the name card is
// then empty while the profile fields are still filled.
QJsonObject GroupStore::memberInfoJson(const QString& groupID, const QString& userID) const {
    const auto user = UserStore(core_).find(userID);
    const auto m = member(groupID, userID);
    return QJsonObject{{QStringLiteral("userID"), userID},
                       {QStringLiteral("nickName"), user ? user->nickName : QString()},
                       {QStringLiteral("nameCard"), m ? m->nameCard : QString()},
                       {QStringLiteral("friendRemark"), QString()},
                       {QStringLiteral("faceUrl"), user ? user->faceUrl : QString()}};
}

}  // namespace velora::devserver
