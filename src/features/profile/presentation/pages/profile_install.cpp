/*
 * Fills the shared ProfileDialogActions with the edit flows, so code outside this feature can open
 * them. The notifier is looked up from the widget at each call, not at installation.
 */
#include "features/profile/presentation/pages/profile_install.h"

#include "features/profile/presentation/pages/profile_edit_flows.h"
#include "shared/services/profile_dialog_actions.h"

namespace velora {

void installProfilePages() {
    // Held by reference: a copy would leave the shared actions unchanged.
    ProfileDialogActions& actions = ProfileDialogActions::current();
    actions.editNickname = [](QWidget* c) { ProfileEditFlows::editNickname(c, ProfileEditFlows::userOf(c)); };
    actions.editUsername = [](QWidget* c) { ProfileEditFlows::editUsername(c, ProfileEditFlows::userOf(c)); };
    actions.editPhone = [](QWidget* c) { ProfileEditFlows::editPhone(c, ProfileEditFlows::userOf(c)); };
    actions.editGender = [](QWidget* c) { ProfileEditFlows::editGender(c, ProfileEditFlows::userOf(c)); };
    actions.showQrCard = [](QWidget* c) { ProfileEditFlows::showQrCard(c, ProfileEditFlows::userOf(c)); };
}

}  // namespace velora
