/*
 * Checks that contacts locations lead to the right page with path and query values intact. The
 * fixture builds a Router from a chosen set of routes, and go() navigates, drains events and casts
 * the current page, so a wrong page type comes back as null. The last test works on AppRouter's
 * static registrations instead, to pin the order of the shell's child routes, and checks which
 * desktop list column goes with a path.
 */
#include "../groups_state/group_state_fixture.h"

#include "app/shell/desktop_shell_rules.h"
#include "features/contacts/presentation/group_pages/mobile_group_detail_page.h"
#include "features/contacts/presentation/group_pages/select_members_page.h"
#include "features/contacts/presentation/pages/desktop_friend_requests_page.h"
#include "features/contacts/presentation/pages/desktop_groups_page.h"
#include "features/contacts/presentation/pages/group_manage_page.h"
#include "features/contacts/presentation/user_pages/desktop_add_friend_page.h"
#include "features/contacts/presentation/user_pages/desktop_user_detail_page.h"
#include "features/contacts/routes/contacts_routes.h"
#include "shared/services/page_locations.h"
#include "features/chat/presentation/chat_history/pages/chat_history_session.h"
#include "features/chat/presentation/chat_history/pages/mobile_chat_history_page.h"
#include "platform/router/app_router.h"
#include "platform/router/router.h"

#include <QLabel>
#include <QTest>
#include <QVBoxLayout>

#include <memory>

namespace velora::test {
namespace {

class ContactsRouteTableTest : public GroupStateFixture {
protected:
    void SetUp() override {
        GroupStateFixture::SetUp();
        window_.resize(900, 800);
        // As a child, the container would be deleted together with window_, so TearDown has to
        // detach it before the base fixture takes over again.
        container_->setParent(&window_);
        RouterConfig config;
        config.initialLocation = QStringLiteral("/home");
        config.routes = {Route::page(QStringLiteral("/home"), QStringLiteral("home"), PageKind::Plain,
                                     [](const RouteState&) -> QWidget* { return new QWidget; }),
                         routeGroups(),         routeDesktopFriendRequests(), routeAddFriend(),
                         routeDesktopUserDetail(), routeSelectMembers(),      routeMobileCommonGroups(),
                         routeMobileGroupDetail(), routeMobileGroupManage(),  routeMobileGroupChatHistory()};
        router_ = std::make_unique<Router>(config, &window_);
        auto* frame = new QVBoxLayout(&window_);
        frame->addWidget(router_->view());
        window_.show();
    }
    void TearDown() override {
        // The router goes first and pending deletions run next, while the container that pages may
        // still use is attached.
        router_.reset();
        drainAndDelete();
        container_->setParent(nullptr);
        GroupStateFixture::TearDown();
    }
    // The cast covers two checks at once: the result is null if there is no page and also if the
    // location built a page of another class. Callers can therefore test the type with a plain
    // EXPECT_TRUE.
    template <typename Page>
    Page* go(const QString& location, const QVariant& extra = {}) {
        router_->go(location, extra);
        drainEvents();
        return qobject_cast<Page*>(router_->currentPage());
    }

