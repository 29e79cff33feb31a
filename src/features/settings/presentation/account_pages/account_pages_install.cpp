#include "features/settings/presentation/account_pages/account_pages_install.h"

#include "features/settings/presentation/account_pages/change_password_page.h"
#include "features/settings/presentation/account_pages/modify_invite_code_page.h"
#include "features/settings/presentation/pages/desktop_settings_page.h"
#include "features/settings/settings_routes.h"
#include "platform/router/app_router.h"
#include "platform/router/router.h"
#include "platform/router/settings_routes.h"
#include "platform/state/provider_container.h"

namespace velora {

namespace {
QWidget* passwordPage(const RouteState& state) { return new ChangePasswordPage(settingsRouteContainer(state)); }
QWidget* inviteCodePage(const RouteState& state) { return new ModifyInviteCodePage(settingsRouteContainer(state)); }
}  // namespace

void installSettingsAccountPages() {
    SettingsPaneSlot& panes = SettingsPaneSlot::registered();
    panes.modifyPassword = [](ProviderContainer* container) { return new ChangePasswordPage(container); };
    panes.modifyInviteCode = [](ProviderContainer* container) { return new ModifyInviteCodePage(container); };
    SettingsRoutes::registerPage(QStringLiteral("/modify_password"), passwordPage);
    SettingsRoutes::registerPage(QStringLiteral("/modify_invite_code"), inviteCodePage);
    AppRouter::registerShellRoute(
        plainSettingsRoute(QStringLiteral("/modify_password"), QStringLiteral("settings_change_password"), passwordPage));
    AppRouter::registerShellRoute(plainSettingsRoute(QStringLiteral("/modify_invite_code"),
                                             QStringLiteral("settings_modify_invite_code"), inviteCodePage));
}

}  // namespace velora
