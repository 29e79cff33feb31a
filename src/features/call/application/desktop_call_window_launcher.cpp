/*
 * Answers call-window requests on a platform without calls: launching fails with a fixed text,
 * preparing the listener succeeds at once, and shutdown resets a small process-wide state, logging
 * it before and after. dismissActiveCall runs shutdown and then the preparation; a force-close
 * message from the watched peer sets that off.
 */
#include "features/call/application/desktop_call_window_launcher.h"

#include "features/call/application/call_peer_heartbeat.h"
#include "platform/chat_sdk/sdk_message.h"
#include "platform/logging/log_util.h"

namespace velora {

// (Not file-local: the coroutines below keep a reference to it.)
struct LauncherState {
    QString mode = QStringLiteral("idle");
    bool listenerEnabled = false;
    QString currentUserId;
};

namespace {

LauncherState& state() {
    static LauncherState s;
    return s;
}

}  // namespace

const QString DesktopCallWindowLauncher::kUnsupportedMessage = QStringLiteral("暂不支持音视频通话");

QCoro::Task<Outcome> DesktopCallWindowLauncher::launchOutgoingCall(QString userId, bool isVideo) {
    Q_UNUSED(userId);
    Q_UNUSED(isVideo);
    // DesktopCallPageConfig::toDisplayErrorMessage strips this prefix, which leaves the bare text
    // for display.
    co_return Outcome::failure(QStringLiteral("Bad state: ") + kUnsupportedMessage);
}

// Nothing in here waits, so the state is already reset when the call returns, awaited or not.
QCoro::Task<> DesktopCallWindowLauncher::shutdown() {
    logState(QStringLiteral("shutdown:start"));
    LauncherState& s = state();
    s.listenerEnabled = false;
    s.mode = QStringLiteral("idle");
    s.currentUserId = QString();
    logState(QStringLiteral("shutdown:finish"));
    co_return;
}

QCoro::Task<Outcome> DesktopCallWindowLauncher::ensureListenerReady() {
    logState(QStringLiteral("ensureListenerReady:start"));
    Log::i(QStringLiteral("Desktop call listener: nothing to prepare on this platform"));
    co_return Outcome::success();
}

QCoro::Task<> DesktopCallWindowLauncher::dismissActiveCall() {
    Log::i(QStringLiteral("Desktop call dismissActiveCall"));
    co_await shutdown();
    const Outcome ready = co_await ensureListenerReady();
    if (!ready.ok)
        Log::w(QStringLiteral("Desktop call dismissActiveCall: recreate listener failed: ") + ready.message);
}

bool DesktopCallWindowLauncher::dismissActiveCallOnForceClose(const SdkMessage& message) {
    // Passes only while the heartbeat watch still runs, since CallPeerHeartbeat::stop forgets the
    // peer the sender is compared with.
    if (!CallPeerHeartbeat::isForceCloseFromWatchedCall(message)) return false;
    Log::i(QStringLiteral("Desktop call force close from the call peer: msgID=") + message.msgID);
    // Not awaited, as the caller needs a plain bool at once; a QCoro task runs on after its Task
    // object is dropped.
    dismissActiveCall();
    return true;
}

void DesktopCallWindowLauncher::logState(const QString& tag) {
    const LauncherState& s = state();
    Log::i(QStringLiteral("Desktop call state[") + tag + QStringLiteral("]: mode=") + s.mode +
           QStringLiteral(", listenerEnabled=") + (s.listenerEnabled ? QStringLiteral("true") : QStringLiteral("false")) +
           QStringLiteral(", currentUserId=") + s.currentUserId + QStringLiteral(", webview=none, listenerReady=none."));
}

}  // namespace velora
