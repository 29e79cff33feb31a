/*
 * Takes an update check from download to answer. checkForUpdates fetches the version file, lets
 * AppUpdateRules parse and compare it, and returns an offer only when the file names a higher
 * version; each failure is logged and ends as a result without an update. The check neither opens
 * the dialog nor stores a refusal, so its caller passes the offer on to showUpdateDialog and
 * rememberUpdatePromptDismissed. Links go out through openDownloadUrl, whose opener is
 * process-wide state.
 */
#include "shared/update/app_update_util.h"

#include "core/config/app_config.h"
#include "core/storage/preference_store.h"
#include "platform/async/signal_awaiter.h"
#include "platform/clock/clock.h"
#include "shared/update/app_update_util_dialog.h"
#include "shared/update/fetch_update_util.h"
#include "platform/logging/log_util.h"

#include <QDesktopServices>
#include <QPointer>

#include <chrono>
#include <variant>

namespace velora {

namespace {
using namespace std::chrono_literals;

// Only the receive time-out is the check's own; connecting and sending are
// left to the network stack.
constexpr ReplyTimeout::Limits kVersionFileLimits{24h, 24h, 10s};

// Built on first use and returned by reference, so that setUrlOpener can assign to the one
// instance openDownloadUrl reads.
AppUpdateUtil::UrlOpener& urlOpener() {
    static AppUpdateUtil::UrlOpener opener;
    return opener;
}

QString yesNo(bool value) { return value ? QStringLiteral("true") : QStringLiteral("false"); }
}  // namespace

QCoro::Task<CheckUpdateResult> AppUpdateUtil::checkForUpdates() {
    const QString installed = AppConfig::instance().appVersion;
    Log::i(QStringLiteral("[版本检测] 当前版本: ") + installed);
    CheckUpdateResult none;

    const QUrl url(AppConfig::instance().versionFileUrl);
    auto request = FetchUpdateUtil::get(url, kVersionFileLimits);
    const UpdateFetch fetched = co_await request;
    if (!fetched.body) {
        Log::w(QStringLiteral("[版本检测] 请求失败: ") + fetched.error);
        co_return none;
    }
    const auto parsed = AppUpdateRules::parseVersionDocument(*fetched.body);
    if (const auto* error = std::get_if<QString>(&parsed)) {
        Log::w(QStringLiteral("[版本检测] 请求失败: ") + *error);
        co_return none;
    }
    const VersionDocument& document = std::get<VersionDocument>(parsed);
    if (!document.platform) {
        Log::w(QStringLiteral("[版本检测] 未找到 ") + QLatin1String(AppUpdateRules::kPlatformKey) +
               QStringLiteral(" 平台版本信息"));
        co_return none;
    }
    // Parts are compared as numbers: 1.10.0 against an installed 1.9.3 gives 1, because 10 is
    // above 9, and an update is offered. An entry without versionName leaves an empty text, which
    // is no version and gives no order. versionCode takes no part in the decision.
    const auto order = AppUpdateRules::compareVersion(document.platform->versionName, installed);
    if (!order) {
        Log::w(QStringLiteral("[版本检测] 请求失败: invalid version text ") + document.platform->versionName);
        co_return none;
    }
    const bool hasUpdate = *order > 0;
    Log::i(QStringLiteral("[版本检测] 最新版本: ") + document.platform->versionName);
    Log::i(QStringLiteral("[版本检测] 是否有更新: ") + yesNo(hasUpdate));
    if (!hasUpdate) co_return none;
    CheckUpdateResult result;
    result.hasUpdate = true;
    result.versionInfo = AppUpdateRules::versionInfo(document, *document.platform);
    co_return result;
}

QCoro::Task<std::optional<bool>> AppUpdateUtil::showUpdateDialog(QWidget* context, VersionInfo info) {
    if (!context) co_return std::nullopt;
    QPointer<UpdateDialog> dialog = new UpdateDialog(context->window(), info);
    dialog->show();
    dialog->raise();
    dialog->setFocus();
    // The dialog deletes itself after answering, so it is not touched after this wait. info was
    // taken by value and lives in the coroutine, which keeps info.url readable below.
    const auto answer = co_await awaitSignal(dialog.data(), &UpdateDialog::finished);
    if (!answer || *answer == UpdateDialog::Answer::Dismissed) co_return std::nullopt;
    if (*answer == UpdateDialog::Answer::Later) co_return false;
    openDownloadUrl(info.url);
    co_return true;
}

void AppUpdateUtil::rememberUpdatePromptDismissed(const VersionInfo& info) {
    // Returning here leaves the record of an earlier refusal as it was.
    if (info.forceUpdate) return;
    PreferenceStore& store = PreferenceStore::instance();
    store.setString(QLatin1String(kDismissedVersionNameKey), info.versionName);
    store.setInt(QLatin1String(kDismissedVersionCodeKey), info.versionCode);
    store.setInt(QLatin1String(kDismissedAtMillisKey), Clock::instance().nowMs());
}

bool AppUpdateUtil::openDownloadUrl(const QString& url) {
    if (url.trimmed().isEmpty()) {
        Log::w(QStringLiteral("[更新] 下载链接为空"));
        return false;
    }
    // Strict mode turns a malformed link invalid where the default mode would try to repair it, so
    // the test below judges the text as given.
    const QUrl link(url.trimmed(), QUrl::StrictMode);
    const QString scheme = link.scheme().toLower();
    if (!link.isValid() || link.host().isEmpty() ||
        (scheme != QLatin1String("http") && scheme != QLatin1String("https"))) {
        Log::w(QStringLiteral("[更新] 下载链接不是 http 或 https，不打开"));
        return false;
    }
    Log::i(QStringLiteral("[更新] 打开下载链接: ") + url);
    const UrlOpener& opener = urlOpener();
    return opener ? opener(link) : QDesktopServices::openUrl(link);
}

void AppUpdateUtil::setUrlOpener(UrlOpener opener) { urlOpener() = std::move(opener); }

}  // namespace velora
