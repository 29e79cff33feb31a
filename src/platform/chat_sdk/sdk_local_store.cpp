/*
 * Keeps per-user message data in an SQLite file with two tables: one for local values by message
 * id, one for unsent messages stored as JSON text. The constructor opens the file and creates the
 * tables; if any of that fails, the store stays closed and its operations do nothing or return an
 * empty or false result. Queries find the connection by its name. Unsent messages are saved
 * without their local values, and the reading methods merge these back in through apply().
 */
#include "platform/chat_sdk/sdk_local_store.h"

#include "platform/logging/log_util.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QStandardPaths>
#include <QVariant>

#include <atomic>

namespace velora {

namespace {
// Qt registers connections by name for the whole process, and adding a name twice replaces the
// first connection. A fresh number per store keeps two stores apart, even for the same user.
std::atomic<int> connectionCounter{0};

bool exec(QSqlQuery& q) {
    if (q.exec()) return true;
    Log::e(QStringLiteral("SDK 本地存储失败: ") + q.lastError().text());
    return false;
}

QString toText(const QJsonObject& o) { return QString::fromUtf8(QJsonDocument(o).toJson(QJsonDocument::Compact)); }

// Text that does not parse gives an empty object, so a damaged row reads as a message with default
// fields instead of failing.
QJsonObject fromText(const QString& text) { return QJsonDocument::fromJson(text.toUtf8()).object(); }

// A null text would bind as SQL NULL.
QString notNull(const QString& s) { return s.isNull() ? QStringLiteral("") : s; }
}  // namespace

QString SdkLocalStore::pathFor(const QString& userID) {
    // The user id names no path: its digest does.
    const QByteArray digest = QCryptographicHash::hash(userID.toUtf8(), QCryptographicHash::Sha256).toHex();
    // 40 hex digits are 160 bits of the digest, and the name holds only characters valid in a file
    // name, whatever the user id contains.
    return QStandardPaths::writableLocation(QStandardPaths::AppDataLocation) + QStringLiteral("/chat_sdk/") +
           QString::fromLatin1(digest.left(40)) + QStringLiteral(".sqlite");
}

SdkLocalStore::SdkLocalStore(const QString& userID)
    : connection_(QStringLiteral("velora_sdk_local_") + QString::number(++connectionCounter)) {
    const QString path = pathFor(userID);
    const QString dir = QFileInfo(path).absolutePath();
    if (!QDir().mkpath(dir)) {
        Log::e(QStringLiteral("SDK 本地存储目录创建失败"));
        return;
    }
    QFile::setPermissions(dir, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    {
        // The connection is kept in Qt's registry, not in a member, because a surviving
        // QSqlDatabase handle would still be in use when the destructor removes the connection.
        // The block ends the life of both handle and query.
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), connection_);
        db.setDatabaseName(path);
        if (!db.open()) {
            Log::e(QStringLiteral("SDK 本地存储打开失败: ") + db.lastError().text());
            return;
        }
        QFile::setPermissions(path, QFileDevice::ReadOwner | QFileDevice::WriteOwner);
        QSqlQuery q(db);
        // The chain stops at the first statement that fails, so q.lastError() below belongs to
        // that statement.
        open_ = q.exec(QStringLiteral("CREATE TABLE IF NOT EXISTS local_values ("
                                      "msg_id TEXT PRIMARY KEY, local_int INTEGER NOT NULL DEFAULT 0, "
                                      "local_data TEXT NOT NULL DEFAULT '')")) &&
                q.exec(QStringLiteral("CREATE TABLE IF NOT EXISTS unsent_messages ("
                                      "msg_id TEXT PRIMARY KEY, conversation_id TEXT NOT NULL, "
                                      "timestamp INTEGER NOT NULL, message TEXT NOT NULL, send_args TEXT NOT NULL)")) &&
                q.exec(QStringLiteral("CREATE INDEX IF NOT EXISTS unsent_by_conversation "
                                      "ON unsent_messages(conversation_id, timestamp)"));
        if (!open_) Log::e(QStringLiteral("SDK 本地存储建表失败: ") + q.lastError().text());
    }
}

SdkLocalStore::~SdkLocalStore() {
    {
        // Passing false avoids opening the database just to close it. The handle must be gone
        // before removeDatabase(), hence the inner block. If the constructor returned before
        // adding the connection, the handle is invalid and isOpen() is false.
        QSqlDatabase db = QSqlDatabase::database(connection_, false);
        if (db.isOpen()) db.close();
    }
    QSqlDatabase::removeDatabase(connection_);
}

bool SdkLocalStore::setLocalInt(const QString& msgID, int value) {
    if (!open_) return false;
    QSqlQuery q(QSqlDatabase::database(connection_));
    // The upsert changes only local_int, so text stored earlier for the same message survives; a
    // new row gets '' as its text. setLocalData() does the mirror image.
    q.prepare(QStringLiteral("INSERT INTO local_values(msg_id, local_int) VALUES(?, ?) "
                             "ON CONFLICT(msg_id) DO UPDATE SET local_int = excluded.local_int"));
    q.addBindValue(msgID);
    q.addBindValue(value);
    return exec(q);
}

bool SdkLocalStore::setLocalData(const QString& msgID, const QString& data) {
    if (!open_) return false;
    QSqlQuery q(QSqlDatabase::database(connection_));
    q.prepare(QStringLiteral("INSERT INTO local_values(msg_id, local_data) VALUES(?, ?) "
                             "ON CONFLICT(msg_id) DO UPDATE SET local_data = excluded.local_data"));
    q.addBindValue(msgID);
    // local_data is NOT NULL, so without notNull() clearing the value with a null string would be
    // refused.
    q.addBindValue(notNull(data));
    return exec(q);
}

