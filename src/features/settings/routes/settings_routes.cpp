/*
 * Builds the routes of the settings pages and registers them. A page function creates the widget
 * for a route state, a route function joins it with a path and a name, and registerSettingsRoutes
 * hands the results to AppRouter. Five of the page functions are registered a second time with
 * SettingsRoutes, so a change to one of them shows in both places.
 */
#include "features/settings/routes/settings_routes.h"

#include "features/profile/presentation/pages/personal_info_page.h"
#include "features/settings/presentation/account_pages/change_password_page.h"
#include "features/settings/presentation/account_pages/modify_invite_code_page.h"
#include "features/settings/presentation/cache/chat_record_manage_page.h"
#include "features/settings/presentation/feedback/feedback_page.h"
#include "features/settings/presentation/pages/desktop_settings_page.h"
#include "features/settings/presentation/pages/font_size_page.h"
#include "features/settings/presentation/privacy_pages/account_cancellation_page.h"
#include "features/settings/presentation/privacy_pages/contact_blacklist_page.h"
#include "features/settings/presentation/privacy_pages/friend_permissions_page.h"
#include "shared/services/route_parts.h"
#include "platform/router/app_router.h"
#include "platform/router/settings_routes.h"

namespace velora {

namespace {
// Every settings route is plain (no transition) and keyed by its location.
Route plainSettingsRoute(const QString& path, const QString& name, PageBuilder builder) {
    // The builder is taken by value and moved on, which spares a second copy.
    return keyedRoute(path, name, PageKind::Plain, std::move(builder));
}

// Each call of these page functions makes a new widget and keeps no pointer to it, so whoever runs
// the builder has to look after its lifetime.
QWidget* settingsPage(const RouteState& s) { return new DesktopSettingsPage(routeContainer(s)); }
QWidget* personalInfoPage(const RouteState& s) { return new PersonalInfoPage(routeContainer(s)); }
QWidget* changePasswordPage(const RouteState& s) { return new ChangePasswordPage(routeContainer(s)); }
QWidget* modifyInviteCodePage(const RouteState& s) { return new ModifyInviteCodePage(routeContainer(s)); }
QWidget* chatRecordManagePage(const RouteState& s) { return new ChatRecordManagePage(routeContainer(s)); }
QWidget* fontSizePage(const RouteState& s) { return new FontSizePage(routeContainer(s)); }
QWidget* accountCancellationPage(const RouteState& s) {
    return new AccountCancellationPage(routeContainer(s));
}
// This page and the next take nothing from the route state, but the parameter stays because the
// function has to fit PageBuilder.
QWidget* contactBlacklistPage(const RouteState&) { return new ContactBlacklistPage; }
QWidget* friendPermissionsPage(const RouteState&) { return new FriendPermissionsPage; }
}  // namespace

Route routeSettings() { return plainSettingsRoute(QStringLiteral("/settings"), QStringLiteral("settings"), settingsPage); }
// Path and name are separate keys: here the name has a "settings_" prefix that the path lacks, so
// neither can be derived from the other.
Route routeSettingsPersonalInfo() {
    return plainSettingsRoute(QStringLiteral("/personal_info"), QStringLiteral("settings_personal_info"),
                              personalInfoPage);
}
// The path says "modify" and the name says "change"; code that opens the page has to use the exact
// text of the one it goes by.
Route routeSettingsChangePassword() {
    return plainSettingsRoute(QStringLiteral("/modify_password"), QStringLiteral("settings_change_password"),
                              changePasswordPage);
}
Route routeSettingsModifyInviteCode() {
    return plainSettingsRoute(QStringLiteral("/modify_invite_code"), QStringLiteral("settings_modify_invite_code"),
                              modifyInviteCodePage);
}
// Path and name share no word here, so a search for one does not find uses of the other.
Route routeChatRecordManage() {
    return plainSettingsRoute(QStringLiteral("/delete_messages"), QStringLiteral("chat_record_manage"),
                              chatRecordManagePage);
}
Route routeFontSize() { return plainSettingsRoute(QStringLiteral("/font_size"), QStringLiteral("font_size"), fontSizePage); }
Route routeAccountCancellation() {
    return plainSettingsRoute(QStringLiteral("/account_cancellation"), QStringLiteral("account_cancellation"),
                              accountCancellationPage);
}
Route routeContactBlacklist() {
    return plainSettingsRoute(QStringLiteral("/contact_blacklist"), QStringLiteral("contact_blacklist"),
                              contactBlacklistPage);
}
Route routeFriendPermissions() {
    return plainSettingsRoute(QStringLiteral("/friend_permissions"), QStringLiteral("friend_permissions"),
                              friendPermissionsPage);
}

// Uses keyedRoute directly because its page kind is Standard, while plainSettingsRoute always sets
// Plain. The builder is an inline lambda since no second registration needs it.
Route routeFeedback() {
    return keyedRoute(QStringLiteral("/feedback"), QStringLiteral("feedback"), PageKind::Standard,
                      [](const RouteState& state) -> QWidget* { return new FeedbackPage(routeContainer(state)); });
}

void registerSettingsRoutes() {
    // Feedback goes in through registerRoute and is therefore kept out of the shell list below.
    AppRouter::registerRoute(routeFeedback());
    // The list holds function pointers, so each Route is built in its own turn and passed straight
    // on as a temporary. A new shell page needs its route function added here, as defining the
    // function alone registers nothing.
    for (Route (*route)() : {routeSettings, routeSettingsPersonalInfo, routeSettingsChangePassword,
                             routeSettingsModifyInviteCode, routeChatRecordManage, routeFontSize,
                             routeAccountCancellation, routeContactBlacklist, routeFriendPermissions})
        AppRouter::registerShellRoute(route());
    // The main page is "/" here but "/settings" in AppRouter; the four below use the same path in
    // both, so a renamed path has to be changed in both places. Personal info, account
    // cancellation, the blacklist, friend permissions and feedback are registered with AppRouter
    // only.
    SettingsRoutes::registerPage(QStringLiteral("/"), settingsPage);
    SettingsRoutes::registerPage(QStringLiteral("/font_size"), fontSizePage);
    SettingsRoutes::registerPage(QStringLiteral("/modify_password"), changePasswordPage);
    SettingsRoutes::registerPage(QStringLiteral("/modify_invite_code"), modifyInviteCodePage);
    SettingsRoutes::registerPage(QStringLiteral("/delete_messages"), chatRecordManagePage);
}

}  // namespace velora
