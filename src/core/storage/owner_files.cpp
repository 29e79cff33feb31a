/*
 * Derives fixed-length names from texts by way of SHA-256 and creates folders for the owner alone.
 */
#include "core/storage/owner_files.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>

namespace velora {

QByteArray digestInput(const QString& text) {
    if (text.isValidUtf16()) return text.toUtf8();
    QByteArray bytes;
    bytes.reserve(1 + 2 * text.size());
    bytes.append('\xFF');
    // Low byte first: a lone surrogate 0xD800 gives the bytes FF 00 D8.
    for (const QChar c : text) {
        bytes.append(char(c.unicode() & 0xFF));
        bytes.append(char(c.unicode() >> 8));
    }
    return bytes;
}

QByteArray textSha256(const QString& text) {
    return QCryptographicHash::hash(digestInput(text), QCryptographicHash::Sha256);
}

QString textDigest(const QString& text) { return QString::fromLatin1(textSha256(text).toHex().left(32)); }

bool makeOwnerOnlyDir(const QString& path) {
    if (!QDir().mkpath(path)) return false;
    // Set explicitly, since mkpath succeeds on an existing folder without changing its mode.
    return QFile::setPermissions(path, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
}

}  // namespace velora
