#pragma once

namespace velora {

// What the user detail page shows for one user, worked out from who is
// looking. `ban`: the group the page was opened from bans adding strangers;
// `admin`: I own or administer that group; `chatListed`: our one-to-one
// conversation is in the conversation list.
struct UserDetailRows {
    bool report = false;        // the report icon in the title bar
    bool friendRows = false;    // remark, common groups, chat history, mute, delete
    bool pin = false;           // "置顶聊天"
    bool addButton = false;     // "添加到通讯录"
    bool banHint = false;       // the group's ban on adding strangers
    bool chatButtons = false;   // message, voice and video
    bool maskNumber = false;    // the public number reads "*******"

    bool operator==(const UserDetailRows&) const = default;
};

UserDetailRows userDetailRows(bool isMe, bool isFriend, bool ban, bool admin, bool chatListed, bool showChatButton);

}  // namespace velora
