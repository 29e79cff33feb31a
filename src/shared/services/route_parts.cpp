/*
 * Finds the state container for a route's page and makes routes whose page key is the matched
 * location.
 */
#include "shared/services/route_parts.h"

#include "platform/router/router.h"
#include "platform/state/provider_container.h"

namespace velora {

ProviderContainer* routeContainer(const RouteState& state) {
    // A missing router and a view without a container both lead to the root container.
    ProviderContainer* container = state.router ? ProviderContainer::of(state.router->view()) : nullptr;
    return container ? container : ProviderContainer::root();
}

Route keyedRoute(const QString& path, const QString& name, PageKind kind, PageBuilder builder) {
    Route route = Route::page(path, name, kind, std::move(builder));
    route.pageKey = [](const RouteState& state) { return state.matchedLocation; };
    return route;
}

}  // namespace velora
