/*
 * Runs one user's session over a replaceable link. A request goes out as a JSON frame with a
 * numeric id, and its coroutine waits in pending_ until the answer with that id, its timer, or the
 * end of the link or session completes it. Received frames are queued in incoming_ and worked off
 * in slices from the event loop; connection events queue behind them so that listeners hear things
 * in order. initSdk() must come before login(), and login() before request(). Coroutines that
 * touch members after a wait check a CallGuard first, since the client may be gone by then.
 */
#include "platform/chat_sdk/sdk_client.h"

#include "platform/async/liveness.h"
#include "platform/chat_sdk/sdk_notify.h"
#include "platform/logging/log_util.h"

#include <QJsonArray>
#include <QJsonDocument>

namespace velora {

SdkClient::SdkClient(TransportFactory factory, QObject* parent) : QObject(parent), factory_(std::move(factory)) {}

SdkClient::~SdkClient() {
    // Coroutines still waiting resume later with a refusal; they must not
    // resume while this object is being torn down.
    const SdkAnswer gone{SDK_ERR_SDK_NOT_INIT, QStringLiteral("sdk destroyed"), {}};
    for (auto& p : pending_) {
        p.timer.cancel();
        // The completion is posted to the application object, not to this one, so it still runs
        // after the client is gone.
        SdkWaiter::completeLater(p.waiter, gone);
    }
    pending_.clear();
    reconnectTimer_.cancel();
    if (openWaiter_) SdkWaiter::completeLater(std::exchange(openWaiter_, nullptr), gone);
    if (transport_) {
        // Disconnected before close(), so that a signal emitted while closing cannot reach a
        // half-destroyed client.
        disconnect(transport_.get(), nullptr, this, nullptr);
        transport_->close();
    }
}

// ---------------------------------------------------------------- session

QCoro::Task<SdkCode> SdkClient::initSdk(qint64 appID, int /*logLevel*/, SdkConnectionListener* listener) {
    if (!factory_) {
        SdkPostedResume resume;
        co_await resume;
        co_return SdkCode{SDK_ERR_FAILED, QStringLiteral("no link to the chat service")};
    }
    // A repeated call keeps the first id: initSdk(1, ...) followed by initSdk(2, ...) leaves 1 in
    // use until unInitSdk() has run.
    if (!initialised_) {
        initialised_ = true;
        appID_ = appID;
    }
    if (listener && !connectionListeners_.contains(listener)) connectionListeners_.append(listener);
    SdkPostedResume resume;
    co_await resume;
    co_return SdkCode{};
}

QCoro::Task<SdkCode> SdkClient::unInitSdk() {
    const CallGuard guard(this);
    if (loggedIn_) {
        co_await logout();
        // With the client gone there is nothing left to clear.
        if (!guard) co_return SdkCode{};
    }
    initialised_ = false;
    loggingIn_ = false;
    connectionListeners_.clear();
    conversationListeners_.clear();
    messageListeners_.clear();
    friendListeners_.clear();
    groupListeners_.clear();
    failPending(SDK_ERR_SDK_NOT_INIT, QStringLiteral("sdk not init"));
    dropLink();
    SdkPostedResume resume;
    co_await resume;
    co_return SdkCode{};
}

// Checks the arguments, ends an earlier session, opens a new link and signs in on it. The session
// members are set only once the service has answered 0, so a failed attempt leaves the client
// signed out.
QCoro::Task<SdkCode> SdkClient::login(QString userID, QString userSig) {
    const CallGuard guard(this);
    SdkPostedResume resume;
    if (!initialised_) {
        co_await resume;
        co_return SdkCode{SDK_ERR_SDK_NOT_INIT, QStringLiteral("sdk not init")};
    }
    if (userID.trimmed().isEmpty() || userSig.isEmpty()) {
        co_await resume;
        co_return SdkCode{SDK_ERR_INVALID_PARAMETERS, QStringLiteral("invalid parameter")};
    }
    if (loggingIn_) {
        co_await resume;
        co_return SdkCode{SDK_ERR_FAILED, QStringLiteral("a login is already running")};
    }
    // The same user on a working link needs no new sign-in. Another user, or a link that is lost
    // or being restored, goes on below and has the old session ended first.
    if (loggedIn_ && loginUser_ == userID && !reconnecting_ && transport_ && transport_->isOpen()) {
        co_await resume;
        co_return SdkCode{};
    }
    // Set before the waits below, so that a second login() made during them is refused. An exit
    // after this point must clear it again if the client still exists.
    loggingIn_ = true;
    if (loggedIn_) {
        co_await logout();
        if (!guard) co_return SdkCode{SDK_ERR_SDK_NOT_INIT, QStringLiteral("sdk destroyed")};
    }
    // Posted because a coroutine runs inside the caller's call until its first wait, and listeners
    // should not be called from there.
    post([this]() { sdkNotify(connectionListeners_, [](SdkConnectionListener* l) { l->onConnecting(); }); });
    const SdkCode opened = co_await openLink();
    if (!guard) co_return SdkCode{SDK_ERR_SDK_NOT_INIT, QStringLiteral("sdk destroyed")};
    if (!opened.ok()) {
        loggingIn_ = false;
        sdkNotify(connectionListeners_,
                  [&opened](SdkConnectionListener* l) { l->onConnectFailed(opened.code, opened.desc); });
        // The listeners were given the link's own code; the caller gets the general network error
        // with the same text.
        co_return SdkCode{SDK_ERR_NETWORK, opened.desc};
    }
    QJsonObject args{{QStringLiteral("userID"), userID},
                     {QStringLiteral("userSig"), userSig},
                     {QStringLiteral("appID"), appID_}};
    // Arguments of an awaited call are named locals: g++ 12 destroys
    // temporaries of a co_await expression twice.
    QString op = QStringLiteral("login");
    const SdkAnswer answer = co_await send(std::move(op), std::move(args), true);
    if (!guard) co_return SdkCode{SDK_ERR_SDK_NOT_INIT, QStringLiteral("sdk destroyed")};
    loggingIn_ = false;
    if (answer.code != 0) {
        // A refused sign-in leaves no session that could use the link.
        dropLink();
        co_return SdkCode{answer.code, answer.desc};
    }
    // From here until endSession() the applyLocal() overloads have a store to work with.
    store_ = std::make_unique<SdkLocalStore>(userID);
    loggedIn_ = true;
    loginUser_ = userID;
    userSig_ = userSig;
    linkUpAtMs_ = Clock::instance().nowMs();
    changeSeq_ = -1;
    takeChangeHead(answer.data);
    notifyAtSignIn([](SdkConnectionListener* l) { l->onConnectSuccess(); });
    co_return SdkCode{};
}

QCoro::Task<SdkCode> SdkClient::logout() {
    const CallGuard guard(this);
    if (!loggedIn_) {
        SdkPostedResume resume;
        co_await resume;
        co_return SdkCode{};
    }
    // The session ends on this device whatever the service answers.
    QString op = QStringLiteral("logout");
    QJsonObject args;
    co_await send(std::move(op), std::move(args));
    if (!guard) co_return SdkCode{};
    // Checked again because the session may have ended in another way while the answer was
    // awaited.
    if (loggedIn_) endSession(SDK_ERR_NOT_LOGGED_IN, QStringLiteral("logged out"));
    co_return SdkCode{};
}

void SdkClient::noteSelf(const QString& userID, const QString& nickName, const QString& faceUrl) {
    // An answer that arrives after the session ended, or that describes somebody else, must not
    // change the sender details.
    if (!loggedIn_ || userID != loginUser_) return;
    selfNickName_ = nickName;
    selfFaceUrl_ = faceUrl;
}

// Fills in only what is empty, so a name or picture the message already carries is kept.
void SdkClient::fillSender(SdkMessage& message) const {
    if (message.nickName.isEmpty()) message.nickName = selfNickName_;
    if (message.faceUrl.isEmpty()) message.faceUrl = selfFaceUrl_;
}

// Clears all that belongs to the user, then fails the waiting requests and drops the link. The
// callers' coroutines are resumed later from the event loop, so they find the session fully ended.
void SdkClient::endSession(int pendingCode, const QString& pendingDesc) {
    loggedIn_ = false;
    loginUser_.clear();
    syncServerTime_.reset();
    selfNickName_.clear();
    selfFaceUrl_.clear();
    userSig_.clear();
    changeSeq_ = -1;
    ++sessionGeneration_;
    cancelReconnect();
    store_.reset();
    // What the ended session's link brought is no longer anybody's.
    incoming_.clear();
    // Clearing the queue may have dropped a waiting failPendingOf(), so the requests of every link
    // are failed here; otherwise those callers would wait for their time-outs.
    failPending(pendingCode, pendingDesc);
    dropLink();
}

// ---------------------------------------------------------------- link

QCoro::Task<SdkCode> SdkClient::openLink() {
    dropLink();
    // Numbers the links so that requests can be told apart by the one that carried them.
    ++link_;
    transport_ = factory_ ? factory_() : nullptr;
    if (!transport_) {
        QString desc = QStringLiteral("no link to the chat service");
        const SdkAnswer a = co_await answerLater(SDK_ERR_NETWORK, std::move(desc));
        co_return SdkCode{a.code, a.desc};
    }
    connect(transport_.get(), &SdkTransport::opened, this, &SdkClient::onTransportOpened);
    connect(transport_.get(), &SdkTransport::failed, this, &SdkClient::onTransportFailed);
    connect(transport_.get(), &SdkTransport::closed, this, &SdkClient::onTransportClosed);
    connect(transport_.get(), &SdkTransport::frameReceived, this, &SdkClient::onFrame);
    auto waiter = std::make_shared<SdkWaiter>();
    // Stored before open(), because the transport may report its result at once. The waiter is
    // then already done and the await below does not suspend.
    openWaiter_ = waiter;
    transport_->open();
    SdkWaiterAwaiter awaiter{waiter};
    const SdkAnswer a = co_await awaiter;
    co_return SdkCode{a.code, a.desc};
}

void SdkClient::dropLink() {
    // Whoever still waits for this link to open gets an answer too, but only after the present
    // call has returned.
    if (openWaiter_)
        SdkWaiter::completeLater(std::exchange(openWaiter_, nullptr),
                                 SdkAnswer{SDK_ERR_NETWORK, QStringLiteral("link closed"), {}});
    if (!transport_) return;
    // Without this, close() could come back through onTransportClosed() and be taken for a lost
    // connection.
    disconnect(transport_.get(), nullptr, this, nullptr);
    transport_->close();
    // The transport may be emitting right now: delete it from the event loop.
    transport_.release()->deleteLater();
}

void SdkClient::onTransportOpened() {
    // The member is emptied before completing, because the resumed coroutine runs right here and
    // may open another link with a waiter of its own.
    if (auto w = std::exchange(openWaiter_, nullptr)) w->complete(SdkAnswer{});
}

void SdkClient::onTransportFailed(int /*code*/, const QString& reason) {
    if (auto w = std::exchange(openWaiter_, nullptr)) w->complete(SdkAnswer{SDK_ERR_NETWORK, reason, {}});
}

void SdkClient::onTransportClosed(int /*code*/, const QString& reason) {
    Log::w(QStringLiteral("SDK 连接断开: ") + reason);
    if (auto w = std::exchange(openWaiter_, nullptr)) w->complete(SdkAnswer{SDK_ERR_NETWORK, reason, {}});
    // What the link brought before it closed is still handled first, in its
    // order: an answer already read is an answer, not a request lost with
    // the link. The link's other requests fail after it. The way back does
    // not wait for that: the reconnect starts now.
    const quint64 ended = link_;
    inTurn([this, ended]() { failPendingOf(ended, SDK_ERR_NETWORK, QStringLiteral("connection lost")); });
    if (loggedIn_) linkLost(reason);
}

void SdkClient::failPending(int code, const QString& desc) {
    // The map is emptied first, so requests made from now on are not caught up in this failure.
    const auto pending = std::exchange(pending_, {});
    for (auto p : pending) {
        p.timer.cancel();
        SdkWaiter::completeLater(p.waiter, SdkAnswer{code, desc, {}});
    }
}

// Fails the requests of one link only. If link 3 closes and link 4 is in use by the time this runs
// from the queue, requests marked 3 fail and those marked 4 go on waiting.
void SdkClient::failPendingOf(quint64 link, int code, const QString& desc) {
    for (auto it = pending_.begin(); it != pending_.end();) {
        if (it->link != link) {
            ++it;
            continue;
        }
        it->timer.cancel();
        // Completing later keeps a resumed caller from changing pending_ during this loop.
        SdkWaiter::completeLater(it->waiter, SdkAnswer{code, desc, {}});
        it = pending_.erase(it);
    }
}

// Runs the change at once when nothing is queued, otherwise behind the frames that arrived before
// it.
void SdkClient::inTurn(std::function<void()> change) {
    if (incoming_.isEmpty()) {
        change();
        return;
    }
    // No post is needed: onFrame() scheduled handleIncoming() when the queue began to fill, or it
    // is running now.
    incoming_.enqueue(Incoming{{}, std::move(change)});
}

void SdkClient::notifyConnection(std::function<void(SdkConnectionListener*)> fn) {
    // The listener list is read when the event is delivered, so a listener removed while it was
    // queued is not called.
    inTurn([this, fn = std::move(fn)]() { sdkNotify(connectionListeners_, fn); });
}

void SdkClient::notifyAtSignIn(std::function<void(SdkConnectionListener*)> fn) {
    // Taken at the head of the queue, everything still waiting came after
    // the answer: the listeners hear it first. Taken ahead, what waits came
    // before it and is handed on first.
    if (signInTakenAhead_) {
        notifyConnection(std::move(fn));
        return;
    }
    sdkNotify(connectionListeners_, fn);
}

void SdkClient::post(std::function<void()> fn) {
    // Bound to this object, so Qt drops the call if the client is destroyed first. Completions of
    // waiters must not depend on that and go through the application object instead.
    QMetaObject::invokeMethod(this, std::move(fn), Qt::QueuedConnection);
}

// ---------------------------------------------------------------- requests

SdkAnswer SdkClient::precondition() const {
    // Code 0 means that a request may be sent. The order decides which refusal is given: before
    // initialisation it is "not init", even though the user is not signed in either.
    if (!initialised_) return {SDK_ERR_SDK_NOT_INIT, QStringLiteral("sdk not init"), {}};
    if (!loggedIn_) return {SDK_ERR_NOT_LOGGED_IN, QStringLiteral("not logged in"), {}};
    // While reconnecting, the new link may already be open but not yet signed in, so an open
    // transport alone is not enough.
    if (reconnecting_ || !transport_ || !transport_->isOpen())
        return {SDK_ERR_NETWORK, QStringLiteral("no connection"), {}};
    return {};
}

QCoro::Task<SdkAnswer> SdkClient::answerLater(int code, QString desc, QJsonValue data) {
    // Refusals take this way so that a caller sees them from the event loop, just as it would a
    // real answer.
    SdkPostedResume resume;
    co_await resume;
    co_return SdkAnswer{code, desc, data};
}

QCoro::Task<SdkAnswer> SdkClient::request(QString op, QJsonObject args) {
    const SdkAnswer refusal = precondition();
    if (refusal.code != 0) {
        QString desc = refusal.desc;
        const SdkAnswer a = co_await answerLater(refusal.code, std::move(desc));
        co_return a;
    }
    const SdkAnswer a = co_await send(std::move(op), std::move(args));
    co_return a;
}

QCoro::Task<SdkCode> SdkClient::callCode(QString op, QJsonObject args) {
    const SdkAnswer a = co_await request(std::move(op), std::move(args));
    co_return SdkCode{a.code, a.desc};
}

// Needs an open link but no session, which is why login() can use it where request() would refuse.
// The waiter is shared between this coroutine and pending_, so it outlives the removal of the
// entry.
QCoro::Task<SdkAnswer> SdkClient::send(QString op, QJsonObject args, bool signIn) {
    if (!transport_ || !transport_->isOpen()) {
        QString desc = QStringLiteral("no connection");
        const SdkAnswer a = co_await answerLater(SDK_ERR_NETWORK, std::move(desc));
        co_return a;
    }
    const qint64 id = nextRequestId_++;
    auto waiter = std::make_shared<SdkWaiter>();
    Pending pending;
    pending.waiter = waiter;
    pending.link = link_;
    if (signIn) signInId_ = id;
    pending.timer = requestTimer(id, kRequestTimeout);
    // Entered before the frame is sent, so that even an answer arriving during sendFrame() finds
    // its request.
    pending_.insert(id, pending);
    const QJsonObject frame{{QStringLiteral("id"), id}, {QStringLiteral("op"), op}, {QStringLiteral("args"), args}};
    transport_->sendFrame(QJsonDocument(frame).toJson(QJsonDocument::Compact));
    SdkWaiterAwaiter awaiter{waiter};
    const SdkAnswer a = co_await awaiter;
    co_return a;
}

// The id is looked up when the timer fires, so a request answered in the meantime is simply not
// found.
ClockTimer SdkClient::requestTimer(qint64 id, Clock::Ms after) {
    return Clock::instance().singleShot(after, this, [this, id]() {
        auto it = pending_.find(id);
        if (it == pending_.end()) return;
        if (!incoming_.isEmpty()) {
            // Still working through what the link brought: the answer is not late yet.
            it->timer = requestTimer(id, kBehindRecheck);
            return;
        }
        auto w = it->waiter;
        // Removed before completing: the resumed caller may send again at once and change the map,
        // which would leave the iterator invalid.
        pending_.erase(it);
        w->complete(SdkAnswer{SDK_ERR_NETWORK, QStringLiteral("request timed out"), {}});
    });
}

void SdkClient::onFrame(const QByteArray& bytes) {
    // A new link's sign-in answer is taken at once: it carries nothing the
    // frames of the earlier link still waiting could be ordered against, and
    // with it the link serves again while they are worked off.
    if (!incoming_.isEmpty() && answersSignIn(bytes)) {
        // Handling the answer resumes login() within this call, and what runs there may destroy
        // the client, so the flag is reset only if it still exists.
        const QPointer<SdkClient> self(this);
        // Tells notifyAtSignIn(), reached inside handleFrame(), that older frames are still
        // waiting.
        signInTakenAhead_ = true;
        handleFrame(bytes);
        if (self) signInTakenAhead_ = false;
        return;
    }
    incoming_.enqueue(Incoming{bytes, {}});
    // One posted call works off the whole queue, so a burst of frames does not post one call each.
    if (incomingPosted_) return;
    incomingPosted_ = true;
    post([this]() { handleIncoming(); });
}

// Handles queued items until the slice's frame count or time budget is used up, then posts itself
// for the rest.
void SdkClient::handleIncoming() {
    incomingPosted_ = false;
    const QPointer<SdkClient> self(this);
    const qint64 start = Clock::instance().nowMs();
    int handled = 0;
    while (!incoming_.isEmpty()) {
        // At least one item is handled per turn, however slow. If the first one uses up the
        // budget, handled is 1 at the next check and the rest is posted.
        if (handled == kSliceFrames || (handled > 0 && Clock::instance().nowMs() - start >= kSliceBudget.count())) {
            // The rest after the event loop's other work: the socket's
            // reads, the timers, the window.
            incomingPosted_ = true;
            post([this]() { handleIncoming(); });
            return;
        }
        // Taken out of the queue before it is handled, because the handler may end the session and
        // clear the queue.
        const Incoming next = incoming_.dequeue();
        if (next.change)
            next.change();
        else
            handleFrame(next.frame);
        // A listener may have ended this client.
        if (!self) return;
        ++handled;
    }
}

bool SdkClient::answersSignIn(const QByteArray& bytes) const {
    // These cheap checks come first so that frames are parsed an extra time only while a sign-in
    // is unanswered; handleFrame() removes the entry once it is.
    if (signInId_ < 0 || !pending_.contains(signInId_)) return false;
    const QJsonObject frame = QJsonDocument::fromJson(bytes).object();
    return !frame.contains(QLatin1String("event")) && frame.value(QLatin1String("id")).toInteger(-1) == signInId_;
}

// A frame with a string "event" is an event; any other object is taken as an answer and matched by
// id. An answer whose code is missing or not a number reaches the caller as SDK_ERR_FAILED.
void SdkClient::handleFrame(const QByteArray& bytes) {
    const QJsonDocument doc = QJsonDocument::fromJson(bytes);
    if (!doc.isObject()) {
        Log::w(QStringLiteral("SDK 收到无法解析的帧, 长度 ") + QString::number(bytes.size()));
        return;
    }
    const QJsonObject frame = doc.object();
    const QJsonValue event = frame.value(QLatin1String("event"));
    if (event.isString()) {
        dispatchEvent(event.toString(), frame.value(QLatin1String("data")).toObject());
        return;
    }
    const qint64 id = frame.value(QLatin1String("id")).toInteger(-1);
    auto it = pending_.find(id);
    // The answer came after its request had timed out or failed, so nobody waits for it.
    if (it == pending_.end()) return;
    // Copied and removed before completing, since the resumed caller may change the map or destroy
    // the client.
    Pending p = it.value();
    pending_.erase(it);
    p.timer.cancel();
    // Resumes the caller; nothing of this object is used afterwards.
    p.waiter->complete(SdkAnswer{frame.value(QLatin1String("code")).toInt(SDK_ERR_FAILED),
                                 frame.value(QLatin1String("desc")).toString(), frame.value(QLatin1String("data"))});
}

// ---------------------------------------------------------------- local values

void SdkClient::applyLocal(SdkMessage& m) const {
    // Without a session there is no store, and the value stays as the service gave it.
    if (store_) store_->apply(m);
}

void SdkClient::applyLocal(QList<SdkMessage>& list) const {
    if (store_) store_->apply(list);
}

namespace {
// A message that never reached the service is the conversation's last
// message on this device when it is the newer one.
void takeNewerUnsent(SdkConversation& c, const QHash<QString, SdkMessage>& unsent) {
    const auto kept = unsent.constFind(c.conversationID);
    if (kept == unsent.constEnd()) return;
    // A tie goes to the unsent message: with both timestamps at 120 it replaces the service's, at
    // 119 it does not. A conversation without a last message takes it in any case.
    if (!c.lastMessage || kept->timestamp >= c.lastMessage->timestamp) c.lastMessage = *kept;
}
}  // namespace

void SdkClient::applyLocal(SdkConversation& c) const {
    if (!store_) return;
    if (c.lastMessage) store_->apply(*c.lastMessage);
    takeNewerUnsent(c, store_->newestUnsent());
}

void SdkClient::applyLocal(QList<SdkConversation>& list) const {
    if (!store_) return;
    // Fetched once for the whole list rather than per conversation.
    const QHash<QString, SdkMessage> unsent = store_->newestUnsent();
    for (auto& c : list) {
        if (c.lastMessage) store_->apply(*c.lastMessage);
        takeNewerUnsent(c, unsent);
    }
}

// Works on its own copy, so the local values reach the listeners but not the caller's object.
void SdkClient::notifyConversationChanged(SdkConversation conversation) {
    applyLocal(conversation);
    const QList<SdkConversation> list{conversation};
    sdkNotify(conversationListeners_, [&list](SdkConversationListener* l) { l->onConversationChanged(list); });
}

void SdkClient::applyLocal(SdkConversationResult& r) const { applyLocal(r.conversationList); }

void SdkClient::applyLocal(SdkMessageSearchResult& r) const {
    for (auto& item : r.messageSearchResultItems) applyLocal(item.messageList);
}

// ---------------------------------------------------------------- listeners

void SdkClient::addConversationListener(SdkConversationListener* l) {
    // A listener added twice is kept once, so it hears an event once. The pointer is not owned and
    // must be removed before its object goes.
    if (l && !conversationListeners_.contains(l)) conversationListeners_.append(l);
}

void SdkClient::addAdvancedMsgListener(SdkAdvancedMsgListener* l) {
    if (l && !messageListeners_.contains(l)) messageListeners_.append(l);
}

void SdkClient::addFriendListener(SdkFriendshipListener* l) {
    if (l && !friendListeners_.contains(l)) friendListeners_.append(l);
}

void SdkClient::addGroupListener(SdkGroupListener* l) {
    if (l && !groupListeners_.contains(l)) groupListeners_.append(l);
}

// Skips what is not a string: ["a", 3, "b"] gives a and b, and a value that is not an array gives
// an empty list.
QStringList sdkStringsOf(const QJsonValue& v) {
    QStringList out;
    for (const auto& item : v.toArray())
        if (item.isString()) out.append(item.toString());
    return out;
}

// A value that is not a string gives an empty one.
QString sdkStringOf(const QJsonValue& v) { return v.toString(); }

}  // namespace velora
