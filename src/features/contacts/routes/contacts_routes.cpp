/*
 * Builds the route entries for the contacts, user detail and group pages and hands them to the
 * router. Each factory returns a Route by value with a path pattern, a name and a builder. The
 * builder does not run at registration: it gets a RouteState later, reads the path, query or extra
 * values from it and returns a newly allocated page. Pages reach shared state through the
 * container that routeContainer takes from that same state. The three register functions at the
 * end call the factories, and the order of their calls matters to the whole table.
 */
#include "features/contacts/routes/contacts_routes.h"

#include "shared/services/page_locations.h"
#include "features/contacts/presentation/group_pages/mobile_group_detail_page.h"
#include "features/contacts/presentation/group_pages/select_members_page.h"
#include "features/contacts/presentation/pages/desktop_friend_requests_page.h"
#include "features/contacts/presentation/pages/desktop_groups_page.h"
#include "features/contacts/presentation/pages/friend_request_detail_page.h"
#include "features/contacts/presentation/pages/group_manage_page.h"
#include "features/contacts/presentation/user_pages/desktop_add_friend_page.h"
#include "features/contacts/presentation/user_pages/desktop_user_detail_page.h"
#include "platform/clock/clock.h"
#include "platform/router/app_router.h"
#include "platform/router/location.h"
#include "platform/router/router.h"
#include "platform/state/provider_container.h"
#include "shared/services/route_parts.h"
#include "shared/services/chat_history_page.h"
#include "shared/widgets/avatar/user_avatar.h"

#include <QLabel>
#include <QPointer>
#include <QVBoxLayout>

