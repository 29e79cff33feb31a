/*
 * Broadcasts the unread-style count as a D-Bus signal that names the application by its desktop
 * file. The constructor fixes that name once, and each setCount() sends a complete update.
 */
#include "platform/desktop/launcher_badge.h"

#include <QDBusMessage>
#include <QGuiApplication>
#include <QVariantMap>

namespace velora {

LauncherBadge::LauncherBadge(QDBusConnection bus, QString desktopEntry) : bus_(std::move(bus)) {
    if (desktopEntry.isEmpty()) desktopEntry = QGuiApplication::desktopFileName();
    if (desktopEntry.isEmpty()) desktopEntry = QStringLiteral("velora");
    appUri_ = QStringLiteral("application://") + desktopEntry + QStringLiteral(".desktop");
}

bool LauncherBadge::setCount(qint64 count) {
    if (!bus_.isConnected()) return false;
    // A count of -3 is sent as 0 with count-visible false, which hides the badge.
    const qint64 shown = std::max<qint64>(count, 0);
    QDBusMessage update = QDBusMessage::createSignal(QString::fromLatin1(kPath), QString::fromLatin1(kInterface),
                                                     QStringLiteral("Update"));
    QVariantMap properties;
    properties.insert(QStringLiteral("count"), shown);
    properties.insert(QStringLiteral("count-visible"), shown > 0);
    update << appUri_ << properties;
    // True means the message was handed to the bus, not that a dock showed it.
    return bus_.send(update);
}

}  // namespace velora
