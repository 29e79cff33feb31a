/*
 * Holds what the detail pages show of one group and carries out the edits made there.
 * loadGroupInfo builds a whole new state from several SDK answers, while updateGroupFromGroupInfo
 * folds pushed changes into the group already held and so needs a finished load first. An edit
 * asks the service and changes the state once that has agreed. The coroutines take a CallGuard
 * before their first co_await and test it before touching the state again, because the notifier
 * may end while they wait. Avatar changes, quitting and dismissing also reach into the list
 * providers, when the container holds them.
 */
#include "features/contacts/presentation/providers/group_detail_provider.h"

#include "im/im_managers/conversation_manager.h"
#include "im/im_managers/im_sdk.h"
#include "im/im_managers/message_manager.h"
#include "domain/chat/conversation_id.h"
#include "shared/services/chat_holders.h"
#include "features/contacts/presentation/providers/groups_provider.h"
#include "features/conversation/presentation/providers/conversation_provider.h"
#include "platform/async/liveness.h"
#include "platform/chat_sdk/chat_sdk.h"
#include "platform/chat_sdk/sdk_codes.h"
#include "platform/logging/log_util.h"
#include "platform/state/provider_container.h"
#include "shared/media/file_upload_util.h"

#include <algorithm>
#include <exception>

namespace velora {

namespace {

QString errorText(const std::exception& e) { return QString::fromUtf8(e.what()); }

// An empty value counts as no value, so the callers can tell "nothing given" from a text with one
// test.
std::optional<QString> textOf(const SdkGroupChangeInfo& change) {
    if (change.value.isEmpty()) return std::nullopt;
    return change.value;
}

}  // namespace

// An empty optional means "keep", so a caller can't clear group, myNameCard or
// dismissedNotification through here. Code that must clear one assigns the field on a copy of the
// state, as updateMyNameCard does.
GroupDetailState GroupDetailState::copyWith(const Changes& ch) const {
    GroupDetailState next = *this;
    if (ch.group) next.group = ch.group;
    if (ch.isLoading) next.isLoading = *ch.isLoading;
    if (ch.isMember) next.isMember = *ch.isMember;
    if (ch.myNameCard) next.myNameCard = ch.myNameCard;
    if (ch.isPinned) next.isPinned = *ch.isPinned;
    if (ch.isMuted) next.isMuted = *ch.isMuted;
    if (ch.isBanAddStrangers) next.isBanAddStrangers = *ch.isBanAddStrangers;
    if (ch.dismissedNotification) next.dismissedNotification = ch.dismissedNotification;
    return next;
}

// Starts from a default state, so the group, the member preview and the flags go, and isLoading is
// false again. That lets a failed load be followed by another one.
GroupDetailState GroupDetailState::errorState(QString error) {
    GroupDetailState state;
    state.error = std::move(error);
    return state;
}

// Construction starts no load: the group stays empty until loadGroupInfo has run or updateGroup
// has supplied one.
GroupDetailNotifier::GroupDetailNotifier(ProviderContainer& container, QString groupID, QObject* parent)
    : Notifier<GroupDetailState>(GroupDetailState{}, parent), container_(container), groupID_(std::move(groupID)) {}

QString GroupDetailNotifier::myID() const { return signedInChatUserID(container_); }

void GroupDetailNotifier::removeFromGroupList(const QString& groupID) {
    if (container_.exists(groupsProvider)) container_.read(groupsProvider)->removeGroup(groupID);
}

// The SDK reports no deletion back, so the list drops the row itself.
void GroupDetailNotifier::removeFromConversationList(const QString& groupID) {
    // The list is addressed by conversation id, so the bare group id is converted first.
    if (container_.exists(conversationProvider))
        container_.read(conversationProvider)->removeFromList(groupConversationId(groupID));
}

// The id is taken by value: the coroutine frame then owns it, and it stays valid across the
// suspensions whatever the caller does with its own string.
QCoro::Task<> GroupDetailNotifier::loadGroupInfo(QString groupID) {
    if (state().isLoading) co_return;
    const CallGuard guard(this);
    // Set before the first co_await, so a second call arriving during the wait is turned away by
    // the test above. Each way out with a live notifier replaces the whole state, which clears the
    // mark.
    setState(state().copyWith({.isLoading = true}));
    const QString me = myID();
    try {
        QStringList ids;  // no braced list in a coroutine (g++ 12)
        ids.append(groupID);
        const auto info = co_await imSdk().groups().getGroupsInfo(ids);
        if (!guard) co_return;
        // The call can succeed as a whole and still carry a refusal for this one group, so the
        // entry's own resultCode is tested too. The log prefers the entry's message and falls back
        // to the call's description when there is no entry.
        if (!info.hasData() || info.data->isEmpty() || info.data->first().resultCode != 0) {
            const QString desc = info.hasData() && !info.data->isEmpty() ? info.data->first().resultMessage : info.desc;
            Log::e(QStringLiteral("群组信息加载失败: ") + desc);
            setState(GroupDetailState::errorState(QStringLiteral("群组不存在")));
            co_return;
        }

        const auto joined = co_await imSdk().groups().getJoinedGroupList();
        if (!guard) co_return;
        // Membership comes from the joined list, not from the group info. If that list can't be
        // had, the load goes on with isMember false and an empty preview.
        const bool isMember =
            joined.hasData() && std::any_of(joined.data->begin(), joined.data->end(),
                                            [&](const SdkGroupInfo& g) { return g.groupID == groupID; });

        Group group = Group::fromSdkGroupInfo(info.data->first().info);

        QList<GroupMember> preview;
        if (isMember) {
            const auto page =
                co_await imSdk().groups().getGroupMemberList(groupID, SDK_GROUP_MEMBER_FILTER_ALL, QStringLiteral("0"));
            if (!guard) co_return;
            if (page.hasData()) {
                const QList<SdkGroupMemberFullInfo>& members = page.data->memberInfoList;
                // Cut first, sorted second: of 8 records the first 5 are converted, and those 5
                // are then put in role order. With 3 records all 3 are kept. The stable sort
                // leaves members that compare equal in the order the service gave them.
                for (const SdkGroupMemberFullInfo& member : members.mid(0, kPreviewSize))
                    preview.append(GroupMember::fromSdkGroupMemberFullInfo(member));
                std::stable_sort(preview.begin(), preview.end(), groupMemberRoleBefore);
                // The service's count covers every member; one page may hold fewer.
                if (group.memberCount <= 0) group = group.copyWith({.memberCount = int(members.size())});
            }
        }

        std::optional<QString> nameCard;
        // The signed-in user's record is asked for separately because the page above may not
        // contain it. It supplies both the name card and the role, and this role replaces the one
        // set from the group info.
        if (!me.isEmpty()) {
            QStringList mineIDs;
            mineIDs.append(me);
            const auto mine = co_await imSdk().groups().getGroupMembersInfo(groupID, mineIDs);
            if (!guard) co_return;
            if (mine.hasData() && !mine.data->isEmpty()) {
                const SdkGroupMemberFullInfo& record = mine.data->first();
                // An empty card leaves nameCard unset, so "no card" has one form in the state, the
                // same one updateMyNameCard writes.
                if (!record.nameCard.isEmpty()) nameCard = record.nameCard;
                group = group.copyWith({.role = GroupMember::fromSdkGroupMemberFullInfo(record).role});
            }
        }

        const std::optional<Conversation> conversation =
            co_await ConversationManager::getConversation(groupConversationId(groupID));
        if (!guard) co_return;

        // Built from a default state rather than with copyWith, which could not remove the error
        // of an earlier load.
        GroupDetailState next;
        next.group = group;
        next.isMember = isMember;
        next.members = preview;
        next.myNameCard = nameCard;
        // Without a conversation for this group, pinned and muted both count as false.
        next.isPinned = conversation && conversation->isPinned;
        next.isMuted = conversation && conversation->isMuted;
        next.isBanAddStrangers = group.banAddStrangers.value_or(false);
        setState(std::move(next));
    } catch (const std::exception& e) {
        // An exception can also arrive after the notifier has ended, so the guard is needed here
        // as well.
        if (!guard) co_return;
        setState(GroupDetailState::errorState(QStringLiteral("加载失败: ") + errorText(e)));
    }
}

// Applies a batch of pushed changes to a copy of the group and publishes the result with one
// setState at the end, so listeners don't see a half-applied batch. Later entries work on the
// outcome of earlier ones.
void GroupDetailNotifier::updateGroupFromGroupInfo(const QList<SdkGroupChangeInfo>& changes) {
    if (!state().group) {
        Log::w(QStringLiteral("群组详情未加载，跳过群资料更新: ") + groupID_);
        return;
    }
    if (changes.isEmpty()) return;
    Group group = *state().group;
    // Stays empty unless the batch holds the stranger setting, and copyWith then keeps the present
    // isBanAddStrangers.
    std::optional<bool> banAddStrangers;
    const QString me = myID();
    for (const SdkGroupChangeInfo& change : changes) {
        const std::optional<QString> text = textOf(change);
        switch (change.type) {
        case SDK_GROUP_INFO_CHANGE_TYPE_NAME: {
            group = group.copyWith({.groupName = text});
            // Without a new name the chat keeps showing the group's own.
            const QString showName = text.value_or(group.groupName);
            // A chat state created later reads its title itself.
            const QString conversationID = groupConversationId(group.groupID);
            // The hook may be unset, so it is tested before the call. An open chat thus gets its
            // title here, separately from the group state.
            if (const auto& update = ChatHolders::current().updateShowName) update(container_, conversationID, showName);
            break;
        }
        case SDK_GROUP_INFO_CHANGE_TYPE_NOTIFICATION: group = group.copyWith({.notification = text}); break;
        // Keeps the user's own role in step with the new owner. If the user is "u1" and held the
        // owner role, a change to "u2" makes the role member; a change to "u1" makes it owner. An
        // admin who sees the group pass to "u2" stays admin.
        case SDK_GROUP_INFO_CHANGE_TYPE_OWNER: {
            if (!text) break;
            GroupRoleType role = group.role;
            if (!me.isEmpty() && *text == me)
                role = GroupRoleType::owner;
            else if (role == GroupRoleType::owner)
                role = GroupRoleType::member;
            group = group.copyWith({.owner = text, .role = role});
            break;
        }
        case SDK_GROUP_INFO_CHANGE_TYPE_CUSTOM:
            if (change.key == GroupManager::kStrangerInfoKey) {
                // The value "1" switches the ban on and any other text switches it off. The result
                // is kept both in the group and in the state's own flag.
                banAddStrangers = change.value == QLatin1String("1");
                group = group.copyWith({.banAddStrangers = banAddStrangers});
            } else if (change.key == GroupManager::kPinnedMessageKey) {
                // The map is copied and written back with one key replaced, so the other custom
                // entries survive. The value goes in as received, even when empty.
                Group::CustomInfo custom = group.customInfo;
                custom.insert(GroupManager::kPinnedMessageKey, change.value);
                group = group.copyWith({.customInfo = custom});
            }
            break;
        case SDK_GROUP_INFO_CHANGE_TYPE_SHUT_UP_ALL: group = group.copyWith({.allMuted = change.boolValue}); break;
        default: break;
        }
    }
    setState(state().copyWith({.group = group, .isBanAddStrangers = banAddStrangers}));
}

// Only the membership ends; the group's data stays in the state for a page that is still open.
void GroupDetailNotifier::onGroupDismissed() { setState(state().copyWith({.isMember = false})); }

void GroupDetailNotifier::updateGroup(const Group& group) { setState(state().copyWith({.group = group})); }

void GroupDetailNotifier::dismissNotification(const QString& notification) {
    setState(state().copyWith({.dismissedNotification = notification}));
}

// The state is read again after the wait, so changes that came in meanwhile are kept and only the
// name is replaced. A refusal is returned as it came and leaves the state alone. If the notifier
// ended, the caller still gets the service's answer.
QCoro::Task<GroupActionResult> GroupDetailNotifier::updateGroupName(QString groupID, QString name) {
    const CallGuard guard(this);
    GroupActionResult result = co_await GroupManager::updateGroupName(groupID, name);
    if (!guard || !result.first) co_return result;
    if (state().group) setState(state().copyWith({.group = state().group->copyWith({.groupName = name})}));
    co_return GroupActionResult{true, std::nullopt};
}

QCoro::Task<GroupActionResult> GroupDetailNotifier::updateGroupNotification(QString groupID, QString notification) {
    const CallGuard guard(this);
    GroupActionResult result = co_await GroupManager::updateGroupNotification(groupID, notification);
    if (!guard || !result.first) co_return result;
    if (state().group)
        setState(state().copyWith({.group = state().group->copyWith({.notification = notification})}));
    co_return GroupActionResult{true, std::nullopt};
}

// Works in two steps: the picture is uploaded, then the resulting URL is set on the group. The
// state and the conversation list take the URL after both have succeeded.
QCoro::Task<GroupActionResult> GroupDetailNotifier::updateGroupAvatar(QString localPath) {
    const CallGuard guard(this);
    // Takes what follows the last slash. In "/a/b/face.png" that slash is at 4, so mid(5) gives
    // "face.png"; without a slash lastIndexOf is -1 and mid(0) gives the whole text.
    const QString fileName = localPath.mid(localPath.lastIndexOf(QLatin1Char('/')) + 1);
    const FileUploadResult upload = co_await FileUploadUtil::uploadSelectedFile(fileName, localPath);
    // The group has not been changed at this point, so the answer is a plain failure without a
    // text.
    if (!guard) co_return GroupActionResult{false, std::nullopt};
    if (!upload.ok() && !upload.error.isEmpty()) {
        Log::e(QStringLiteral("更新群头像失败: ") + upload.error);
        co_return GroupActionResult{false, QStringLiteral("操作失败: ") + upload.error};
    }
    // Catches what the test above lets through: a failed upload that gave no error text, and a
    // successful one that gave no URL.
    if (!upload.url || upload.url->isEmpty()) co_return GroupActionResult{false, QStringLiteral("图片上传失败")};
    const QString url = *upload.url;
    GroupActionResult result = co_await GroupManager::updateGroupAvatar(url, groupID_);
    if (!guard || !result.first) co_return result;
    if (state().group) setState(state().copyWith({.group = state().group->copyWith({.faceUrl = url})}));
    if (container_.exists(conversationProvider)) container_.read(conversationProvider)->updateGroupFaceUrl(url, groupID_);
    co_return result;
}

QCoro::Task<GroupActionResult> GroupDetailNotifier::updateMyNameCard(QString nameCard) {
    const QString me = myID();
    if (me.isEmpty()) co_return GroupActionResult{false, QStringLiteral("用户信息获取失败")};
    const CallGuard guard(this);
    GroupActionResult result = co_await GroupManager::setGroupMemberNameCard(groupID_, nameCard, me);
    if (!guard || !result.first) co_return result;
    GroupDetailState next = state();
    // Assigned directly because copyWith would read an empty optional as "keep" and leave the old
    // card showing. "Lin" is stored as "Lin", while "" becomes no card.
    next.myNameCard = nameCard.isEmpty() ? std::nullopt : std::optional<QString>(nameCard);
    setState(std::move(next));
    co_return result;
}

QCoro::Task<> GroupDetailNotifier::toggleMute(QString groupID) {
    const CallGuard guard(this);
    // The wanted value is fixed before the call, so the state ends up with what the service was
    // asked for, even if isMuted changed during the wait.
    const bool muted = !state().isMuted;
    const bool taken = co_await MessageManager::setGroupRecvMessageOpt(groupID, muted);
    if (!guard || !taken) co_return;
    setState(state().copyWith({.isMuted = muted}));
    Log::i((muted ? QStringLiteral("开启") : QStringLiteral("关闭")) + QStringLiteral("消息免打扰: ") + groupID);
}

QCoro::Task<> GroupDetailNotifier::togglePin(QString groupID) {
    const CallGuard guard(this);
    const bool pinned = !state().isPinned;
    const bool done = co_await ConversationManager::pinConversation(groupConversationId(groupID), pinned);
    if (!guard || !done) co_return;
    setState(state().copyWith({.isPinned = pinned}));
}

// The setting lives twice, as isBanAddStrangers and inside the group. Both are changed in one
// setState so that they agree, and a refusal is logged and changes neither.
QCoro::Task<> GroupDetailNotifier::toggleBanAddStrangers(QString groupID) {
    const CallGuard guard(this);
    const bool ban = !state().isBanAddStrangers;
    const GroupActionResult result = co_await GroupManager::setBanAddStrangers(groupID, ban);
    if (!guard) co_return;
    if (!result.first) {
        Log::e(QStringLiteral("切换禁止添加群陌生人失败: ") + result.second.value_or(QString()));
        co_return;
    }
    GroupDetailState next = state().copyWith({.isBanAddStrangers = ban});
    if (next.group) next.group = next.group->copyWith({.banAddStrangers = ban});
    setState(std::move(next));
}

// Quits first and tidies up afterwards. Once the quit has succeeded, a conversation that the
// manager reports as not deleted is just logged: the user has left the group, so the answer
// remains success.
QCoro::Task<GroupActionResult> GroupDetailNotifier::quitGroupWithOptions(bool deleteConversation, QString groupID) {
    const CallGuard guard(this);
    try {
        const SdkCode quit = co_await imSdk().base().quitGroup(groupID);
        // With the notifier gone the tidying is skipped, but the caller still learns how the quit
        // went.
        if (!guard) co_return GroupActionResult{quit.ok(), quit.ok() ? std::nullopt : std::optional(quit.desc)};
        if (!quit.ok()) {
            setState(state().copyWith({.isLoading = false}));
            co_return GroupActionResult{false, quit.desc};
        }
        if (deleteConversation) {
            const bool deleted = co_await ConversationManager::deleteConversation(groupConversationId(groupID));
            if (!guard) co_return GroupActionResult{true, std::nullopt};
            if (deleted) removeFromConversationList(groupID);
            else Log::w(QStringLiteral("退出成功但删除会话失败: ") + groupID);
        }
        setState(state().copyWith({.isLoading = false, .isMember = false}));
        removeFromGroupList(groupID);
        co_return GroupActionResult{true, std::nullopt};
    } catch (const std::exception& e) {
        if (guard) setState(state().copyWith({.isLoading = false}));
        co_return GroupActionResult{false, QStringLiteral("操作失败: ") + errorText(e)};
    }
}

// Unlike quitting, dismissing asks for the conversation's deletion without giving the caller a
// choice. Its failure is logged and doesn't undo the success.
QCoro::Task<GroupActionResult> GroupDetailNotifier::dismissGroup() {
    const CallGuard guard(this);
    // This copy lives in the coroutine frame, so it stays valid for the awaited calls even if the
    // notifier and its groupID_ go away.
    const QString groupID = groupID_;
    setState(state().copyWith({.isLoading = false}));
    GroupActionResult result = co_await GroupManager::dismissGroup(groupID);
    if (!guard || !result.first) co_return result;
    const bool deleted = co_await ConversationManager::deleteConversation(groupConversationId(groupID));
    if (!guard) co_return GroupActionResult{true, std::nullopt};
    if (deleted) removeFromConversationList(groupID);
    else Log::w(QStringLiteral("解散成功但删除会话失败: ") + groupID);
    setState(state().copyWith({.isMember = false}));
    removeFromGroupList(groupID);
    co_return GroupActionResult{true, std::nullopt};
}

QCoro::Task<GroupActionResult> GroupDetailNotifier::transferGroupOwner(QString userID) {
    const CallGuard guard(this);
    GroupActionResult result = co_await GroupManager::transferGroupOwner(groupID_, userID);
    if (!guard || !result.first) co_return result;
    // Ownership affects the owner, the user's role and the preview together, so they are fetched
    // anew instead of patched. The reload returns at once if a load is already running, and its
    // failure shows in the state, not in this answer.
    co_await loadGroupInfo(groupID_);
    co_return result;
}

}  // namespace velora
