/*
 * Makes the contacts pages reachable through the router and from the chat page. Each route
 * function pairs a path with a builder that takes the provider container and any arguments out of
 * the RouteState and returns a new page. installContactsPages() registers these routes with the
 * shell and then fills the slot through which the chat page opens a conversation's history.
 */
#include "features/contacts/presentation/pages/contacts_pages_install.h"

#include "features/contacts/presentation/pages/desktop_friend_requests_page.h"
#include "features/contacts/presentation/pages/desktop_groups_page.h"
#include "features/contacts/presentation/pages/friend_request_detail_page.h"
#include "features/contacts/presentation/pages/group_manage_page.h"
#include "features/conversation/presentation/chat_history/pages/desktop_chat_history_page.h"
#include "features/conversation/presentation/chat_history/pages/mobile_chat_history_page.h"
#include "platform/router/app_router.h"
#include "platform/router/route.h"
#include "platform/router/router.h"
#include "platform/state/provider_container.h"
#include "shared/services/chat_page_neighbours.h"

#include <QLabel>
#include <QVBoxLayout>

namespace velora {

namespace {

// The holders of the window the router shows its pages in.
ProviderContainer* containerFor(const RouteState& state) {
    ProviderContainer* container = state.router ? ProviderContainer::of(state.router->view()) : nullptr;
    // The root container serves both cases without a result: a state that has no router, and a
    // view for which no container is found.
    return container ? container : ProviderContainer::root();
}

QWidget* missingApplicationPage() {
    auto* page = new QWidget;
    page->setObjectName(QStringLiteral("friendRequestMissing"));
    auto* col = new QVBoxLayout(page);
    auto* text = new QLabel(QStringLiteral("好友申请数据不存在"), page);
    text->setAlignment(Qt::AlignCenter);
    col->addWidget(text);
    return page;
}

Route routeDesktopFriendRequests() {
    // Built first because it is handed to the parent route below as its child.
    Route detail = Route::page(QStringLiteral("detail"), QStringLiteral("friend_request_detail"), PageKind::Standard,
                               [](const RouteState& s) -> QWidget* {
                                   // The application travels in the route's extra value, not in
                                   // the path. If the page is opened without it, the type differs
                                   // and the placeholder is shown; value() would otherwise yield a
                                   // default-constructed application.
                                   if (s.extra.metaType() != QMetaType::fromType<ContactApplication>())
                                       return missingApplicationPage();
                                   return new FriendRequestDetailPage(containerFor(s),
                                                                      s.extra.value<ContactApplication>());
                               });
    return Route::page(
        QStringLiteral("/friend_requests"), QStringLiteral("friend_requests"), PageKind::Standard,
        [](const RouteState& s) -> QWidget* { return new DesktopFriendRequestsPage(containerFor(s)); }, {detail});
}

Route routeGroups() {
    return Route::page(QStringLiteral("/groups"), QStringLiteral("groups"), PageKind::Standard,
                       [](const RouteState& s) -> QWidget* { return new DesktopGroupsPage(containerFor(s)); });
}

// Uses the same page class as "/groups", but with a user. "/common_groups/u1/Ann" gives userId
// "u1" and userName "Ann"; the names read here must match those in the pattern.
Route routeMobileCommonGroups() {
    return Route::page(QStringLiteral("/common_groups/:userId/:userName"), QStringLiteral("common_groups"),
                       PageKind::Standard, [](const RouteState& s) -> QWidget* {
                           return new DesktopGroupsPage(containerFor(s), s.pathParameter(QStringLiteral("userId")),
                                                        s.pathParameter(QStringLiteral("userName")));
                       });
}

// "/group_manage/42" opens the page for group "42".
Route routeMobileGroupManage() {
    return Route::page(QStringLiteral("/group_manage/:groupID"), QStringLiteral("group_manage"), PageKind::Standard,
                       [](const RouteState& s) -> QWidget* {
                           return new MobileGroupManagePage(containerFor(s), s.pathParameter(QStringLiteral("groupID")));
                       });
}

Route routeMobileGroupChatHistory() {
    return Route::page(QStringLiteral("/chat_history/:conversationID"), QStringLiteral("chat_history"),
                       PageKind::Standard, [](const RouteState& s) -> QWidget* {
                           // The path carries no separate group flag, so the kind is derived from
                           // the ID: "group_42" opens as a group, and an ID without that prefix
                           // does not.
                           const QString id = s.pathParameter(QStringLiteral("conversationID"));
                           return new MobileChatHistoryPage(containerFor(s), id, id.startsWith(QStringLiteral("group_")));
                       });
}

}  // namespace

// The history is reachable in two ways: the route builds the mobile page, while the slot shows the
// desktop one.
void installContactsPages() {
    AppRouter::registerShellRoute(routeGroups());
    AppRouter::registerShellRoute(routeDesktopFriendRequests());
    AppRouter::registerShellRoute(routeMobileCommonGroups());
    AppRouter::registerShellRoute(routeMobileGroupManage());
    AppRouter::registerShellRoute(routeMobileGroupChatHistory());
    // Here the caller supplies isGroup and the name, so nothing is derived from the conversation
    // ID. The slot returns no widget; show() presents the history itself.
    ChatPageNeighbours::current().chatHistory = [](QWidget* context, const QString& conversationID, bool isGroup,
                                                   const QString& name) {
        DesktopChatHistoryPage::show(context, conversationID, isGroup, name);
    };
}

}  // namespace velora
