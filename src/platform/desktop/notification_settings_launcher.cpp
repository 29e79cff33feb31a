/*
 * Walks a fixed list of settings programs and starts the first one installed, detached so that it
 * outlives this process.
 */
#include "platform/desktop/notification_settings_launcher.h"

#include "platform/logging/log_util.h"

#include <QProcess>
#include <QStandardPaths>

namespace velora {

const QList<NotificationSettingsLauncher::Program>& NotificationSettingsLauncher::knownPrograms() {
    // The order decides which program opens when several are installed.
    static const QList<Program> programs = {
        {QStringLiteral("gnome-control-center"), {QStringLiteral("notifications")}},
        {QStringLiteral("systemsettings"), {QStringLiteral("kcm_notifications")}},
        {QStringLiteral("systemsettings5"), {QStringLiteral("kcm_notifications")}},
        {QStringLiteral("cinnamon-settings"), {QStringLiteral("notifications")}},
        {QStringLiteral("xfce4-notifyd-config"), {}},
        {QStringLiteral("mate-notification-properties"), {}},
    };
    return programs;
}

bool NotificationSettingsLauncher::open() {
    for (const Program& program : knownPrograms()) {
        const QString path = QStandardPaths::findExecutable(program.name);
        // An empty path means the program is not on the PATH, so the next is tried.
        if (path.isEmpty()) continue;
        if (QProcess::startDetached(path, program.arguments)) return true;
        Log::w(QStringLiteral("无法启动通知设置程序: ") + program.name);
        // A program that was found but did not start ends the search; later entries are not tried.
        return false;
    }
    return false;
}

}  // namespace velora
