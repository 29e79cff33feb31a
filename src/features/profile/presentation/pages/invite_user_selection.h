#pragma once

#include "features/profile/data/models/invited_user.h"

#include <QList>

namespace velora {

// The batch selection of the users page. A selection is a list of binding
// ids without repeats, in the order they were picked.

// The ids of everyone but the owners, in list order.
QList<qint64> selectableInviteUserIds(const QList<InvitedUser>& users);
// False without any selectable user; else whether all of them are selected.
bool areAllSelectableInviteUsersSelected(const QList<InvitedUser>& users, const QList<qint64>& selectedIds);
// Empty when nobody is selectable or all are selected already; otherwise
// exactly the selectable ids.
QList<qint64> toggleInviteUserSelectAll(const QList<InvitedUser>& users, const QList<qint64>& selectedIds);

}  // namespace velora
