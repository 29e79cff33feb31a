/*
 * Keeps one process-wide watch on the other side of a call and ends the call when that side is
 * gone. start fills the watch and sets two repeating timers, one sending heartbeats and one
 * checking the age of the last one received. Incoming messages and status changes update or test
 * the same record. A timeout and an offline status both lead to handlePeerUnavailable, which
 * awaits the termination and then calls stop. The coroutines are started without being awaited, so
 * each must allow for the watch changing while it waits.
 */
#include "features/call/application/call_peer_heartbeat.h"

#include "core/storage/user_storage.h"
#include "features/call/application/call_auth_hooks.h"
#include "platform/chat_sdk/chat_sdk.h"
#include "platform/chat_sdk/sdk_codes.h"
#include "platform/chat_sdk/sdk_message.h"
#include "platform/chat_sdk/sdk_user.h"
#include "platform/clock/clock.h"
#include "platform/logging/log_util.h"
#include "shared/utils/ordered_json.h"

#include <QJsonDocument>
#include <QJsonParseError>

#include <chrono>
#include <exception>

namespace velora {

using HeartbeatTimeoutAction = QCoro::Task<> (*)();

// The one watch of this engine. (Not file-local: the coroutines below keep a
// reference to it.)
struct HeartbeatWatch {
    QString peer;  // empty while idle
    std::optional<QString> callId;
    // Time of receipt by the local clock, so a wrong clock on the peer's side does not matter.
    std::optional<qint64> lastHeartbeatMs;
    // Until the first heartbeat arrives no timeout can occur, so a peer that sends none is not cut
    // off by the timer.
    bool seen = false;
    // Set while a termination runs, so that further checks or status changes do not begin a second
    // one.
    bool ending = false;
    bool background = false;
    // Kept apart from peer because start changes peer first; the difference shows that an old
    // subscription has to be dropped.
    std::optional<QString> subscribedPeer;
    // Null while idle, which switches off both the timeout check and the status handling.
    HeartbeatTimeoutAction timeoutAction = nullptr;
    ClockTimer sendTimer;
    ClockTimer checkTimer;
    // Changes whenever a watch ends or moves to another peer, so that a
    // termination finishing late never stops a newer watch.
    quint64 generation = 0;
};

namespace {

const QString kForceCloseType = QStringLiteral("call_force_close");
const QString kBackground = QStringLiteral("background");

using TimeoutAction = HeartbeatTimeoutAction;
using Watch = HeartbeatWatch;

Watch& watch() {
    static Watch w;
    return w;
}

// Returns the pointer by reference so that setLink can replace it; while it is null, link falls
// back to the SDK link.
CallPeerLink*& installedLink() {
    static CallPeerLink* link = nullptr;
    return link;
}

CallPeerLink& link() {
    if (CallPeerLink* installed = installedLink()) return *installed;
    static SdkCallPeerLink sdkLink(ChatSdk::instance());
    return sdkLink;
}

QString ownUserId() {
    const std::optional<LoginResponse> info = UserStorage::instance().getLoginInfo();
    return info ? info->userId : QString();
}

// The watch's timeout action: the sign-in holder's guarded termination.
QCoro::Task<> terminateActiveCall() {
    // With no hooks the action just returns, and handlePeerUnavailable still stops the watch
    // afterwards.
    CallAuthHooks* hooks = CallAuthHooks::instance();
    if (!hooks) {
        Log::w(QStringLiteral("CallPeerHeartbeat: no active-call termination registered"));
        co_return;
    }
    const ActiveCallTerminationResult result = co_await hooks->terminateActiveCallIfNeeded();
    Log::i(QStringLiteral("CallPeerHeartbeat terminate active call: ") + toString(result));
}

std::optional<QJsonObject> parseObject(const QString& text) {
    QJsonParseError err;
    const QJsonDocument doc = QJsonDocument::fromJson(text.toUtf8(), &err);
    if (err.error != QJsonParseError::NoError || !doc.isObject()) return std::nullopt;
    return doc.object();
}

}  // namespace

// ---- the link over the chat SDK ----

QCoro::Task<int> SdkCallPeerLink::sendOnlineOnlyCustomMessage(QString data, QString receiver) {
    SdkMessageManager& messages = sdk_.messages();
    const SdkResult<SdkMessage> created = co_await messages.createCustomMessage(data, QString(), QString());
    // Without a created message nothing is sent, and the creation code is the answer in place of a
    // send code.
    if (!created.hasData()) co_return created.code;
    SdkOfflinePushInfo push;
    push.disablePush = true;
    const SdkResult<SdkMessage> sent =
        co_await messages.sendMessage(*created.data, receiver, QString(), SDK_PRIORITY_DEFAULT, true, push);
    co_return sent.code;
}

QCoro::Task<int> SdkCallPeerLink::subscribeUserStatus(QStringList userIds) {
    const SdkCode answer = co_await sdk_.base().subscribeUserStatus(userIds);
    co_return answer.code;
}

QCoro::Task<int> SdkCallPeerLink::unsubscribeUserStatus(QStringList userIds) {
    const SdkCode answer = co_await sdk_.base().unsubscribeUserStatus(userIds);
    co_return answer.code;
}

// ---- the watch ----

void CallPeerHeartbeat::start(const QString& callId, const QString& peerUserId) {
    const QString peer = peerUserId.trimmed();
    if (peer.isEmpty()) return;
    Watch& w = watch();
    // Compared before w.peer is overwritten, because the reset below depends on the old value.
    const bool samePeer = w.peer == peer;
    w.peer = peer;
    const QString id = callId.trimmed();
    if (!id.isEmpty()) w.callId = id;
    w.timeoutAction = &terminateActiveCall;
    // The same peer keeps its record, so a repeated start does not put off a timeout: with the
    // last heartbeat at 5000 ms and a start at 9000 ms, the limit is still reached at 13000 ms.
    if (!samePeer) {
        w.lastHeartbeatMs.reset();
        w.seen = false;
        w.ending = false;
        w.background = false;
        ++w.generation;
    }
    using std::chrono::milliseconds;
    // Running timers are kept, so repeated starts neither stack them nor shift their rhythm.
    if (!w.sendTimer.isActive())
        w.sendTimer = Clock::instance().repeat(milliseconds(kSendIntervalMs), nullptr, &CallPeerHeartbeat::sendTick);
    if (!w.checkTimer.isActive())
        w.checkTimer =
            Clock::instance().repeat(milliseconds(kCheckIntervalMs), nullptr, &CallPeerHeartbeat::checkPeerTimeout);
    // The first heartbeat goes out at once and does not wait for the timer.
    sendTick();
    subscribePeerStatus(peer);
    Log::i(QStringLiteral("CallPeerHeartbeat started: peer=") + peer +
           QStringLiteral(", callId=") + w.callId.value_or(QString()));
}

void CallPeerHeartbeat::updateCallId(const QString& callId) {
    const QString id = callId.trimmed();
    Watch& w = watch();
    if (id.isEmpty() || w.peer.isEmpty()) return;
    w.callId = id;
}

void CallPeerHeartbeat::stop() {
    unsubscribePeerStatus();  // forgets the subscription before it first waits
    Watch& w = watch();
    w.sendTimer.cancel();
    w.checkTimer.cancel();
    const QString peer = w.peer;
    w.peer.clear();
    w.callId.reset();
    w.lastHeartbeatMs.reset();
    w.seen = false;
    w.ending = false;
    w.background = false;
    w.timeoutAction = nullptr;
    // A termination still waiting in handlePeerUnavailable then finds another number and leaves a
    // later watch alone.
    ++w.generation;
    Log::i(QStringLiteral("CallPeerHeartbeat stopped: peer=") + peer);
}

void CallPeerHeartbeat::sendTick() {
    if (watch().peer.isEmpty()) return;
    sendHeartbeat();
}

QCoro::Task<> CallPeerHeartbeat::sendHeartbeat() {
    const Watch& w = watch();
    // Copied because the watch may be cleared or moved to another peer during the send, and the
    // log line has to name the actual receiver.
    const QString peer = w.peer;
    if (peer.isEmpty()) co_return;
    OrderedJsonObject payload;
    payload.insert(u"type", CallHeartbeatData::kType)
        .insert(u"callId", w.callId.value_or(QString()))
        .insert(u"from", ownUserId())
        .insert(u"state", QStringLiteral("active"))
        .insert(u"ts", Clock::instance().nowMs());
    CallPeerLink& target = link();
    const int code = co_await target.sendOnlineOnlyCustomMessage(payload.toJsonString(), peer);
    // A failure is only logged; the next tick sends a fresh heartbeat anyway.
    if (code != 0)
        Log::w(QStringLiteral("CallPeerHeartbeat send failed: peer=") + peer + QStringLiteral(", code=") +
               QString::number(code));
}

bool CallPeerHeartbeat::consumeIncomingMessage(const SdkMessage& message) {
    const std::optional<QJsonObject> data = parseCustomData(message);
    if (!data || !isHeartbeatCustomData(*data)) return false;
    const QString sender = message.sender.trimmed();
    Watch& w = watch();
    // The empty sender needs its own test: while idle w.peer is empty too, and the two would
    // match.
    if (sender.isEmpty() || sender != w.peer) return true;
    const QString state = data->value(QLatin1String("state")).toString();
    w.lastHeartbeatMs = Clock::instance().nowMs();
    w.seen = true;
    // The latest heartbeat decides: one with another state turns the timeout check back on.
    w.background = state == kBackground;
    Log::d(QStringLiteral("CallPeerHeartbeat received: peer=") + sender + QStringLiteral(", state=") + state +
           QStringLiteral(", callId=") + data->value(QLatin1String("callId")).toString());
    return true;
}

void CallPeerHeartbeat::checkPeerTimeout() {
    const Watch& w = watch();
    if (!w.seen || w.ending || w.background || !w.lastHeartbeatMs || !w.timeoutAction) return;
    const qint64 elapsed = Clock::instance().nowMs() - *w.lastHeartbeatMs;
    // With the last heartbeat at 10000 ms, a check at 17999 ms returns and one at 18000 ms ends
    // the call. As checks come once a second, the end may follow up to about a second after the
    // limit.
    if (elapsed < kPeerTimeoutMs) return;
    Log::w(QStringLiteral("CallPeerHeartbeat timeout: peer=") + w.peer + QStringLiteral(", elapsed=") +
           QString::number(elapsed) + QStringLiteral("ms"));
    handlePeerUnavailable(QStringLiteral("heartbeat timeout"));
}

void CallPeerHeartbeat::handleUserStatusChanged(const QList<SdkUserStatus>& statuses) {
    const Watch& w = watch();
    if (w.peer.isEmpty() || !w.timeoutAction) return;
    for (const SdkUserStatus& status : statuses) {
        if (status.userID != w.peer) continue;
        Log::i(QStringLiteral("CallPeerHeartbeat peer status changed: peer=") + w.peer + QStringLiteral(", status=") +
               QString::number(status.statusType));
        if (status.statusType == SDK_USER_STATUS_OFFLINE || status.statusType == SDK_USER_STATUS_UNLOGINED)
            handlePeerUnavailable(QStringLiteral("status=") + QString::number(status.statusType));
        // The first entry for the peer settles it. The loop must not go on, since
        // handlePeerUnavailable may already have run stop and emptied w.peer.
        return;
    }
}

QCoro::Task<> CallPeerHeartbeat::handlePeerUnavailable(QString reason) {
    Watch& w = watch();
    if (w.ending) co_return;
    // Set before the first wait, so a second report during the termination returns at the test
    // above.
    w.ending = true;
    // Compared after the wait: if this is 4 and a start for another peer has made it 5, stop is
    // not called. The same holds when stop already ran meanwhile.
    const quint64 generation = w.generation;
    Log::w(QStringLiteral("CallPeerHeartbeat peer unavailable: peer=") + w.peer + QStringLiteral(", reason=") +
           reason);
    if (const TimeoutAction action = w.timeoutAction) {
        try {
            co_await action();
        } catch (const std::exception& e) {
            Log::e(QStringLiteral("CallPeerHeartbeat timeout handler failed: ") + QString::fromUtf8(e.what()));
        }
    }
    // A watch started for another peer meanwhile is left running.
    if (watch().generation == generation) stop();
}

QCoro::Task<> CallPeerHeartbeat::subscribePeerStatus(QString peer) {
    Watch& w = watch();
    // A repeated start for the same peer sends no second subscription.
    if (w.subscribedPeer && *w.subscribedPeer == peer) co_return;
    // Has to come before the assignment below, or it would unsubscribe the new peer. It clears
    // subscribedPeer before its first wait, so it cannot wipe the new value later.
    unsubscribePeerStatus();
    w.subscribedPeer = peer;
    CallPeerLink& target = link();
    QStringList ids;
    ids.append(peer);
    const int code = co_await target.subscribeUserStatus(ids);
    Log::i(QStringLiteral("CallPeerHeartbeat subscribe peer status: peer=") + peer + QStringLiteral(", code=") +
           QString::number(code));
}

QCoro::Task<> CallPeerHeartbeat::unsubscribePeerStatus() {
    Watch& w = watch();
    const QString id = w.subscribedPeer.value_or(QString());
    // Cleared before the wait, so a second call finds nothing and does not unsubscribe twice.
    w.subscribedPeer.reset();
    if (id.isEmpty()) co_return;
    CallPeerLink& target = link();
    QStringList ids;
    ids.append(id);
    const int code = co_await target.unsubscribeUserStatus(ids);
    Log::i(QStringLiteral("CallPeerHeartbeat unsubscribe peer status: peer=") + id + QStringLiteral(", code=") +
           QString::number(code));
}

bool CallPeerHeartbeat::isForceCloseFromWatchedCall(const SdkMessage& message) {
    if (!message.customElem) return false;
    const QString text = message.customElem->data.trimmed();
    if (text.isEmpty()) return false;
    const std::optional<QJsonObject> data = parseObject(text);
    if (!data || data->value(QLatin1String("type")).toString() != kForceCloseType) return false;
    const Watch& w = watch();
    const QString sender = message.sender.trimmed();
    // The idle case is tested apart, because an empty sender would otherwise equal the empty peer.
    if (w.peer.isEmpty() || sender != w.peer) {
        Log::w(QStringLiteral("CallPeerHeartbeat ignored call_force_close: sender=") + sender);
        return false;
    }
    const QString named = data->value(QLatin1String("callId")).toString().trimmed();
    // A message naming no call passes. With "a1" watched, "a1" passes and "b2" is refused; while
    // no id is known, every named call is refused.
    if (!named.isEmpty() && named != w.callId.value_or(QString())) {
        Log::w(QStringLiteral("CallPeerHeartbeat ignored call_force_close: callId=") + named);
        return false;
    }
    return true;
}

bool CallPeerHeartbeat::isWatching() { return !watch().peer.isEmpty(); }

QString CallPeerHeartbeat::watchedPeer() { return watch().peer; }

std::optional<QString> CallPeerHeartbeat::callId() { return watch().callId; }

// The link is not owned: it must outlive its use here and any request still waiting on it.
void CallPeerHeartbeat::setLink(CallPeerLink* link) { installedLink() = link; }

// ---- recognising heartbeats ----

bool CallPeerHeartbeat::isHeartbeatMessage(const SdkMessage& message) {
    return CallHeartbeatData::isHeartbeatMessage(message);
}

bool CallPeerHeartbeat::isHeartbeatCustomData(const QJsonObject& data) {
    return CallHeartbeatData::isHeartbeatCustomData(data);
}

std::optional<QJsonObject> CallPeerHeartbeat::parseCustomData(const SdkMessage& message) {
    return CallHeartbeatData::parseCustomData(message);
}

}  // namespace velora
