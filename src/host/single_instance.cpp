#include "host/single_instance.h"

#include "platform/logging/log_util.h"
#include "shared/utils/temp_dir.h"

#include <QCryptographicHash>
#include <QDir>
#include <QLocalServer>
#include <QLocalSocket>
#include <QLockFile>
#include <QStandardPaths>

namespace velora {

namespace {
constexpr int kConnectTimeoutMs = 1000;
constexpr int kDecideTimeoutMs = 5000;
const QByteArray kActivate = QByteArrayLiteral("activate\n");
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
    QLockFile deciding(socketPath_ + QStringLiteral(".lock"));
    if (!deciding.tryLock(kDecideTimeoutMs)) Log::w(QStringLiteral("[SingleInstance] cannot lock ") + deciding.fileName());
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
