#pragma once

#include "platform/router/route.h"

#include <QString>

#include <optional>

namespace velora {

// "/chat" with "conversationID", "locateMessageId", "showName" and
// "searchKeyword" in this order, each key and value percent-encoded; empty or absent values are
// left out. Any id or keyword ("&", "#", "%" …) reads back unchanged.
QString chatLocation(const QString& conversationID, const std::optional<QString>& locateMessageId = std::nullopt,
                     const std::optional<QString>& searchKeyword = std::nullopt,
                     const std::optional<QString>& showName = std::nullopt);

class Router;

// Sends a chat location to the chat page of its conversation when the
// router's stack already holds one: the pages above it leave and it takes the
// new locate id and keyword, so one conversation never has two chat pages.
// False (nothing done) when no such page is on the stack.
bool reachOpenChat(Router& router, const QString& location);
// reachOpenChat, else `location` pushed.
void pushChat(Router& router, const QString& location);

// The chat pane route ("/chat", name "chat", plain page): a DesktopChatPage
// for the query's "conversationID" (empty when absent), "locateMessageId" and
// "searchKeyword"; other query parameters are ignored.
Route routeDesktopChat();

// The merged-record page ("/merger_message_detail", name "merger_message_detail"):
// a MergerMessageDetailPage for the query's "msgId", "title" and
// "conversationID" (MergerMessageDetailPage::location builds such a location).
Route routeMergerMessageDetail();

// Once at start-up, before the router is built: adds the chat and merged-record routes
// to the desktop shell's routes and gives the media-preview window its page.
void registerChatRoutes();

}  // namespace velora
