#pragma once

#include "platform/router/route.h"

namespace velora {

// The routes of the contacts and group pages, shown in the desktop shell's
// content pane. "/contacts" itself is the shell's: its content pane shows the
// contacts placeholder.
Route routeGroups();                  // "/groups": the joined groups
Route routeDesktopFriendRequests();   // "/friend_requests", child "detail" (extra: the application)
Route routeAddFriend();               // "/add_friend", query "keyword"
Route routeDesktopUserDetail();       // "/user_detail/:userId", query "from", "showChatButton", "groupId"
Route routeSelectMembers();           // "/select_members"
Route routeMobileCommonGroups();      // "/common_groups/:userId/:userName"
Route routeMobileGroupDetail();       // "/group_detail/:groupID"
Route routeMobileGroupManage();       // "/group_manage/:groupID"
Route routeMobileGroupChatHistory();  // "/chat_history/:conversationID"

// The shell registers them in three turns, so that the whole table keeps the
// router's order around the other features' routes:
// groups, friend requests and add friend (after "/contacts") …
void registerContactsRoutes();
// … the user detail (after the profile and chat routes) …
void registerUserPageRoutes();
// … and, after the search route, the member selection and the group pages.
void registerGroupRoutes();

}  // namespace velora
