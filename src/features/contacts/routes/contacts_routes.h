#pragma once

#include "platform/router/route.h"

#include <QString>

#include <optional>

namespace velora {

// Locations of the contacts feature's pages, for pages anywhere in the client.
// Ids and values are percent-encoded, so an id with "&", "?" or "/" stays
// one path segment or one query value.
class ContactsRoutes {
public:
    // "/user_detail/<id>", with "from", "showChatButton" and "groupId" in
    // this order in the query, each only when given.
    static QString routeUserDetail(const QString& userId, const std::optional<QString>& from = std::nullopt,
                                   std::optional<bool> showChatButton = std::nullopt,
                                   const std::optional<QString>& groupId = std::nullopt);
    // "/group_detail/<id>".
    static QString routeGroupDetail(const QString& groupId);
    // "/group_manage/<id>".
    static QString routeGroupManage(const QString& groupId);
    // "/chat_history/<conversation id>".
    static QString routeChatHistory(const QString& conversationID);
};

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