void SdkLocalStore::apply(SdkMessage& message) const {
    // Goes through a list of one so that both overloads share the same lookup.
    QList<SdkMessage> one{message};
    apply(one);
    message = one.first();
}

void SdkLocalStore::apply(QList<SdkMessage>& messages) const {
    if (!open_ || messages.isEmpty()) return;
    QSqlQuery q(QSqlDatabase::database(connection_));
    // Prepared once and bound again for each message, which spares parsing the SQL for every entry
    // of a long list.
    q.prepare(QStringLiteral("SELECT local_int, local_data FROM local_values WHERE msg_id = ?"));
    for (auto& m : messages) {
        if (m.msgID.isEmpty()) continue;
        q.bindValue(0, m.msgID);
        // A failed lookup ends the pass: messages already handled keep the stored values, the
        // later ones stay as they came.
        if (!exec(q)) return;
        if (q.next()) {
            m.localCustomInt = q.value(0).toInt();
            m.localCustomData = q.value(1).toString();
        } else {
            // No row means no local values, so whatever the message carried is reset.
            m.localCustomInt = 0;
            m.localCustomData.clear();
        }
        // Resets the statement so that it can be bound and run for the next message.
        q.finish();
    }
}

// Saving the same msgID again replaces the whole row, including its send arguments. Without an id
// the row could not be found again, so such a message is refused.
bool SdkLocalStore::saveUnsent(const SdkMessage& message, const QJsonObject& sendArgs) {
    if (!open_ || message.msgID.isEmpty()) return false;
    SdkMessage stored = message;
    stored.localCustomInt = 0;  // local values live in their own table
    stored.localCustomData.clear();
    QSqlQuery q(QSqlDatabase::database(connection_));
    q.prepare(QStringLiteral("INSERT OR REPLACE INTO unsent_messages(msg_id, conversation_id, timestamp, message, "
                             "send_args) VALUES(?, ?, ?, ?, ?)"));
    q.addBindValue(message.msgID);
    q.addBindValue(notNull(message.conversationID()));
    q.addBindValue(message.timestamp);
    // toJson() keeps the local file paths, which fromLocalJson() restores on reading.
    q.addBindValue(toText(stored.toJson()));
    q.addBindValue(toText(sendArgs));
    return exec(q);
}

void SdkLocalStore::removeUnsent(const QString& msgID) {
    if (!open_) return;
    QSqlQuery q(QSqlDatabase::database(connection_));
    q.prepare(QStringLiteral("DELETE FROM unsent_messages WHERE msg_id = ?"));
    q.addBindValue(msgID);
    exec(q);
}

void SdkLocalStore::removeUnsentOf(const QString& conversationID) {
    if (!open_) return;
    QSqlQuery q(QSqlDatabase::database(connection_));
    q.prepare(QStringLiteral("DELETE FROM unsent_messages WHERE conversation_id = ?"));
    // Must have the form conversationID() produces, such as "group_42", since that is what
    // saveUnsent() stored.
    q.addBindValue(conversationID);
    exec(q);
}

std::optional<SdkLocalStore::Unsent> SdkLocalStore::unsent(const QString& msgID) const {
    if (!open_) return std::nullopt;
    QSqlQuery q(QSqlDatabase::database(connection_));
    q.prepare(QStringLiteral("SELECT message, send_args FROM unsent_messages WHERE msg_id = ?"));
    q.addBindValue(msgID);
    // A failed query and an unknown id both give nullopt; only the failure is logged.
    if (!exec(q) || !q.next()) return std::nullopt;
    Unsent u{SdkMessage::fromLocalJson(fromText(q.value(0).toString())), fromText(q.value(1).toString())};
    apply(u.message);
    return u;
}

QList<SdkMessage> SdkLocalStore::unsentOf(const QString& conversationID) const {
    QList<SdkMessage> out;
    if (!open_) return out;
    QSqlQuery q(QSqlDatabase::database(connection_));
    // Equal timestamps are ordered by msg_id, so the order is the same on every read.
    q.prepare(QStringLiteral("SELECT message FROM unsent_messages WHERE conversation_id = ? "
                             "ORDER BY timestamp, msg_id"));
    q.addBindValue(conversationID);
    if (!exec(q)) return out;
    while (q.next()) out.append(SdkMessage::fromLocalJson(fromText(q.value(0).toString())));
    // The read is finished before apply() runs its own query on the same connection.
    q.finish();
    apply(out);
    return out;
}

QHash<QString, SdkMessage> SdkLocalStore::newestUnsent() const {
    QHash<QString, SdkMessage> newest;
    if (!open_) return newest;
    QSqlQuery q(QSqlDatabase::database(connection_));
    // Rows come oldest first and insert() overwrites, so the last row of a conversation wins: with
    // timestamps 100 and 250 under "c2c_a", the message of 250 remains. Turning the order round
    // would return the oldest.
    q.prepare(QStringLiteral("SELECT conversation_id, message FROM unsent_messages ORDER BY timestamp, msg_id"));
    if (!exec(q)) return newest;
    while (q.next()) newest.insert(q.value(0).toString(), SdkMessage::fromLocalJson(fromText(q.value(1).toString())));
    q.finish();
    // The reference lets apply() write into the hash itself.
    for (SdkMessage& m : newest) apply(m);
    return newest;
}

}  // namespace velora
