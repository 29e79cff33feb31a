#pragma once

#include "platform/router/route.h"

namespace velora {

// The profile feature's routes. "/profile" sits in the desktop shell and
// switches at once, the enterprise code's pages sit there with the standard
// transition; "/about" stands at the top level, outside the shell, with the
// standard page transition.
Route routeProfile();
Route routeInviteCodes();
Route routeInviteCodeDetail();
Route routeAbout();

// Registers the routes above with the main window's router. Call once at
// start-up, before the router is first built.
void registerProfileRoutes();

}  // namespace velora
