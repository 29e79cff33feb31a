#pragma once

#include "shared/update/app_update_util_rules.h"

#include <QString>
#include <QUrl>

#include <QCoroTask>

#include <functional>
#include <optional>

class QWidget;

namespace velora {

// The profile page's update check: reads the static version file, compares it
// with the installed version and offers the download page in a dialog.
class AppUpdateUtil {
public:
    // Opens a link in the external application; false when it could not.
    using UrlOpener = std::function<bool(const QUrl&)>;

    static constexpr auto kDismissedVersionNameKey = "app_update_dismissed_version_name";
    static constexpr auto kDismissedVersionCodeKey = "app_update_dismissed_version_code";
    static constexpr auto kDismissedAtMillisKey = "app_update_dismissed_at_millis";

    // Never fails: every failure gives an answer without an update.
    static QCoro::Task<CheckUpdateResult> checkForUpdates();

    // Shows "发现新版本" over the window of `context`: true for "立即更新"
    // (after opening the download page), false for "暂不更新", nothing when
    // dismissed or when the window went away.
    static QCoro::Task<std::optional<bool>> showUpdateDialog(QWidget* context, VersionInfo info);

    // Stores the declined version and the time, unless the update is forced.
    static void rememberUpdatePromptDismissed(const VersionInfo& info);

    // Opens a download page: only http and https links are opened; an empty
    // or other link is logged and left alone. False when nothing was opened.
    static bool openDownloadUrl(const QString& url);

    // Tests record the links here instead of opening them (an empty opener
    // restores the desktop's).
    static void setUrlOpener(UrlOpener opener);
};

}  // namespace velora
