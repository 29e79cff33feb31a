/*
 * Offers the same page builders to two routers: the settings window's, by bare path, and the main
 * window's, wrapped in routes. A builder gets its state container from the route state it is
 * handed when the page is built, so one function can serve both windows. registerSettingsRoutes
 * does the wiring.
 */
#include "features/settings/settings_routes.h"

#include "features/settings/presentation/cache/chat_record_manage_page.h"
#include "features/settings/presentation/feedback/feedback_page.h"
#include "features/settings/presentation/pages/desktop_settings_page.h"
#include "features/settings/presentation/pages/font_size_page.h"
#include "platform/router/app_router.h"
#include "platform/router/router.h"
#include "platform/router/settings_routes.h"
#include "platform/state/provider_container.h"

namespace velora {

ProviderContainer* settingsRouteContainer(const RouteState& state) {
    // A state with no router has no view to look from, so the lookup is skipped; a view that
    // yields no container ends at the root one too.
    ProviderContainer* container = state.router ? ProviderContainer::of(state.router->view()) : nullptr;
    return container ? container : ProviderContainer::root();
}

Route plainSettingsRoute(const QString& path, const QString& name, PageBuilder builder) {
    Route route = Route::page(path, name, PageKind::Plain, std::move(builder));
    // Read from the state at match time rather than captured from `path`, so equal locations give
    // equal keys.
    route.pageKey = [](const RouteState& state) { return state.matchedLocation; };
    return route;
}

namespace {
QWidget* settingsPage(const RouteState& state) { return new DesktopSettingsPage(settingsRouteContainer(state)); }
QWidget* fontSizePage(const RouteState& state) { return new FontSizePage(settingsRouteContainer(state)); }
QWidget* chatRecordManagePage(const RouteState& state) {
    return new ChatRecordManagePage(settingsRouteContainer(state));
}
QWidget* feedbackPage(const RouteState& state) { return new FeedbackPage(settingsRouteContainer(state)); }
}  // namespace

Route routeSettings() { return plainSettingsRoute(QStringLiteral("/settings"), QStringLiteral("settings"), settingsPage); }

Route routeFontSize() { return plainSettingsRoute(QStringLiteral("/font_size"), QStringLiteral("font_size"), fontSizePage); }

void registerSettingsRoutes() {
    // The page that is "/" here is "/settings" in the main window's shell.
    SettingsRoutes::registerPage(QStringLiteral("/"), settingsPage);
    SettingsRoutes::registerPage(QStringLiteral("/font_size"), fontSizePage);
    AppRouter::registerShellRoute(routeSettings());
    AppRouter::registerShellRoute(routeFontSize());
    SettingsRoutes::registerPage(QStringLiteral("/delete_messages"), chatRecordManagePage);
    AppRouter::registerShellRoute(
        plainSettingsRoute(QStringLiteral("/delete_messages"), QStringLiteral("chat_record_manage"), chatRecordManagePage));
    // Main window only: no page is registered for this path with the settings window here.
    AppRouter::registerRoute(plainSettingsRoute(QStringLiteral("/feedback"), QStringLiteral("feedback"), feedbackPage));
}

}  // namespace velora