namespace velora {

namespace {

// Stands in for the detail page when a navigation brings no application record. The page is
// created without a parent, so the receiver of the builder's result takes it over; the layout and
// the label belong to the page and go with it.
QWidget* missingApplicationPage() {
    auto* page = new QWidget;
    page->setObjectName(QStringLiteral("friendRequestMissing"));
    auto* col = new QVBoxLayout(page);
    auto* text = new QLabel(QStringLiteral("好友申请数据不存在"), page);
    text->setAlignment(Qt::AlignCenter);
    col->addWidget(text);
    return page;
}

}  // namespace

Route routeGroups() {
    return Route::page(QStringLiteral("/groups"), QStringLiteral("groups"), PageKind::Standard,
                       [](const RouteState& s) -> QWidget* { return new DesktopGroupsPage(routeContainer(s)); });
}

Route routeDesktopFriendRequests() {
    // Built before the parent because it is passed on in the parent's list of children.
    Route detail = Route::page(QStringLiteral("detail"), QStringLiteral("friend_request_detail"), PageKind::Standard,
                               [](const RouteState& s) -> QWidget* {
                                   // The record comes only with the navigation, never from the location.
                                   if (s.extra.metaType() != QMetaType::fromType<ContactApplication>())
                                       return missingApplicationPage();
                                   // Reached only when the extra holds exactly a
                                   // ContactApplication. Without the check above, value() would
                                   // give a default-constructed record for an empty or unrelated
                                   // extra, and the page would open on blank data.
                                   return new FriendRequestDetailPage(routeContainer(s),
                                                                      s.extra.value<ContactApplication>());
                               });
    return Route::page(
        QStringLiteral("/friend_requests"), QStringLiteral("friend_requests"), PageKind::Standard,
        [](const RouteState& s) -> QWidget* { return new DesktopFriendRequestsPage(routeContainer(s)); }, {detail});
}

Route routeAddFriend() {
    return Route::page(QStringLiteral("/add_friend"), QStringLiteral("add_friend"), PageKind::Plain,
                       [](const RouteState& s) -> QWidget* {
                           return new DesktopAddFriendPage(routeContainer(s), s.queryParameter(QStringLiteral("keyword")));
                       });
}

Route routeDesktopUserDetail() {
    // Kept in a local variable, unlike the other routes, because pageKey has to be set before the
    // route is returned. The showChatButton test is exact: a missing value, "0" or "False" all
    // leave the buttons shown.
    Route route = Route::page(
        QStringLiteral("/user_detail/:userId"), QStringLiteral("user_detail"), PageKind::Plain,
        [](const RouteState& s) -> QWidget* {
            DesktopUserDetailPage::Params params;
            params.userId = s.pathParameter(QStringLiteral("userId"));
            params.from = s.queryParameter(QStringLiteral("from"));
            // Only "false" hides the chat buttons.
            params.showChatButton = s.queryParameter(QStringLiteral("showChatButton")) != QStringLiteral("false");
            params.groupId = s.queryParameter(QStringLiteral("groupId"));
            return new DesktopUserDetailPage(routeContainer(s), std::move(params));
        });
    // Every visit builds a fresh page, even of the same location.
    route.pageKey = [](const RouteState& s) -> QString {
        // The clock reading makes the key differ between visits: "/user_detail/7" opened at 1000
        // ms and again at 2500 ms gives "/user_detail/7#1000" and "/user_detail/7#2500".
        return s.location + QLatin1Char('#') + QString::number(Clock::instance().nowMs());
    };
    return route;
}

Route routeSelectMembers() {
    return Route::page(QStringLiteral("/select_members"), QStringLiteral("select_members"), PageKind::Standard,
                       [](const RouteState& s) -> QWidget* {
                           // The callbacks below outlive this builder call, so they copy a guarded
                           // pointer instead of referring to the state. It turns null once the
                           // router is destroyed, and both callbacks then do nothing.
                           QPointer<Router> router = s.router;
                           SelectMembersPage::Params params;
                           params.close = [router] {
                               // With nothing to go back to, closing leaves the page where it is.
                               if (router && router->canPop()) router->pop();
                           };
                           params.openChat = [router](const QString& conversationID) {
                               if (router) router->push(chatLocation(conversationID));
                           };
                           // This page takes the container by reference, so routeContainer must
                           // not return null here.
                           return new SelectMembersPage(*routeContainer(s), std::move(params));
                       });
}

Route routeMobileCommonGroups() {
    return Route::page(QStringLiteral("/common_groups/:userId/:userName"), QStringLiteral("common_groups"),
                       PageKind::Standard, [](const RouteState& s) -> QWidget* {
                           // The same page class as "/groups", here given a user's id and name as
                           // well.
                           return new DesktopGroupsPage(routeContainer(s), s.pathParameter(QStringLiteral("userId")),
                                                        s.pathParameter(QStringLiteral("userName")));
                       });
}

Route routeMobileGroupDetail() {
    return Route::page(QStringLiteral("/group_detail/:groupID"), QStringLiteral("group_detail"), PageKind::Standard,
                       [](const RouteState& s) -> QWidget* {
                           return new MobileGroupDetailPage(routeContainer(s), s.pathParameter(QStringLiteral("groupID")));
                       });
}

Route routeMobileGroupManage() {
    return Route::page(QStringLiteral("/group_manage/:groupID"), QStringLiteral("group_manage"), PageKind::Standard,
                       [](const RouteState& s) -> QWidget* {
                           return new MobileGroupManagePage(routeContainer(s), s.pathParameter(QStringLiteral("groupID")));
                       });
}

Route routeMobileGroupChatHistory() {
    return Route::page(QStringLiteral("/chat_history/:conversationID"), QStringLiteral("chat_history"),
                       PageKind::Standard, [](const RouteState& s) -> QWidget* {
                           const QString id = s.pathParameter(QStringLiteral("conversationID"));
                           // Looked up each time the page is built, not at registration. While no
                           // builder is set, an empty widget is returned so that the route still
                           // yields a page. The last argument tells whether the id has the group
                           // prefix: "group_12" gives true, "12" gives false.
                           const NarrowChatHistoryBuilder& build = narrowChatHistoryPage();
                           return build ? build(routeContainer(s), id, id.startsWith(QStringLiteral("group_")))
                                        : new QWidget;
                       });
}

void registerContactsRoutes() {
    AppRouter::registerShellRoute(routeGroups());
    AppRouter::registerShellRoute(routeDesktopFriendRequests());
    AppRouter::registerShellRoute(routeAddFriend());
}

void registerUserPageRoutes() { AppRouter::registerShellRoute(routeDesktopUserDetail()); }

// Each of these paths starts with a different fixed segment, so no location can match two of them.
void registerGroupRoutes() {
    AppRouter::registerShellRoute(routeSelectMembers());
    AppRouter::registerShellRoute(routeMobileCommonGroups());
    AppRouter::registerShellRoute(routeMobileGroupDetail());
    AppRouter::registerShellRoute(routeMobileGroupManage());
    AppRouter::registerShellRoute(routeMobileGroupChatHistory());
}

}  // namespace velora
