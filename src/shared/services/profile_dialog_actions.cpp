/*
 * Holds one shared set of dialog actions, empty until filled.
 */
#include "shared/services/profile_dialog_actions.h"

namespace velora {

ProfileDialogActions& ProfileDialogActions::current() {
    static ProfileDialogActions actions;
    return actions;
}

}  // namespace velora
