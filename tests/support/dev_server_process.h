#pragma once

#include <QProcess>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>

#include <memory>
#include <optional>

namespace velora::test {

// velora-devserver started as a subprocess on free loopback ports, with a
// private data folder unless one is given.
class DevServerProcess {
public:
    explicit DevServerProcess(QString dataDir = {});
    ~DevServerProcess();

    // Starts the program and waits for the line with its ports.
    bool start(const QStringList& extraArgs = {});
    void stop();
    // Stops the program and starts it again on the same ports and data, as
    // a restart of the service does (it signs with new keys).
    bool restart();

    quint16 apiPort() const { return apiPort_; }
    quint16 contentPort() const { return contentPort_; }
    qint64 pid() const { return process_ ? process_->processId() : 0; }
    const QString& dataDir() const { return dataDir_; }
    // The feed public key as printed at start (PEM with real line breaks).
    const QString& feedKeyPem() const { return feedKeyPem_; }
    // What the program printed so far.
    const QByteArray& output() const { return output_; }

    QString apiUrl(const QString& path) const;
    QString contentUrl(const QString& path) const;

    // One value of /proc/<pid>/status in KiB ("VmRSS", "VmHWM"); none when unreadable.
    std::optional<qint64> statusKiB(const QString& field) const;

private:
    std::unique_ptr<QTemporaryDir> ownDir_;
    QString dataDir_;
    std::unique_ptr<QProcess> process_;
    QByteArray output_;
    quint16 apiPort_ = 0;
    quint16 contentPort_ = 0;
    QString feedKeyPem_;
};

}  // namespace velora::test
