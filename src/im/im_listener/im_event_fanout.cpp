// Conversation, friendship and group events: each tells the state holders that
// show the changed data to update or reload.
#include "im/im_listener/im_listener_manager.h"

#include "im/im_listener/im_auth_gateway.h"
#include "im/im_listener/im_message_rules.h"
#include "im/im_listener/im_state_holders.h"
#include "im/im_listener/im_ui_ports.h"
#include "im/im_managers/message_manager.h"
#include "core/storage/user_storage.h"
#include "domain/chat/conversation_id.h"
#include "platform/async/liveness.h"
#include "platform/chat_sdk/sdk_codes.h"
#include "platform/logging/log_util.h"
#include "shared/notifications/notification_click_suppression.h"
#include "shared/notifications/notification_payload.h"

#include <QSet>

#include <algorithm>

namespace velora {

namespace {

bool isIncoming(const SdkFriendApplication& application) { return application.type == SDK_FRIEND_APPLICATION_COME_IN; }

// An empty userID matches nobody; otherwise an unknown own id would match a member entry that has
// no id.
bool containsUser(const QList<SdkGroupMemberInfo>& members, const QString& userID) {
    if (userID.isEmpty()) return false;
    for (const SdkGroupMemberInfo& member : members)
        if (member.userID == userID) return true;
    return false;
}

// The member list and the group's info sit in separate holders, so a change of members reloads
// both.
void reloadGroupMembersAndDetail(const QString& groupID) {
    ImStateHolders::members().loadMembers(groupID, true);
    ImStateHolders::details().loadGroupInfo(groupID);
}

}  // namespace

// ---------------------------------------------------------------- conversations

void IMListenerManager::onNewConversation(const QList<SdkConversation>& conversations) {
    if (conversations.isEmpty()) return;
    Log::i(QStringLiteral("新会话同步: %1 个").arg(conversations.size()));
    ImStateHolders::conversations().addConversations(conversations);
}

void IMListenerManager::onConversationChanged(const QList<SdkConversation>& conversations) {
    Log::i(QStringLiteral("会话更新: %1 个").arg(conversations.size()));
    ImConversationList& list = ImStateHolders::conversations();
    list.addConversations(conversations);
    // Comes after the merge, so that the unread count is updated with the changed conversations
    // already in the list.
    list.updateUnreadCount();
    ImGroupList& groups = ImStateHolders::groups();
    const QStringList joinedList = groups.joinedGroupIDs();
    const QSet<QString> joined(joinedList.begin(), joinedList.end());
    for (const SdkConversation& c : conversations) {
        // A group conversation outside the joined groups means the group list is behind. One
        // reload covers the whole batch, hence the return: with g1 and g2 joined and changes for
        // g2, g3 and g4, g3 triggers the reload and g4 is not looked at.
        if (c.type == SDK_CONV_GROUP && !c.groupID.isEmpty() && !joined.contains(c.groupID)) {
            groups.loadGroups(true);
            return;
        }
    }
}

// ---------------------------------------------------------------- friendship

void IMListenerManager::onFriendApplicationListAdded(const QList<SdkFriendApplication>& applications) {
    Log::i(QStringLiteral("新增好友请求: %1 个").arg(applications.size()));
    microtask([] { ImStateHolders::requests().refresh(); });
    // Gets the whole batch once, whereas notifications go out per incoming application: two
    // incoming and one sent give two notifications and at most one jump.
    handleFriendRequestPushClickFallback(applications);
    for (const SdkFriendApplication& application : applications) {
        if (!isIncoming(application)) continue;
        ImUiPorts::instance().showNotification(QStringLiteral("新的好友请求"),
                                               friendApplicantName(application) + QStringLiteral(" 想要添加您为好友"),
                                               NotificationPayload::kFriendRequests, true);
    }
}

// Takes a recent push click with no known target as meant for the friend request that has just
// arrived, and opens the requests page through the ordinary notification-click path.
void IMListenerManager::handleFriendRequestPushClickFallback(const QList<SdkFriendApplication>& applications) {
    // Tested before the click is consumed, so a batch without an incoming application leaves a
    // recorded click for a later one.
    if (std::none_of(applications.begin(), applications.end(), isIncoming)) return;
    if (!NotificationClickSuppression::consumeRecentUnknownPushClick()) return;
    ImUiPorts& ui = ImUiPorts::instance();
    if (!ui.navigatorContext() || ui.currentPath() == QLatin1String("/splash")) return;
    Log::i(QStringLiteral("好友请求推送点击兜底跳转: ") + NotificationPayload::kFriendRequests);
    ui.onNotificationClick(NotificationPayload::kFriendRequests);
}

void IMListenerManager::onFriendApplicationListDeleted(const QStringList& userIDs) {
    Log::i(QStringLiteral("好友申请删除: %1 个").arg(userIDs.size()));
    microtask([] { ImStateHolders::requests().refresh(); });
}

namespace {
// The parameters are values because the coroutine goes on after the lambda that started it has
// returned. The refreshes wait until the greetings have been tried.
QCoro::Task<> greetThenRefresh(QPointer<IMListenerManager> manager, QList<SdkFriendInfo> friends) {
    if (!manager) co_return;
    co_await manager->sendPendingFriendGreetings(friends);
    // The manager may have gone during the await; its own coroutine then just returns, so the test
    // has to be repeated here.
    if (!manager) co_return;
    ImStateHolders::contacts().refresh();
    ImStateHolders::requests().refresh();
}
}  // namespace

void IMListenerManager::onFriendListAdded(const QList<SdkFriendInfo>& friends) {
    Log::i(QStringLiteral("新增好友: %1 个").arg(friends.size()));
    const QPointer<IMListenerManager> self(this);
    // Captures a copy of the list and a weak pointer, so the task depends neither on the caller's
    // list nor on the manager still being there.
    microtask([self, friends] { greetThenRefresh(self, friends); });
}

void IMListenerManager::onFriendListDeleted(const QStringList& userIDs) {
    Log::i(QStringLiteral("删除好友: %1 个").arg(userIDs.size()));
    microtask([] { ImStateHolders::contacts().refresh(); });
}

void IMListenerManager::onFriendInfoChanged(const QList<SdkFriendInfo>& friends) {
    Log::i(QStringLiteral("好友资料更新: %1 个").arg(friends.size()));
    for (const SdkFriendInfo& info : friends) {
        if (info.userID.isEmpty()) continue;
        // An empty remark is kept from the conversation list but still reaches the group members:
        // for "" only the second call runs, for "Work" both do.
        if (!info.friendRemark.isEmpty())
            ImStateHolders::conversations().updateUserRemark(info.userID, info.friendRemark);
        ImStateHolders::members().updateUserRemarkInAllGroups(info.userID, info.friendRemark);
    }
    microtask([] { ImStateHolders::contacts().refresh(); });
}

// Sends the stored greetings one after another, each awaited before the next. A greeting leaves
// the storage only after a successful send, so one that failed is still there when the same friend
// is next reported as added.
QCoro::Task<> IMListenerManager::sendPendingFriendGreetings(QList<SdkFriendInfo> friends) {
    const CallGuard guard(this);
    UserStorage& storage = UserStorage::instance();
    // The name comes from the profile, then the stored user info, then the default. An empty
    // string counts as missing, so a profile nickname of "" with no stored user ends at the
    // default.
    QString senderName = ImAuthGateway::instance().profileNickname(container_).value_or(QString());
    if (senderName.isEmpty()) {
        const std::optional<UserInfo> stored = storage.getUserInfo();
        senderName = stored ? stored->nickname : QString();
    }
    if (senderName.isEmpty()) senderName = MessageManager::defaultSenderName;

    for (const SdkFriendInfo& info : friends) {
        const QString userID = info.userID.trimmed();
        if (userID.isEmpty()) continue;
        const std::optional<QString> greeting = storage.getPendingFriendGreeting(userID);
        if (!greeting || greeting->isEmpty()) continue;
        try {
            const QString text = *greeting;
            // Left empty because the greeting goes to a user, not to a group.
            const QString groupID;
            const MessageSendResult sent = co_await MessageManager::sendTextMessage(text, groupID, userID, senderName);
            // The manager may have been destroyed during the send, in which case the rest of the
            // batch is dropped.
            if (!guard) co_return;
            // Code 0 without a message also counts as a failure, since the message itself is
            // needed for the chat below.
            if (sent.code != 0 || !sent.message) {
                Log::e(QStringLiteral("好友申请打招呼消息发送失败: userId=%1, code=%2").arg(userID).arg(sent.code));
                continue;
            }
            storage.removePendingFriendGreeting(userID);
            ImStateHolders::chats().addParsedMessage(c2cConversationId(userID), *sent.message);
            Log::i(QStringLiteral("好友申请打招呼消息发送成功: ") + userID);
        } catch (const std::exception& e) {
            // Caught inside the loop, so an exception for one friend does not keep the others from
            // getting their greetings.
            Log::e(QStringLiteral("发送好友申请打招呼消息异常: userId=%1, error=%2")
                       .arg(userID, QString::fromLocal8Bit(e.what())));
        }
    }
}

// ---------------------------------------------------------------- groups

void IMListenerManager::onGroupInfoChanged(const QString& groupID, const QList<SdkGroupChangeInfo>& changes) {
    // The details and the group list are separate holders, so both are given the changes.
    ImStateHolders::details().updateGroupFromGroupInfo(groupID, changes);
    ImStateHolders::groups().updateGroupFromGroupInfo(groupID, changes);
    for (const SdkGroupChangeInfo& change : changes) {
        // Only an owner change concerns the member list, and the first one ends the loop even if
        // its value is empty. For a name change followed by an owner change to "u2", the first is
        // skipped and the second passes "u2" on.
        if (change.type != SDK_GROUP_INFO_CHANGE_TYPE_OWNER) continue;
        if (!change.value.isEmpty()) ImStateHolders::members().updateOwnerTransfer(groupID, change.value);
        break;
    }
}

void IMListenerManager::onMemberKicked(const QString& groupID, const QList<SdkGroupMemberInfo>& members) {
    // The user's own set of groups changes only when the user is among those kicked; for others,
    // reloading the members and the detail is enough.
    if (containsUser(members, ownUserId())) ImStateHolders::groups().loadGroups(true);
    microtask([groupID] { reloadGroupMembersAndDetail(groupID); });
}

void IMListenerManager::onMemberInvited(const QString& groupID, const QList<SdkGroupMemberInfo>& members) {
    // When the user is the one invited, the group list is reloaded after kGroupReloadDelayMs,
    // unlike the immediate reload after a kick. The members and the detail do not wait for that
    // delay.
    if (containsUser(members, ownUserId()))
        afterDelay(kGroupReloadDelayMs, [] { ImStateHolders::groups().loadGroups(true); });
    microtask([groupID] { reloadGroupMembersAndDetail(groupID); });
}

void IMListenerManager::onGroupDismissed(const QString& groupID) {
    // Only the removal from the group list waits for the delay; the details holder is told without
    // it, so the group can still be listed for a moment after its details know of the dismissal.
    afterDelay(kGroupReloadDelayMs, [groupID] { ImStateHolders::groups().removeGroup(groupID); });
    microtask([groupID] { ImStateHolders::details().onGroupDismissed(groupID); });
}

}  // namespace velora
