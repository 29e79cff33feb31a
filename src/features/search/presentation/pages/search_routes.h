#pragma once

#include "domain/chat/chat_message.h"
#include "features/search/presentation/pages/search_messages_page.h"
#include "platform/router/route.h"

#include <QList>

namespace velora {

// The message search page's inputs from its location's query
// ("conversationID", "conversationName", "isGroupChat", "faceUrl",
// "keyword") and its extra data (the hits as a QList<ChatMessage>; any other
// extra gives no hits).
SearchMessagesParams searchMessagesParams(const RouteState& state);

// "/search" (name "search") with the search page, and below it "messages"
// (name "searchMessages") with the message search page of one conversation.
Route routeSearch();

// Once at start-up, before the router is built: adds the search routes to
// the desktop shell's routes.
void registerSearchRoutes();

}  // namespace velora
