/*
 * Builds the routes of the profile pages and hands them to the main router. A route joins a path
 * and a name to a page kind and a factory that makes a new page widget when it is called. The
 * factories that need app state take the container out of the route state at that moment, so
 * nothing is created while the routes are being registered.
 */
#include "features/profile/routes/profile_routes.h"

#include "features/profile/presentation/pages/about_page.h"
#include "features/profile/presentation/pages/invite_code_detail_page.h"
#include "features/profile/presentation/pages/invite_codes_page.h"
#include "features/profile/presentation/pages/profile_page.h"
#include "shared/services/route_parts.h"
#include "platform/router/app_router.h"

namespace velora {

Route routeProfile() {
    return keyedRoute(QStringLiteral("/profile"), QStringLiteral("profile"), PageKind::Plain,
                      [](const RouteState& state) -> QWidget* { return new ProfilePage(routeContainer(state)); });
}

Route routeInviteCodes() {
    return keyedRoute(QStringLiteral("/profile/invite_codes"), QStringLiteral("invite_codes"), PageKind::Standard,
                      [](const RouteState& state) -> QWidget* {
                          return new InviteCodesPage(routeContainer(state));
                      });
}

Route routeInviteCodeDetail() {
    return keyedRoute(QStringLiteral("/profile/invite_codes/detail"), QStringLiteral("invite_codes_detail"),
                      PageKind::Standard, [](const RouteState& state) -> QWidget* {
                          return new InviteCodeDetailPage(routeContainer(state));
                      });
}

Route routeAbout() {
    // AboutPage needs no container, so its factory leaves the route state unused.
    return keyedRoute(QStringLiteral("/about"), QStringLiteral("about"), PageKind::Standard,
                      [](const RouteState&) -> QWidget* { return new AboutPage; });
}

void registerProfileRoutes() {
    AppRouter::registerShellRoute(routeProfile());
    AppRouter::registerShellRoute(routeInviteCodes());
    AppRouter::registerShellRoute(routeInviteCodeDetail());
    // Goes through registerRoute rather than registerShellRoute, which is what keeps it outside
    // the shell.
    AppRouter::registerRoute(routeAbout());
}

}  // namespace velora
