#include "features/profile/routes/profile_routes.h"

#include "features/profile/presentation/pages/about_page.h"
#include "features/profile/presentation/pages/profile_page.h"
#include "features/settings/presentation/feedback/feedback_page.h"
#include "features/settings/settings_route_parts.h"
#include "platform/router/app_router.h"

namespace velora {

namespace {
Route keyedRoute(const QString& path, const QString& name, PageKind kind, PageBuilder builder) {
    Route route = Route::page(path, name, kind, std::move(builder));
    route.pageKey = [](const RouteState& state) { return state.matchedLocation; };
    return route;
}
}  // namespace

Route routeProfile() {
    return keyedRoute(QStringLiteral("/profile"), QStringLiteral("profile"), PageKind::Plain,
                      [](const RouteState& state) -> QWidget* { return new ProfilePage(settingsRouteContainer(state)); });
}

Route routeAbout() {
    return keyedRoute(QStringLiteral("/about"), QStringLiteral("about"), PageKind::Standard,
                      [](const RouteState&) -> QWidget* { return new AboutPage; });
}

Route routeFeedback() {
    return keyedRoute(QStringLiteral("/feedback"), QStringLiteral("feedback"), PageKind::Standard,
                      [](const RouteState& state) -> QWidget* { return new FeedbackPage(settingsRouteContainer(state)); });
}

void registerProfileRoutes() {
    AppRouter::registerShellRoute(routeProfile());
    // The enterprise-code pages ("/profile/invite_codes" and
    // "/profile/invite_codes/detail", standard transition) join the shell here.
    AppRouter::registerRoute(routeAbout());
    AppRouter::registerRoute(routeFeedback());
}

}  // namespace velora
