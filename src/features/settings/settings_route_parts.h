#pragma once

#include "platform/router/route.h"

namespace velora {

class ProviderContainer;

// The state container of the router a settings page is built in (the root
// container when it has none), and a plain route keyed by its location: what
// every settings page route uses.
ProviderContainer* settingsRouteContainer(const RouteState& state);
Route plainSettingsRoute(const QString& path, const QString& name, PageBuilder builder);

}  // namespace velora
