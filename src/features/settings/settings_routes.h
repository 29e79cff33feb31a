#pragma once

#include "platform/router/route.h"

namespace velora {

class ProviderContainer;

// The state container of the router a settings page is built in (the root
// container when it has none), and a plain route keyed by its location: what
// every settings page route uses.
ProviderContainer* settingsRouteContainer(const RouteState& state);
Route plainSettingsRoute(const QString& path, const QString& name, PageBuilder builder);

// "/settings" (the settings page) and "/font_size" in the main window's
// shell; no transition, keyed by the matched location.
Route routeSettings();
Route routeFontSize();

// Registers the settings feature's pages: "/", "/font_size" and
// "/delete_messages" (the media cache) with the settings window's router, the
// two routes above and "/delete_messages" with the shell, and "/feedback" as
// a top-level route.
void registerSettingsRoutes();

}  // namespace velora
