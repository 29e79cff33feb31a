#pragma once

#include "domain/contacts/group_member.h"
#include "platform/state/notifier.h"
#include "platform/state/provider.h"

#include <QCoroTask>
#include <QHash>
#include <QList>
#include <QString>
#include <QStringList>

#include <optional>
#include <utility>

namespace velora {

class ProviderContainer;

// Every member of one group, each with the signed-in user's remark for that
// person and the person's public account number, and the user's own record.
struct GroupMembersState {
    QList<GroupMember> members;  // in role order
    std::optional<GroupMember> myMemberInfo;
    bool isLoading = false;
    std::optional<QString> error;
    QString searchKeyword;

    // Each value given replaces its field; the error is always kept.
    struct Changes {
        std::optional<QList<GroupMember>> members = {};
        std::optional<GroupMember> myMemberInfo = {};
        std::optional<bool> isLoading = {};
        std::optional<QString> searchKeyword = {};
    };
    GroupMembersState copyWith(const Changes& changes) const;

    // All members without a keyword; else those whose name card, nickname,
    // account number or remark holds it (any letter case).
    QList<GroupMember> filteredMembers() const;

    bool operator==(const GroupMembersState&) const = default;
};

// The member list of one group (keyed by the bare group id). While it lives
// it is listed in ActiveGroupMembersProviders under its group id.
class GroupMembersNotifier : public Notifier<GroupMembersState> {
    Q_OBJECT
public:
    GroupMembersNotifier(ProviderContainer& container, QString groupID, QObject* parent = nullptr);
    ~GroupMembersNotifier() override;
    const QString& groupID() const { return groupID_; }

    // Does nothing when members are held and `refresh` is false. A refresh
    // asked for while a load runs is one more load once it ends (however many
    // were asked for: a storm of role changes costs two loads, and the last
    // change is in the list). A user who is not in the group gets an empty
    // list.
    QCoro::Task<> loadMembers(QString groupID, bool refresh = false);
    void updateMemberRole(const QString& userID, bool isAdmin);
    void updateOwnerTransfer(const QString& newOwnerID);
    // An empty remark removes it.
    void updateMemberRemark(const QString& userID, const QString& remark);

    void search(const QString& keyword);
    void clearSearch() { search(QString()); }
    // Removes the member from the group; on success the member leaves the
    // list. The service's refusal comes back as (false, its description).
    QCoro::Task<std::pair<bool, std::optional<QString>>> removeMember(QString groupID, QString userID);

private:
    QCoro::Task<> loadOnce(QString groupID);
    QString myID() const;
    // The non-empty friend remarks of the contact list, when that list is held.
    QHash<QString, QString> friendRemarks() const;

    ProviderContainer& container_;
    QString groupID_;
    bool reloadAfterLoad_ = false;
};

inline const ProviderOptions kGroupMembersProviderOptions{.keepAlive = true, .resetOnSignOut = true};

inline const ProviderFamily<GroupMembersNotifier> groupMembersProvider{
    QStringLiteral("groupMembersProvider"),
    [](ProviderContainer& container, const QString& groupID) { return new GroupMembersNotifier(container, groupID); },
    kGroupMembersProviderOptions};

// The state containers that hold a live member list, by group id: a later
// registration replaces the earlier one, and a list that ends removes only
// its own entry.
class ActiveGroupMembersProviders {
public:
    static void registerContainer(const QString& groupID, ProviderContainer& container, const QObject* holder);
    static void unregister(const QString& groupID, const QObject* holder);
    // Calls updateMemberRemark on every registered list that still exists.
    static void updateUserRemarkInAllGroups(const QString& userID, const QString& remark);
    // The group ids registered now, in id order.
    static QStringList groupIDs();
};

}  // namespace velora
