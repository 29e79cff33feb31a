/*
 * Keeps one row per message in the message_search table and answers searches over it. add, setText
 * and markRevoked change the rows, while hitsByThread, count and page read them. The three
 * searches build their filter with conditionsOf, so for one chat, floor and filter they select by
 * the same rules. hitsByThread joins the temporary table search_scope, so createTables must have
 * run on the same connection first. Matching is exact on stored text, so keywords must arrive in
 * the form that fold gives.
 */
#include "devserver/core/message_search.h"

#include "devserver/core/chat_core.h"
#include "devserver/core/sql.h"
#include "platform/chat_sdk/sdk_codes.h"

#include <QJsonArray>
#include <QJsonDocument>

#include <algorithm>

namespace velora::devserver {

namespace {
// The conditions of a filter after "WHERE <place>", with their values.
QString conditionsOf(const QString& viewer, bool viewerHides, const SearchFilter& f, QVariantList& values) {
    // Marks are bound by position, so each "?" added to the SQL needs its value appended at the
    // same point. Callers put the values of their own leading marks into the list before the call,
    // and those of trailing marks after it.
    QString sql;
    // Two keywords without allKeywords give " AND (instr(s.text, ?) > 0 OR instr(s.text, ?) > 0)".
    // The brackets matter: AND binds tighter than OR, so without them the second keyword would
    // match outside the chat and the other filters.
    if (!f.keywords.isEmpty()) {
        QStringList terms;
        for (const auto& k : f.keywords) {
            // instr has no wildcards, so "%" and "_" in a keyword stand for themselves. It does
            // tell upper from lower case, which is why both sides have to be folded.
            terms << QStringLiteral("instr(s.text, ?) > 0");
            values << k;
        }
        sql += QStringLiteral(" AND (") + terms.join(f.allKeywords ? QStringLiteral(" AND ") : QStringLiteral(" OR ")) +
               QStringLiteral(")");
    }
    // Adds one mark per value, for example " AND s.sender IN (?,?,?)" for n = 3; the caller must
    // append exactly n values next. Empty lists are kept away from here, because they mean no
    // restriction, while an empty IN list matches nothing.
    auto in = [&](const char* column, int n) {
        QStringList marks;
        for (int i = 0; i < n; ++i) marks << QStringLiteral("?");
        sql += QStringLiteral(" AND ") + QLatin1String(column) + QStringLiteral(" IN (") + marks.join(QLatin1Char(',')) +
               QStringLiteral(")");
    };
    if (!f.types.isEmpty()) {
        in("s.elem_type", static_cast<int>(f.types.size()));
        for (int t : f.types) values << t;
    }
    if (!f.senders.isEmpty()) {
        in("s.sender", static_cast<int>(f.senders.size()));
        for (const auto& s : f.senders) values << s;
    }
    // Both bounds are inclusive, so from and to set to the same second select the messages of that
    // second.
    if (f.from) {
        sql += QStringLiteral(" AND s.timestamp >= ?");
        values << *f.from;
    }
    if (f.to) {
        sql += QStringLiteral(" AND s.timestamp <= ?");
        values << *f.to;
    }
    // A revoked message is found by nobody, its sender included: its text is gone for all.
    sql += QStringLiteral(" AND s.revoked = 0");
    if (viewerHides) {
        sql += QStringLiteral(" AND s.msg_id NOT IN (SELECT h.msg_id FROM message_hidden h WHERE h.owner = ?)");
        values << viewer;
    }
    return sql;
}

// Whether the viewer deleted any message (most never do: the check is then skipped).
bool hidesAny(ChatCore& core, const QString& viewer) {
    return Sql::scalar(core.database(), QStringLiteral("SELECT 1 FROM message_hidden WHERE owner = ? LIMIT 1"), {viewer})
        .has_value();
}

// Skips missing, non-string and empty values, so that joining the parts leaves no blank lines.
void appendText(QStringList& out, const QJsonValue& v) {
    if (v.isString() && !v.toString().isEmpty()) out << v.toString();
}
}  // namespace

bool MessageSearchIndex::createTables(ChatCore& core) {
    // The steps are chained with &&, so the first failure ends the setup and is returned. The
    // unique index on msg_id also lets add replace a message's earlier row.
    const auto db = core.database();
    // Rows are kept in the order of their chat and time, so that searching a
    // chat reads one stretch of the table.
    return Sql::exec(db, QStringLiteral("CREATE TABLE IF NOT EXISTS message_search ("
                                        "thread TEXT NOT NULL, timestamp INTEGER NOT NULL, seq INTEGER NOT NULL, "
                                        "msg_id TEXT NOT NULL, sender TEXT NOT NULL, "
                                        "elem_type INTEGER NOT NULL, text TEXT NOT NULL, "
                                        "revoked INTEGER NOT NULL DEFAULT 0, "
                                        "PRIMARY KEY(thread, timestamp, seq, msg_id)) WITHOUT ROWID")) &&
           Sql::exec(db, QStringLiteral("CREATE UNIQUE INDEX IF NOT EXISTS message_search_by_id "
                                        "ON message_search(msg_id)")) &&
           // The chats one search runs over (per connection, refilled by each search).
           Sql::exec(db, QStringLiteral("CREATE TEMP TABLE IF NOT EXISTS search_scope ("
                                        "thread TEXT PRIMARY KEY, floor INTEGER NOT NULL)"));
}

// Types without a case give an empty text. Their rows still count in a search without keywords.
QString MessageSearchIndex::searchableText(int elemType, const QJsonObject& elements) {
    QStringList parts;
    switch (elemType) {
    case SDK_ELEM_TYPE_TEXT:
        appendText(parts, elements.value(QLatin1String("textElem")).toObject().value(QLatin1String("text")));
        break;
    case SDK_ELEM_TYPE_FILE:
        appendText(parts, elements.value(QLatin1String("fileElem")).toObject().value(QLatin1String("fileName")));
        break;
    case SDK_ELEM_TYPE_CUSTOM: {
        // The data of a custom message is itself JSON held in a string. If it does not parse to an
        // object, the payload is empty and adds no text.
        // {"fileName":"A.pdf","pieces":[{"text":"Hi"}]} yields "a.pdf" and "hi" on two lines.
        const QString data = elements.value(QLatin1String("customElem")).toObject().value(QLatin1String("data")).toString();
        const QJsonObject payload = QJsonDocument::fromJson(data.toUtf8()).object();
        appendText(parts, payload.value(QLatin1String("fileName")));
        for (const auto& piece : payload.value(QLatin1String("pieces")).toArray()) {
            const QJsonObject p = piece.toObject();
            appendText(parts, p.value(QLatin1String("text")));
            appendText(parts, p.value(QLatin1String("fileName")));
        }
        break;
    }
    default:
        break;
    }
    // The line break keeps parts apart: "ab" followed by "cd" is not found by "bc".
    return fold(parts.join(QLatin1Char('\n')));
}

// The row takes m.seq as it is, so the message must have its sequence already. Adding a known
// msg_id replaces its row, even when thread or time differ.
bool MessageSearchIndex::add(const StoredMessage& m) {
    return Sql::exec(core_.database(),
                     QStringLiteral("INSERT OR REPLACE INTO message_search(thread, timestamp, seq, msg_id, sender, "
                                    "elem_type, text, revoked) VALUES(?, ?, ?, ?, ?, ?, ?, ?)"),
                     {m.thread, m.timestamp, m.seq, m.msgID, m.sender, m.elemType,
                      searchableText(m.elemType, m.elements), m.status == SDK_MSG_STATUS_LOCAL_REVOKED ? 1 : 0});
}

// Stores the text unchanged, so the caller must pass it folded, as searchableText returns it.
bool MessageSearchIndex::setText(const QString& msgID, const QString& text) {
    return Sql::exec(core_.database(), QStringLiteral("UPDATE message_search SET text = ? WHERE msg_id = ?"),
                     {text, msgID});
}

// The row stays but loses its text; the flag is what hides it from searches without keywords too.
bool MessageSearchIndex::markRevoked(const QString& msgID) {
    return Sql::exec(core_.database(), QStringLiteral("UPDATE message_search SET revoked = 1, text = '' WHERE msg_id = ?"),
                     {msgID});
}

QList<MessageSearchIndex::ThreadHits> MessageSearchIndex::hitsByThread(const QString& viewer,
                                                                      const QList<ThreadScope>& scopes,
                                                                      const SearchFilter& filter) const {
    QList<ThreadHits> out;
    const auto db = core_.database();
    // Chats left from the previous search on this connection would otherwise be searched as well.
    if (!Sql::exec(db, QStringLiteral("DELETE FROM search_scope"))) return out;
    QSqlQuery insert(db);
    // A thread listed twice keeps the floor given last instead of failing on the primary key.
    if (!insert.prepare(QStringLiteral("INSERT OR REPLACE INTO search_scope(thread, floor) VALUES(?, ?)"))) return out;
    for (const auto& s : scopes) {
        insert.bindValue(0, s.thread);
        insert.bindValue(1, s.floor);
        if (!insert.exec()) return out;
    }
    QVariantList values;
    const QString conditions = conditionsOf(viewer, hidesAny(core_, viewer), filter, values);
    // Chat by chat (CROSS JOIN keeps that order), each one stretch of the
    // table; the bare msg_id comes from the row holding the maximum (SQLite's
    // rule for a bare column beside MAX).
    auto q = Sql::run(db,
                      QStringLiteral("SELECT s.thread, COUNT(*), MAX(s.timestamp * 1000000000 + s.seq), s.msg_id "
                                     "FROM search_scope sc CROSS JOIN message_search s ON s.thread = sc.thread "
                                     "WHERE s.seq > sc.floor") +
                          conditions + QStringLiteral(" GROUP BY s.thread"),
                      values);
    if (!q) return out;
    // The key is column 2 and the message id column 3, the reverse of their order in ThreadHits.
    while (q->next())
        out.append({q->value(0).toString(), q->value(1).toInt(), q->value(3).toString(), q->value(2).toLongLong()});
    // The key is timestamp * 1000000000 + seq: time 1700000000 with sequence 42 gives
    // 1700000000000000042, which fits 64 bits. Time decides first as long as sequences stay below
    // 1000000000. Equal keys fall back to the thread name, which keeps the order the same between
    // calls.
    std::sort(out.begin(), out.end(), [](const ThreadHits& a, const ThreadHits& b) {
        return a.newestKey != b.newestKey ? a.newestKey > b.newestKey : a.thread < b.thread;
    });
    return out;
}

int MessageSearchIndex::count(const QString& viewer, const ThreadScope& scope, const SearchFilter& filter) const {
    // Thread and floor come first because their marks precede the filter's. The floor itself is
    // excluded.
    QVariantList values{scope.thread, scope.floor};
    const QString conditions = conditionsOf(viewer, hidesAny(core_, viewer), filter, values);
    const auto v = Sql::scalar(core_.database(),
                               QStringLiteral("SELECT COUNT(*) FROM message_search s WHERE s.thread = ? AND s.seq > ?") +
                                   conditions,
                               values);
    return v ? v->toInt() : 0;
}

QStringList MessageSearchIndex::page(const QString& viewer, const ThreadScope& scope, const SearchFilter& filter,
                                     int offset, int limit) const {
    QVariantList values{scope.thread, scope.floor};
    const QString conditions = conditionsOf(viewer, hidesAny(core_, viewer), filter, values);
    // LIMIT and OFFSET end the statement, so their values go last, in that order. Offset 20 with
    // limit 10 returns the 21st to 30th newest hits.
    values << limit << offset;
    QStringList out;
    auto q = Sql::run(core_.database(),
                      QStringLiteral("SELECT s.msg_id FROM message_search s WHERE s.thread = ? AND s.seq > ?") +
                          conditions + QStringLiteral(" ORDER BY s.timestamp DESC, s.seq DESC LIMIT ? OFFSET ?"),
                      values);
    if (q)
        while (q->next()) out << q->value(0).toString();
    return out;
}

}  // namespace velora::devserver
