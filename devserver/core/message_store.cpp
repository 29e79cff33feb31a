/*
 * Stores messages in the messages table and reads them back as StoredMessage values or as JSON for
 * one viewer. insert numbers the messages of each thread, and newest, countFromOthersAfter and
 * history leave out those whose sequence is at or below a given floor. Pages and the newest
 * position are ordered by time and then sequence, not by sequence alone. find and history select
 * the same columns and turn rows into messages through readRow. toJson then shapes a message for
 * its viewer and hands it to the registered decorators.
 */
#include "devserver/core/message_store.h"

#include "devserver/core/chat_core.h"
#include "devserver/core/sql.h"
#include "devserver/core/user_store.h"

#include <QJsonArray>
#include <QJsonDocument>

#include <algorithm>

namespace velora::devserver {

namespace {
QString compact(const QJsonObject& o) { return QString::fromUtf8(QJsonDocument(o).toJson(QJsonDocument::Compact)); }
QString compact(const QJsonArray& a) { return QString::fromUtf8(QJsonDocument(a).toJson(QJsonDocument::Compact)); }
// Text that is empty, malformed or not a JSON object gives an empty object, so callers see no
// parse error.
QJsonObject objectOf(const QString& text) { return QJsonDocument::fromJson(text.toUtf8()).object(); }

// readRow reads these columns by position, so a change here needs the same change there. Queries
// using the list must name messages m and join users as u. COALESCE covers senders without a users
// row, for whom the left join yields NULL.
const QString kColumns = QStringLiteral(
    "m.msg_id, m.thread, m.sender, m.receiver, m.group_id, m.seq, m.timestamp, m.elem_type, m.elements, "
    "m.at_users, m.cloud_custom_data, m.need_read_receipt, m.push_info, m.priority, m.status, "
    "COALESCE(u.nick_name, ''), COALESCE(u.face_url, '')");

// Nickname and face come from the users row at reading time, so a changed profile also shows on
// old messages. onlineUserOnly has no column and keeps its default here.
StoredMessage readRow(const QSqlQuery& q) {
    StoredMessage m;
    m.msgID = q.value(0).toString();
    m.thread = q.value(1).toString();
    m.sender = q.value(2).toString();
    m.receiver = q.value(3).toString();
    m.groupID = q.value(4).toString();
    m.seq = q.value(5).toLongLong();
    m.timestamp = q.value(6).toLongLong();
    m.elemType = q.value(7).toInt();
    m.elements = objectOf(q.value(8).toString());
    // Text that is not a JSON array leaves the list empty.
    for (const auto& v : QJsonDocument::fromJson(q.value(9).toString().toUtf8()).array()) m.atUsers.append(v.toString());
    m.cloudCustomData = q.value(10).toString();
    m.needReadReceipt = q.value(11).toBool();
    m.offlinePushInfo = objectOf(q.value(12).toString());
    m.priority = q.value(13).toInt();
    m.status = q.value(14).toInt();
    m.senderNickName = q.value(15).toString();
    m.senderFaceUrl = q.value(16).toString();
    return m;
}
}  // namespace

bool MessageStore::createTables(ChatCore& core) {
    // The unique index on thread and seq refuses a second message with the same number in a
    // thread. The time index carries the order that newest and history read in.
    const auto db = core.database();
    return Sql::exec(db, QStringLiteral("CREATE TABLE IF NOT EXISTS messages ("
                                        "msg_id TEXT PRIMARY KEY, thread TEXT NOT NULL, sender TEXT NOT NULL, "
                                        "receiver TEXT NOT NULL DEFAULT '', group_id TEXT NOT NULL DEFAULT '', "
                                        "seq INTEGER NOT NULL, timestamp INTEGER NOT NULL, "
                                        "elem_type INTEGER NOT NULL, elements TEXT NOT NULL, "
                                        "at_users TEXT NOT NULL DEFAULT '[]', "
                                        "cloud_custom_data TEXT NOT NULL DEFAULT '', "
                                        "need_read_receipt INTEGER NOT NULL DEFAULT 0, "
                                        "push_info TEXT NOT NULL DEFAULT '{}', "
                                        "priority INTEGER NOT NULL DEFAULT 0, "
                                        "status INTEGER NOT NULL DEFAULT 2)")) &&
           Sql::exec(db, QStringLiteral("CREATE UNIQUE INDEX IF NOT EXISTS messages_by_thread_seq "
                                        "ON messages(thread, seq)")) &&
           Sql::exec(db, QStringLiteral("CREATE INDEX IF NOT EXISTS messages_by_thread_time "
                                        "ON messages(thread, timestamp, seq)")) &&
           // Messages a user deleted for themselves only.
           Sql::exec(db, QStringLiteral("CREATE TABLE IF NOT EXISTS message_hidden ("
                                        "owner TEXT NOT NULL, msg_id TEXT NOT NULL, PRIMARY KEY(owner, msg_id))"));
}

// The smaller id goes first, so both directions share one thread: ("bob", "amy") and ("amy",
// "bob") both give c2c:["amy","bob"].
QString MessageStore::c2cThread(const QString& a, const QString& b) {
    // JSON keeps the two ids apart whatever characters they hold.
    return QStringLiteral("c2c:") + compact(QJsonArray{std::min(a, b), std::max(a, b)});
}

// The prefix keeps a group's thread apart from every one-to-one thread, whatever the group id is.
QString MessageStore::groupThread(const QString& groupID) { return QStringLiteral("group:") + groupID; }

// Looks the message up by id alone: revoked messages, and those a user has hidden, are returned
// too.
std::optional<StoredMessage> MessageStore::find(const QString& msgID) const {
    static const QString sql = QStringLiteral("SELECT ") + kColumns +
                               QStringLiteral(" FROM messages m LEFT JOIN users u ON u.user_id = m.sender "
                                              "WHERE m.msg_id = ?");
    return Sql::lookUp(core_, sql, {msgID}, readRow);
}

bool MessageStore::insert(StoredMessage& m) {
    // Reading the highest sequence and inserting are two statements, so they belong in one
    // transaction. Otherwise another writer could take the same number, and the unique index would
    // reject the later insert. An existing msg_id also makes the insert fail rather than overwrite
    // the stored message.
    const auto db = core_.database();
    const auto last = Sql::scalar(db, QStringLiteral("SELECT COALESCE(MAX(seq), 0) FROM messages WHERE thread = ?"),
                                  {m.thread});
    // An empty thread still yields 0, so a missing value here means the query failed.
    if (!last) return false;
    // The first message of a thread gets 1, and a thread whose highest is 41 continues with 42. A
    // floor of 0 therefore excludes nothing. m.seq is set before the insert, so it counts only
    // when this method returns true.
    m.seq = last->toLongLong() + 1;
    QJsonArray at;
    for (const auto& id : m.atUsers) at.append(id);
    return Sql::exec(db,
                     QStringLiteral("INSERT INTO messages(msg_id, thread, sender, receiver, group_id, seq, timestamp, "
                                    "elem_type, elements, at_users, cloud_custom_data, need_read_receipt, "
                                    "push_info, priority, status) VALUES(?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)"),
                     {m.msgID, m.thread, m.sender, m.receiver, m.groupID, m.seq, m.timestamp, m.elemType,
                      compact(m.elements), compact(at), m.cloudCustomData, m.needReadReceipt ? 1 : 0,
                      compact(m.offlinePushInfo), m.priority, m.status});
}

std::optional<ThreadPosition> MessageStore::newest(const QString& thread, qint64 floorSeq) const {
    auto q = Sql::run(core_.database(),
                      // "+seq": the time index gives the order; the sequence index would sort the thread.
                      QStringLiteral("SELECT timestamp, seq FROM messages WHERE thread = ? AND +seq > ? "
                                     "ORDER BY timestamp DESC, seq DESC LIMIT 1"),
                      {thread, floorSeq});
    // A failed query and a thread with nothing above the floor both return nullopt.
    if (!q || !q->next()) return std::nullopt;
    return ThreadPosition{q->value(0).toLongLong(), q->value(1).toLongLong()};
}

std::optional<int> MessageStore::countFromOthersAfter(const QString& thread, qint64 floorSeq, const QString& owner,
                                                      ThreadPosition mark, bool bySequence) const {
    // A group's mark is a sequence and bounds the sequence with the floor;
    // a one-to-one chat's is a time, then a sequence.
    QString sql = QStringLiteral("SELECT COUNT(*) FROM messages WHERE thread = ? AND seq > ? AND sender <> ?");
    // With bySequence the higher of the two bounds wins: floor 10 and mark 25 count from 26, floor
    // 30 and mark 25 count from 31. The owner's own messages are left out in both modes.
    QVariantList values{thread, bySequence ? std::max(floorSeq, mark.seq) : floorSeq, owner};
    // Row values compare the time first and the sequence only on equal times. After a mark of
    // (100, 5), the positions (100, 6) and (101, 2) count, but (100, 5) itself does not.
    if (!bySequence) {
        sql += QStringLiteral(" AND (timestamp, seq) > (?, ?)");
        values << mark.timestamp << mark.seq;
    }
    auto q = Sql::run(core_.database(), sql, values);
    // COUNT returns a row even when nothing matches, so nullopt means failure and 0 means no such
    // messages.
    if (!q || !q->next()) return std::nullopt;
    return q->value(0).toInt();
}

QList<StoredMessage> MessageStore::history(const QString& thread, qint64 floorSeq,
                                           std::optional<ThreadPosition> anchor, bool older, int count,
                                           const QString& viewer) const {
    // The statement grows in pieces, and values must grow in the same order as its marks. As in
    // newest, "+m.seq" keeps the planner off the sequence index, so the time index can supply the
    // order.
    QString base = QStringLiteral("SELECT ") + kColumns +
                   QStringLiteral(" FROM messages m LEFT JOIN users u ON u.user_id = m.sender "
                                  "WHERE m.thread = ? AND +m.seq > ? ");
    QVariantList values{thread, floorSeq};
    // An empty viewer skips this condition, and the page then includes messages that users have
    // hidden for themselves.
    if (!viewer.isEmpty()) {
        base += QStringLiteral("AND NOT EXISTS (SELECT 1 FROM message_hidden h WHERE h.owner = ? AND "
                               "h.msg_id = m.msg_id) ");
        values << viewer;
    }
    QString sql;
    // Without an anchor both directions read the thread's newest page, and older decides only
    // whether it is returned newest or oldest first.
    if (!anchor) {
        sql = base + QStringLiteral("ORDER BY m.timestamp DESC, m.seq DESC LIMIT ?");
    } else if (older) {
        // Row values: the anchor bounds the time index's range.
        sql = base + QStringLiteral("AND (m.timestamp, m.seq) < (?, ?) "
                                    "ORDER BY m.timestamp DESC, m.seq DESC LIMIT ?");
        // The comparison is strict, so passing the last message of one page as the next anchor
        // does not repeat it.
        values << anchor->timestamp << anchor->seq;
    } else {
        // Ascending order makes LIMIT keep the messages right after the anchor; descending order
        // would jump to the newest ones and leave a gap. If time rises with sequence over 1 to 10,
        // anchor 5 and count 2 give 6, 7 here and 4, 3 in the older branch.
        sql = base + QStringLiteral("AND (m.timestamp, m.seq) > (?, ?) "
                                    "ORDER BY m.timestamp ASC, m.seq ASC LIMIT ?");
        values << anchor->timestamp << anchor->seq;
    }
    // LIMIT is the last mark in all three forms. SQLite takes a negative limit as no limit, so
    // count should not be negative.
    values << count;
    QList<StoredMessage> out;
    auto q = Sql::run(core_.database(), sql, values);
    // A failed query looks the same to the caller as an empty page.
    if (!q) return out;
    while (q->next()) out.append(readRow(*q));
    // Newer pages read oldest first, also the newest page without an anchor.
    if (!anchor && !older) std::reverse(out.begin(), out.end());
    return out;
}

QJsonObject MessageStore::withoutDeviceLocal(const QJsonObject& elements) {
    // Works on a copy, so the stored elements keep their paths. Only direct members of each
    // element object are removed: {"fileElem":{"path":"/a","fileName":"b"}} becomes
    // {"fileElem":{"fileName":"b"}}.
    QJsonObject out = elements;
    for (auto it = out.begin(); it != out.end(); ++it) {
        // Other values have no members to strip; passing them through toObject would replace them
        // with an empty object.
        if (!it.value().isObject()) continue;
        QJsonObject element = it.value().toObject();
        for (const char* key : {"path", "videoPath", "snapshotPath"}) element.remove(QLatin1String(key));
        // toObject returned a copy, so the stripped element has to be written back.
        it.value() = element;
    }
    return out;
}

QJsonObject MessageStore::toJson(const StoredMessage& m, const QString& viewer) const {
    QJsonArray at;
    for (const auto& id : m.atUsers) at.append(id);
    // Decides whose id goes into userID: in a one-to-one chat it is the other side as the viewer
    // sees it. For a message from amy to bob, amy gets "bob" and bob gets "amy". In a group it is
    // empty.
    const bool isSelf = m.sender == viewer;
    QJsonObject o{{QStringLiteral("msgID"), m.msgID},
                  {QStringLiteral("sender"), m.sender},
                  {QStringLiteral("nickName"), m.senderNickName},
                  {QStringLiteral("faceUrl"), m.senderFaceUrl},
                  {QStringLiteral("friendRemark"), QString()},
                  {QStringLiteral("nameCard"), QString()},
                  {QStringLiteral("userID"), m.groupID.isEmpty() ? (isSelf ? m.receiver : m.sender) : QString()},
                  {QStringLiteral("groupID"), m.groupID},
                  {QStringLiteral("isSelf"), isSelf},
                  {QStringLiteral("status"), m.status},
                  {QStringLiteral("timestamp"), m.timestamp},
                  {QStringLiteral("seq"), QString::number(m.seq)},
                  {QStringLiteral("elemType"), m.elemType},
                  {QStringLiteral("priority"), m.priority},
                  {QStringLiteral("groupAtUserList"), at},
                  {QStringLiteral("cloudCustomData"), m.cloudCustomData},
                  {QStringLiteral("needReadReceipt"), m.needReadReceipt},
                  {QStringLiteral("isPeerRead"), false},
                  {QStringLiteral("onlineUserOnly"), m.onlineUserOnly}};
    const QJsonObject elements = withoutDeviceLocal(m.elements);
    // The elements are merged into the top level beside the fields above. insert replaces an
    // existing key, so element names must differ from those field names.
    for (auto it = elements.begin(); it != elements.end(); ++it) o.insert(it.key(), it.value());
    if (!m.offlinePushInfo.isEmpty()) o.insert(QStringLiteral("offlinePushInfo"), m.offlinePushInfo);
    // Decorators run last, when the message's own fields and elements are already in the object.
    for (const auto& fn : core_.hooks().messageDecorators) fn(viewer, o);
    return o;
}

}  // namespace velora::devserver
