/*
 * Creates and changes groups through the SDK and reports each change as a flag with an optional
 * text for the user. Most single changes build a patch or a small lambda and hand it to one shared
 * runner, which awaits the call, logs a failure and shapes the answer. Changes that need several
 * calls, such as creating a group, whitelisting a member or inviting friends, do their own
 * handling so that each step can stop the rest. Member queries share one paging loop and differ in
 * what they pick from it. Pinned messages are one JSON text in the group's custom info, so
 * removing one means reading, filtering and writing back the whole text.
 */
#include "im/im_managers/group_manager.h"

#include "im/im_managers/friendship_manager.h"
#include "im/im_managers/im_sdk.h"
#include "im/im_managers/message_manager.h"
#include "domain/chat/pinned_message.h"
#include "platform/chat_sdk/chat_sdk.h"
#include "platform/clock/clock.h"
#include "platform/logging/log_util.h"

#include <QRandomGenerator>

#include <exception>
#include <functional>

namespace velora {

namespace {

// The modulus for newGroupID and the upper bound for random ids; it must match the width of 8 used
// there, or ids would vary in length.
constexpr qint64 kGroupIDSpace = 100'000'000;  // 8 decimal digits

QString errorText(const std::exception& e) { return QString::fromUtf8(e.what()); }

// Success normally carries no text. inviteFriendsToGroup builds its own result for a partial
// success, where the flag is true and a text is present.
GroupActionResult succeeded() { return GroupActionResult{true, std::nullopt}; }
GroupActionResult failed(const QString& error) { return GroupActionResult{false, error}; }

// Another id than `taken`, not tied to the clock: the clock's id was just refused.
QString freshGroupID(const QString& taken) {
    QString id;
    do {
        // bounded() gives a number from 0 up to but not including the id space, so the modulo in
        // newGroupID leaves it unchanged and just the zero padding applies. The loop guards
        // against drawing the refused id again.
        id = GroupManager::newGroupID(QRandomGenerator::system()->bounded(kGroupIDSpace));
    } while (id == taken);
    return id;
}

QString flagText(bool value) { return value ? QStringLiteral("true") : QStringLiteral("false"); }

// Runs one SDK change: a refusal is logged with `failureText` and answers the
// SDK's description, an exception answers `exceptionText` + its text.
QCoro::Task<GroupActionResult> runAction(std::function<QCoro::Task<SdkCode>()> call, QString failureText,
                                         QString exceptionText) {
    // The callable is a by-value parameter and so lives in this coroutine's frame; its captures
    // stay valid while the SDK task is suspended. Calling it inside the try block covers both an
    // exception thrown while starting the call and one thrown while awaiting it.
    try {
        const SdkCode result = co_await call();
        if (!result.ok()) {
            Log::e(failureText + result.desc);
            co_return failed(result.desc);
        }
        co_return succeeded();
    } catch (const std::exception& e) {
        const QString error = exceptionText + errorText(e);
        Log::e(error);
        co_return failed(error);
    }
}

}  // namespace

// Keeps the last 8 decimal digits, padded with zeros: 1700000012345 gives 12345 and so "00012345".
// The same id comes round every 100,000,000 ms, a little under 28 hours, so a time-based id can
// already be taken; createGroup handles that. The argument must not be negative, or a minus sign
// would get into the id.
QString GroupManager::newGroupID(qint64 epochMs) {
    return QStringLiteral("%1").arg(epochMs % kGroupIDSpace, 8, 10, QLatin1Char('0'));
}

// Builds the whole request from its arguments, so that a retry differs from the first attempt in
// nothing but the id. It has no try block; createGroup catches for it.
QCoro::Task<SdkResult<QString>> GroupManager::createWithID(QString groupID, QString groupName,
                                                           QList<SdkCreateGroupMemberInfo> members) {
    SdkCreateGroupInfo info;
    info.groupID = groupID;
    info.groupType = QLatin1String(SDK_GROUP_TYPE_WORK);
    info.groupName = groupName;
    info.addOpt = kJoinOption;
    SdkResult<QString> result = co_await imSdk().groups().createGroup(info, members);
    co_return result;
}

// Tries an id made from the clock, then at most one random id, and sends a welcome message once
// the group exists. The answer holds the group id on success and the error text on failure.
QCoro::Task<GroupCreateResult> GroupManager::createGroup(QString groupName, QList<Contact> members) {
    try {
        QList<SdkCreateGroupMemberInfo> memberList;
        for (const Contact& c : members)
            memberList.append(SdkCreateGroupMemberInfo{c.userID, SDK_GROUP_MEMBER_ROLE_MEMBER});
        QString groupID = newGroupID(Clock::instance().nowMs());
        SdkResult<QString> result = co_await createWithID(groupID, groupName, memberList);
        // Another id helps only against this one code, so other refusals go straight to the
        // failure branch. If the second id is refused too, the new result ends there as well.
        if (result.code == SDK_ERR_GROUP_ID_IN_USE) {
            Log::w(QStringLiteral("群ID已被占用，换一个重试: groupID=") + groupID);
            groupID = freshGroupID(groupID);
            result = co_await createWithID(groupID, groupName, memberList);
        }
        if (!result.ok()) {
            Log::e(QStringLiteral("创建群组失败: ") + result.desc + QStringLiteral(", code=") +
                   QString::number(result.code));
            co_return GroupCreateResult{false, result.desc, std::nullopt};
        }
        Log::i(QStringLiteral("群组创建成功: groupID=") + groupID);
        // Sent after creation because the group has to exist to receive it. A refused message is
        // logged as a warning and the group still counts as created.
        const MessageSendResult welcome = co_await MessageManager::sendTextMessage(kWelcomeText, groupID);
        if (welcome.code != 0 || !welcome.message) Log::w(QStringLiteral("群欢迎消息发送失败: code=") + QString::number(welcome.code));
        // The local groupID is the one that was accepted, as the retry overwrites it together with
        // the result.
        co_return GroupCreateResult{true, std::nullopt, groupID};
    } catch (const std::exception& e) {
        const QString error = QStringLiteral("创建群组异常: ") + errorText(e);
        Log::e(error);
        co_return GroupCreateResult{false, error, std::nullopt};
    }
}

// Collects the member list page by page, passing the position from one page to the next call. It
// has no try block, so each public query catches exceptions and picks its own empty answer.
QCoro::Task<QList<SdkGroupMemberFullInfo>> GroupManager::fetchAllMembers(QString groupID) {
    QList<SdkGroupMemberFullInfo> members;
    // "0" asks for the first page, and the same value coming back marks the end, which is why it
    // is tested after a page has been read and not before.
    QString nextSeq = QStringLiteral("0");
    while (true) {
        const SdkResult<SdkGroupMemberInfoResult> page =
            co_await imSdk().groups().getGroupMemberList(groupID, SDK_GROUP_MEMBER_FILTER_ALL, nextSeq);
        // A page without data ends the loop with the members gathered so far; it is logged as an
        // error only when the call itself was refused.
        if (!page.hasData()) {
            if (!page.ok()) Log::e(QStringLiteral("获取群成员失败: ") + page.desc);
            break;
        }
        members.append(page.data->memberInfoList);
        nextSeq = page.data->nextSeq;
        if (nextSeq.isEmpty() || nextSeq == QLatin1String("0")) break;
    }
    co_return members;
}

QCoro::Task<QList<GroupMember>> GroupManager::getAllMembers(QString groupID) {
    try {
        const QList<SdkGroupMemberFullInfo> all = co_await fetchAllMembers(groupID);
        QList<GroupMember> members;
        for (const SdkGroupMemberFullInfo& m : all) members.append(GroupMember::fromSdkGroupMemberFullInfo(m));
        co_return members;
    } catch (const std::exception& e) {
        Log::e(QStringLiteral("获取群成员异常: ") + errorText(e));
        co_return QList<GroupMember>{};
    }
}

QCoro::Task<QStringList> GroupManager::getAllUserIDs(QString groupID) {
    try {
        const QList<SdkGroupMemberFullInfo> all = co_await fetchAllMembers(groupID);
        QStringList ids;
        for (const SdkGroupMemberFullInfo& m : all) ids.append(m.userID);
        co_return ids;
    } catch (const std::exception& e) {
        Log::e(QStringLiteral("获取群成员异常: ") + errorText(e));
        co_return QStringList{};
    }
}

QCoro::Task<QList<SdkGroupMemberFullInfo>> GroupManager::getMutedMembers(QString groupID) {
    try {
        const QList<SdkGroupMemberFullInfo> all = co_await fetchAllMembers(groupID);
        // Read after the pages have arrived, so that mutes which ran out during the fetch are left
        // out. It is in seconds, and the comparison is strict: at 1000 a mute until 1000 is over,
        // while one until 1001 still counts. Members without a muteUntil value are not muted.
        const qint64 now = Clock::instance().nowSecs();
        QList<SdkGroupMemberFullInfo> muted;
        for (const SdkGroupMemberFullInfo& m : all)
            if (m.muteUntil && *m.muteUntil > now) muted.append(m);
        Log::i(QStringLiteral("获取禁言成员列表成功: ") + QString::number(muted.size()) + QStringLiteral("个"));
        co_return muted;
    } catch (const std::exception& e) {
        Log::e(QStringLiteral("获取禁言成员列表异常: ") + errorText(e));
        co_return QList<SdkGroupMemberFullInfo>{};
    }
}

// Adds the group type that the patches of the setters leave out; a new setter should come through
// here to get it as well. It is not a coroutine itself and simply returns the task of runAction.
// The lambda captures the patch by value because this function's own copy is gone once it returns.
QCoro::Task<GroupActionResult> GroupManager::changeGroupInfo(SdkGroupInfoPatch patch, QString failureText,
                                                             QString exceptionText) {
    patch.groupType = QLatin1String(SDK_GROUP_TYPE_WORK);
    return runAction([patch] { return imSdk().groups().setGroupInfo(patch); }, std::move(failureText),
                     std::move(exceptionText));
}

// Like the setters after it, fills in the group id and the one thing it changes, and passes two
// texts: one for a refusal, one for an exception.
QCoro::Task<GroupActionResult> GroupManager::updateGroupName(QString groupID, QString groupName) {
    SdkGroupInfoPatch patch;
    patch.groupID = groupID;
    patch.groupName = groupName;
    return changeGroupInfo(patch, QStringLiteral("更新群名称失败: "), QStringLiteral("更新群名称异常: "));
}

QCoro::Task<GroupActionResult> GroupManager::updateGroupNotification(QString groupID, QString notification) {
    SdkGroupInfoPatch patch;
    patch.groupID = groupID;
    patch.notification = notification;
    return changeGroupInfo(patch, QStringLiteral("更新群公告失败: "), QStringLiteral("更新群公告异常: "));
}

QCoro::Task<GroupActionResult> GroupManager::updateGroupAvatar(QString faceUrl, QString groupID) {
    SdkGroupInfoPatch patch;
    patch.groupID = groupID;
    patch.faceUrl = faceUrl;
    return changeGroupInfo(patch, QStringLiteral("群头像修改失败: "), QStringLiteral("群头像修改异常: "));
}

QCoro::Task<GroupActionResult> GroupManager::setAllMuted(QString groupID, bool isAllMuted) {
    Log::i(QStringLiteral("设置全员禁言: groupID=") + groupID + QStringLiteral(", isAllMuted=") + flagText(isAllMuted));
    SdkGroupInfoPatch patch;
    patch.groupID = groupID;
    patch.isAllMuted = isAllMuted;
    return changeGroupInfo(patch, QStringLiteral("设置全员禁言失败: "), QStringLiteral("设置全员禁言异常: "));
}

// The switch is a text in the group's custom info, "1" for banned and "0" for allowed. Lifting the
// ban writes "0" and does not remove the key.
QCoro::Task<GroupActionResult> GroupManager::setBanAddStrangers(QString groupID, bool ban) {
    SdkGroupInfoPatch patch;
    patch.groupID = groupID;
    patch.customInfo.insert(kStrangerInfoKey, ban ? QStringLiteral("1") : QStringLiteral("0"));
    return changeGroupInfo(patch, QStringLiteral("设置禁止添加群陌生人失败: "),
                           QStringLiteral("设置禁止添加群陌生人异常: "));
}

// Replaces the whole text stored under the key, so the caller must pass the complete list and not
// just the message being added.
QCoro::Task<GroupActionResult> GroupManager::setPinnedMessages(QString groupID, QString pinnedMessagesJson) {
    SdkGroupInfoPatch patch;
    patch.groupID = groupID;
    patch.customInfo.insert(kPinnedMessageKey, pinnedMessagesJson);
    return changeGroupInfo(patch, QStringLiteral("设置置顶消息失败: "), QStringLiteral("设置置顶消息异常: "));
}

// A group without this key gives an empty string, which removePinnedMessage takes to mean that
// nothing is pinned.
QString GroupManager::getPinnedMessages(const SdkGroupInfo& info) { return info.customInfo.value(kPinnedMessageKey); }

// The first part is nothing on failure, and the second then holds the error text. On success the
// first part is the JSON, or an empty string when the group has no pins or was not returned.
// Callers have to test the first part for presence before looking at its content.
QCoro::Task<std::pair<std::optional<QString>, QString>> GroupManager::fetchPinnedMessages(QString groupID) {
    using Answer = std::pair<std::optional<QString>, QString>;
    try {
        QStringList ids;
        ids.append(groupID);
        const SdkResult<QList<SdkGroupInfoResult>> found = co_await imSdk().groups().getGroupsInfo(ids);
        if (!found.ok()) {
            Log::e(QStringLiteral("获取群置顶消息失败: ") + found.desc);
            co_return Answer{std::nullopt, found.desc};
        }
        if (!found.data || found.data->isEmpty()) co_return Answer{QString(), QString()};
        co_return Answer{getPinnedMessages(found.data->first().info), QString()};
    } catch (const std::exception& e) {
        const QString error = QStringLiteral("获取群置顶消息异常: ") + errorText(e);
        Log::e(error);
        co_return Answer{std::nullopt, error};
    }
}

QCoro::Task<GroupActionResult> GroupManager::removePinnedMessage(QString groupID, QString msgID) {
    auto fetching = fetchPinnedMessages(groupID);
    const std::pair<std::optional<QString>, QString> answer = co_await std::move(fetching);
    const std::optional<QString>& text = answer.first;
    // Stops on a failed read: going on with an empty list would overwrite pins that could not be
    // read.
    if (!text) co_return failed(answer.second);
    if (text->isEmpty()) co_return succeeded();
    QList<PinnedMessage> pinned = PinnedMessage::listFromJsonString(*text);
    const qsizetype removed = pinned.removeIf([&msgID](const PinnedMessage& p) { return p.msgID == msgID; });
    // A message that is not pinned counts as success, as the wanted state is already reached, and
    // the write is spared. The same holds for the empty text above.
    if (removed == 0) co_return succeeded();
    const GroupActionResult written = co_await setPinnedMessages(groupID, PinnedMessage::listToJsonString(pinned));
    co_return written;
}

QCoro::Task<GroupActionResult> GroupManager::setGroupMemberNameCard(QString groupID, QString nameCard,
                                                                    QString userID) {
    SdkGroupMemberInfoPatch patch;
    patch.userID = userID;
    patch.nameCard = nameCard;
    // The ids and the patch are captured by value, since the SDK call may still be suspended after
    // this function has returned. The same applies to the other lambdas passed to runAction.
    return runAction([groupID, patch] { return imSdk().groups().setGroupMemberInfo(groupID, patch); },
                     QStringLiteral("群昵称修改失败: "), QStringLiteral("群昵称修改异常: "));
}

QCoro::Task<GroupActionResult> GroupManager::setGroupMemberRole(QString groupID, int role, QString userID) {
    Log::i(QStringLiteral("设置群成员角色: groupID=") + groupID + QStringLiteral(", userID=") + userID +
           QStringLiteral(", role=") + QString::number(role));
    return runAction([groupID, userID, role] { return imSdk().groups().setGroupMemberRole(groupID, userID, role); },
                     QStringLiteral("设置群成员角色失败: "), QStringLiteral("设置群成员角色异常: "));
}

// Whitelisting is made of two settings: true gives the admin role and the field "1", false gives
// the ordinary member role and "0". The role is set first, and if it is refused the field is not
// touched. The method handles errors itself because each step and direction has its own log text.
QCoro::Task<GroupActionResult> GroupManager::setGroupMemberWhitelist(QString groupID, bool isWhitelist,
                                                                     QString userID) {
    try {
        Log::i(QStringLiteral("设置白名单: groupID=") + groupID + QStringLiteral(", userID=") + userID +
               QStringLiteral(", isWhitelist=") + flagText(isWhitelist));
        const int role = isWhitelist ? SDK_GROUP_MEMBER_ROLE_ADMIN : SDK_GROUP_MEMBER_ROLE_MEMBER;
        const SdkCode roleResult = co_await imSdk().groups().setGroupMemberRole(groupID, userID, role);
        if (!roleResult.ok()) {
            Log::e((isWhitelist ? QStringLiteral("设置管理员失败: ") : QStringLiteral("设为普通成员失败: ")) +
                   roleResult.desc);
            co_return failed(roleResult.desc);
        }
        SdkGroupMemberInfoPatch patch;
        patch.userID = userID;
        patch.customInfo.insert(kWhitelistKey, isWhitelist ? QStringLiteral("1") : QStringLiteral("0"));
        const SdkCode fieldResult = co_await imSdk().groups().setGroupMemberInfo(groupID, patch);
        if (!fieldResult.ok()) {
            Log::e((isWhitelist ? QStringLiteral("设置白名单字段失败: ") : QStringLiteral("设置 whitelist=0 失败: ")) +
                   fieldResult.desc);
            co_return failed(fieldResult.desc);
        }
        co_return succeeded();
    } catch (const std::exception& e) {
        const QString error = QStringLiteral("设置白名单异常: ") + errorText(e);
        Log::e(error);
        co_return failed(error);
    }
}

QCoro::Task<GroupActionResult> GroupManager::transferGroupOwner(QString groupID, QString userID) {
    return runAction([groupID, userID] { return imSdk().groups().transferGroupOwner(groupID, userID); },
                     QStringLiteral("转让群聊失败: "), QStringLiteral("转让群聊异常: "));
}

QCoro::Task<GroupActionResult> GroupManager::dismissGroup(QString groupID) {
    return runAction([groupID] { return imSdk().groups().dismissGroup(groupID); }, QStringLiteral("解散群聊失败: "),
                     QStringLiteral("解散群聊异常: "));
}

// Checks the selection against the two-way friends before inviting, so the SDK is sent no id that
// failed this check. The check works on trimmed, distinct ids.
QCoro::Task<GroupActionResult> GroupManager::inviteFriendsToGroup(QString groupID, QStringList userIDs) {
    try {
        const std::optional<BidirectionalFriendFilter> filter =
            co_await FriendshipManager::filterBidirectionalFriendUserIDs(userIDs);
        // The check itself failed, which says nothing about the friendships, so the user is asked
        // to try again later and no invitation is sent.
        if (!filter) co_return failed(QStringLiteral("好友关系校验失败，请稍后重试"));
        if (filter->validUserIDs.isEmpty()) {
            // With no valid id the count tells why. A selection of blanks is cleaned to nothing,
            // so 0 are skipped and the user is asked to choose someone; two ids that are both no
            // longer friends give 2 and the other text.
            const QString error = filter->skippedCount == 0 ? QStringLiteral("请选择要邀请的好友")
                                                            : QStringLiteral("所选用户已不是好友，邀请失败");
            Log::w(QStringLiteral("邀请好友进群未执行: groupID=") + groupID + QStringLiteral(", ") + error);
            co_return failed(error);
        }
        Log::i(QStringLiteral("邀请好友进群: groupID=") + groupID + QStringLiteral(", userIDs=") +
               filter->validUserIDs.join(QLatin1Char(',')));
        const SdkResult<QList<SdkGroupMemberOperationResult>> result =
            co_await imSdk().groups().inviteUserToGroup(groupID, filter->validUserIDs);
        if (!result.ok()) {
            Log::e(QStringLiteral("邀请好友进群失败: ") + result.desc);
            co_return failed(result.desc);
        }
        // When some ids were skipped, the result is a success that also carries a text. Of three
        // selected with one skipped, two are invited and the user is told about the rest. Callers
        // should therefore judge success by the flag and not by the absence of a text.
        if (filter->skippedCount == 0) co_return succeeded();
        co_return GroupActionResult{true, QStringLiteral("部分用户已不是好友，已邀请其余好友")};
    } catch (const std::exception& e) {
        const QString error = QStringLiteral("邀请异常: ") + errorText(e);
        Log::e(error);
        co_return failed(error);
    }
}

}  // namespace velora
