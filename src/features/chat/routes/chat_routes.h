#pragma once

#include "platform/router/route.h"

namespace velora {

// The chat pane route ("/chat", name "chat", plain page): a DesktopChatPage
// for the query's "conversationID" (empty when absent), "locateMessageId" and
// "searchKeyword"; other query parameters are ignored.
Route routeDesktopChat();

// The merged-record page ("/merger_message_detail", name "merger_message_detail"):
// a MergerMessageDetailPage for the query's "msgId", "title" and
// "conversationID" (MergerMessageDetailPage::location builds such a location).
Route routeMergerMessageDetail();

// Once at start-up, before the router is built: adds the chat and merged-record routes
// to the desktop shell's routes, gives the media-preview window its page and
// the other features the chat history dialog (ChatPageNeighbours::chatHistory).
void registerChatRoutes();

}  // namespace velora
