#pragma once

#include "im/im_managers/group_manager.h"
#include "domain/contacts/group.h"
#include "domain/contacts/group_member.h"
#include "platform/chat_sdk/sdk_group_tips.h"
#include "platform/state/notifier.h"
#include "platform/state/provider.h"

#include <QCoroTask>
#include <QList>
#include <QString>

#include <functional>
#include <optional>

namespace velora {

class ProviderContainer;

// What the group detail pages show of one group.
struct GroupDetailState {
    std::optional<Group> group;
    bool isLoading = false;
    std::optional<QString> error;
    bool isMember = false;
    QList<GroupMember> members;  // a preview of at most five, in role order
    std::optional<QString> myNameCard;
    bool isPinned = false;
    bool isMuted = false;
    bool isBanAddStrangers = false;
    // The notice whose card the user closed in the chat page.
    std::optional<QString> dismissedNotification;

    // Each value given replaces its field; error and members are always kept.
    struct Changes {
        std::optional<Group> group = {};
        std::optional<bool> isLoading = {};
        std::optional<bool> isMember = {};
        std::optional<QString> myNameCard = {};
        std::optional<bool> isPinned = {};
        std::optional<bool> isMuted = {};
        std::optional<bool> isBanAddStrangers = {};
        std::optional<QString> dismissedNotification = {};
    };
    GroupDetailState copyWith(const Changes& changes) const;
    // Everything empty but the error.
    static GroupDetailState errorState(QString error);

    bool operator==(const GroupDetailState&) const = default;
};

// The detail of one group (keyed by the bare group id) and every edit the
// detail pages offer. Edits answer (success, error text).
class GroupDetailNotifier : public Notifier<GroupDetailState> {
    Q_OBJECT
public:
    static constexpr int kPreviewSize = 5;

    GroupDetailNotifier(ProviderContainer& container, QString groupID, QObject* parent = nullptr);
    const QString& groupID() const { return groupID_; }

    // Does nothing while a load runs.
    QCoro::Task<> loadGroupInfo(QString groupID);
    void updateGroupFromGroupInfo(const QList<SdkGroupChangeInfo>& changes);
    void onGroupDismissed();
    void updateGroup(const Group& group);
    void dismissNotification(const QString& notification);

    QCoro::Task<GroupActionResult> updateGroupName(QString groupID, QString name);
    QCoro::Task<GroupActionResult> updateGroupNotification(QString groupID, QString notification);
    QCoro::Task<GroupActionResult> updateGroupAvatar(QString localPath);
    // An empty text removes the name card.
    QCoro::Task<GroupActionResult> updateMyNameCard(QString nameCard);
    QCoro::Task<> toggleMute(QString groupID);
    QCoro::Task<> togglePin(QString groupID);
    QCoro::Task<> toggleBanAddStrangers(QString groupID);
    QCoro::Task<GroupActionResult> quitGroupWithOptions(bool deleteConversation, QString groupID);
    QCoro::Task<GroupActionResult> dismissGroup();
    QCoro::Task<GroupActionResult> transferGroupOwner(QString userID);

private:
    QString myID() const;
    // Drops the group from the joined-group list when that list is held.
    void removeFromGroupList(const QString& groupID);
    void removeFromConversationList(const QString& groupID);

    ProviderContainer& container_;
    QString groupID_;
};

inline const ProviderOptions kGroupDetailProviderOptions{.keepAlive = true, .resetOnSignOut = true};

inline const ProviderFamily<GroupDetailNotifier> groupDetailProvider{
    QStringLiteral("groupDetailProvider"),
    [](ProviderContainer& container, const QString& groupID) { return new GroupDetailNotifier(container, groupID); },
    kGroupDetailProviderOptions};

}  // namespace velora
