#pragma once

namespace velora {

// Registers the four account routes ("/welcome", "/login", "/register",
// "/forgot-password") with the application router. Each page is plain (no
// transition) and keyed by the router state's page key.
void registerAuthRoutes();

}  // namespace velora
