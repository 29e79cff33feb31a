/*
 * Maps the search locations to their pages. The route tree is handed to the shell once, and each
 * builder later creates its page from the route state it receives, with the container taken from
 * that same state. The message page gets its inputs from the query and the extra data.
 */
#include "features/search/presentation/pages/search_routes.h"

#include "features/search/presentation/pages/search_page.h"
#include "platform/router/app_router.h"
#include "platform/router/router.h"
#include "platform/state/provider_container.h"
#include "shared/services/route_parts.h"

namespace velora {

SearchMessagesParams searchMessagesParams(const RouteState& state) {
    SearchMessagesParams params;
    params.conversationID = state.queryParameterOr(QStringLiteral("conversationID"), QString());
    params.conversationName = state.queryParameter(QStringLiteral("conversationName"));
    // Only the exact text "true" counts: a missing value or "True" gives false.
    params.isGroupChat = state.queryParameter(QStringLiteral("isGroupChat")) == QStringLiteral("true");
    params.faceUrl = state.queryParameter(QStringLiteral("faceUrl"));
    params.keyword = state.queryParameterOr(QStringLiteral("keyword"), QString());
    // The stored type must match exactly; nothing is converted, so another type leaves the list
    // empty.
    if (state.extra.metaType() == QMetaType::fromType<QList<ChatMessage>>())
        params.messages = state.extra.value<QList<ChatMessage>>();
    return params;
}

Route routeSearch() {
    return Route::page(
        QStringLiteral("/search"), QStringLiteral("search"), PageKind::Standard,
        [](const RouteState& state) -> QWidget* { return new SearchPage(routeContainer(state)); },
        {Route::page(QStringLiteral("messages"), QStringLiteral("searchMessages"), PageKind::Standard,
                     [](const RouteState& state) -> QWidget* {
                         return new SearchMessagesPage(routeContainer(state), searchMessagesParams(state));
                     })});
}

void registerSearchRoutes() { AppRouter::registerShellRoute(routeSearch()); }

}  // namespace velora
