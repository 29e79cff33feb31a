// Keeping a signed-in session connected: after a lost link the client signs
// in again with the same signature, waiting longer after each failure. The
// listeners hear of the link in turn with the frames read before: its loss
// after what the lost link brought, its return after that too, while the
// link itself serves again as soon as the service accepts the session.
#include "platform/chat_sdk/sdk_client.h"

#include "platform/async/liveness.h"
#include "platform/chat_sdk/sdk_json_util.h"
#include "platform/chat_sdk/sdk_notify.h"
#include "platform/logging/log_util.h"

namespace velora {

void SdkClient::linkLost(const QString& reason) {
    // An attempt under way handles its own failure.
    if (reconnecting_) return;
    reconnecting_ = true;
    reconnectAttempts_ = 0;
    notifyConnection([reason](SdkConnectionListener* l) { l->onConnectFailed(SDK_ERR_NETWORK, reason); });
    // A link that had served a while is tried again at once; one lost as
    // soon as it came up waits first, so that a service that drops every
    // link is not asked again and again.
    scheduleReconnect(Clock::instance().nowMs() - linkUpAtMs_ >= kReconnectFirstDelay.count());
}

void SdkClient::scheduleReconnect(bool atOnce) {
    Clock::Ms delay{0};
    if (!atOnce) {
        const int doublings = std::min(reconnectAttempts_, 16);
        delay = std::min<Clock::Ms>(kReconnectFirstDelay * (qint64{1} << doublings), kReconnectMaxDelay);
        ++reconnectAttempts_;
    }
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
    notifyConnection([](SdkConnectionListener* l) { l->onConnecting(); });
    if (!current()) co_return;
    const SdkCode opened = co_await openLink();
    if (!current()) co_return;
    if (!opened.ok()) {
        const QString desc = opened.desc;
        notifyConnection([desc](SdkConnectionListener* l) { l->onConnectFailed(SDK_ERR_NETWORK, desc); });
        if (current()) scheduleReconnect();
        co_return;
    }
    QJsonObject args{{QStringLiteral("userID"), loginUser_},
                     {QStringLiteral("userSig"), userSig_},
                     {QStringLiteral("appID"), appID_}};
    if (changeSeq_ >= 0) args.insert(QStringLiteral("changesSince"), changeSeq_);
    QString op = QStringLiteral("login");
    const SdkAnswer answer = co_await send(std::move(op), std::move(args), true);
    if (!current()) co_return;
    if (answer.code == 0) {
        cancelReconnect();
        linkUpAtMs_ = Clock::instance().nowMs();
        takeChangeHead(answer.data);
        // The session is back at the answer's place among the frames: the
        // listeners hear it after what the old link brought and before what
        // the new one brings (its sync notice, messages sent meanwhile).
        notifyAtSignIn([](SdkConnectionListener* l) { l->onConnectSuccess(); });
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
    const int code = answer.code;
    const QString desc = answer.desc;
    notifyConnection([code, desc](SdkConnectionListener* l) { l->onConnectFailed(code, desc); });
    if (current()) scheduleReconnect();
}

void SdkClient::takeChangeHead(const QJsonValue& answerData) {
    const std::optional<qint64> head = SdkJson::optInteger(answerData.toObject(), "changeSeq");
    if (!head || *head < 0) return;
    // A point the service is past stays: the changes after it come as events
    // right after this answer and move it on as they are handled.
    if (changeSeq_ < 0 || *head < changeSeq_) changeSeq_ = *head;
}

void SdkClient::noteChange(const QJsonObject& eventData) {
    const std::optional<qint64> seq = SdkJson::optInteger(eventData, "changeSeq");
    if (seq && *seq > changeSeq_) changeSeq_ = *seq;
}

}  // namespace velora
