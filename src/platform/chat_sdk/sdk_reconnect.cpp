// Keeping a signed-in session connected: after a lost link the client signs
// in again with the same signature, waiting longer after each failure.
#include "platform/chat_sdk/sdk_client.h"

#include "platform/async/liveness.h"
#include "platform/chat_sdk/sdk_notify.h"
#include "platform/logging/log_util.h"

namespace velora {

void SdkClient::linkLost(const QString& reason) {
    // An attempt under way handles its own failure.
    if (reconnecting_) return;
    reconnecting_ = true;
    reconnectAttempts_ = 0;
    sdkNotify(connectionListeners_,
              [&reason](SdkConnectionListener* l) { l->onConnectFailed(SDK_ERR_NETWORK, reason); });
    scheduleReconnect();
}

void SdkClient::scheduleReconnect() {
    const int doublings = std::min(reconnectAttempts_, 16);
    const Clock::Ms delay = std::min<Clock::Ms>(kReconnectFirstDelay * (qint64{1} << doublings), kReconnectMaxDelay);
    ++reconnectAttempts_;
    const quint64 generation = sessionGeneration_;
    reconnectTimer_.cancel();
    reconnectTimer_ = Clock::instance().singleShot(delay, this, [this, generation]() { reconnect(generation); });
}

void SdkClient::cancelReconnect() {
    reconnectTimer_.cancel();
    reconnecting_ = false;
    reconnectAttempts_ = 0;
}

QCoro::Task<> SdkClient::reconnect(quint64 generation) {
    const CallGuard guard(this);
    const std::function<bool()> current = [&guard, this, generation]() {
        return guard && loggedIn_ && reconnecting_ && sessionGeneration_ == generation;
    };
    if (!current()) co_return;
    sdkNotify(connectionListeners_, [](SdkConnectionListener* l) { l->onConnecting(); });
    if (!current()) co_return;
    const SdkCode opened = co_await openLink();
    if (!current()) co_return;
    if (!opened.ok()) {
        sdkNotify(connectionListeners_,
                  [&opened](SdkConnectionListener* l) { l->onConnectFailed(SDK_ERR_NETWORK, opened.desc); });
        if (current()) scheduleReconnect();
        co_return;
    }
    QJsonObject args{{QStringLiteral("userID"), loginUser_},
                     {QStringLiteral("userSig"), userSig_},
                     {QStringLiteral("appID"), appID_}};
    QString op = QStringLiteral("login");
    const SdkAnswer answer = co_await send(std::move(op), std::move(args));
    if (!current()) co_return;
    if (answer.code == 0) {
        cancelReconnect();
        sdkNotify(connectionListeners_, [](SdkConnectionListener* l) { l->onConnectSuccess(); });
        co_return;
    }
    if (answer.code == SDK_ERR_USER_SIG_EXPIRED || answer.code == SDK_ERR_USER_SIG_INVALID) {
        // The signature no longer opens a session: it ends here, as when it
        // expires while connected.
        Log::w(QStringLiteral("SDK 重新登录被拒绝: code=") + QString::number(answer.code));
        endSession(SDK_ERR_USER_SIG_EXPIRED, QStringLiteral("user sig expired"));
        sdkNotify(connectionListeners_, [](SdkConnectionListener* l) { l->onUserSigExpired(); });
        co_return;
    }
    dropLink();
    sdkNotify(connectionListeners_,
              [&answer](SdkConnectionListener* l) { l->onConnectFailed(answer.code, answer.desc); });
    if (current()) scheduleReconnect();
}

}  // namespace velora
