/*
 * Writes a temporary file beside the target and renames it into place, so a reader finds either
 * the old content or the new. The steps run in a fixed order: write, flush, close, rename, then
 * flush the folder. The first failing step stops the rename, is logged and removes the temporary
 * file.
 */
#include "core/storage/atomic_file.h"

#include "platform/logging/log_util.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace velora {

namespace {

// One write may take only part of the data, so the loop goes on from where it stopped and retries
// after a signal.
bool writeAll(int fd, const QByteArray& data) {
    const char* p = data.constData();
    qint64 left = data.size();
    while (left > 0) {
        const ssize_t n = ::write(fd, p, static_cast<size_t>(left));
        if (n < 0) {
            if (errno == EINTR) continue;
            return false;
        }
        p += n;
        left -= n;
    }
    return true;
}

// The rename is an entry in the folder, so the folder is flushed too. Failure is ignored because
// the file has been replaced by then.
void syncFolder(const QByteArray& folder) {
    const int fd = ::open(folder.constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return;
    ::fsync(fd);
    ::close(fd);
}

}  // namespace

bool writeFileAtomically(const QString& path, const QByteArray& data) {
    const QFileInfo info(path);
    const QString folder = info.absolutePath();
    if (!QDir().mkpath(folder)) {
        Log::w(QStringLiteral("Cannot create folder %1").arg(folder));
        return false;
    }
    // The same folder means the same file system, which rename needs. mkstemp fills in the X's
    // inside this buffer.
    QByteArray tempName = QFile::encodeName(folder + QLatin1Char('/') + QLatin1Char('.') + info.fileName() +
                                            QStringLiteral(".XXXXXX"));
    // mkstemp creates the file exclusively with mode 0600 and a random name.
    const int fd = ::mkstemp(tempName.data());
    if (fd < 0) {
        Log::w(QStringLiteral("Cannot create a temporary file beside %1: %2")
                   .arg(info.fileName(), QString::fromLocal8Bit(std::strerror(errno))));
        return false;
    }
    int error = 0;
    // The flush must come before the rename, or a crash could leave the new name on incomplete
    // data.
    if (::fchmod(fd, S_IRUSR | S_IWUSR) != 0 || !writeAll(fd, data) || ::fsync(fd) != 0) error = errno;
    if (::close(fd) != 0 && error == 0) error = errno;
    if (error == 0 && ::rename(tempName.constData(), QFile::encodeName(info.absoluteFilePath()).constData()) != 0)
        error = errno;
    if (error != 0) {
        Log::w(QStringLiteral("Writing %1 failed: %2")
                   .arg(info.fileName(), QString::fromLocal8Bit(std::strerror(error))));
        ::unlink(tempName.constData());
        return false;
    }
    syncFolder(QFile::encodeName(folder));
    return true;
}

}  // namespace velora
