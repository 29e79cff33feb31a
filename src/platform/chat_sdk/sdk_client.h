#pragma once

#include "platform/async/liveness.h"
#include "platform/chat_sdk/sdk_awaiters.h"
#include "platform/chat_sdk/sdk_codes.h"
#include "platform/chat_sdk/sdk_conversation.h"
#include "platform/chat_sdk/sdk_listeners.h"
#include "platform/chat_sdk/sdk_local_store.h"
#include "platform/chat_sdk/sdk_result.h"
#include "platform/chat_sdk/sdk_search.h"
#include "platform/chat_sdk/sdk_transport.h"
#include "platform/clock/clock.h"

#include <QHash>
#include <QJsonArray>
#include <QJsonObject>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QQueue>

#include <optional>

#include <QCoroTask>

#include <functional>
#include <memory>

namespace velora {

// The one client of the chat service behind the SDK's managers: the session
// (initialised, signed in), the link to the service, the requests in flight,
// the listeners and the device-local store of the signed-in user.
class SdkClient : public QObject {
    Q_OBJECT
public:
    using TransportFactory = std::function<std::unique_ptr<SdkTransport>()>;

    explicit SdkClient(TransportFactory factory, QObject* parent = nullptr);
    ~SdkClient() override;

    // ---- session ----
    QCoro::Task<SdkCode> initSdk(qint64 appID, int logLevel, SdkConnectionListener* listener);
    QCoro::Task<SdkCode> unInitSdk();
    QCoro::Task<SdkCode> login(QString userID, QString userSig);
    QCoro::Task<SdkCode> logout();
    bool isInitialised() const { return initialised_; }
    bool isLoggedIn() const { return loggedIn_; }
    QString loginUser() const { return loggedIn_ ? loginUser_ : QString(); }
    SdkLocalStore* localStore() const { return store_.get(); }
    // The service's time (seconds) its last sync notice of this session gave:
    // what it stamped from then on, it sent live. None before a notice that
    // says it.
    std::optional<qint64> syncServerTime() const { return loggedIn_ ? syncServerTime_ : std::nullopt; }
    // The signed-in user's name and picture as the service last told them
    // (a profile answer or change, a stored own message), so that a message
    // the service refuses still shows its sender.
    void noteSelf(const QString& userID, const QString& nickName, const QString& faceUrl);
    void fillSender(SdkMessage& message) const;

    // ---- requests ----
    // Sends one request of the signed-in session and awaits its answer. Never
    // answers inside the call: refusals (not initialised, not signed in, no
    // link) come from the event loop too.
    QCoro::Task<SdkAnswer> request(QString op, QJsonObject args);
    // An answer that needs no service, delivered from the event loop.
    static QCoro::Task<SdkAnswer> answerLater(int code, QString desc, QJsonValue data = {});
    // The code to refuse a request with before it is sent (0 = may be sent).
    SdkAnswer precondition() const;

    // A request whose data converts into T; device-local values are filled
    // into the messages of the answer.
    template <typename T>
    QCoro::Task<SdkResult<T>> call(QString op, QJsonObject args, T (*convert)(const QJsonValue&));
    QCoro::Task<SdkCode> callCode(QString op, QJsonObject args);

    void applyLocal(SdkMessage& m) const;
    void applyLocal(QList<SdkMessage>& list) const;
    // A conversation's last message is, on this device, the newest message
    // of it that never reached the service when that one is newer.
    void applyLocal(SdkConversation& c) const;
    void applyLocal(QList<SdkConversation>& list) const;
    // Tells the conversation listeners of a conversation changed on this
    // device (a send the service refused), local values applied.
    void notifyConversationChanged(SdkConversation conversation);
    void applyLocal(SdkConversationResult& r) const;
    void applyLocal(SdkMessageSearchResult& r) const;
    template <typename T>
    void applyLocal(T&) const {}

