#pragma once

#include "platform/chat_sdk/sdk_listeners.h"
#include "platform/state/notifier.h"
#include "platform/state/provider.h"

#include <QCoroTask>
#include <QList>
#include <QPointer>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>
#include <optional>

namespace velora {

class ProviderContainer;
struct PendingFileUpload;

struct IMListenerState {
    bool isInitialized = false;

    IMListenerState copyWith(std::optional<bool> isInitialized = std::nullopt) const {
        return IMListenerState{isInitialized.value_or(this->isInitialized)};
    }
    bool operator==(const IMListenerState&) const = default;
};

// Owns the chat SDK's life in the main window: initialises it once, registers
// the application's listeners (conversation, advanced message, friendship,
// group), keeps the sync window that decides whether an arriving message is
// live, turns a kick-out or an expired signature into a forced sign-out, and
// hands every SDK event to the state holders that show it.
class IMListenerManager : public Notifier<IMListenerState> {
    Q_OBJECT
public:
    // How long the forced sign-out waits after signing out before it shows the
    // splash page, and how long group reloads wait for the service.
    static constexpr int kForcedSignOutSplashDelayMs = 1000;
    static constexpr int kGroupReloadDelayMs = 200;
    // How often a revoke whose message could not be looked up for want of a
    // link tries again (the service does not tell it twice).
    static constexpr int kRevokeLookupRetryMs = 3000;

    explicit IMListenerManager(ProviderContainer& container, QObject* parent = nullptr);
    ~IMListenerManager() override;

    // True when the SDK is (or already was) initialised and the listeners are
    // registered; false when initialisation failed.
    QCoro::Task<bool> initSDK();
    // Unregisters the listeners and un-initialises the SDK.
    QCoro::Task<> dispose();
    // Marks the uploads that an earlier run left unfinished as failed.
    QCoro::Task<> retryPendingFileUploads();

    bool isSyncing() const { return isSyncing_; }
    std::optional<qint64> notificationStartTimestamp() const { return notificationStartTimestamp_; }

    // ---- connection events ----
    void onConnecting();
    void onConnectSuccess();
    void onConnectFailed(int code, const QString& error);
    void onKickedOffline();
    void onUserSigExpired();
    void onSelfInfoUpdated(const SdkUserFullInfo& info);
    void onUserStatusChanged(const QList<SdkUserStatus>& statuses);

    // ---- conversation listener ----
    void onSyncServerFinish();
    void onNewConversation(const QList<SdkConversation>& conversations);
    void onConversationChanged(const QList<SdkConversation>& conversations);

    // ---- advanced message listener ----
    void onRecvNewMessage(const SdkMessage& message);
    void onRecvMessageModified(const SdkMessage& message);
    void onRecvMessageReadReceipts(const QList<SdkMessageReceipt>& receipts);
    void onRecvMessageRevoked(const QString& msgID);
    void onRecvMessageRevokedWithInfo(const QString& msgID, const SdkUserFullInfo& operateUser, const QString& reason);

    // ---- friendship listener ----
    void onFriendApplicationListAdded(const QList<SdkFriendApplication>& applications);
    void onFriendApplicationListDeleted(const QStringList& userIDs);
    void onFriendListAdded(const QList<SdkFriendInfo>& friends);
    void onFriendListDeleted(const QStringList& userIDs);
    void onFriendInfoChanged(const QList<SdkFriendInfo>& friends);

    // ---- group listener ----
    void onGroupDismissed(const QString& groupID);
    void onMemberInvited(const QString& groupID, const QList<SdkGroupMemberInfo>& members);
    void onMemberKicked(const QString& groupID, const QList<SdkGroupMemberInfo>& members);
    void onGroupInfoChanged(const QString& groupID, const QList<SdkGroupChangeInfo>& changes);

    // Sends the stored greetings to friends who just accepted a request.
    QCoro::Task<> sendPendingFriendGreetings(QList<SdkFriendInfo> friends);

private:
    class Listeners;
    enum class ForcedSignOutReason { kickedOffline, userSigExpired };

    void addListeners();
    void removeListeners();
    QCoro::Task<> unInitSDK();
    void forcedSignOut(ForcedSignOutReason reason);
    QCoro::Task<> runForcedSignOut(ForcedSignOutReason reason);

    // Runs fn from the event loop while this manager lives.
    void microtask(std::function<void()> fn);
    void afterDelay(int ms, std::function<void()> fn);

    QString ownUserId() const;
    QCoro::Task<> showLocalNotification(SdkMessage message, bool banner);
    QCoro::Task<> handleDesktopNotification(SdkMessage message);
    QCoro::Task<> sendReadReceiptIfNeeded(SdkMessage message);
    void checkCustomMessageAt(const SdkMessage& message, const QString& conversationID,
                              const QString& currentConversationID);
    void scheduleRoleChangeTips(const SdkMessage& message);
    QCoro::Task<> applyRevoke(QString msgID, std::optional<QString> revokerID, std::optional<QString> revokerNickname,
                              bool logLookupFailure);
    QCoro::Task<> markOneUploadFailed(PendingFileUpload upload);
    void handleFriendRequestPushClickFallback(const QList<SdkFriendApplication>& applications);

    ProviderContainer& container_;
    std::unique_ptr<Listeners> listeners_;
    bool isSyncing_ = false;
    std::optional<qint64> notificationStartTimestamp_;
    bool isRetryingPendingUploads_ = false;
};

inline const Provider<IMListenerManager> iMListenerManagerProvider{
    QStringLiteral("iMListenerManagerProvider"),
    [](ProviderContainer& container) { return new IMListenerManager(container); }};

}  // namespace velora