    // Declared before router_ so that it is destroyed after it. The router has this window as its
    // parent, and the reverse order would let the window delete an object that the unique_ptr
    // still owns.
    QWidget window_;
    std::unique_ptr<Router> router_;
};

TEST_F(ContactsRouteTableTest, EachLocationBuildsItsPage) {
    EXPECT_TRUE(go<DesktopGroupsPage>("/groups"));
    // Plain and common groups share one page class, so only isCommonMode tells the two routes
    // apart.
    EXPECT_FALSE(go<DesktopGroupsPage>("/groups")->isCommonMode());
    DesktopGroupsPage* common = go<DesktopGroupsPage>("/common_groups/bob/Bob%20B");
    ASSERT_TRUE(common);
    EXPECT_TRUE(common->isCommonMode());
    EXPECT_TRUE(go<DesktopFriendRequestsPage>("/friend_requests"));
    EXPECT_TRUE(go<DesktopAddFriendPage>("/add_friend?keyword=bo"));
    EXPECT_TRUE(go<SelectMembersPage>("/select_members"));
    EXPECT_TRUE(go<MobileGroupManagePage>(ContactsRoutes::routeGroupManage("g")));
    EXPECT_EQ(router_->currentState().name, "group_manage");
}

TEST_F(ContactsRouteTableTest, UserDetailArgumentsAndAFreshPageEachVisit) {
    // Among these values only the text "false" hides the button. A missing parameter and "0" both
    // leave it shown, so the flag is not read as a number.
    const struct {
        QString query;
        bool shown;
    } cases[] = {{"", true}, {"?showChatButton=0", true}, {"?showChatButton=true", true},
                 {"?showChatButton=false", false}};
    for (const auto& c : cases) {
        DesktopUserDetailPage* page = go<DesktopUserDetailPage>("/user_detail/bob" + c.query);
        ASSERT_TRUE(page) << c.query.toStdString();
        EXPECT_EQ(page->params().showChatButton, c.shown) << c.query.toStdString();
    }
    const QString location = ContactsRoutes::routeUserDetail("bob", QStringLiteral("conversation"), true, "g");
    // A QPointer turns null when its object is destroyed. The second visit uses the identical
    // location, so the null check at the end fails if the router reuses the first page or keeps it
    // alive.
    QPointer<DesktopUserDetailPage> first = go<DesktopUserDetailPage>(location);
    ASSERT_TRUE(first);
    EXPECT_EQ(first->params().from, "conversation");
    EXPECT_EQ(first->params().groupId, "g");
    clock_->advance(Clock::Ms(1));
    DesktopUserDetailPage* second = go<DesktopUserDetailPage>(location);
    ASSERT_TRUE(second);
    drainAndDelete();
    EXPECT_FALSE(first);
}

TEST_F(ContactsRouteTableTest, FriendRequestDetailNeedsTheRecordFromTheNavigation) {
    // Neither an empty extra nor one of the wrong type carries a request record, and both must end
    // on the fallback page. That page is recognised by its object name, so go() with its cast is
    // not used here.
    for (const QVariant& extra : {QVariant(), QVariant(QStringLiteral("typed"))}) {
        router_->go("/friend_requests/detail", extra);
        drainEvents();
        QWidget* page = router_->currentPage();
        ASSERT_TRUE(page);
        EXPECT_EQ(page->objectName(), "friendRequestMissing");
        EXPECT_EQ(page->findChild<QLabel*>()->text(), "好友申请数据不存在");
    }
}

TEST_F(ContactsRouteTableTest, ChatHistoryKindAndIdsArriveUnchanged) {
    // The prefix of the ID decides the kind: "group_g1" opens as a group, "c2c_bob" does not. The
    // last ID holds characters that are reserved in URLs; if the slash were not escaped, the ID
    // would split into two path segments and miss the route.
    const struct {
        QString conversationID;
        bool group;
    } cases[] = {{"group_g1", true}, {"c2c_bob", false}, {"group_a/b&c#d", true}};
    for (const auto& c : cases) {
        MobileChatHistoryPage* page = go<MobileChatHistoryPage>(ContactsRoutes::routeChatHistory(c.conversationID));
        ASSERT_TRUE(page) << c.conversationID.toStdString();
        EXPECT_EQ(page->session()->conversationID(), c.conversationID);
        EXPECT_EQ(page->session()->isGroupConversation(), c.group) << c.conversationID.toStdString();
    }
    // The same round trip for group IDs: "x#y?z" would lose its tail to the fragment if it went
    // into the location unescaped.
    for (const QString id : {"g", "a/b", "a&b=c", "x#y?z"}) {
        MobileGroupDetailPage* page = go<MobileGroupDetailPage>(ContactsRoutes::routeGroupDetail(id));
        ASSERT_TRUE(page) << id.toStdString();
        EXPECT_EQ(page->groupID(), id);
        EXPECT_EQ(router_->currentState().name, "group_detail");
    }
}

TEST(ContactsRouteTable, ShellOrderAndListColumn) {
    AppRouter::clearRegistrations();
    // A null frame is enough, since only the configuration is read and no Router is built from it.
    AppRouter::registerShell([](Router&) -> ShellFrame* { return nullptr; });
    registerContactsRoutes();
    registerUserPageRoutes();
    registerGroupRoutes();
    QStringList paths;
    const RouterConfig config = AppRouter::config();
    // Collects one level below the top routes. Anything nested deeper, such as a detail page under
    // a child, would not appear in the list. The expected order follows the three register calls
    // above.
    for (const Route& r : config.routes)
        for (const Route& child : r.routes) paths.append(child.path);
    // Leaves the static registrations empty for whichever test runs next.
    AppRouter::clearRegistrations();
    EXPECT_EQ(paths, (QStringList{"/groups", "/friend_requests", "/add_friend", "/user_detail/:userId",
                                  "/select_members", "/common_groups/:userId/:userName", "/group_detail/:groupID",
                                  "/group_manage/:groupID", "/chat_history/:conversationID"}));

    // The origin can override the path: "/user_detail/bob" belongs to the contacts column without
    // one, but to the conversation column when it was opened from "conversation". Chat history
    // belongs there even without an origin.
    const struct {
        QString path;
        std::optional<QString> from;
        DesktopTabType list;
    } cases[] = {
        {"/contacts", {}, DesktopTabType::contacts},          {"/groups", {}, DesktopTabType::contacts},
        {"/friend_requests/detail", {}, DesktopTabType::contacts}, {"/add_friend", {}, DesktopTabType::contacts},
        {"/user_detail/bob", {}, DesktopTabType::contacts},   {"/user_detail/bob", "conversation", DesktopTabType::conversation},
        {"/select_members", {}, DesktopTabType::contacts},    {"/common_groups/bob/Bob", {}, DesktopTabType::contacts},
        {"/group_detail/g", {}, DesktopTabType::contacts},    {"/group_manage/g", {}, DesktopTabType::contacts},
        {"/chat_history/group_g", {}, DesktopTabType::conversation},
    };
    for (const auto& c : cases) EXPECT_EQ(shell_rules::listColumnFor(c.path, c.from), c.list) << c.path.toStdString();
}

}  // namespace
}  // namespace velora::test
