#pragma once

#include "platform/router/route.h"

namespace velora {

// "/settings" (the settings page) and "/font_size" in the main window's
// shell; no transition, keyed by the matched location.
Route routeSettings();
Route routeFontSize();

// Registers the settings feature's pages: "/" and "/font_size" with the
// settings window's router, and the two routes above with the shell.
void registerSettingsRoutes();

}  // namespace velora
