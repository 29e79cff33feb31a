#pragma once

#include <QString>

namespace velora {

// The role of a member, or of the user, in a group. Compared by identity only:
// the order of the values means nothing and is never stored. `white` is an
// administrator whose member field "whitelist" is "1".
enum class GroupRoleType { owner, admin, white, member, unknown };

// "GroupRoleType." + the role's name.
QString toString(GroupRoleType role);

}  // namespace velora
