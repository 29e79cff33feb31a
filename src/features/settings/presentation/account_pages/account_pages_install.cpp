/*
 * Fills two factory fields of the registered SettingsPaneSlot with lambdas that build a page from
 * the container they are given, so no page exists until a factory is called.
 */
#include "features/settings/presentation/account_pages/account_pages_install.h"

#include "features/settings/presentation/account_pages/change_password_page.h"
#include "features/settings/presentation/account_pages/modify_invite_code_page.h"
#include "features/settings/presentation/pages/desktop_settings_page.h"

namespace velora {

void installSettingsAccountPages() {
    // Must stay a reference: assignments to a copy would not reach the registered slot.
    SettingsPaneSlot& panes = SettingsPaneSlot::registered();
    panes.modifyPassword = [](ProviderContainer* container) { return new ChangePasswordPage(container); };
    panes.modifyInviteCode = [](ProviderContainer* container) { return new ModifyInviteCodePage(container); };
}

}  // namespace velora
