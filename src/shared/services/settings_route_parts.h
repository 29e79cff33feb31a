#pragma once

#include "platform/router/route.h"

namespace velora {

class ProviderContainer;

// The state container of the router a settings page is built in (the root
// container when it has none), and a route keyed by its location (plain: no
// transition): what every settings and profile page route uses.
ProviderContainer* settingsRouteContainer(const RouteState& state);
Route keyedRoute(const QString& path, const QString& name, PageKind kind, PageBuilder builder);
Route plainSettingsRoute(const QString& path, const QString& name, PageBuilder builder);

}  // namespace velora
