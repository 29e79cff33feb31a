/*
 * Stores uploads as write-once files named by random keys. beginUpload() reserves the key and
 * opens a temporary file; the IncomingObject takes the bytes, and then either commit() moves the
 * file into place or discarding deletes it, and both end the reservation. prepare() must run
 * before the first upload, since it creates the folders and deletes whatever is in the incoming
 * one. The store must outlive its uploads, which point back to it.
 */
#include "devserver/server/object_store.h"

#include "devserver/server/secure_random.h"

#include <QDir>
#include <QFileInfo>
#include <QRegularExpression>

#include <unistd.h>

namespace velora::devserver {

IncomingObject::IncomingObject(ObjectStore* store, QString key, std::unique_ptr<QFile> file)
    : store_(store), key_(std::move(key)), file_(std::move(file)) {}

IncomingObject::~IncomingObject() { discard(); }

// A short write returns false but keeps the file; it goes away when the upload is committed
// unsuccessfully or destroyed.
bool IncomingObject::write(const char* data, qint64 size) {
    return file_ && file_->write(data, size) == size;
}

bool IncomingObject::commit() {
    if (!file_) return false;
    if (!store_->publish(key_, *file_)) {
        discard();
        return false;
    }
    // After the rename the QFile names the published object, so it must be dropped here or the
    // destructor's discard() would delete that object.
    file_.reset();
    // Released only after the rename, so isTaken() finds either the reservation or the stored
    // file.
    store_->release(key_);
    return true;
}

void IncomingObject::discard() {
    if (!file_) return;
    if (file_->isOpen()) file_->close();
    if (file_->exists()) file_->remove();
    file_.reset();
    store_->release(key_);
}

ObjectStore::ObjectStore(const QString& dataDir)
    : objectsDir_(dataDir + QStringLiteral("/objects")), incomingDir_(dataDir + QStringLiteral("/incoming")) {}

std::optional<QString> ObjectStore::prepare() {
    QDir leftovers(incomingDir_);
    if (leftovers.exists() && !leftovers.removeRecursively())
        return QStringLiteral("cannot clear %1").arg(incomingDir_);
    for (const QString& dir : {objectsDir_, incomingDir_}) {
        if (!QDir().mkpath(dir)) return QStringLiteral("cannot create %1").arg(dir);
    }
    return std::nullopt;
}

QString ObjectStore::newKey(const QString& ext) {
    static const QRegularExpression safeExt(QRegularExpression::anchoredPattern(QStringLiteral("[a-z0-9]{1,10}")));
    const QString base = secureRandomHex(16);
    if (base.isEmpty()) return {};
    const QString lower = ext.toLower();
    // "PNG" gives ".png"; an unsuitable extension is left out, not refused.
    return safeExt.match(lower).hasMatch() ? base + QLatin1Char('.') + lower : base;
}

bool ObjectStore::isValidKey(const QString& key) {
    static const QRegularExpression pattern(QRegularExpression::anchoredPattern(QStringLiteral("[0-9a-f]{32}(\\.[a-z0-9]{1,10})?")));
    return pattern.match(key).hasMatch();
}

QString ObjectStore::objectPath(const QString& key) const {
    // The pattern allows no slash, so a key cannot lead out of the objects folder.
    if (!isValidKey(key)) return {};
    const QString path = objectsDir_ + QLatin1Char('/') + key;
    return QFileInfo(path).isFile() ? path : QString();
}

bool ObjectStore::isTaken(const QString& key) const {
    return inProgress_.contains(key) || QFileInfo::exists(objectsDir_ + QLatin1Char('/') + key);
}

std::unique_ptr<IncomingObject> ObjectStore::beginUpload(const QString& key) {
    if (!isValidKey(key) || isTaken(key)) return nullptr;
    const QString suffix = secureRandomHex(8);
    if (suffix.isEmpty()) return nullptr;
    auto file = std::make_unique<QFile>(incomingDir_ + QLatin1Char('/') + key + QLatin1Char('.') + suffix + QStringLiteral(".part"));
    if (!file->open(QIODevice::WriteOnly | QIODevice::NewOnly, QFileDevice::ReadOwner | QFileDevice::WriteOwner))
        return nullptr;
    // Reserved only once the file is open, so a failed start does not block the key.
    inProgress_.insert(key);
    return std::make_unique<IncomingObject>(this, key, std::move(file));
}

bool ObjectStore::publish(const QString& key, QFile& file) {
    // flush() hands Qt's buffer to the system and fsync() forces it to disk, so the final name
    // does not appear before the bytes are stored.
    if (!file.flush() || ::fsync(file.handle()) != 0) return false;
    file.close();
    // QFile::rename never replaces an existing file, so a key is written once.
    return file.rename(objectsDir_ + QLatin1Char('/') + key);
}

}  // namespace velora::devserver
