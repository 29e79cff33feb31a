#include "features/profile/presentation/pages/profile_install.h"

#include "features/profile/presentation/pages/invite_code_detail_page.h"
#include "features/profile/presentation/pages/invite_codes_page.h"
#include "features/profile/presentation/pages/personal_info_page.h"
#include "features/profile/presentation/pages/profile_edit_flows.h"
#include "features/profile/presentation/pages/profile_page.h"
#include "platform/router/app_router.h"
#include "platform/router/route.h"
#include "platform/router/router.h"
#include "platform/state/provider_container.h"
#include "shared/services/profile_dialog_actions.h"

namespace velora {

namespace {

// The holders of the window the router shows its pages in.
ProviderContainer* containerFor(const RouteState& state) {
    ProviderContainer* container = state.router ? ProviderContainer::of(state.router->view()) : nullptr;
    return container ? container : ProviderContainer::root();
}

}  // namespace

void installProfilePages() {
    AppRouter::registerShellRoute(Route::page(QStringLiteral("/profile"), QStringLiteral("profile"), PageKind::Plain,
                                              [](const RouteState& s) -> QWidget* {
                                                  return new ProfilePage(containerFor(s));
                                              }));
    AppRouter::registerShellRoute(Route::page(QStringLiteral("/profile/invite_codes"), QStringLiteral("invite_codes"),
                                              PageKind::Standard, [](const RouteState& s) -> QWidget* {
                                                  return new InviteCodesPage(containerFor(s));
                                              }));
    AppRouter::registerShellRoute(Route::page(QStringLiteral("/profile/invite_codes/detail"),
                                              QStringLiteral("invite_codes_detail"), PageKind::Standard,
                                              [](const RouteState& s) -> QWidget* {
                                                  return new InviteCodeDetailPage(containerFor(s));
                                              }));
    AppRouter::registerShellRoute(Route::page(QStringLiteral("/personal_info"), QStringLiteral("settings_personal_info"),
                                              PageKind::Plain, [](const RouteState& s) -> QWidget* {
                                                  return new PersonalInfoPage(containerFor(s));
                                              }));

    ProfileDialogActions& actions = ProfileDialogActions::current();
    actions.editNickname = [](QWidget* c) { ProfileEditFlows::editNickname(c, ProfileEditFlows::userOf(c)); };
    actions.editUsername = [](QWidget* c) { ProfileEditFlows::editUsername(c, ProfileEditFlows::userOf(c)); };
    actions.editPhone = [](QWidget* c) { ProfileEditFlows::editPhone(c, ProfileEditFlows::userOf(c)); };
    actions.editGender = [](QWidget* c) { ProfileEditFlows::editGender(c, ProfileEditFlows::userOf(c)); };
    actions.showQrCard = [](QWidget* c) { ProfileEditFlows::showQrCard(c, ProfileEditFlows::userOf(c)); };
}

}  // namespace velora
