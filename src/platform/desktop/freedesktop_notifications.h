#pragma once

#include "platform/desktop/local_notifications.h"

#include <QDBusConnection>
#include <QHash>
#include <QObject>
#include <QString>

class QDBusServiceWatcher;

namespace velora {

// Local notifications through the desktop's notification service
// (org.freedesktop.Notifications over D-Bus). Every notification carries one
// "default" action; the service reports a click on it as ActionInvoked with
// the id it gave the notification, which leads back to the payload kept here.
// Only signals from the current owner of the service name are listened to,
// and only ids this object posted are answered.
//
// Without a session bus, or while no notification service runs or can be
// started, the facility is unavailable: posting and cancelling do nothing.
class FreedesktopNotifications : public QObject, public LocalNotifications {
    Q_OBJECT
public:
    static constexpr auto kService = "org.freedesktop.Notifications";
    static constexpr auto kPath = "/org/freedesktop/Notifications";
    static constexpr auto kInterface = "org.freedesktop.Notifications";
    static constexpr auto kDefaultAction = "default";
    // How long a call to the service may take before it counts as failed.
    static constexpr int kCallTimeoutMs = 5000;

    explicit FreedesktopNotifications(QDBusConnection bus = QDBusConnection::sessionBus(),
                                      QObject* parent = nullptr);
    ~FreedesktopNotifications() override;

    QCoro::Task<bool> initialize(ClickHandler onClick) override;
    bool isAvailable() const override;
    QCoro::Task<bool> show(qint64 id, QString title, QString body, QString payload) override;
    QCoro::Task<bool> cancelAll() override;
    QCoro::Task<bool> requestPermission() override;

    // Notifications posted and not yet closed, by the service's id.
    int standingCount() const { return payloads_.size(); }

private Q_SLOTS:
    void onActionInvoked(uint id, const QString& actionKey);
    void onNotificationClosed(uint id, uint reason);

private:
    QCoro::Task<> probeService();

    QDBusConnection bus_;
    bool initialized_ = false;
    bool running_ = false;      // the service name has an owner
    bool activatable_ = false;  // the bus can start the service on demand
    bool capsKnown_ = false;    // the service's capabilities were read
    bool bodyMarkup_ = false;   // the service reads markup in the body
    QDBusServiceWatcher* watcher_ = nullptr;
    ClickHandler onClick_;
    QHash<uint, QString> payloads_;
};

}  // namespace velora
