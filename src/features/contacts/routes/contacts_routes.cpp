#include "features/contacts/routes/contacts_routes.h"

#include "features/contacts/presentation/user_pages/desktop_add_friend_page.h"
#include "features/contacts/presentation/user_pages/desktop_user_detail_page.h"
#include "platform/router/app_router.h"
#include "platform/router/location.h"
#include "platform/router/route.h"
#include "platform/router/router.h"
#include "platform/state/provider_container.h"
#include "shared/widgets/avatar/user_avatar.h"

namespace velora {

QString ContactsRoutes::routeUserDetail(const QString& userId, const std::optional<QString>& from,
                                        std::optional<bool> showChatButton, const std::optional<QString>& groupId) {
    return UserAvatar::userDetailLocation(userId, from, showChatButton, groupId);
}

QString ContactsRoutes::routeGroupDetail(const QString& groupId) {
    return buildLocation(QStringLiteral("/group_detail/:groupId"), {{QStringLiteral("groupId"), groupId}});
}

namespace {

ProviderContainer* containerFor(const RouteState& state) {
    ProviderContainer* container = state.router ? ProviderContainer::of(state.router->view()) : nullptr;
    return container ? container : ProviderContainer::root();
}

}  // namespace

void registerUserPageRoutes() {
    AppRouter::registerShellRoute(Route::page(
        QStringLiteral("/user_detail/:userId"), QStringLiteral("user_detail"), PageKind::Plain,
        [](const RouteState& s) -> QWidget* {
            DesktopUserDetailPage::Params params;
            params.userId = s.pathParameter(QStringLiteral("userId"));
            params.from = s.queryParameter(QStringLiteral("from"));
            // Only "false" hides the chat buttons.
            params.showChatButton = s.queryParameter(QStringLiteral("showChatButton")) != QStringLiteral("false");
            params.groupId = s.queryParameter(QStringLiteral("groupId"));
            return new DesktopUserDetailPage(containerFor(s), std::move(params));
        }));
    AppRouter::registerShellRoute(Route::page(QStringLiteral("/add_friend"), QStringLiteral("add_friend"),
                                              PageKind::Plain, [](const RouteState& s) -> QWidget* {
                                                  return new DesktopAddFriendPage(
                                                      containerFor(s), s.queryParameter(QStringLiteral("keyword")));
                                              }));
}

}  // namespace velora
