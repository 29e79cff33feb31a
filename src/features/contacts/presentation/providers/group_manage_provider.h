#pragma once

#include "im/im_managers/group_manager.h"
#include "domain/contacts/group_member.h"
#include "platform/state/notifier.h"
#include "platform/state/provider.h"

#include <QCoroTask>
#include <QList>
#include <QString>

#include <optional>

namespace velora {

class ProviderContainer;

// What the group management pages show of one group.
struct GroupManageState {
    bool isLoading = false;
    QList<GroupMember> admins;            // role admin, in member-list order
    QList<GroupMember> mutedMembers;      // muted beyond now
    QList<GroupMember> whitelistMembers;  // role white, in member-list order
    bool isAllMuted = false;
    std::optional<QString> error;

    // Each value given replaces its field; the error becomes the one given,
    // so every change without one clears it.
    struct Changes {
        std::optional<bool> isLoading = {};
        std::optional<QList<GroupMember>> admins = {};
        std::optional<QList<GroupMember>> mutedMembers = {};
        std::optional<QList<GroupMember>> whitelistMembers = {};
        std::optional<bool> isAllMuted = {};
        std::optional<QString> error = {};
    };
    GroupManageState copyWith(const Changes& changes) const;

    bool operator==(const GroupManageState&) const = default;
};

// The administrators, muted and whitelisted members and the all-member mute
// of one group (keyed by the bare group id), and the changes the management
// pages make. Changes answer (success, error text).
class GroupManageNotifier : public Notifier<GroupManageState> {
    Q_OBJECT
public:
    GroupManageNotifier(ProviderContainer& container, QString groupID, QObject* parent = nullptr);
    const QString& groupID() const { return groupID_; }

    // Loads the member list unless it is held, then fills in every list and
    // the all-member mute. Never fails towards the caller: failures end in `error`.
    QCoro::Task<> loadData();

    QCoro::Task<GroupActionResult> addAdmin(QString userID);
    QCoro::Task<GroupActionResult> removeAdmin(QString userID);
    QCoro::Task<GroupActionResult> addWhitelistMember(QString userID);
    QCoro::Task<GroupActionResult> removeWhitelistMember(QString userID);
    QCoro::Task<GroupActionResult> setAllMuted(bool value);

private:
    // Each loader answers its error text, or nothing when it succeeded.
    std::optional<QString> loadAdmins();
    QCoro::Task<std::optional<QString>> loadMutedMembers();
    std::optional<QString> loadAllMutedStatus();
    std::optional<QString> loadWhitelistMembers();

    // Forces the member list again; false when this holder ended meanwhile.
    QCoro::Task<bool> reloadMembers();
    QCoro::Task<GroupActionResult> setRole(QString userID, int role, QString exceptionText);
    QCoro::Task<GroupActionResult> setWhitelist(QString userID, bool whitelisted);
    // The members of this group as the member list holds them now.
    QList<GroupMember> membersWithRole(GroupRoleType role) const;

    ProviderContainer& container_;
    QString groupID_;
};

inline const ProviderOptions kGroupManageProviderOptions{.keepAlive = true, .resetOnSignOut = true};

inline const ProviderFamily<GroupManageNotifier> groupManageProvider{
    QStringLiteral("groupManageProvider"),
    [](ProviderContainer& container, const QString& groupID) { return new GroupManageNotifier(container, groupID); },
    kGroupManageProviderOptions};

}  // namespace velora
