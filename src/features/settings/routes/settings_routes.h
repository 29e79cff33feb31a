#pragma once

#include "platform/router/route.h"

namespace velora {

// The settings feature's routes: plain (no transition) routes keyed by their
// location, all in the main window's shell.
Route routeSettings();
Route routeSettingsPersonalInfo();
Route routeSettingsChangePassword();
Route routeSettingsModifyInviteCode();
Route routeChatRecordManage();
Route routeFontSize();
Route routeAccountCancellation();
Route routeContactBlacklist();
Route routeFriendPermissions();
// "/feedback": at the top level, outside the shell, with the standard page
// transition.
Route routeFeedback();

// Registers the ten routes above with the main window's router, and the
// settings window's pages: "/" (the settings page), "/font_size",
// "/modify_password", "/modify_invite_code" and "/delete_messages". Call once
// at start-up, before a router is first built.
void registerSettingsRoutes();

}  // namespace velora
