/*
 * Connects the chat feature to the rest of the application. The two route functions describe pages
 * as a path, a name and a builder that reads the query when the router needs the widget.
 * registerChatRoutes() hands these routes to the shell and fills in the hooks through which other
 * features reach chat code without including its pages. No page is built during registration.
 */
#include "features/chat/routes/chat_routes.h"

#include "features/auth/presentation/providers/auth_session_hooks.h"
#include "features/chat/presentation/chat_history/pages/desktop_chat_history_page.h"
#include "features/chat/presentation/pages/desktop/desktop_chat_page.h"
#include "features/chat/presentation/pages/merger_detail/merger_message_detail_page.h"
#include "features/chat/presentation/pages/media_preview/desktop_media_preview_page.h"
#include "platform/router/app_router.h"
#include "platform/router/location.h"
#include "platform/router/router.h"
#include "platform/state/provider_container.h"
#include "shared/services/chat_page_neighbours.h"
#include "shared/services/media_preview_page.h"
#include "shared/services/route_parts.h"

namespace velora {

namespace {
// These are the literal parameter names in a location's query, so code that builds such locations
// must spell them the same way.
const QString kConversationID = QStringLiteral("conversationID");
const QString kLocateMessageId = QStringLiteral("locateMessageId");
const QString kSearchKeyword = QStringLiteral("searchKeyword");
}  // namespace

Route routeDesktopChat() {
    Route route = Route::page(QStringLiteral("/chat"), QStringLiteral("chat"), PageKind::Plain,
                       [](const RouteState& state) -> QWidget* {
                           // Only the conversation id gets a fallback here, an empty string; the
                           // other two are passed on just as the route state gives them.
                           return new DesktopChatPage(routeContainer(state),
                                                      state.queryParameterOr(kConversationID, QString()),
                                                      state.queryParameter(kLocateMessageId),
                                                      state.queryParameter(kSearchKeyword));
                       });
    // One chat page: new parameters go to the page already shown.
    route.pageKey = [](const RouteState&) { return QStringLiteral("chat"); };
    return route;
}

Route routeMergerMessageDetail() {
    // Path and name come from the page class, which also builds the locations leading here, so
    // both sides share one definition. Unlike the chat route, this one sets no page key of its
    // own.
    return Route::page(MergerMessageDetailPage::kRoutePath, MergerMessageDetailPage::kRouteName, PageKind::Plain,
                       [](const RouteState& state) -> QWidget* {
                           return new MergerMessageDetailPage(routeContainer(state),
                                                              state.queryParameterOr(QStringLiteral("msgId"), {}),
                                                              state.queryParameterOr(QStringLiteral("title"), {}),
                                                              state.queryParameterOr(kConversationID, {}));
                       });
}

void registerChatRoutes() {
    AppRouter::registerShellRoute(routeDesktopChat());
    AppRouter::registerShellRoute(routeMergerMessageDetail());
    // The builder function itself is passed, not its result.
    registerMediaPreviewPage(buildDesktopMediaPreviewPage);
    // This is a single slot that an assignment replaces, not a list of listeners. The lambda
    // captures nothing, so it depends on no object's lifetime.
    ChatPageNeighbours::current().chatHistory = [](QWidget* context, const QString& conversationID, bool isGroup,
                                                   const QString& name) {
        DesktopChatHistoryPage::show(context, conversationID, isGroup, name);
    };
    // The result of writeOpenDrafts() is returned to the caller of the hook, not dropped.
    AuthSessionHooks::registered().writeOpenDrafts = [] { return DesktopChatPage::writeOpenDrafts(); };
}

}  // namespace velora
