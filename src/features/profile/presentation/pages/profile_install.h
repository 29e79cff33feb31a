#pragma once

namespace velora {

// Registers the profile pages with the shell's router ("/profile",
// "/personal_info", both without transition) and the profile card's edit
// dialogs (ProfileDialogActions). Call once at start-up, before the router
// is first built.
void installProfilePages();

}  // namespace velora
