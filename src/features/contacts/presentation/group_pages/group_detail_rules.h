#pragma once

#include "domain/contacts/group_member.h"

#include <QList>
#include <QString>

#include <optional>

namespace velora {

// Whether the user manages the group: owner or administrator by the own
// member record. A whitelisted member is not a manager.
bool isGroupManager(const std::optional<GroupMember>& me);

// One of the five cells of the member strip on the group detail page.
struct MemberGridCell {
    enum class Kind { member, add, remove, empty };
    Kind kind = Kind::empty;
    std::optional<GroupMember> member;

    bool operator==(const MemberGridCell&) const = default;
};

inline constexpr int kMemberGridCells = 5;

// A manager sees up to three members, "添加" and "移出"; everybody else up to
// five members. Empty cells fill the row to five.
QList<MemberGridCell> memberGridCells(const QList<GroupMember>& preview, bool manager);

// What Enter in the group-name field does with its text.
struct GroupNameSave {
    enum class Action { rejectEmpty, unchanged, send };
    Action action = Action::rejectEmpty;
    QString name;  // the trimmed text to send

    bool operator==(const GroupNameSave&) const = default;
};
GroupNameSave decideGroupNameSave(const QString& fieldText, const QString& currentName);

// Who may take over the group: every member but the owner, in service order.
QList<GroupMember> transferCandidates(const QList<GroupMember>& members);
// The grey line under a candidate: "管理员" for an administrator, otherwise
// "普通成员" (whitelisted members included).
QString transferRoleText(GroupRoleType role);

}  // namespace velora
