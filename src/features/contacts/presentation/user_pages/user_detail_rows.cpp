/*
 * Turns six yes-or-no facts about the viewer and the user into the set of page parts to show.
 */
#include "features/contacts/presentation/user_pages/user_detail_rows.h"

namespace velora {

UserDetailRows userDetailRows(bool isMe, bool isFriend, bool ban, bool admin, bool chatListed, bool showChatButton) {
    UserDetailRows rows;
    if (isMe) return rows;
    rows.report = true;
    rows.friendRows = isFriend;
    rows.pin = isFriend && chatListed;
    rows.chatButtons = isFriend && showChatButton;
    // A friend is never blocked, and an admin of the banning group is exempt.
    const bool blocked = !isFriend && ban && !admin;
    rows.addButton = !isFriend && !blocked;
    rows.banHint = blocked;
    rows.maskNumber = blocked;
    return rows;
}

}  // namespace velora
