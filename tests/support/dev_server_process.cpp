#include "dev_server_process.h"

#include "test_util.h"

#include <QElapsedTimer>
#include <QFile>
#include <QRegularExpression>

namespace velora::test {

DevServerProcess::DevServerProcess(QString dataDir) : dataDir_(std::move(dataDir)) {
    if (dataDir_.isEmpty()) {
        ownDir_ = std::make_unique<QTemporaryDir>();
        dataDir_ = ownDir_->path();
    }
}

DevServerProcess::~DevServerProcess() { stop(); }

bool DevServerProcess::start(const QStringList& extraArgs) {
    extraArgs_ = extraArgs;
    return launch(0, 0);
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
    QObject::connect(process_.get(), &QProcess::readyReadStandardOutput,
                     [this]() { output_ += process_->readAllStandardOutput(); });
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
