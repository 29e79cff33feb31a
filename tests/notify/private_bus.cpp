/*
 * Runs a throwaway dbus-daemon for a test and plays the desktop's notification service on it. The
 * constructor writes a configuration file, starts the daemon with it and reads back the address
 * the daemon prints; connect() then opens connections to that address, and the destructor undoes
 * it all in reverse. If any start-up step fails, the test is marked failed and address_ stays
 * empty, which is what isRunning() reports. The fake service, once published on such a connection,
 * stores each Notify and CloseNotification call in lists the test reads.
 */
#include "private_bus.h"

#include <QDir>
#include <QFile>
#include <QUuid>

#include <gtest/gtest.h>

namespace velora::test {

namespace {
// The session bus's rules, listening in the test's private temporary folder,
// with no service directories: nothing is ever started on demand.
QString configText(const QString& socketDir) {
    // With unix:dir the daemon picks a random socket name inside the folder, so the address can
    // only be learnt from what it prints.
    return QStringLiteral(
               "<!DOCTYPE busconfig PUBLIC \"-//freedesktop//DTD D-Bus Bus Configuration 1.0//EN\"\n"
               " \"http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd\">\n"
               "<busconfig>\n"
               "  <type>session</type>\n"
               "  <listen>unix:dir=%1</listen>\n"
               "  <auth>EXTERNAL</auth>\n"
               "  <policy context=\"default\">\n"
               "    <allow send_destination=\"*\" eavesdrop=\"true\"/>\n"
               "    <allow eavesdrop=\"true\"/>\n"
               "    <allow own=\"*\"/>\n"
               "  </policy>\n"
               "</busconfig>\n")
        .arg(socketDir);
}
}  // namespace

PrivateBus::PrivateBus() {
    const QString dir = QDir::tempPath();
    configPath_ = dir + QStringLiteral("/bus-") + QUuid::createUuid().toString(QUuid::WithoutBraces) +
                  QStringLiteral(".conf");
    QFile config(configPath_);
    if (!config.open(QIODevice::WriteOnly)) {
        // ADD_FAILURE is used because gtest's ASSERT macros cannot be used in a constructor. The
        // destructor still runs afterwards, hence its checks for a missing daemon_.
        ADD_FAILURE() << "cannot write the bus configuration";
        return;
    }
    config.write(configText(dir).toUtf8());
    config.close();

    daemon_ = std::make_unique<QProcess>();
    // Separate channels keep the daemon's warnings on stderr out of the address read from stdout.
    daemon_->setProcessChannelMode(QProcess::SeparateChannels);
    daemon_->start(QStringLiteral("dbus-daemon"), {QStringLiteral("--config-file=") + configPath_,
                                                   QStringLiteral("--nofork"), QStringLiteral("--print-address=1")});
    if (!daemon_->waitForStarted(5000)) {
        ADD_FAILURE() << "dbus-daemon did not start";
        return;
    }
    // The address may arrive in pieces, so read on until its newline; a wait that gives nothing
    // for five seconds, or a daemon that exits, ends the loop.
    QByteArray out;
    while (!out.contains('\n') && daemon_->waitForReadyRead(5000)) out += daemon_->readAllStandardOutput();
    address_ = QString::fromUtf8(out).trimmed();
    if (address_.isEmpty()) ADD_FAILURE() << "dbus-daemon printed no address";
}

PrivateBus::~PrivateBus() {
    // The connections go while the daemon still runs, so that none of them sees its bus vanish.
    for (const QString& name : names_) QDBusConnection::disconnectFromBus(name);
    if (daemon_ && daemon_->state() != QProcess::NotRunning) {
        daemon_->terminate();
        if (!daemon_->waitForFinished(5000)) {
            daemon_->kill();
            daemon_->waitForFinished(5000);
        }
    }
    if (!configPath_.isEmpty()) QFile::remove(configPath_);
}

QDBusConnection PrivateBus::connect(const QString& role) {
    // Qt hands back the existing connection when a name is reused, so the random suffix gives two
    // calls with the same role two separate connections.
    const QString name = role + QStringLiteral("-") + QUuid::createUuid().toString(QUuid::WithoutBraces);
    names_ << name;
    return QDBusConnection::connectToBus(address_, name);
}

bool FakeNotificationService::publish(QDBusConnection bus) {
    // The object comes before the service name: a client that sees the name appear can call it at
    // once.
    return bus.registerObject(QStringLiteral("/org/freedesktop/Notifications"), this,
                              QDBusConnection::ExportAllSlots | QDBusConnection::ExportAllSignals) &&
           bus.registerService(QStringLiteral("org.freedesktop.Notifications"));
}

uint FakeNotificationService::Notify(const QString& appName, uint, const QString&, const QString& summary,
                                     const QString& body, const QStringList& actions, const QVariantMap&, int) {
    // Ids start at 41, as nextId_ begins at 40. The replaced id is ignored, so each call gets a
    // new one.
    const uint id = ++nextId_;
    notified.push_back({id, appName, summary, body, actions});
    return id;
}

void FakeNotificationService::CloseNotification(uint id) {
    closed << id;
    // In the notification specification reason 3 means closed by a CloseNotification call.
    Q_EMIT NotificationClosed(id, 3);
}

}  // namespace velora::test
