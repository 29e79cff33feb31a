/*
 * Stores prepared messages and merged-record snapshots in two tables that share the message id as
 * key. A prepared row also has an owner, and both reading and consuming it match id and owner
 * together, so another user's id finds nothing. Consuming deletes the prepared row but leaves the
 * snapshot, which puts the snapshot out of reach of prune() and lets it live on with the sent
 * message.
 */
#include "devserver/core/forward_store.h"

#include "devserver/core/chat_core.h"
#include "devserver/core/sql.h"

#include <QJsonDocument>
#include <QUuid>

namespace velora::devserver {

namespace {
QString compact(const QJsonObject& o) { return QString::fromUtf8(QJsonDocument(o).toJson(QJsonDocument::Compact)); }
}  // namespace

bool ForwardStore::createTables(ChatCore& core) {
    const auto db = core.database();
    return Sql::exec(db, QStringLiteral("CREATE TABLE IF NOT EXISTS prepared_messages ("
                                        "msg_id TEXT PRIMARY KEY, owner TEXT NOT NULL, elem_type INTEGER NOT NULL, "
                                        "elements TEXT NOT NULL, created_at INTEGER NOT NULL)")) &&
           Sql::exec(db, QStringLiteral("CREATE TABLE IF NOT EXISTS merger_snapshots ("
                                        "msg_id TEXT PRIMARY KEY, messages TEXT NOT NULL)"));
}

std::optional<QString> ForwardStore::prepare(const QString& owner, const PreparedMessage& content) {
    // A random UUID without braces has 36 characters, which fits the 64 that the message
    // operations accept for an id.
    const QString id = QUuid::createUuid().toString(QUuid::WithoutBraces);
    if (!Sql::exec(core_.database(),
                   QStringLiteral("INSERT INTO prepared_messages(msg_id, owner, elem_type, elements, created_at) "
                                  "VALUES(?, ?, ?, ?, ?)"),
                   {id, owner, content.elemType, compact(content.elements), Clock::instance().nowSecs()}))
        return std::nullopt;
    return id;
}

std::optional<PreparedMessage> ForwardStore::prepared(const QString& owner, const QString& msgID) const {
    auto q = Sql::run(core_.database(),
                      QStringLiteral("SELECT elem_type, elements FROM prepared_messages WHERE msg_id = ? AND owner = ?"),
                      {msgID, owner});
    // A failed query and an unknown id look the same to the caller.
    if (!q || !q->next()) return std::nullopt;
    return PreparedMessage{q->value(0).toInt(), QJsonDocument::fromJson(q->value(1).toString().toUtf8()).object()};
}

bool ForwardStore::consume(const QString& owner, const QString& msgID) {
    return Sql::exec(core_.database(), QStringLiteral("DELETE FROM prepared_messages WHERE msg_id = ? AND owner = ?"),
                     {msgID, owner});
}

bool ForwardStore::prune(qint64 before) {
    const auto db = core_.database();
    // Snapshots go first because they are found through the prepared rows; in the reverse order
    // the subquery would match nothing and they would stay for good. The bound is exclusive: with
    // before = 1000, a row from 999 goes and one from 1000 stays.
    return Sql::exec(db, QStringLiteral("DELETE FROM merger_snapshots WHERE msg_id IN "
                                        "(SELECT msg_id FROM prepared_messages WHERE created_at < ?)"),
                     {before}) &&
           Sql::exec(db, QStringLiteral("DELETE FROM prepared_messages WHERE created_at < ?"), {before});
}

bool ForwardStore::saveSnapshot(const QString& msgID, const QJsonArray& messages) {
    return Sql::exec(core_.database(),
                     QStringLiteral("INSERT OR REPLACE INTO merger_snapshots(msg_id, messages) VALUES(?, ?)"),
                     {msgID, QString::fromUtf8(QJsonDocument(messages).toJson(QJsonDocument::Compact))});
}

std::optional<QJsonArray> ForwardStore::snapshot(const QString& msgID) const {
    const auto v = Sql::scalar(core_.database(), QStringLiteral("SELECT messages FROM merger_snapshots WHERE msg_id = ?"),
                               {msgID});
    if (!v) return std::nullopt;
    // Stored text that does not parse as a JSON array comes back as an empty array, not as
    // nullopt, which stands for no stored value.
    return QJsonDocument::fromJson(v->toString().toUtf8()).array();
}

}  // namespace velora::devserver
