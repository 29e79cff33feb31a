/*
 * Checks a signed update feed and tells the user what came of it. Both public checks go through
 * start(), which lets one check run at a time; runCheck() then awaits checkFeed(), emits the
 * outcome and shows either a toast or the update dialog. checking_ spans the whole run, the dialog
 * included. userStarted_ decides whether a result without an update is shown, and it can still
 * turn true while the check runs.
 */
#include "host/updater.h"

#include "core/config/app_config.h"
#include "platform/async/liveness.h"
#include "platform/windows/engine.h"
#include "platform/windows/multi_window.h"
#include "shared/update/app_update_util.h"
#include "shared/update/feed_update_util.h"
#include "shared/update/fetch_update_util.h"
#include "platform/logging/log_util.h"
#include "shared/utils/toast_utils.h"

#include <QPointer>
#include <QUrl>

#include <chrono>
#include <variant>

namespace velora {

// What one check found. (Not file-local: the check coroutine keeps one.)
struct FeedCheck {
    // Failed is the default, so a path that returns early without setting an outcome reports a
    // failure: an unreadable feed, a parse error or versions that cannot be compared.
    Updater::Outcome outcome = Updater::Outcome::Failed;
    UpdateFeed feed;
};

namespace {
using namespace std::chrono_literals;

constexpr ReplyTimeout::Limits kFeedLimits{30s, 30s, 30s};

QUrl signatureUrl(QUrl feedUrl) {
    // The suffix goes on the path, not on the end of the URL, so a query stays intact:
    // "/feed.json?c=1" becomes "/feed.json.sig?c=1".
    feedUrl.setPath(feedUrl.path() + QStringLiteral(".sig"));
    return feedUrl;
}

// Fetches the feed and its signature and reads the feed only once the
// signature holds.
QCoro::Task<FeedCheck> checkFeed(Updater::Settings settings, QString installed) {
    FeedCheck result;
    const QUrl feedUrl(settings.feedUrl);
    auto feedRequest = FetchUpdateUtil::get(feedUrl, kFeedLimits);
    const UpdateFetch feed = co_await feedRequest;
    if (!feed.body) {
        Log::w(QStringLiteral("[Updater] cannot read the update feed: ") + feed.error);
        co_return result;
    }
    const QUrl sigUrl = signatureUrl(feedUrl);
    auto signatureRequest = FetchUpdateUtil::get(sigUrl, kFeedLimits);
    const UpdateFetch signature = co_await signatureRequest;
    // A signature that could not be fetched counts as Refused, just like one that does not verify.
    // The bytes verified here are the same ones parsed below, so this test must stay ahead of
    // parseFeed().
    if (!signature.body || !FeedUpdateUtil::verifySignature(*feed.body, *signature.body, settings.publicKeyPem)) {
        Log::w(QStringLiteral("[Updater] the update feed's signature does not verify; the feed is refused"));
        result.outcome = Updater::Outcome::Refused;
        co_return result;
    }
    const auto parsed = FeedUpdateUtil::parseFeed(*feed.body);
    if (const auto* error = std::get_if<QString>(&parsed)) {
        Log::w(QStringLiteral("[Updater] cannot read the update feed: ") + *error);
        co_return result;
    }
    result.feed = std::get<UpdateFeed>(parsed);
    const auto order = AppUpdateRules::compareVersion(result.feed.version, installed);
    if (!order) {
        Log::w(QStringLiteral("[Updater] cannot compare with the installed version ") + installed);
        co_return result;
    }
    // A positive order means the feed is newer: feed 1.3.0 over installed 1.2.0 is an update,
    // while an equal or older feed is UpToDate.
    result.outcome = *order > 0 ? Updater::Outcome::UpdateAvailable : Updater::Outcome::UpToDate;
    Log::i(QStringLiteral("[Updater] installed %1, feed %2").arg(installed, result.feed.version));
    co_return result;
}
}  // namespace

std::shared_ptr<Updater> Updater::create(const AppConfig& config) {
    if (config.updateFeedUrl.isEmpty() || config.updatePublicKey.isEmpty()) {
        Log::w(QStringLiteral("[Updater] the feed URL or the public key setting is missing; the updater is disabled"));
        return nullptr;
    }
    return std::make_shared<Updater>(Settings{config.updateFeedUrl, config.updatePublicKey});
}

Updater::Updater(Settings settings) : settings_(std::move(settings)) {}

void Updater::checkForUpdates() { start(true); }

void Updater::checkForUpdatesInBackground() { start(false); }

// A request made during a check starts nothing. A background request then leaves userStarted_ as
// it is, so it cannot silence a check the user is waiting for.
void Updater::start(bool userStarted) {
    if (checking_) {
        // The running check reports to the user when the user asks meanwhile.
        if (userStarted) userStarted_ = true;
        return;
    }
    // Both flags are set before the call because a QCoro task runs at once up to its first
    // suspension.
    checking_ = true;
    userStarted_ = userStarted;
    runCheck();
}

QCoro::Task<> Updater::runCheck() {
    // The updater may be destroyed while the coroutine is suspended, so the guard is tested before
    // members are touched again.
    const CallGuard guard(this);
    auto check = checkFeed(settings_, AppConfig::instance().appVersion);
    const FeedCheck result = co_await check;
    if (!guard) co_return;
    Q_EMIT checked(result.outcome);
    // A slot connected to checked() may destroy the updater, hence a second test. checking_ is
    // still true during the signal, so a slot that asks for a check only sets userStarted_.
    if (!guard) co_return;
    if (result.outcome != Outcome::UpdateAvailable) {
        tellUser(result.outcome);
        checking_ = false;
        co_return;
    }
    // The engine is looked up after the fetch, so the window that exists now is the one used.
    QPointer<Engine> target = engine();
    if (!target) {
        Log::w(QStringLiteral("[Updater] version %1 is available but no window can show it").arg(result.feed.version));
        checking_ = false;
        co_return;
    }
    // Bring the notice to the front, as a hidden or covered window would hide it.
    target->focus();
    VersionInfo info;
    info.versionName = result.feed.version;
    info.versionCode = result.feed.build;
    info.updateLog = result.feed.notes;
    info.url = result.feed.url;
    auto dialog = AppUpdateUtil::showUpdateDialog(target->window(), info);
    co_await dialog;
    if (!guard) co_return;
    // Cleared only once the dialog's task has completed, so another check cannot put a second
    // dialog over the first.
    checking_ = false;
}

void Updater::tellUser(Outcome outcome) {
    if (!userStarted_) return;
    Engine* target = engine();
    if (!target) return;
    // Refused shares the failure text; the log and the checked() signal are what tell the two
    // apart.
    const char* text = outcome == Outcome::UpToDate ? kUpToDateText : kFailedText;
    ToastUtils::showCenterToast(target->window(), QString::fromUtf8(text));
}

Engine* Updater::engine() const {
    // A provider that returns null means no window: there is no falling back to the main window.
    return engineProvider_ ? engineProvider_() : MultiWindow::instance().mainWindow();
}

}  // namespace velora
