#pragma once

namespace velora {

// Registers the password and enterprise-code panes: in the settings page's
// menu, in the settings window's router ("/modify_password",
// "/modify_invite_code") and in the main window's shell.
void installSettingsAccountPages();

}  // namespace velora
