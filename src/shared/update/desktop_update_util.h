#pragma once

#include <QCoroTask>

class QWidget;

namespace velora {

// Asks the host program's updater for a check through the desktop-update
// channel. The host shows its own interface; the channel carries no outcome.
class DesktopUpdateUtil {
public:
    static constexpr auto kChannel = "com.velora.app/desktop_update";
    static constexpr auto kCheckMethod = "checkForUpdates";
    static constexpr auto kBackgroundCheckMethod = "checkForUpdatesInBackground";

    // A background check when `automatic`, else a user-started one. Never
    // fails: a failed user-started check shows "检查更新失败，请稍后再试" while
    // `context` lives; an automatic one fails silently.
    static QCoro::Task<> checkAndPrompt(QWidget* context, bool automatic = false);
};

}  // namespace velora
