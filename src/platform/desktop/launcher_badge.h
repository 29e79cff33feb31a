#pragma once

#include <QDBusConnection>
#include <QString>

namespace velora {

// The dock badge through the launcher-entry D-Bus signal: docks and panels
// that listen show the count on the application's launcher; elsewhere the
// signal goes unheard. Count 0 hides the badge.
class LauncherBadge {
public:
    static constexpr auto kInterface = "com.canonical.Unity.LauncherEntry";
    static constexpr auto kPath = "/com/velora/LauncherEntry";

    // `desktopEntry` is the launcher's desktop file name without ".desktop";
    // empty takes the application's (or "velora").
    explicit LauncherBadge(QDBusConnection bus = QDBusConnection::sessionBus(), QString desktopEntry = {});

    // Sends the count (negative counts as 0). False when no bus carried it.
    bool setCount(qint64 count);

    QString appUri() const { return appUri_; }

private:
    QDBusConnection bus_;
    QString appUri_;
};

}  // namespace velora
