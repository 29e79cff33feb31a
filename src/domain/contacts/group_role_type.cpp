/*
 * Gives each role a fixed text; the switch has no default, so a compiler can warn when a new role
 * has no case.
 */
#include "domain/contacts/group_role_type.h"

namespace velora {

QString toString(GroupRoleType role) {
    switch (role) {
    case GroupRoleType::owner: return QStringLiteral("GroupRoleType.owner");
    case GroupRoleType::admin: return QStringLiteral("GroupRoleType.admin");
    case GroupRoleType::white: return QStringLiteral("GroupRoleType.white");
    case GroupRoleType::member: return QStringLiteral("GroupRoleType.member");
    case GroupRoleType::unknown: break;
    }
    return QStringLiteral("GroupRoleType.unknown");
}

}  // namespace velora
