/*
 * Works out the batch selection from the user list and the picked ids, without keeping any state;
 * the toggle builds on the other two functions.
 */
#include "features/profile/presentation/pages/invite_user_selection.h"

#include <algorithm>

namespace velora {

QList<qint64> selectableInviteUserIds(const QList<InvitedUser>& users) {
    QList<qint64> ids;
    for (const InvitedUser& u : users)
        if (u.canModifyType() && !ids.contains(u.id)) ids.append(u.id);
    return ids;
}

bool areAllSelectableInviteUsersSelected(const QList<InvitedUser>& users, const QList<qint64>& selectedIds) {
    const QList<qint64> selectable = selectableInviteUserIds(users);
    // std::all_of is true for an empty range, so without this a list of owners alone would count
    // as fully selected.
    if (selectable.isEmpty()) return false;
    return std::all_of(selectable.begin(), selectable.end(),
                       [&selectedIds](qint64 id) { return selectedIds.contains(id); });
}

QList<qint64> toggleInviteUserSelectAll(const QList<InvitedUser>& users, const QList<qint64>& selectedIds) {
    if (areAllSelectableInviteUsersSelected(users, selectedIds)) return {};
    return selectableInviteUserIds(users);
}

}  // namespace velora
