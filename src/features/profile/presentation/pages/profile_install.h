#pragma once

namespace velora {

// Registers the profile pages with the shell's router ("/profile" and
// "/personal_info" without transition, "/profile/invite_codes" and
// "/profile/invite_codes/detail" with the standard one) and the profile card's edit
// dialogs (ProfileDialogActions). Call once at start-up, before the router
// is first built.
void installProfilePages();

}  // namespace velora