    // ---- listeners ----
    void removeConnectionListener(SdkConnectionListener* l) { connectionListeners_.removeAll(l); }
    void addConversationListener(SdkConversationListener* l);
    void removeConversationListener(SdkConversationListener* l) { conversationListeners_.removeAll(l); }
    void addAdvancedMsgListener(SdkAdvancedMsgListener* l);
    void removeAdvancedMsgListener(SdkAdvancedMsgListener* l) { messageListeners_.removeAll(l); }
    void addFriendListener(SdkFriendshipListener* l);
    void removeFriendListener(SdkFriendshipListener* l) { friendListeners_.removeAll(l); }
    void addGroupListener(SdkGroupListener* l);
    void removeGroupListener(SdkGroupListener* l) { groupListeners_.removeAll(l); }
    void removeGroupListeners() { groupListeners_.clear(); }

    // Requests without an answer after this long fail with SDK_ERR_NETWORK.
    static constexpr Clock::Ms kRequestTimeout{30000};
    // A request whose time ran out while frames read from the link still
    // wait to be handled is looked at again after this: its answer may be
    // among them, behind a burst.
    static constexpr Clock::Ms kBehindRecheck{1000};
    // Waits before the attempts to restore a lost link: doubling from the
    // first to the longest (sdk_reconnect.cpp). A link that had been up at
    // least the first wait is tried again at once.
    static constexpr Clock::Ms kReconnectFirstDelay{1000};
    static constexpr Clock::Ms kReconnectMaxDelay{30000};
    // Incoming frames are handled in slices of at most this many frames or
    // this long, whichever ends first; the event loop turns between slices,
    // so that a backlog leaves the link, its heartbeat and the window their
    // turns.
    static constexpr int kSliceFrames = 64;
    static constexpr Clock::Ms kSliceBudget{8};

private:
    struct Pending {
        std::shared_ptr<SdkWaiter> waiter;
        ClockTimer timer;
        quint64 link = 0;  // the link it went out on
    };
    // What came in and is handled in turn: a frame read from a link, or a
    // change of the link that the listeners hear after what was read before it.
    struct Incoming {
        QByteArray frame;
        std::function<void()> change;  // set for a change of the link
    };

    // Sends one request on the link. The answer to a sign-in (`signIn`) is
    // taken as soon as it is read, even while frames of an earlier link wait.
    QCoro::Task<SdkAnswer> send(QString op, QJsonObject args, bool signIn = false);
    QCoro::Task<SdkCode> openLink();
    void onTransportOpened();
    void onTransportFailed(int code, const QString& reason);
    void onTransportClosed(int code, const QString& reason);
    // Queues a frame of the link; handleIncoming works the queue off.
    void onFrame(const QByteArray& frame);
    void handleIncoming();
    void handleFrame(const QByteArray& frame);
    // Whether the frame answers the sign-in in flight.
    bool answersSignIn(const QByteArray& frame) const;
    // Runs `change` now when nothing read waits, else after what waits.
    void inTurn(std::function<void()> change);
    // Tells the connection listeners in turn (inTurn).
    void notifyConnection(std::function<void(SdkConnectionListener*)> fn);
    // Tells the connection listeners at the place of the sign-in answer being
    // handled now: after the frames read before it, before any read after it.
    void notifyAtSignIn(std::function<void(SdkConnectionListener*)> fn);
    void failPending(int code, const QString& desc);
    // Fails the requests still waiting that went out on `link`.
    void failPendingOf(quint64 link, int code, const QString& desc);
    // The time limit of request `id`, `after` from now.
    ClockTimer requestTimer(qint64 id, Clock::Ms after);
    void dropLink();
    // Ends the signed-in session on this device (store closed, link dropped).
    void endSession(int pendingCode, const QString& pendingDesc);
    // Runs fn from the event loop while this client lives.
    void post(std::function<void()> fn);

    // Reconnection of a signed-in session whose link was lost (sdk_reconnect.cpp).
    void linkLost(const QString& reason);
    // The next attempt after its wait, or on the next turn of the event loop.
    void scheduleReconnect(bool atOnce = false);
    void cancelReconnect();
    QCoro::Task<> reconnect(quint64 generation);

