/*
 * Stores uploaded images as blobs in one table, under random keys chosen at insertion. A caller
 * inserts a record, reads the new key from it and builds the download address with urlFor; find
 * later looks the image up by that key, with or without its bytes.
 */
#include "devserver/core/media_store.h"

#include "devserver/core/chat_core.h"
#include "devserver/core/sql.h"

#include <QRandomGenerator>

namespace velora::devserver {

bool MediaStore::createTables(ChatCore& core) {
    return Sql::exec(core.database(), QStringLiteral("CREATE TABLE IF NOT EXISTS media ("
                                                     "media_key TEXT PRIMARY KEY, owner TEXT NOT NULL, "
                                                     "mime_type TEXT NOT NULL, width INTEGER NOT NULL, "
                                                     "height INTEGER NOT NULL, size INTEGER NOT NULL, "
                                                     "data BLOB NOT NULL, created_at INTEGER NOT NULL)"));
}

// Changes r: the key is set before the row is written, so it is filled even when the insert fails.
// The size column is taken from r.data, and r.size is neither read nor updated.
bool MediaStore::insert(MediaRecord& r) {
    QByteArray raw(32, Qt::Uninitialized);
    // fillRange counts 32-bit words, not bytes, hence the division: 32 bytes are 8 words, and the
    // key becomes 64 hex digits.
    QRandomGenerator::system()->fillRange(reinterpret_cast<quint32*>(raw.data()), raw.size() / 4);
    r.key = QString::fromLatin1(raw.toHex());
    return Sql::exec(core_.database(),
                     QStringLiteral("INSERT INTO media(media_key, owner, mime_type, width, height, size, data, "
                                    "created_at) VALUES(?, ?, ?, ?, ?, ?, ?, ?)"),
                     {r.key, r.owner, r.mimeType, r.width, r.height, static_cast<qint64>(r.data.size()), r.data,
                      Clock::instance().nowSecs()});
}

// Without withData the blob column is not selected, so a lookup of type or dimensions does not
// load the image; size still tells its length.
std::optional<MediaRecord> MediaStore::find(const QString& key, bool withData) const {
    auto q = Sql::run(core_.database(),
                      withData ? QStringLiteral("SELECT owner, mime_type, width, height, size, data FROM media "
                                                "WHERE media_key = ?")
                               : QStringLiteral("SELECT owner, mime_type, width, height, size FROM media "
                                                "WHERE media_key = ?"),
                      {key});
    if (!q || !q->next()) return std::nullopt;
    return MediaRecord{key,
                       q->value(0).toString(),
                       q->value(1).toString(),
                       q->value(2).toInt(),
                       q->value(3).toInt(),
                       q->value(4).toLongLong(),
                       withData ? q->value(5).toByteArray() : QByteArray()};
}

QString MediaStore::urlFor(const QString& key) const { return core_.config().mediaBaseUrl + QLatin1Char('/') + key; }

}  // namespace velora::devserver
