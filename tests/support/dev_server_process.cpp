#include "dev_server_process.h"

#include "statement_check.h"

#include "test_util.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QHostAddress>
#include <QRandomGenerator>
#include <QRegularExpression>
#include <QTcpServer>

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

namespace velora::test {

namespace {

// The first port the system hands to outgoing connections (32768 unless set).
quint16 firstOutgoingPort() {
    QFile range(QStringLiteral("/proc/sys/net/ipv4/ip_local_port_range"));
    if (range.open(QIODevice::ReadOnly)) {
        const QList<QByteArray> fields = range.readAll().simplified().split(' ');
        bool ok = false;
        const uint first = fields.value(0).toUInt(&ok);
        if (ok && first > 1024 && first <= 65535) return static_cast<quint16>(first);
    }
    return 32768;
}

// The lock files live where every test process of this machine looks, not in
// a process's own temporary folder: a port a killed service of one test left
// must not be taken by another test's service while the first one restarts.
QString portLockDir() {
    const QString shared = qEnvironmentVariable("VELORA_SHARED_TMPDIR");
    return (shared.isEmpty() ? QDir::tempPath() : shared) + QStringLiteral("/velora-devserver-ports");
}

// Holds `port` among the test processes of this machine: a lock on a file of
// its own, let go when the descriptor closes (also when the process dies).
int lockPort(quint16 port) {
    const QString dir = portLockDir();
    QDir().mkpath(dir);
    const QByteArray path = QFile::encodeName(dir + QStringLiteral("/%1").arg(port));
    const int fd = ::open(path.constData(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    if (fd < 0) return -1;
    if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
        ::close(fd);
        return -1;
    }
    return fd;
}

bool portFree(quint16 port) {
    QTcpServer probe;
    return probe.listen(QHostAddress::LocalHost, port);
}

}  // namespace

DevServerProcess::DevServerProcess(QString dataDir) : dataDir_(std::move(dataDir)) {
    if (dataDir_.isEmpty()) {
        ownDir_ = std::make_unique<QTemporaryDir>();
        dataDir_ = ownDir_->path();
    }
}

DevServerProcess::~DevServerProcess() {
    stop();
    releasePorts();
}

bool DevServerProcess::start(const QStringList& extraArgs) {
    extraArgs_ = extraArgs;
    // A port taken between the look and the program's bind (by a process
    // that does not reserve it) ends the program at once with status 1 (its
    // reason on standard error): another pair is tried.
    for (int attempt = 0; attempt < 8; ++attempt) {
        releasePorts();
        if (!reservePorts()) break;
        if (launch(apiPort_, contentPort_)) return true;
        const bool refused = process_ && process_->state() == QProcess::NotRunning &&
                             process_->exitStatus() == QProcess::NormalExit && process_->exitCode() == 1;
        if (!refused) return false;
    }
    return false;
}

bool DevServerProcess::reservePorts() {
    const quint16 end = firstOutgoingPort();
    const quint16 begin = end > 12000 ? 10000 : 1025;
    if (end - begin < 2) return false;
    quint16* ports[2] = {&apiPort_, &contentPort_};
    for (int i = 0; i < 2; ++i) {
        bool taken = false;
        for (int tries = 0; tries < 200 && !taken; ++tries) {
            const auto port = static_cast<quint16>(QRandomGenerator::global()->bounded(int(begin), int(end)));
            if (i == 1 && port == apiPort_) continue;
            const int fd = lockPort(port);
            if (fd < 0) continue;
            if (!portFree(port)) {
                ::close(fd);
                continue;
            }
            portLocks_[i] = fd;
            *ports[i] = port;
            taken = true;
        }
        if (!taken) {
            releasePorts();
            return false;
        }
    }
    return true;
}

void DevServerProcess::releasePorts() {
    for (int& fd : portLocks_) {
        if (fd >= 0) ::close(fd);
        fd = -1;
    }
}

bool DevServerProcess::restart() {
    stop();
    return launch(apiPort_, contentPort_);
}

bool DevServerProcess::restartHeld() {
    stop();
    return launch(apiPort_, contentPort_, true);
}

bool DevServerProcess::launch(quint16 apiPort, quint16 contentPort, bool held) {
    process_ = std::make_unique<QProcess>();
    process_->setProcessChannelMode(QProcess::ForwardedErrorChannel);
    // Only this start's lines are read for its ports.
    output_.clear();
    scanned_ = 0;
    QObject::connect(process_.get(), &QProcess::readyReadStandardOutput, [this]() {
        output_ += process_->readAllStandardOutput();
        noteFailedStatements();
    });
    process_->start(QStringLiteral(VELORA_DEVSERVER_BIN),
                    QStringList{QStringLiteral("--port"), QString::number(apiPort), QStringLiteral("--content-port"),
                                QString::number(contentPort), QStringLiteral("--data"), dataDir_} +
                        extraArgs_);
    static const QRegularExpression ready(QStringLiteral("velora-devserver listening api=(\\d+) content=(\\d+)"));
    QRegularExpressionMatch match;
    const auto ended = [&]() {
        match = ready.match(QString::fromUtf8(output_));
        return match.hasMatch() || process_->state() == QProcess::NotRunning;
    };
    bool started = false;
    if (held) {
        // The process's own wait reads its output (readyRead comes inside it).
        QElapsedTimer waited;
        waited.start();
        while (!(started = ended()) && waited.elapsed() < kDevServerStartMs) process_->waitForReadyRead(100);
    } else {
        started = waitUntil(ended, kDevServerStartMs);
    }
    if (!started || !match.hasMatch()) return false;
    apiPort_ = match.captured(1).toUShort();
    contentPort_ = match.captured(2).toUShort();
    static const QRegularExpression key(QStringLiteral("velora-devserver feed-key ([^\\n]+)"));
    feedKeyPem_ = key.match(QString::fromUtf8(output_)).captured(1).replace(QStringLiteral("\\n"), QStringLiteral("\n"));
    return true;
}

void DevServerProcess::noteFailedStatements() {
    for (qsizetype end; (end = output_.indexOf('\n', scanned_)) >= 0; scanned_ = end + 1) {
        const QByteArray line = output_.mid(scanned_, end - scanned_);
        if (line.contains("chat core: statement failed") || line.contains("chat core: prepare failed"))
            noteServiceStatementFailure(QString::fromUtf8(line));
    }
}

void DevServerProcess::kill() {
    if (!process_) return;
    process_->kill();
    process_->waitForFinished(5000);
    process_.reset();
}

void DevServerProcess::stop() {
    if (!process_) return;
    if (process_->state() != QProcess::NotRunning) {
        process_->terminate();
        if (!process_->waitForFinished(5000)) process_->kill();
        process_->waitForFinished(5000);
    }
    process_.reset();
}

QString DevServerProcess::apiUrl(const QString& path) const {
    return QStringLiteral("http://127.0.0.1:%1%2").arg(apiPort_).arg(path);
}

QString DevServerProcess::contentUrl(const QString& path) const {
    return QStringLiteral("http://127.0.0.1:%1%2").arg(contentPort_).arg(path);
}

std::optional<qint64> DevServerProcess::statusKiB(const QString& field) const {
    QFile status(QStringLiteral("/proc/%1/status").arg(pid()));
    if (!status.open(QIODevice::ReadOnly)) return std::nullopt;
    const QRegularExpression line(QStringLiteral("^%1:\\s+(\\d+) kB$").arg(field), QRegularExpression::MultilineOption);
    const QRegularExpressionMatch m = line.match(QString::fromLatin1(status.readAll()));
    if (!m.hasMatch()) return std::nullopt;
    return m.captured(1).toLongLong();
}

}  // namespace velora::test
