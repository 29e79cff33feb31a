/*
 * Runs the chat SDK's life for the application and turns its connection events into state changes,
 * chat reloads or a forced sign-out. The SDK calls the nested Listeners object, which passes its
 * callbacks straight to the manager. The other listeners are registered only after initSDK has
 * succeeded, and dispose takes them off before it un-initialises the SDK. A successful connect
 * opens the sync window and the end of the sync closes it; the notification rules read that flag
 * together with the start time kept beside it.
 */
#include "im/im_listener/im_listener_manager.h"

#include "core/config/app_config.h"
#include "im/im_listener/im_auth_gateway.h"
#include "im/im_listener/im_call_ports.h"
#include "im/im_listener/im_lock_port.h"
#include "im/im_listener/im_state_holders.h"
#include "im/im_listener/im_ui_ports.h"
#include "im/im_managers/conversation_manager.h"
#include "im/im_managers/friendship_manager.h"
#include "im/im_managers/im_sdk.h"
#include "im/im_managers/message_manager.h"
#include "platform/async/liveness.h"
#include "platform/chat_sdk/chat_sdk.h"
#include "platform/clock/clock.h"
#include "platform/state/provider_container.h"
#include "platform/logging/log_util.h"

#include <QWidget>

#include <exception>

namespace velora {

// The SDK's listeners of one manager, handing every callback to it.
class IMListenerManager::Listeners final : public SdkConnectionListener,
                                           public SdkConversationListener,
                                           public SdkAdvancedMsgListener,
                                           public SdkFriendshipListener,
                                           public SdkGroupListener {
public:
    explicit Listeners(IMListenerManager& m) : m_(m) {}

    // The accessors name one object through different bases. With multiple inheritance each base
    // can have its own address, so a listener has to be registered and removed through the same
    // interface for the SDK to recognise the pointer.
    SdkConnectionListener* connection() { return this; }
    SdkConversationListener* conversation() { return this; }
    SdkAdvancedMsgListener* message() { return this; }
    SdkFriendshipListener* friendship() { return this; }
    SdkGroupListener* group() { return this; }

    // The forwards are plain calls, so the manager's handler runs inside the SDK's callback and
    // the arguments it gets by reference may be gone once it returns. A handler that defers work
    // has to copy what it needs.
    void onConnecting() override { m_.onConnecting(); }
    void onConnectSuccess() override { m_.onConnectSuccess(); }
    void onConnectFailed(int code, const QString& error) override { m_.onConnectFailed(code, error); }
    void onKickedOffline() override { m_.onKickedOffline(); }
    void onUserSigExpired() override { m_.onUserSigExpired(); }
    void onSelfInfoUpdated(const SdkUserFullInfo& info) override { m_.onSelfInfoUpdated(info); }
    void onUserStatusChanged(const QList<SdkUserStatus>& statuses) override { m_.onUserStatusChanged(statuses); }

    void onSyncServerFinish() override { m_.onSyncServerFinish(); }
    void onNewConversation(const QList<SdkConversation>& list) override { m_.onNewConversation(list); }
    void onConversationChanged(const QList<SdkConversation>& list) override { m_.onConversationChanged(list); }

    void onRecvNewMessage(const SdkMessage& message) override { m_.onRecvNewMessage(message); }
    void onRecvMessageModified(const SdkMessage& message) override { m_.onRecvMessageModified(message); }
    void onRecvMessageReadReceipts(const QList<SdkMessageReceipt>& receipts) override {
        m_.onRecvMessageReadReceipts(receipts);
    }
    void onRecvMessageRevoked(const QString& msgID) override { m_.onRecvMessageRevoked(msgID); }
    void onRecvMessageRevokedWithInfo(const QString& msgID, const SdkUserFullInfo& operateUser,
                                      const QString& reason) override {
        m_.onRecvMessageRevokedWithInfo(msgID, operateUser, reason);
    }

    void onFriendApplicationListAdded(const QList<SdkFriendApplication>& list) override {
        m_.onFriendApplicationListAdded(list);
    }
    void onFriendApplicationListDeleted(const QStringList& userIDs) override {
        m_.onFriendApplicationListDeleted(userIDs);
    }
    void onFriendListAdded(const QList<SdkFriendInfo>& friends) override { m_.onFriendListAdded(friends); }
    void onFriendListDeleted(const QStringList& userIDs) override { m_.onFriendListDeleted(userIDs); }
    void onFriendInfoChanged(const QList<SdkFriendInfo>& friends) override { m_.onFriendInfoChanged(friends); }

    // The member passed second is dropped here and in the next two forwards: the manager's group
    // handlers take no such argument.
    void onGroupDismissed(const QString& groupID, const SdkGroupMemberInfo&) override { m_.onGroupDismissed(groupID); }
    void onMemberInvited(const QString& groupID, const SdkGroupMemberInfo&,
                         const QList<SdkGroupMemberInfo>& members) override {
        m_.onMemberInvited(groupID, members);
    }
    void onMemberKicked(const QString& groupID, const SdkGroupMemberInfo&,
                        const QList<SdkGroupMemberInfo>& members) override {
        m_.onMemberKicked(groupID, members);
    }
    void onGroupInfoChanged(const QString& groupID, const QList<SdkGroupChangeInfo>& changes) override {
        m_.onGroupInfoChanged(groupID, changes);
    }

private:
    IMListenerManager& m_;
};

namespace {
QString codeText(const SdkCode& code) { return QStringLiteral("code=%1, desc=%2").arg(code.code).arg(code.desc); }

QString exceptionText(const std::exception& e) { return QString::fromLocal8Bit(e.what()); }
}  // namespace

IMListenerManager::IMListenerManager(ProviderContainer& container, QObject* parent)
    : Notifier<IMListenerState>(IMListenerState{}, parent),
      container_(container),
      listeners_(std::make_unique<Listeners>(*this)) {}

// Members are destroyed after this body, so the removals have to happen here: a pointer still held
// by the SDK would dangle once listeners_ is gone. The removals name this manager's own listeners.
IMListenerManager::~IMListenerManager() {
    // A manager dropped without dispose leaves no listener of its own behind.
    ChatSdk& sdk = imSdk();
    sdk.base().removeConnectionListener(listeners_->connection());
    sdk.conversations().removeConversationListener(listeners_->conversation());
    sdk.messages().removeAdvancedMsgListener(listeners_->message());
    sdk.friendship().removeFriendListener(listeners_->friendship());
    sdk.client().removeGroupListener(listeners_->group());
}

// ---------------------------------------------------------------- lifecycle

QCoro::Task<bool> IMListenerManager::initSDK() {
    if (state().isInitialized) {
        Log::i(QStringLiteral("IM SDK 已初始化，跳过"));
        co_return true;
    }
    // The guard tells after an await whether this manager is still there. It is tested before the
    // result is handled, because setState and addListeners touch members.
    const CallGuard guard(this);
    try {
        const qint64 appID = AppConfig::instance().chatAppId;
        // The connection listener goes in with the initialisation itself, so connection events
        // have a receiver from the start; the others follow once the SDK has accepted.
        SdkConnectionListener* listener = listeners_->connection();
        const SdkCode result = co_await imSdk().base().initSdk(appID, SDK_LOG_NONE, listener);
        if (!guard) co_return false;
        if (!result.ok()) {
            Log::e(QStringLiteral("SDK 初始化失败: ") + codeText(result));
            co_return false;
        }
        // Both steps run only on an ok result and with no await between them, so no other work of
        // the event loop finds the state initialised and the listeners still missing.
        setState(state().copyWith(true));
        addListeners();
        Log::i(QStringLiteral("IM SDK 初始化成功，监听已注册"));
        co_return true;
    } catch (const std::exception& e) {
        Log::e(QStringLiteral("SDK 初始化异常: ") + exceptionText(e));
        co_return false;
    }
}

// Called from initSDK alone, once the SDK is up. The connection listener is not among these
// because initSdk has already received it.
void IMListenerManager::addListeners() {
    ChatSdk& sdk = imSdk();
    ConversationManager::setConversationListener(listeners_->conversation());
    MessageManager::setAdvancedMsgListener(listeners_->message());
    FriendshipManager::addFriendListener(listeners_->friendship());
    sdk.base().addGroupListener(listeners_->group());
}

void IMListenerManager::removeListeners() {
    ChatSdk& sdk = imSdk();
    ConversationManager::removeConversationListener();
    MessageManager::removeAdvancedMsgListener(listeners_->message());
    FriendshipManager::removeFriendListener();
    sdk.base().removeGroupListener();
}

// Clears the sync window first, so isSyncing() and notificationStartTimestamp() read as if there
// had been no connection, then detaches the listeners while the SDK is still up, then shuts the
// SDK down. The detaching runs even when initSDK never succeeded, since only unInitSDK checks the
// state. No member is touched after the await, so no guard is needed here.
QCoro::Task<> IMListenerManager::dispose() {
    isSyncing_ = false;
    notificationStartTimestamp_.reset();
    removeListeners();
    co_await unInitSDK();
}

QCoro::Task<> IMListenerManager::unInitSDK() {
    if (!state().isInitialized) {
        Log::i(QStringLiteral("IM SDK 未初始化，跳过注销"));
        co_return;
    }
    const CallGuard guard(this);
    try {
        ChatSdk& sdk = imSdk();
        sdk.base().removeConnectionListener(listeners_->connection());
        const SdkCode result = co_await sdk.base().unInitSdk();
        if (!guard) co_return;
        if (!result.ok()) {
            Log::e(QStringLiteral("SDK 注销失败: ") + codeText(result));
            co_return;
        }
        // Cleared only after the SDK confirms: a failed shutdown leaves isInitialized true, and a
        // later dispose tries again.
        setState(state().copyWith(false));
        Log::i(QStringLiteral("IM SDK 已注销"));
    } catch (const std::exception& e) {
        Log::e(QStringLiteral("SDK 注销异常: ") + exceptionText(e));
    }
}

// ---------------------------------------------------------------- connection

void IMListenerManager::onConnecting() { Log::i(QStringLiteral("IM 正在连接")); }

// Opens the sync window: until onSyncServerFinish, showLocalNotification passes isSyncing_ as true
// to its decision. The start time is provisional, read from the device's clock, and is replaced
// when the sync ends.
void IMListenerManager::onConnectSuccess() {
    isSyncing_ = true;
    notificationStartTimestamp_ = Clock::instance().nowSecs();
    Log::i(QStringLiteral("开始同步服务端消息，临时通知起始时间: %1").arg(*notificationStartTimestamp_));
    ImChatStates& chats = ImStateHolders::chats();
    const QString open = chats.currentConversationID();
    if (!open.isEmpty()) chats.syncNewMessages(open);
}

void IMListenerManager::onConnectFailed(int code, const QString& error) {
    Log::e(QStringLiteral("IM连接失败: [%1] %2").arg(code).arg(error));
    // The open chat catches up from what it listed before the loss, however
    // the new link's messages and its return are ordered.
    ImChatStates& chats = ImStateHolders::chats();
    const QString open = chats.currentConversationID();
    if (!open.isEmpty()) chats.linkLost(open);
}

// Closes the window and settles the start time. If the service reports 1000 while this device
// reads 1300, the start is 1000; with no reported time it is 1300.
void IMListenerManager::onSyncServerFinish() {
    isSyncing_ = false;
    // The service's own time of the notice, when it says it: a message is
    // stamped by the service, so it is compared with the service's clock,
    // however late this device reads the notice.
    notificationStartTimestamp_ = imSdk().base().syncServerTime().value_or(Clock::instance().nowSecs());
    Log::i(QStringLiteral("通知起始时间已更新: %1").arg(*notificationStartTimestamp_));
    ImStateHolders::conversations().loadConversations(true);
}

void IMListenerManager::onSelfInfoUpdated(const SdkUserFullInfo& info) {
    Log::i(QStringLiteral("用户资料更新: ") + info.nickName);
}

void IMListenerManager::onUserStatusChanged(const QList<SdkUserStatus>& statuses) {
    if (const auto& changed = ImCallPorts::registered().handleUserStatusChanged) changed(statuses);
    for (const SdkUserStatus& s : statuses)
        Log::i(QStringLiteral("用户状态变更: %1 - %2").arg(s.userID).arg(s.statusType));
}

// ---------------------------------------------------------------- forced sign-out

void IMListenerManager::onKickedOffline() {
    Log::w(QStringLiteral("账号在其他设备登录，被踢下线"));
    // A sign-out already under way ends the session by itself; a forced one on top of it would run
    // the logout and the page change a second time.
    if (ImAuthGateway::instance().isLoggingOut()) {
        Log::i(QStringLiteral("正在退出登录，忽略踢下线事件"));
        return;
    }
    forcedSignOut(ForcedSignOutReason::kickedOffline);
}

void IMListenerManager::onUserSigExpired() {
    Log::w(QStringLiteral("登录签名已过期"));
    if (ImAuthGateway::instance().isLoggingOut()) {
        Log::i(QStringLiteral("正在退出登录，忽略签名过期事件"));
        return;
    }
    forcedSignOut(ForcedSignOutReason::userSigExpired);
}

// Queued instead of run directly, because the sign-out discards this manager while its listener
// would still be on the call stack of the SDK's event.
void IMListenerManager::forcedSignOut(ForcedSignOutReason reason) {
    microtask([this, reason] { runForcedSignOut(reason); });
}

// No caller awaits this task, so the awaited steps have a try of their own. A failed preparation
// does not stop the sign-out, and neither failure keeps restoreAfterAuthNavigation from running.
QCoro::Task<> IMListenerManager::runForcedSignOut(ForcedSignOutReason reason) {
    const bool kicked = reason == ForcedSignOutReason::kickedOffline;
    const QString tag = kicked ? QStringLiteral("[KickedOffline] ") : QStringLiteral("[UserSigExpired] ");
    ImUiPorts& ui = ImUiPorts::instance();
    // A QPointer turns null when its widget is destroyed, which can happen during the awaits
    // below; it is tested again before the splash page is opened.
    const QPointer<QWidget> context = ui.navigatorContext();
    if (!context) {
        if (kicked) Log::e(tag + QStringLiteral("没有可用的页面上下文，无法处理踢下线"));
        co_return;
    }
    ui.showCenterToast(context, kicked ? QStringLiteral("您的账号在其他设备登录，已被踢下线")
                                       : QStringLiteral("登录已过期，请重新登录"));
    // The sign-out discards this manager: from here on only the container is used.
    const QPointer<ProviderContainer> container(&container_);
    if (const auto& unlock = ImLockPort::registered().unlock) unlock(*container);

    try {
        co_await ui.prepareForAuthNavigation();
    } catch (const std::exception& e) {
        Log::e(tag + QStringLiteral("prepareForAuthNavigation failed: ") + exceptionText(e));
    }
    try {
        if (container) {
            // These steps depend on each other: if logout throws, neither the delay nor the splash
            // page follows.
            co_await ImAuthGateway::instance().logout(*container, false);
            co_await Clock::instance().sleep(Clock::Ms(kForcedSignOutSplashDelayMs));
            if (context) ui.go(QStringLiteral("/splash"));
        }
    } catch (const std::exception& e) {
        Log::e(tag + QStringLiteral("logout failed: ") + exceptionText(e));
    }
    try {
        co_await ui.restoreAfterAuthNavigation();
    } catch (const std::exception& e) {
        Log::e(tag + QStringLiteral("restoreAfterAuthNavigation failed: ") + exceptionText(e));
    }
}

// ---------------------------------------------------------------- helpers

void IMListenerManager::microtask(std::function<void()> fn) {
    // With this as the receiver, Qt runs fn in the manager's thread and drops it if the manager is
    // destroyed first, which is why callers may capture this.
    QMetaObject::invokeMethod(this, std::move(fn), Qt::QueuedConnection);
}

void IMListenerManager::afterDelay(int ms, std::function<void()> fn) {
    Clock::instance().singleShot(Clock::Ms(ms), this, std::move(fn));
}

// Empty when the gateway has no profile user, so an empty result must not be taken for an ID.
QString IMListenerManager::ownUserId() const {
    return ImAuthGateway::instance().profileUserId(container_).value_or(QString());
}

}  // namespace velora
