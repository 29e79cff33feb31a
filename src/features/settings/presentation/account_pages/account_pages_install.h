#pragma once

namespace velora {

// Puts the password and enterprise-code panes into the settings page's menu.
// Their routes are the settings feature's (registerSettingsRoutes).
void installSettingsAccountPages();

}  // namespace velora
