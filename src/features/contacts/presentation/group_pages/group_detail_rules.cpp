/*
 * Decides, without widgets or service calls, who manages a group, which cells the member strip
 * holds, what a submitted group name leads to and who can receive ownership.
 */
#include "features/contacts/presentation/group_pages/group_detail_rules.h"

namespace velora {

bool isGroupManager(const std::optional<GroupMember>& me) {
    return me && (me->role == GroupRoleType::owner || me->role == GroupRoleType::admin);
}

QList<MemberGridCell> memberGridCells(const QList<GroupMember>& preview, bool manager) {
    QList<MemberGridCell> cells;
    // A manager gives up two places to the add and remove cells: of 7 members min(7, 5 - 2) = 3
    // are shown, while 1 member leads to two empty cells.
    const qsizetype shown = qMin<qsizetype>(preview.size(), manager ? kMemberGridCells - 2 : kMemberGridCells);
    for (qsizetype i = 0; i < shown; ++i) cells.append({MemberGridCell::Kind::member, preview.at(i)});
    if (manager) {
        cells.append({MemberGridCell::Kind::add, std::nullopt});
        cells.append({MemberGridCell::Kind::remove, std::nullopt});
    }
    while (cells.size() < kMemberGridCells) cells.append({MemberGridCell::Kind::empty, std::nullopt});
    return cells;
}

GroupNameSave decideGroupNameSave(const QString& fieldText, const QString& currentName) {
    const QString name = fieldText.trimmed();
    // Tested before the comparison, so a blank text is rejected even if the current name is empty
    // too.
    if (name.isEmpty()) return {GroupNameSave::Action::rejectEmpty, name};
    if (name == currentName) return {GroupNameSave::Action::unchanged, name};
    return {GroupNameSave::Action::send, name};
}

QList<GroupMember> transferCandidates(const QList<GroupMember>& members) {
    QList<GroupMember> out;
    for (const GroupMember& m : members)
        if (m.role != GroupRoleType::owner) out.append(m);
    return out;
}

QString transferRoleText(GroupRoleType role) {
    return role == GroupRoleType::admin ? QStringLiteral("管理员") : QStringLiteral("普通成员");
}

}  // namespace velora
