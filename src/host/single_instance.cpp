#include "host/single_instance.h"

#include "platform/logging/log_util.h"
#include "shared/utils/temp_dir.h"

#include <QCryptographicHash>
#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QLocalServer>
#include <QLocalSocket>
#include <QStandardPaths>
#include <QThread>

#include <cerrno>
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

namespace velora {

namespace {
constexpr int kConnectTimeoutMs = 1000;
constexpr int kDecideTimeoutMs = 5000;
constexpr int kRetryLockMs = 10;
const QByteArray kActivate = QByteArrayLiteral("activate\n");

// Held while one start decides. An advisory lock on a file that stays in the
// private socket folder: the system lets it go when the holder ends, however
// it ends, so nothing stale is left to detect, and nothing is written or
// flushed to disk on the way to the first window. The file is never removed:
// removing it would let a later start lock a new file while a waiting one
// still locks the old.
class DecidingLock {
public:
    explicit DecidingLock(const QString& path)
        : fd_(::open(QFile::encodeName(path).constData(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600)) {}
    ~DecidingLock() {
        if (fd_ >= 0) ::close(fd_);  // lets the lock go
    }
    DecidingLock(const DecidingLock&) = delete;
    DecidingLock& operator=(const DecidingLock&) = delete;

    bool tryLock(int timeoutMs) {
        if (fd_ < 0) return false;
        const QDeadlineTimer deadline(timeoutMs);
        while (::flock(fd_, LOCK_EX | LOCK_NB) != 0) {
            if (errno != EWOULDBLOCK && errno != EINTR) return false;
            if (deadline.hasExpired()) return false;
            QThread::msleep(kRetryLockMs);
        }
        return true;
    }

private:
    int fd_;
};
}  // namespace

SingleInstance::SingleInstance(QString dataDir, QString socketDir, QObject* parent) : QObject(parent) {
    if (socketDir.isEmpty()) socketDir = QStandardPaths::writableLocation(QStandardPaths::RuntimeLocation);
    // Never the shared temporary folder itself: another user could take the
    // name there first. The application's private one (mode 0700) instead.
    if (socketDir.isEmpty()) socketDir = TempDir::path();
    const QByteArray digest =
        QCryptographicHash::hash(QDir::cleanPath(QDir(dataDir).absolutePath()).toUtf8(), QCryptographicHash::Sha256)
            .toHex()
            .left(16);
    socketPath_ = QDir(socketDir).filePath(QStringLiteral("velora-") + QString::fromLatin1(digest) + QStringLiteral(".sock"));
}

SingleInstance::~SingleInstance() = default;

SingleInstance::Role SingleInstance::claim() {
    // One start decides at a time: two starts at once would both find nobody
    // answering, and the later would remove the socket the earlier had bound.
    const QString lockPath = socketPath_ + QStringLiteral(".lock");
    DecidingLock deciding(lockPath);
    if (!deciding.tryLock(kDecideTimeoutMs)) Log::w(QStringLiteral("[SingleInstance] cannot lock ") + lockPath);
    // Ask first: listening would take the name over from a running client.
    if (tellRunning()) return Role::Secondary;
    // Nobody answers: no client runs, or one ended abnormally and left its socket.
    QLocalServer::removeServer(socketPath_);
    if (!listen()) Log::w(QStringLiteral("[SingleInstance] cannot listen on ") + socketPath_);
    return Role::Primary;
}

bool SingleInstance::listen() {
    auto server = std::make_unique<QLocalServer>();
    server->setSocketOptions(QLocalServer::UserAccessOption);
    if (!server->listen(socketPath_)) return false;
    connect(server.get(), &QLocalServer::newConnection, this, &SingleInstance::acceptConnections);
    server_ = std::move(server);
    return true;
}

bool SingleInstance::tellRunning() {
    QLocalSocket socket;
    socket.connectToServer(socketPath_);
    if (!socket.waitForConnected(kConnectTimeoutMs)) return false;
    socket.write(kActivate);
    const bool written = socket.waitForBytesWritten(kConnectTimeoutMs);
    socket.disconnectFromServer();
    return written;
}

void SingleInstance::acceptConnections() {
    while (QLocalSocket* socket = server_->nextPendingConnection()) {
        connect(socket, &QLocalSocket::disconnected, socket, &QObject::deleteLater);
        connect(socket, &QLocalSocket::readyRead, this, [this, socket] {
            if (!socket->canReadLine() && socket->bytesAvailable() < kActivate.size()) return;
            const QByteArray line = socket->readLine(64);
            socket->disconnectFromServer();
            if (line == kActivate && onActivate_) onActivate_();
        });
    }
}

}  // namespace velora
