/*
 * Keeps one process-wide slot, built with empty content on first use.
 */
#include "shared/services/group_creation_dialog_slot.h"

namespace velora {

GroupCreationDialogSlot& GroupCreationDialogSlot::registered() {
    static GroupCreationDialogSlot slot;
    return slot;
}

}  // namespace velora
