/*
 * Sets up the core area by area, stopping with false at the first failure.
 */
#include "devserver/core/core_areas.h"

namespace velora::devserver {

bool registerCoreAreas(ChatCore& core) {
    // Conversations must precede message actions, whose registration creates an index on the
    // conversations table.
    return registerSessionArea(core) && registerFriendArea(core) && registerConversationArea(core) &&
           registerMessageArea(core) &&
           registerMessageActionsArea(core) &&
           registerGroupArea(core) &&
           registerUserArea(core);
}

}  // namespace velora::devserver
