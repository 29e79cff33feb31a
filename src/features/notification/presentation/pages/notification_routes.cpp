/*
 * Ties the notice pages to their addresses. The page builders run when a route is shown, and they
 * fetch the shared notifier from the container that belongs to that route, so both pages work on
 * the same state. Registration has to come before the router is built.
 */
#include "features/notification/presentation/pages/notification_routes.h"

#include "features/notification/presentation/pages/notification_detail_page.h"
#include "features/notification/presentation/pages/system_notification_page.h"
#include "features/notification/presentation/providers/system_notification_provider.h"
#include "platform/router/app_router.h"
#include "platform/router/location.h"
#include "platform/router/router.h"
#include "platform/state/provider_container.h"
#include "shared/services/route_parts.h"

namespace velora {

namespace {
// Gives null when the route has no container; the list page accepts that and then connects to
// nothing.
SystemNotificationNotifier* noticesOf(const RouteState& state) {
    ProviderContainer* container = routeContainer(state);
    return container ? container->read(systemNotificationProvider) : nullptr;
}
}  // namespace

Route routeDesktopSystemNotification() {
    return Route::page(QStringLiteral("/system_notifications"), QStringLiteral("system_notifications"),
                       PageKind::Plain,
                       [](const RouteState& state) -> QWidget* { return new SystemNotificationPage(noticesOf(state)); });
}

Route routeDesktopNotificationDetail() {
    return Route::page(QStringLiteral("/notification_detail/:id"), QStringLiteral("notification_detail"),
                       PageKind::Plain, [](const RouteState& state) -> QWidget* {
                           return new NotificationDetailPage(noticesOf(state), state.pathParameter(QStringLiteral("id")));
                       });
}

QString notificationDetailLocation(const QString& id) {
    // The pattern must stay equal to the one in routeDesktopNotificationDetail(), or the addresses
    // built here would no longer match that route.
    return buildLocation(QStringLiteral("/notification_detail/:id"), {{QStringLiteral("id"), id}});
}

void registerNotificationRoutes() {
    AppRouter::registerShellRoute(routeDesktopSystemNotification());
    AppRouter::registerShellRoute(routeDesktopNotificationDetail());
}

}  // namespace velora
