/*
 * Keeps one private directory per user under the system's temporary path and turns strings from
 * elsewhere into names fit for it. path() settles on a directory and holds it in a static;
 * createFile and subdirectory both start from it and give up when it comes back empty. The names
 * they are given go through safeFileName and safeExtension before they are joined to that
 * directory. safeIdSegment and isInsideFolder work on text alone and need no directory to exist.
 */
#include "shared/utils/temp_dir.h"

#include "core/storage/owner_files.h"
#include "platform/logging/log_util.h"

#include <QDir>
#include <QFileInfo>
#include <QRegularExpression>
#include <QTemporaryFile>

#include <sys/stat.h>
#include <unistd.h>

namespace velora {

namespace {
bool ensurePrivateDir(const QString& dir) {
    // EEXIST is accepted because the directory may be left from an earlier run; the checks below
    // then decide whether it can be used.
    if (::mkdir(QFile::encodeName(dir).constData(), 0700) != 0 && errno != EEXIST) return false;
    struct stat st {};
    // lstat does not follow a symbolic link, so a link placed at this name fails the S_ISDIR test
    // instead of being judged by its target.
    if (::lstat(QFile::encodeName(dir).constData(), &st) != 0) return false;
    if (!S_ISDIR(st.st_mode) || st.st_uid != ::getuid()) return false;
    // A directory of ours with looser rights is tightened: 0755 & 0077 leaves 0055, so it is set
    // to 0700.
    if ((st.st_mode & 0077) != 0 && ::chmod(QFile::encodeName(dir).constData(), 0700) != 0) return false;
    return true;
}
}  // namespace

QString TempDir::path() {
    static QString cached;
    // The isDir test rebuilds the directory when it was deleted while the program runs.
    if (!cached.isEmpty() && QFileInfo(cached).isDir()) return cached;
    const QString base = QDir::tempPath() + QStringLiteral("/velora-") + QString::number(::getuid());
    if (ensurePrivateDir(base)) {
        cached = base;
        return cached;
    }
    // Someone else holds that name: fall back to a private random directory.
    QString pattern = QDir::tempPath() + QStringLiteral("/velora-XXXXXX");
    // mkdtemp writes the final name over the six X's, so it needs a writable buffer; the path is
    // decoded from that buffer afterwards.
    QByteArray buf = QFile::encodeName(pattern);
    if (::mkdtemp(buf.data())) {
        cached = QFile::decodeName(buf);
        return cached;
    }
    Log::e(QStringLiteral("无法创建临时目录"));
    return {};
}

std::unique_ptr<QFile> TempDir::createFile(const QString& prefix, const QString& suffix) {
    const QString dir = path();
    if (dir.isEmpty()) return nullptr;
    // The leading dot goes first because safeExtension takes letters and digits only: ".PNG"
    // becomes "png", while ".tar.gz" is refused and the file gets no extension.
    const QString ext = safeExtension(suffix.startsWith(QLatin1Char('.')) ? suffix.mid(1) : suffix);
    auto file = std::make_unique<QTemporaryFile>(dir + QLatin1Char('/') + safeFileName(prefix, QStringLiteral("tmp")) +
                                                 QStringLiteral("_XXXXXXXXXX") +
                                                 (ext.isEmpty() ? QString() : QLatin1Char('.') + ext));
    // The file stays on disk after the returned object is destroyed, so whoever uses it has to
    // delete it.
    file->setAutoRemove(false);
    if (!file->open()) return nullptr;
    return file;
}

QString TempDir::subdirectory(const QString& name) {
    const QString dir = path();
    if (dir.isEmpty()) return {};
    const QString sub = dir + QLatin1Char('/') + safeFileName(name, QStringLiteral("dir"));
    return ensurePrivateDir(sub) ? sub : QString();
}

QString safeFileName(const QString& name, const QString& fallback) {
    QString base = name;
    base.replace(QLatin1Char('\\'), QLatin1Char('/'));
    // Backslashes were made slashes above, so "a\b/c.txt" gives "c.txt"; a name ending in a
    // separator gives nothing and ends as the fallback.
    base = base.section(QLatin1Char('/'), -1);
    static const QRegularExpression bad(QStringLiteral("[\\x00-\\x1f\\x7f:*?\"<>|]"));
    base.remove(bad);
    base = base.trimmed();
    while (base.startsWith(QLatin1Char('.'))) base.remove(0, 1);
    if (base.isEmpty()) return fallback;
    // The end is kept rather than the start, so that the extension survives.
    if (base.size() > 200) base = base.right(200);
    return base;
}

QString safeExtension(const QString& ext, bool keepCase) {
    static const QRegularExpression ok(QRegularExpression::anchoredPattern(QStringLiteral("[A-Za-z0-9]{1,10}")));
    if (!ok.match(ext).hasMatch()) return {};
    return keepCase ? ext : ext.toLower();
}

QString safeIdSegment(const QString& id) {
    static const QRegularExpression ok(QRegularExpression::anchoredPattern(QStringLiteral("[A-Za-z0-9_-]{1,64}")));
    if (ok.match(id).hasMatch()) return id;
    // "=" never appears in a kept identifier, so the two forms cannot meet.
    return QLatin1Char('=') + textDigest(id);
}

bool isInsideFolder(const QString& folder, const QString& path) {
    const QString base = QDir::cleanPath(folder);
    const QString full = QDir::cleanPath(path);
    if (base.isEmpty() || full.isEmpty()) return false;
    // The added slash stops a sibling from matching: "/tmp/a" does not contain "/tmp/ab/x". The
    // folder itself does not count as inside.
    return full.startsWith(base.endsWith(QLatin1Char('/')) ? base : base + QLatin1Char('/'));
}

}  // namespace velora
