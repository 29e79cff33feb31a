#pragma once

#include "platform/router/route.h"

namespace velora {

class ProviderContainer;

// The state container of the router a page is built in: the one of the
// window the router shows its pages in, else the root container.
ProviderContainer* routeContainer(const RouteState& state);
// A route whose page is keyed by its location, so each location has a page of its own.
Route keyedRoute(const QString& path, const QString& name, PageKind kind, PageBuilder builder);

}  // namespace velora
