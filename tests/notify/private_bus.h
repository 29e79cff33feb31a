#pragma once

// A private D-Bus daemon for one fixture, and a fake notification service.

#include <QDBusConnection>
#include <QDBusContext>
#include <QDBusMessage>
#include <QList>
#include <QObject>
#include <QProcess>
#include <QString>
#include <QStringList>
#include <QVariantMap>

#include <memory>

namespace velora::test {

// Starts its own dbus-daemon (session-bus rules, no activatable services) and
// stops it when destroyed. Connections made through connect() are closed first.
class PrivateBus {
public:
    PrivateBus();
    ~PrivateBus();
    PrivateBus(const PrivateBus&) = delete;
    PrivateBus& operator=(const PrivateBus&) = delete;

    bool isRunning() const { return !address_.isEmpty(); }
    QString address() const { return address_; }
    // A new connection to the bus under a name unique to this process.
    QDBusConnection connect(const QString& role);

private:
    std::unique_ptr<QProcess> daemon_;
    QString configPath_;
    QString address_;
    QStringList names_;
};

// Keeps every D-Bus message delivered to record().
class SignalRecorder : public QObject {
    Q_OBJECT
public:
    QList<QDBusMessage> messages;
public Q_SLOTS:
    void record(const QDBusMessage& message) { messages << message; }
};

// Stands in for the desktop's notification service: records what it is asked
// and lets the test click a notification.
class FakeNotificationService : public QObject, protected QDBusContext {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.Notifications")
public:
    struct Posted {
        uint id;
        QString appName;
        QString summary;
        QString body;
        QStringList actions;
    };

    explicit FakeNotificationService(QStringList capabilities = {QStringLiteral("body"), QStringLiteral("actions")})
        : capabilities_(std::move(capabilities)) {}

    // Registers the object and takes the service name on `bus`.
    bool publish(QDBusConnection bus);

    QList<Posted> notified;
    QList<uint> closed;
    bool failCapabilities = false;  // GetCapabilities answers with an error

public Q_SLOTS:
    QStringList GetCapabilities() {
        if (failCapabilities) sendErrorReply(QDBusError::Failed, QStringLiteral("capabilities unavailable"));
        return capabilities_;
    }
    uint Notify(const QString& appName, uint replacesId, const QString& icon, const QString& summary,
                const QString& body, const QStringList& actions, const QVariantMap& hints, int timeout);
    void CloseNotification(uint id);

Q_SIGNALS:
    void ActionInvoked(uint id, const QString& actionKey);
    void NotificationClosed(uint id, uint reason);

private:
    QStringList capabilities_;
    uint nextId_ = 40;
};

}  // namespace velora::test
