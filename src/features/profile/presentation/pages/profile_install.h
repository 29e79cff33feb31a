#pragma once

namespace velora {

// Installs the profile card's edit dialogs (ProfileDialogActions). The
// profile pages' routes are registered by registerProfileRoutes and
// registerSettingsRoutes. Call once at start-up.
void installProfilePages();

}  // namespace velora
