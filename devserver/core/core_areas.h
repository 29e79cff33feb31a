#pragma once

namespace velora::devserver {

class ChatCore;

// Each area of the core creates its tables and registers its operations and
// hooks from its own source file. A new area adds its function here and one
// line to registerCoreAreas (core_areas.cpp).
bool registerSessionArea(ChatCore& core);       // session_ops.cpp: users, sessions, login, logout
bool registerFriendArea(ChatCore& core);        // friend_ops.cpp: friend lists
bool registerConversationArea(ChatCore& core);  // conversation_ops.cpp: conversation list and options
bool registerMessageArea(ChatCore& core);       // message_ops.cpp: sending, history, chat media
// message_actions_area.cpp: receipts, revoke, modify, delete, forward and merge,
// drafts, @ info, search, voice
bool registerMessageActionsArea(ChatCore& core);
bool registerGroupArea(ChatCore& core);  // group_ops.cpp: groups, members, tips, group sends and history
bool registerUserArea(ChatCore& core);   // user_ops.cpp: profiles, own profile, status subscriptions

bool registerCoreAreas(ChatCore& core);

}  // namespace velora::devserver
