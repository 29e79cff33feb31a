#pragma once

#include <QProcess>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>

#include <memory>
#include <optional>

namespace velora::test {

// How long a start may take before it counts as failed: seeding and its keys
// take a second on an idle machine and a minute or more on one shared many
// times over. A start that fails ends the wait at once (the process exits), so
// the bound only ends a server that hangs, within the tests' limit of 300 s.
inline constexpr int kDevServerStartMs = 240000;

// velora-devserver started as a subprocess on free loopback ports, with a
// private data folder unless one is given. Its ports lie below the system's
// range for outgoing connections, so that no connection of the machine is
// handed one while the program is down between a stop and a restart; each is
// reserved among the test processes for as long as this object lives.
class DevServerProcess {
public:
    explicit DevServerProcess(QString dataDir = {});
    ~DevServerProcess();

    // Starts the program and waits for the line with its ports.
    bool start(const QStringList& extraArgs = {});
    void stop();
    // Ends the program at once (SIGKILL), as a crash ends it; its data stays.
    void kill();
    // Starts the program again on the ports of its last start, with the same
    // data folder and arguments.
    bool restart();
    // The same without turning this thread's event loop meanwhile: a client
    // in this process finds its old link ended only once the program is back.
    bool restartHeld();

    quint16 apiPort() const { return apiPort_; }
    quint16 contentPort() const { return contentPort_; }
    qint64 pid() const { return process_ ? process_->processId() : 0; }
    const QString& dataDir() const { return dataDir_; }
    // The feed public key as printed at start (PEM with real line breaks).
    const QString& feedKeyPem() const { return feedKeyPem_; }
    // What the program printed since its last start.
    const QByteArray& output() const { return output_; }

    QString apiUrl(const QString& path) const;
    QString contentUrl(const QString& path) const;

    // One value of /proc/<pid>/status in KiB ("VmRSS", "VmHWM"); none when unreadable.
    std::optional<qint64> statusKiB(const QString& field) const;

private:
    // Starts the program and waits for its ports, turning the event loop
    // meanwhile unless `held`.
    bool launch(quint16 apiPort, quint16 contentPort, bool held = false);

    // Tells the test's check of every failed statement the program printed
    // in whole lines not looked at yet.
    void noteFailedStatements();

    // Takes two free ports below the outgoing range, reserved for this object.
    bool reservePorts();
    void releasePorts();

    std::unique_ptr<QTemporaryDir> ownDir_;
    QStringList extraArgs_;
    QString dataDir_;
    std::unique_ptr<QProcess> process_;
    QByteArray output_;
    qsizetype scanned_ = 0;
    quint16 apiPort_ = 0;
    quint16 contentPort_ = 0;
    QString feedKeyPem_;
    // Open lock files that reserve apiPort_ and contentPort_ (flock).
    int portLocks_[2] = {-1, -1};
};

}  // namespace velora::test
