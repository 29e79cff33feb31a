#include "features/contacts/routes/contacts_routes.h"

#include "platform/router/location.h"
#include "shared/widgets/avatar/user_avatar.h"

namespace velora {

QString ContactsRoutes::routeUserDetail(const QString& userId, const std::optional<QString>& from,
                                        std::optional<bool> showChatButton, const std::optional<QString>& groupId) {
    return UserAvatar::userDetailLocation(userId, from, showChatButton, groupId);
}

QString ContactsRoutes::routeGroupDetail(const QString& groupId) {
    return buildLocation(QStringLiteral("/group_detail/:groupId"), {{QStringLiteral("groupId"), groupId}});
}

}  // namespace velora
