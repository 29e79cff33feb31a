/*
 * Keeps one SQLite row per owner and conversation, turns rows into the JSON that clients receive
 * and tells online owners about changes. Changes are made by reading a row with find or rowOrNew,
 * altering it and handing it to save, which writes it back whole; a row held across another save
 * of the same conversation would undo that change. Visibility is a flag, so a hidden row keeps its
 * settings until onMessage shows it again. Storing and announcing are separate steps: callers
 * store first and call notify afterwards, which reads the rows afresh.
 */
#include "devserver/core/conversation_store.h"

#include "devserver/core/chat_core.h"
#include "devserver/core/message_store.h"
#include "devserver/core/op_table.h"
#include "devserver/core/sql.h"
#include "devserver/core/user_store.h"
#include "platform/chat_sdk/sdk_codes.h"

#include <QJsonDocument>

namespace velora::devserver {

namespace {
// This order is shared by the indexes 0 to 15 in readRow and by the 16 placeholders and values in
// save. A new column must be added in all of them, and in the table and the update clause of save.
const QString kColumns = QStringLiteral(
    "owner, conv_id, conv_type, peer, visible, last_msg_id, last_time, unread, pinned, recv_opt, draft_text, "
    "draft_time, read_time, read_seq, at_info, history_floor");
// The time a conversation sorts by: the later of its draft and its last message.
const QString kKeyTime = QStringLiteral("MAX(last_time, draft_time)");
// The URL-safe alphabet without padding. cursorOf encodes with it and page decodes with it, so
// both must keep using the same options.
constexpr auto kCursorEncoding = QByteArray::Base64UrlEncoding | QByteArray::OmitTrailingEquals;

// Reads by position, so the query must select exactly kColumns. Text in at_info that is not a JSON
// array gives an empty list.
ConversationRow readRow(const QSqlQuery& q) {
    ConversationRow r;
    r.owner = q.value(0).toString();
    r.conversationID = q.value(1).toString();
    r.type = q.value(2).toInt();
    r.peer = q.value(3).toString();
    r.visible = q.value(4).toBool();
    r.lastMsgID = q.value(5).toString();
    r.lastTime = q.value(6).toLongLong();
    r.unread = q.value(7).toInt();
    r.pinned = q.value(8).toBool();
    r.recvOpt = q.value(9).toInt();
    r.draftText = q.value(10).toString();
    r.draftTime = q.value(11).toLongLong();
    r.readTime = q.value(12).toLongLong();
    r.readSeq = q.value(13).toLongLong();
    r.atInfo = QJsonDocument::fromJson(q.value(14).toString().toUtf8()).array();
    r.historyFloor = q.value(15).toLongLong();
    return r;
}

// Holds the three sort keys of page in their order. A pinned row with lastTime 1700, draftTime
// 1800 and id "c2c_bob" becomes [1,1800,"c2c_bob"] before encoding. The maximum must match
// kKeyTime, or a following page would skip or repeat rows.
QString cursorOf(const ConversationRow& r) {
    const QJsonArray a{r.pinned ? 1 : 0, std::max(r.lastTime, r.draftTime), r.conversationID};
    return QString::fromLatin1(QJsonDocument(a).toJson(QJsonDocument::Compact).toBase64(kCursorEncoding));
}
}  // namespace

// A group's thread follows from the group alone, whoever owns the row; a one-to-one thread is
// built from both users.
QString ConversationRow::thread() const {
    return type == SDK_CONV_GROUP ? MessageStore::groupThread(peer) : MessageStore::c2cThread(owner, peer);
}

// Both statements leave existing objects untouched, so a column added here does not reach a
// database that already has the table.
bool ConversationStore::createTables(ChatCore& core) {
    const auto db = core.database();
    return Sql::exec(db, QStringLiteral("CREATE TABLE IF NOT EXISTS conversations ("
                                        "owner TEXT NOT NULL, conv_id TEXT NOT NULL, conv_type INTEGER NOT NULL, "
                                        "peer TEXT NOT NULL, visible INTEGER NOT NULL DEFAULT 0, "
                                        "last_msg_id TEXT NOT NULL DEFAULT '', last_time INTEGER NOT NULL DEFAULT 0, "
                                        "unread INTEGER NOT NULL DEFAULT 0, pinned INTEGER NOT NULL DEFAULT 0, "
                                        "recv_opt INTEGER NOT NULL DEFAULT 0, draft_text TEXT NOT NULL DEFAULT '', "
                                        "draft_time INTEGER NOT NULL DEFAULT 0, read_time INTEGER NOT NULL DEFAULT 0, "
                                        "read_seq INTEGER NOT NULL DEFAULT 0, at_info TEXT NOT NULL DEFAULT '[]', "
                                        "history_floor INTEGER NOT NULL DEFAULT 0, "
                                        "PRIMARY KEY(owner, conv_id))")) &&
           Sql::exec(db, QStringLiteral("CREATE INDEX IF NOT EXISTS conversations_by_owner "
                                        "ON conversations(owner, visible)"));
}

// The reverse of idFor: "c2c_bob" gives the one-to-one type and "bob". A bare "group_", a group id
// of more than 64 characters and any other prefix give nothing. Only the form is checked, not
// whether the user or group exists.
std::optional<std::pair<int, QString>> ConversationStore::parseID(const QString& conversationID) {
    if (conversationID.startsWith(QLatin1String("c2c_"))) {
        const QString peer = conversationID.mid(4);
        if (OpArgs::validUserID(peer)) return std::make_pair(SDK_CONV_C2C, peer);
    } else if (conversationID.startsWith(QLatin1String("group_"))) {
        const QString group = conversationID.mid(6);
        if (!group.isEmpty() && group.size() <= 64) return std::make_pair(SDK_CONV_GROUP, group);
    }
    return std::nullopt;
}

QString ConversationStore::idFor(int type, const QString& peer) {
    return (type == SDK_CONV_GROUP ? QStringLiteral("group_") : QStringLiteral("c2c_")) + peer;
}

// Returns hidden rows too, so callers that serve the list must check `visible` themselves. The
// text is built once and stays the same, which lets the core find its kept statement by it.
std::optional<ConversationRow> ConversationStore::find(const QString& owner, const QString& conversationID) const {
    static const QString sql =
        QStringLiteral("SELECT ") + kColumns + QStringLiteral(" FROM conversations WHERE owner = ? AND conv_id = ?");
    return Sql::lookUp(core_, sql, {owner, conversationID}, readRow);
}

// A new row exists only in memory until it is saved; asking for one stores nothing.
ConversationRow ConversationStore::rowOrNew(const QString& owner, int type, const QString& peer) const {
    const QString id = idFor(type, peer);
    if (auto row = find(owner, id)) return *row;
    ConversationRow r;
    r.owner = owner;
    r.conversationID = id;
    r.type = type;
    r.peer = peer;
    return r;
}

// Inserts the row or overwrites the one with the same owner and id. conv_type and peer are missing
// from the update because they are fixed by the id.
bool ConversationStore::save(const ConversationRow& r) {
    static const QString sql =
        QStringLiteral("INSERT INTO conversations(") + kColumns +
            QStringLiteral(") VALUES(?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?) "
                           "ON CONFLICT(owner, conv_id) DO UPDATE SET visible = excluded.visible, "
                           "last_msg_id = excluded.last_msg_id, last_time = excluded.last_time, "
                           "unread = excluded.unread, pinned = excluded.pinned, recv_opt = excluded.recv_opt, "
                           "draft_text = excluded.draft_text, draft_time = excluded.draft_time, "
                           "read_time = excluded.read_time, read_seq = excluded.read_seq, "
                           "at_info = excluded.at_info, history_floor = excluded.history_floor");
    return Sql::execKept(
        core_, sql,
        {r.owner, r.conversationID, r.type, r.peer, r.visible ? 1 : 0, r.lastMsgID, r.lastTime, r.unread,
         r.pinned ? 1 : 0, r.recvOpt, r.draftText, r.draftTime, r.readTime, r.readSeq,
         QString::fromUtf8(QJsonDocument(r.atInfo).toJson(QJsonDocument::Compact)), r.historyFloor});
}

// Works one message into one owner's row and returns what to pass to notify, which it does not
// call itself. None means that the row was not saved, and notify stays silent on it.
ConversationChange ConversationStore::onMessage(const QString& owner, int type, const QString& peer,
                                                const QString& msgID, qint64 timestamp, const QString& sender) {
    ConversationRow row = rowOrNew(owner, type, peer);
    // A hidden row counts as created, so a conversation the owner removed is announced as new when
    // a message brings it back.
    const bool created = !row.visible;
    row.visible = true;
    // The newest message by time stays the last one (a message stored with an
    // earlier time, as seeded history is, goes below it); at the same time
    // the later stored message is the newer.
    if (row.lastMsgID.isEmpty() || timestamp >= row.lastTime) {
        // With lastTime 1000, a message of time 990 leaves the last message as it is but still
        // raises the unread count when someone else sent it; one of time 1000 takes over.
        row.lastMsgID = msgID;
        row.lastTime = timestamp;
    }
    if (sender != owner) ++row.unread;
    if (!save(row)) return ConversationChange::None;
    return created ? ConversationChange::Created : ConversationChange::Changed;
}

// Continues from the sort keys of the last row sent instead of an offset, so conversations that
// move to the top between two requests do not shift the next page. Nothing is returned for an
// unreadable cursor or a failed query. `count` must be at least 1, since the next cursor is taken
// from the last row kept.
std::optional<ConversationStore::Page> ConversationStore::page(const QString& owner, const QString& cursor,
                                                               int count) const {
    QString sql = QStringLiteral("SELECT ") + kColumns + QStringLiteral(" FROM conversations WHERE owner = ? AND visible = 1 ");
    QVariantList values{owner};
    if (!cursor.isEmpty() && cursor != QLatin1String("0")) {
        // The cursor comes from the client. Without the abort option, Qt would skip stray
        // characters and decode the rest; with it, damaged text is refused, as is anything but an
        // array of number, number and string.
        const auto raw = QByteArray::fromBase64Encoding(cursor.toLatin1(),
                                                        kCursorEncoding | QByteArray::AbortOnBase64DecodingErrors);
        const QJsonArray a = raw ? QJsonDocument::fromJson(*raw).array() : QJsonArray();
        if (a.size() != 3 || !a[0].isDouble() || !a[1].isDouble() || !a[2].isString()) return std::nullopt;
        const qint64 pinned = a[0].toInteger(), keyTime = a[1].toInteger();
        // Picks the rows strictly after the cursor. After [0,1800,"c2c_bob"] these are unpinned
        // rows with a time below 1800, or with time 1800 and a greater id; after a pinned row, all
        // unpinned ones follow too. The condition must change together with the ORDER BY below.
        sql += QStringLiteral("AND (pinned < ? OR (pinned = ? AND (") + kKeyTime + QStringLiteral(" < ? OR (") +
               kKeyTime + QStringLiteral(" = ? AND conv_id > ?)))) ");
        values << pinned << pinned << keyTime << keyTime << a[2].toString();
    }
    sql += QStringLiteral("ORDER BY pinned DESC, ") + kKeyTime + QStringLiteral(" DESC, conv_id ASC LIMIT ?");
    // One row more than asked for shows whether anything follows. With a count of 100 and 101 rows
    // read, the extra row is dropped and the cursor is made from the 100th.
    values << count + 1;
    auto q = Sql::run(core_.database(), sql, values);
    if (!q) return std::nullopt;
    Page page;
    while (q->next()) page.rows.append(readRow(*q));
    page.finished = page.rows.size() <= count;
    if (!page.finished) page.rows.removeLast();
    // "0" is also accepted as a start cursor, so a client that ignored isFinished would begin
    // again at the top.
    page.nextCursor = page.finished ? QStringLiteral("0") : cursorOf(page.rows.last());
    return page;
}

// The rows come in no particular order, and a failed query gives an empty list just as an owner
// without conversations does.
QList<ConversationRow> ConversationStore::visible(const QString& owner) const {
    QList<ConversationRow> out;
    auto q = Sql::run(core_.database(),
                      QStringLiteral("SELECT ") + kColumns +
                          QStringLiteral(" FROM conversations WHERE owner = ? AND visible = 1"),
                      {owner});
    if (q)
        while (q->next()) out.append(readRow(*q));
    return out;
}

// Built from the view of the row's owner. Each call looks up the peer and the last message besides
// the row itself, so the cost of a page grows with its rows.
QJsonObject ConversationStore::toJson(const ConversationRow& r) const {
    const bool group = r.type == SDK_CONV_GROUP;
    QString showName, faceUrl;
    if (!group) {
        const auto user = UserStore(core_).find(r.peer);
        // An unknown peer, or one without a nickname, is shown by user id. A group keeps both
        // fields empty at this point.
        showName = user && !user->nickName.isEmpty() ? user->nickName : r.peer;
        faceUrl = user ? user->faceUrl : QString();
    }
    QJsonObject o{{QStringLiteral("conversationID"), r.conversationID},
                  {QStringLiteral("type"), r.type},
                  {QStringLiteral("userID"), group ? QString() : r.peer},
                  {QStringLiteral("groupID"), group ? r.peer : QString()},
                  {QStringLiteral("showName"), showName},
                  {QStringLiteral("faceUrl"), faceUrl},
                  {QStringLiteral("unreadCount"), r.unread},
                  {QStringLiteral("isPinned"), r.pinned},
                  {QStringLiteral("draftText"), r.draftText},
                  {QStringLiteral("recvOpt"), r.recvOpt},
                  {QStringLiteral("groupAtInfoList"), r.atInfo},
                  {QStringLiteral("c2cReadTimestamp"), r.readTime},
                  {QStringLiteral("groupReadSequence"), r.readSeq}};
    if (!r.draftText.isEmpty()) o.insert(QStringLiteral("draftTimestamp"), r.draftTime);
    // lastMessage is left out when the row names none or when the message cannot be found.
    if (!r.lastMsgID.isEmpty()) {
        MessageStore messages(core_);
        if (const auto last = messages.find(r.lastMsgID))
            o.insert(QStringLiteral("lastMessage"), messages.toJson(*last, r.owner));
    }
    // The decorators run last, so they get the object with all the fields above already set.
    for (const auto& fn : core_.hooks().conversationDecorators) fn(r.owner, o);
    return o;
}

// Sends one event for all the ids, and nothing when the owner is offline, since events go only to
// a live session.
void ConversationStore::notify(const QString& owner, const QStringList& conversationIDs, ConversationChange change) {
    if (change == ConversationChange::None || conversationIDs.isEmpty() || !core_.isOnline(owner)) return;
    QJsonArray list;
    // Reading each row again makes the event carry the state stored by now, and leaves out a
    // conversation that was hidden in the meantime.
    for (const auto& id : conversationIDs)
        if (const auto row = find(owner, id); row && row->visible) list.append(toJson(*row));
    if (list.isEmpty()) return;
    core_.sendEvent(owner,
                    change == ConversationChange::Created ? QStringLiteral("onNewConversation")
                                                          : QStringLiteral("onConversationChanged"),
                    QJsonObject{{QStringLiteral("conversationList"), list}});
}

}  // namespace velora::devserver
