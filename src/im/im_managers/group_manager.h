#pragma once

#include "domain/contacts/contact.h"
#include "domain/contacts/group_member.h"
#include "platform/chat_sdk/sdk_group.h"
#include "platform/chat_sdk/sdk_result.h"

#include <QCoroTask>
#include <QList>
#include <QString>
#include <QStringList>

#include <optional>
#include <utility>

namespace velora {

// The answer of a change: success, and the error text (or message) when there is one.
using GroupActionResult = std::pair<bool, std::optional<QString>>;

struct GroupCreateResult {
    bool success = false;
    std::optional<QString> error;
    std::optional<QString> groupID;
};

// The application's wrapper of the SDK's group functions. Never throws: a
// change answers (success, error text), a read answers what it could collect;
// every failure is logged once.
class GroupManager {
public:
    static inline const QString kWelcomeText = QStringLiteral("欢迎加入群聊");
    // Nobody joins a new group without approval: its id is predictable.
    static inline const QString kJoinOption = QStringLiteral("approval");
    static inline const QString kPinnedMessageKey = QStringLiteral("pinned_message");
    static inline const QString kStrangerInfoKey = QStringLiteral("stranger_info");
    static inline const QString kWhitelistKey = QStringLiteral("whitelist");

    // The last 8 decimal digits of the epoch milliseconds, zero-padded.
    static QString newGroupID(qint64 epochMs);

    // Creates a "Work" group with the members as ordinary members and sends it
    // the welcome message. A taken id is retried once with a fresh one.
    static QCoro::Task<GroupCreateResult> createGroup(QString groupName, QList<Contact> members);
    static QCoro::Task<QList<GroupMember>> getAllMembers(QString groupID);
    static QCoro::Task<QStringList> getAllUserIDs(QString groupID);
    // Members whose mute lasts beyond now.
    static QCoro::Task<QList<SdkGroupMemberFullInfo>> getMutedMembers(QString groupID);

    static QCoro::Task<GroupActionResult> updateGroupName(QString groupID, QString groupName);
    static QCoro::Task<GroupActionResult> updateGroupNotification(QString groupID, QString notification);
    static QCoro::Task<GroupActionResult> updateGroupAvatar(QString faceUrl, QString groupID);
    static QCoro::Task<GroupActionResult> setAllMuted(QString groupID, bool isAllMuted);
    static QCoro::Task<GroupActionResult> setBanAddStrangers(QString groupID, bool ban);
    static QCoro::Task<GroupActionResult> setPinnedMessages(QString groupID, QString pinnedMessagesJson);
    // The group's "pinned_message" text, empty when it has none.
    static QString getPinnedMessages(const SdkGroupInfo& info);
    // The group's "pinned_message" text as the chat service holds it now
    // ("" when it has none), or the error text of a failed read.
    static QCoro::Task<std::pair<std::optional<QString>, QString>> fetchPinnedMessages(QString groupID);
    // Removes every pin of the message; writes only when something was removed.
    static QCoro::Task<GroupActionResult> removePinnedMessage(QString groupID, QString msgID);
    static QCoro::Task<GroupActionResult> setGroupMemberNameCard(QString groupID, QString nameCard, QString userID);
    static QCoro::Task<GroupActionResult> setGroupMemberRole(QString groupID, int role, QString userID);
    // Role first, then the member field; a failed second step does not undo the first.
    static QCoro::Task<GroupActionResult> setGroupMemberWhitelist(QString groupID, bool isWhitelist, QString userID);
    static QCoro::Task<GroupActionResult> transferGroupOwner(QString groupID, QString userID);
    static QCoro::Task<GroupActionResult> dismissGroup(QString groupID);
    // Invites the ids that are still two-way friends; the message says when some were left out.
    static QCoro::Task<GroupActionResult> inviteFriendsToGroup(QString groupID, QStringList userIDs);

private:
    static QCoro::Task<SdkResult<QString>> createWithID(QString groupID, QString groupName,
                                                        QList<SdkCreateGroupMemberInfo> members);
    static QCoro::Task<QList<SdkGroupMemberFullInfo>> fetchAllMembers(QString groupID);
    static QCoro::Task<GroupActionResult> changeGroupInfo(SdkGroupInfoPatch patch, QString failureText,
                                                          QString exceptionText);
};

}  // namespace velora
