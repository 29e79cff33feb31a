#pragma once

#include <QString>

#include <optional>

namespace velora {

class Router;

// The locations by which a page opens another feature's page: the chat and
// the contacts feature's pages. The route tables that build those pages stay
// with their features.

// "/chat" with "conversationID", "locateMessageId", "showName" and
// "searchKeyword" in this order, each key and value percent-encoded; empty or absent values are
// left out. Any id or keyword ("&", "#", "%" …) reads back unchanged.
QString chatLocation(const QString& conversationID, const std::optional<QString>& locateMessageId = std::nullopt,
                     const std::optional<QString>& searchKeyword = std::nullopt,
                     const std::optional<QString>& showName = std::nullopt);

// Sends a chat location to the chat page of its conversation when the
// router's stack already holds one: the pages above it leave and it takes the
// new locate id and keyword, so one conversation never has two chat pages.
// False (nothing done) when no such page is on the stack.
bool reachOpenChat(Router& router, const QString& location);
// reachOpenChat, else `location` pushed.
void pushChat(Router& router, const QString& location);

// The contacts feature's pages.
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

}  // namespace velora