    // Event fan-out (sdk_event_dispatch.cpp).
    void dispatchEvent(const QString& name, const QJsonObject& data);
    void dispatchConnectionEvent(const QString& name, const QJsonObject& data);
    void dispatchConversationEvent(const QString& name, const QJsonObject& data);
    void dispatchMessageEvent(const QString& name, const QJsonObject& data);
    void dispatchFriendEvent(const QString& name, const QJsonObject& data);
    void dispatchGroupEvent(const QString& name, const QJsonObject& data);

    TransportFactory factory_;
    std::unique_ptr<SdkTransport> transport_;
    std::shared_ptr<SdkWaiter> openWaiter_;
    QHash<qint64, Pending> pending_;
    QQueue<Incoming> incoming_;     // received and not handled yet, oldest first
    bool incomingPosted_ = false;   // a slice of incoming_ is due from the event loop
    qint64 nextRequestId_ = 1;
    quint64 link_ = 0;              // moves on at every link opened
    qint64 signInId_ = -1;          // the sign-in request in flight, else -1
    // While the sign-in answer is handled: whether it was taken ahead of
    // frames read before it (they still wait in incoming_) or at the head of
    // incoming_ (what waits there was read after it).
    bool signInTakenAhead_ = false;

    bool initialised_ = false;
    bool loggedIn_ = false;
    bool loggingIn_ = false;
    qint64 appID_ = 0;
    QString loginUser_;
    QString selfNickName_;
    QString selfFaceUrl_;
    QString userSig_;              // kept to sign in again after a lost link; never logged
    bool reconnecting_ = false;    // from a lost link until the service accepts the login again
    int reconnectAttempts_ = 0;
    qint64 linkUpAtMs_ = 0;        // when the service last accepted the session
    std::optional<qint64> syncServerTime_;
    ClockTimer reconnectTimer_;
    quint64 sessionGeneration_ = 0;  // moves on at every end of a session
    // The newest change to messages (revoke, modification) the session heard
    // of, passed back at each sign-in after a lost link so that the service
    // tells what changed meanwhile; -1 while the service named none.
    qint64 changeSeq_ = -1;
    // Takes the service's newest change from a sign-in answer: the first
    // point of a session, or a lower one when the service no longer holds
    // the later ones.
    void takeChangeHead(const QJsonValue& answerData);
    // Moves the point on to a change event's place.
    void noteChange(const QJsonObject& eventData);
    std::unique_ptr<SdkLocalStore> store_;

    QList<SdkConnectionListener*> connectionListeners_;
    QList<SdkConversationListener*> conversationListeners_;
    QList<SdkAdvancedMsgListener*> messageListeners_;
    QList<SdkFriendshipListener*> friendListeners_;
    QList<SdkGroupListener*> groupListeners_;
};

template <typename T>
QCoro::Task<SdkResult<T>> SdkClient::call(QString op, QJsonObject args, T (*convert)(const QJsonValue&)) {
    const CallGuard guard(this);
    SdkAnswer answer = co_await request(std::move(op), std::move(args));
    SdkResult<T> result;
    result.code = answer.code;
    result.desc = answer.desc;
    if (answer.code == 0 && answer.hasData()) {
        T value = convert(answer.data);
        if (guard) applyLocal(value);
        result.data = std::move(value);
    }
    co_return result;
}

// Converters of answer data into records.
template <typename T>
T sdkObjectOf(const QJsonValue& v) {
    return T::fromJson(v.toObject());
}

template <typename T>
QList<T> sdkArrayOf(const QJsonValue& v) {
    QList<T> out;
    for (const auto& item : v.toArray())
        if (item.isObject()) out.append(T::fromJson(item.toObject()));
    return out;
}

QStringList sdkStringsOf(const QJsonValue& v);
QString sdkStringOf(const QJsonValue& v);

}  // namespace velora
