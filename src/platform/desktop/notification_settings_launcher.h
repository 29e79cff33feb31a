#pragma once

#include <QList>
#include <QString>
#include <QStringList>

namespace velora {

// Opens the desktop's notification settings with the first known settings
// program found on the PATH. Programs are started directly with fixed
// arguments, never through a shell.
class NotificationSettingsLauncher {
public:
    struct Program {
        QString name;
        QStringList arguments;
    };

    // The settings programs we know, in the order they are tried.
    static const QList<Program>& knownPrograms();

    // True when a settings program was started; false when none is installed
    // or starting it failed.
    static bool open();
};

}  // namespace velora
