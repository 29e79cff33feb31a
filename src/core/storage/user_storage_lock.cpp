// UserStorage: the app-lock password record and its mirror file.
#include "core/storage/user_storage.h"

#include "core/storage/atomic_file.h"
#include "platform/logging/log_util.h"

#include <QDir>
#include <QFile>
#include <QStringList>

namespace velora {

namespace {
// The key without an id, used when no user is known; its mirror file ends in "default".
const QString kLockPassword = QStringLiteral("lock_password");
const QString kLockPasswordPrefix = QStringLiteral("lock_password_");
const QString kMirrorPrefix = QStringLiteral(".vr_lock_password_");

// The user id as one file name part: anything but letters, digits and a few
// marks is percent-encoded, so an id can never name another folder.
QString fileNamePart(const QString& userId) {
    // "a/b@c" becomes "a%2Fb@c". The percent sign is encoded as well, so two different ids never
    // share a file. Dots pass unchanged, but the prefix put in front keeps an id of ".." an
    // ordinary file name.
    return QString::fromLatin1(QUrl::toPercentEncoding(userId, QByteArrayLiteral("@")));
}

// Only a salted PBKDF2 record is kept as an app-lock password:
// "pbkdf2-sha256$<iterations>$<16-byte salt, Base64>$<32-byte hash, Base64>".
// Anything else (an old plain digest, a cut or edited mirror file) counts as
// no password.
bool isLockRecord(const QString& text) {
    // "$" is not a Base64 character, so it can only be a separator. Empty parts are kept by the
    // split and fail the number or length checks below.
    const QStringList parts = text.split(QLatin1Char('$'));
    if (parts.size() != 4 || parts[0] != QLatin1String("pbkdf2-sha256")) return false;
    bool ok = false;
    const int iterations = parts[1].toInt(&ok);
    // Both bounds are allowed values: 100'000 passes and 99'999 does not. A number too large for
    // an int already fails in toInt.
    if (!ok || iterations < 100'000 || iterations > 10'000'000) return false;
    // Without the abort option the decoder skips characters it does not know, and a damaged record
    // could still decode to the right length.
    const auto salt = QByteArray::fromBase64Encoding(parts[2].toLatin1(), QByteArray::AbortOnBase64DecodingErrors);
    const auto hash = QByteArray::fromBase64Encoding(parts[3].toLatin1(), QByteArray::AbortOnBase64DecodingErrors);
    return salt && hash && salt.decoded.size() == 16 && hash.decoded.size() == 32;
}

// A file that is not there counts as deleted, so removing a password twice succeeds both times.
bool deleteIfPresent(const QString& path) {
    QFile file(path);
    if (!file.exists()) return true;
    if (file.remove()) return true;
    Log::w(QStringLiteral("App-lock mirror file could not be deleted: %1").arg(file.errorString()));
    return false;
}
}  // namespace

// An empty user id is treated like no sign-in and gives the plain key.
QString UserStorage::lockKey() const {
    const std::optional<QString> userId = getCurrentUserId();
    return userId && !userId->isEmpty() ? kLockPasswordPrefix + *userId : kLockPassword;
}

QString UserStorage::lockPasswordFilePath(const QString& userId) const {
    const QString name = kMirrorPrefix + (userId.isEmpty() ? QStringLiteral("default") : fileNamePart(userId));
    return QDir(supportFolder_).filePath(name);
}

// Looks only at the store, not at the mirror file. A password that survives only in the mirror
// shows up here after getLockPasswordAsync has copied it back.
bool UserStorage::hasLockPassword() const { return isLockRecord(store_.getString(lockKey()).value_or(QString())); }

bool UserStorage::hasLockPasswordForUser(const QString& userId) const {
    if (userId.isEmpty()) return false;
    return isLockRecord(store_.getString(kLockPasswordPrefix + userId).value_or(QString()));
}

// The store comes first and the mirror file is the fallback for a missing or invalid entry. All of
// it runs before the call returns, file reading included.
std::optional<QString> UserStorage::getLockPasswordAsync() {
    const QString key = lockKey();
    const std::optional<QString> stored = store_.getString(key);
    if (stored && isLockRecord(*stored)) return stored;
    QFile file(lockPasswordFilePath(getCurrentUserId().value_or(QString())));
    if (!file.exists()) return std::nullopt;
    if (!file.open(QIODevice::ReadOnly)) {
        Log::w(QStringLiteral("App-lock mirror file could not be read: %1").arg(file.errorString()));
        return std::nullopt;
    }
    const QString text = QString::fromUtf8(file.readAll());
    if (text.isEmpty()) return std::nullopt;
    if (!isLockRecord(text)) {
        Log::w(QStringLiteral("App-lock mirror file holds no valid password record; ignored"));
        return std::nullopt;
    }
    // Puts the record back so that later calls find it in the store. If this write fails the
    // password is still returned, and the next call reads the file again.
    store_.setString(key, text);
    return text;
}

bool UserStorage::setLockPasswordForUser(const QString& userId, const QString& digest) {
    if (userId.isEmpty()) return false;
    if (!isLockRecord(digest)) {
        Log::w(QStringLiteral("setLockPasswordForUser: not a salted password record; nothing stored"));
        return false;
    }
    const bool stored = store_.setString(kLockPasswordPrefix + userId, digest);
    // Written even when the store refused the record, so one working place is enough to keep it.
    // The result is true only when both hold it.
    const bool mirrored = writeFileAtomically(lockPasswordFilePath(userId), digest.toUtf8());
    if (!mirrored) Log::w(QStringLiteral("App-lock mirror file could not be written"));
    return stored && mirrored;
}

bool UserStorage::removeLockPasswordForUser(const QString& userId) {
    if (userId.isEmpty()) {
        Log::w(QStringLiteral("removeLockPasswordForUser: empty user id"));
        return false;
    }
    // Both places are cleared whatever the other reports. A mirror file left behind would let
    // getLockPasswordAsync bring the removed password back.
    const bool removed = store_.remove(kLockPasswordPrefix + userId);
    const bool deleted = deleteIfPresent(lockPasswordFilePath(userId));
    return removed && deleted;
}

bool UserStorage::removeLockPassword() {
    const std::optional<QString> userId = getCurrentUserId();
    if (userId) return removeLockPasswordForUser(*userId);
    // With no stored sign-in, the record under the plain key and the "default" mirror file are the
    // ones to remove.
    const bool removed = store_.remove(kLockPassword);
    const bool deleted = deleteIfPresent(lockPasswordFilePath(QString()));
    return removed && deleted;
}

}  // namespace velora
