/*
 * Drives a Router through go, push, replace, replaceAt and pop, and checks which page is on top,
 * which locations are on the stack and which widgets were reused. RouterTest uses a small copy of
 * a route table whose pages remember the state they were built with; RoutedPageTest uses pages
 * that also accept new states and log them. Two routers are built by hand at the end for
 * navigation during construction and for the navigator key. Removed pages and frames are deleted
 * through the event queue, so a test that expects one to be gone must call flushDeletes() first.
 */
#include "platform/router/location.h"
#include "platform/router/router.h"
#include "platform/clock/clock.h"
#include "router_fixture.h"

#include "test_util.h"

#include <gtest/gtest.h>

#include <QSignalSpy>
#include <QTest>

namespace velora {
namespace {

using test::StatePage;
using test::statePage;

class RouterTest : public ::testing::Test {
protected:
    void SetUp() override {
        RouterConfig config;
        config.initialLocation = QStringLiteral("/splash");
        config.navigatorKey = &key;
        auto page = [](const char* path, const char* name, PageKind kind = PageKind::Plain,
                       std::vector<Route> children = {}) {
            return Route::page(QString::fromUtf8(path), QString::fromUtf8(name), kind, statePage(), std::move(children));
        };
        // user_detail gets a new page key on each visit; the other routes here keep the default
        // key.
        Route userDetail = page("/user_detail/:userId", "user_detail");
        userDetail.pageKey = perVisitPageKey;
        config.routes = {
            page("/splash", "splash"),
            page("/welcome", "welcome"),
            Route::shell([this](Router&) { return new test::TestFrame(&framesBuilt); },
                         {page("/conversation", "conversation"), page("/chat", "chat"), userDetail,
                          page("/friend_requests", "friend_requests", PageKind::Standard,
                               {page("detail", "friend_request_detail", PageKind::Standard)}),
                          page("/chat_history/:conversationID", "chat_history", PageKind::Standard),
                          page("/common_groups/:userId/:userName", "common_groups", PageKind::Standard),
                          page("/search", "search", PageKind::Standard,
                               {page("messages", "searchMessages", PageKind::Standard)})}),
            page("/about", "about", PageKind::Standard),
        };
        // The constructor already goes to the initial location, so each test starts with the
        // splash page on the stack.
        router = std::make_unique<Router>(std::move(config));
    }

    // Null when the current page is not a StatePage, which is how the tests notice the error page.
    // Tests that read the state must be sure of a match first.
    StatePage* top() const { return qobject_cast<StatePage*>(router->currentPage()); }
    // Runs just the pending deleteLater() calls. No event loop runs in these tests, so without
    // this a removed page would stay alive and its QPointer non-null.
    static void flushDeletes() { QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete); }

    // Declared before router and therefore destroyed after it, since the router holds a pointer to
    // this key.
    NavigatorKey key;
    int framesBuilt = 0;
    std::unique_ptr<Router> router;
};

TEST_F(RouterTest, StartsAtTheInitialLocation) {
    ASSERT_NE(top(), nullptr);
    EXPECT_EQ(top()->state.name, QStringLiteral("splash"));
    EXPECT_EQ(router->currentPath(), QStringLiteral("/splash"));
    // Splash lies outside the shell, so the view shows the page itself and not a frame.
    EXPECT_EQ(router->view()->currentWidget(), top());
    EXPECT_FALSE(router->canPop());
}

TEST_F(RouterTest, MatchesRoutesWithTheirPathParameters) {
    struct Case {
        QString location;
        QString name;
        QHash<QString, QString> params;
    };
    // A trailing slash is ignored, path parameters arrive decoded, a child route matches under its
    // parent's path, and the query plays no part in matching.
    const std::vector<Case> cases{
        {QStringLiteral("/welcome"), QStringLiteral("welcome"), {}},
        {QStringLiteral("/welcome/"), QStringLiteral("welcome"), {}},
        {QStringLiteral("/user_detail/u1"), QStringLiteral("user_detail"), {{QStringLiteral("userId"), QStringLiteral("u1")}}},
        {QStringLiteral("/common_groups/u2/%E5%BC%A0%E4%B8%89"), QStringLiteral("common_groups"),
         {{QStringLiteral("userId"), QStringLiteral("u2")}, {QStringLiteral("userName"), QStringLiteral("张三")}}},
        {QStringLiteral("/friend_requests/detail"), QStringLiteral("friend_request_detail"), {}},
        {QStringLiteral("/search/messages?keyword=k"), QStringLiteral("searchMessages"), {}},
    };
    for (const auto& c : cases) {
        router->go(c.location);
        // ASSERT, not EXPECT: the next lines dereference top().
        ASSERT_NE(top(), nullptr) << c.location.toStdString();
        EXPECT_EQ(top()->state.name, c.name) << c.location.toStdString();
        EXPECT_EQ(top()->state.pathParameters, c.params) << c.location.toStdString();
    }
    // Each of these just misses a route: a parameter is absent, a segment is left over, the last
    // parameter is empty, the child is unknown, the case differs, or no route is near it at all.
    for (const char* unknown : {"/user_detail", "/user_detail/a/b", "/common_groups/u/", "/friend_requests/other",
                                "/Welcome", "/nowhere"}) {
        router->go(QString::fromUtf8(unknown));
        EXPECT_EQ(top(), nullptr) << unknown;
        EXPECT_TRUE(router->currentState().error.has_value()) << unknown;
    }
}

TEST_F(RouterTest, EncodedParametersRoundTrip) {
    // Each value breaks if a step is skipped or done twice. "p/q" would split into two segments if
    // not encoded, "1+1" would turn into a space under form decoding, and "%41?" would come back
    // as "A?" if decoded twice.
    const QStringList values{QStringLiteral("a&b=c"), QStringLiteral("x#y"), QStringLiteral("p/q"),
                             QStringLiteral("1+1"), QStringLiteral("中文 空格"), QStringLiteral("%41?"),
                             QStringLiteral("😀")};
    for (const QString& v : values) {
        router->go(buildLocation(QStringLiteral("/user_detail/:userId"), {{QStringLiteral("userId"), v}},
                                 {{QStringLiteral("from"), v}, {QStringLiteral("groupId"), QStringLiteral("g")}}));
        ASSERT_NE(top(), nullptr) << v.toStdString();
        // The same value travels once as a path segment and once in the query, as the two have
        // different special characters.
        EXPECT_EQ(top()->state.pathParameter(QStringLiteral("userId")), v);
        EXPECT_EQ(top()->state.queryParameter(QStringLiteral("from")), v);
        EXPECT_EQ(router->currentQuery().value(QStringLiteral("groupId")), QStringLiteral("g"));
        EXPECT_EQ(router->currentPathParameters().value(QStringLiteral("userId")), v);
    }
}

// The argument rules the route table gives its pages, read from RouteState
// the way the routes files do: absent and empty stay apart.
TEST_F(RouterTest, QueryDefaultsOfTheRouteTable) {
    router->go(QStringLiteral("/chat"));
    EXPECT_EQ(top()->state.queryParameterOr(QStringLiteral("conversationID"), QString()), QString());
    // An absent parameter is nullopt. Further down searchKeyword is present without a value and
    // gives an empty string, which does not compare equal to nullopt.
    EXPECT_EQ(top()->state.queryParameter(QStringLiteral("locateMessageId")), std::nullopt);
    router->go(QStringLiteral("/chat?conversationID=c2c_u1&searchKeyword="));
    EXPECT_EQ(top()->state.queryParameterOr(QStringLiteral("conversationID"), QString()), QStringLiteral("c2c_u1"));
    EXPECT_EQ(top()->state.queryParameter(QStringLiteral("searchKeyword")), QString());

    // Only the exact text "false" hides the button. An absent parameter is nullopt, which differs
    // from "false", so the button shows; "0" and "FALSE" show it as well.
    auto showChatButton = [](const RouteState& s) { return s.queryParameter(QStringLiteral("showChatButton")) != QStringLiteral("false"); };
    const std::vector<std::pair<QString, bool>> chatButton{
        {QStringLiteral("/user_detail/u1"), true},
        {QStringLiteral("/user_detail/u1?showChatButton=0"), true},
        {QStringLiteral("/user_detail/u1?showChatButton=FALSE"), true},
        {QStringLiteral("/user_detail/u1?showChatButton=false"), false}};
    for (const auto& [location, shown] : chatButton) {
        router->go(location);
        EXPECT_EQ(showChatButton(top()->state), shown) << location.toStdString();
    }

    router->go(QStringLiteral("/chat_history/group_42"));
    EXPECT_TRUE(top()->state.pathParameter(QStringLiteral("conversationID")).startsWith(QStringLiteral("group_")));
    router->go(QStringLiteral("/chat_history/c2c_u1"));
    EXPECT_FALSE(top()->state.pathParameter(QStringLiteral("conversationID")).startsWith(QStringLiteral("group_")));

    // The extra value travels beside the location and is not part of its text.
    router->go(QStringLiteral("/search/messages?isGroupChat=true"), QVariant::fromValue(QStringList{QStringLiteral("m1")}));
    EXPECT_EQ(top()->state.extra.toStringList(), QStringList{QStringLiteral("m1")});
    EXPECT_EQ(top()->state.queryParameterOr(QStringLiteral("keyword"), QString()), QString());
    EXPECT_EQ(top()->state.kind, PageKind::Standard);
}

TEST_F(RouterTest, StackOperations) {
    // The spy is attached after the router went to its initial location, so that first change is
    // not counted.
    QSignalSpy changes(router.get(), &Router::locationChanged);
    router->go(QStringLiteral("/conversation"));
    router->push(QStringLiteral("/chat?conversationID=a"));
    // Kept to tell reuse from rebuilding: after the pop the same object must be on top, and after
    // the replace it must be deleted.
    QPointer<StatePage> chatA = top();
    router->push(QStringLiteral("/about"));
    EXPECT_EQ(router->stackLocations(), (QStringList{QStringLiteral("/conversation"), QStringLiteral("/chat?conversationID=a"),
                                                      QStringLiteral("/about")}));
    EXPECT_TRUE(router->canPop());

    EXPECT_TRUE(router->pop());
    EXPECT_EQ(top(), chatA.data());  // the page beneath was kept, not rebuilt
    EXPECT_EQ(router->currentLocation(), QStringLiteral("/chat?conversationID=a"));

    router->replace(QStringLiteral("/chat?conversationID=b"));
    EXPECT_EQ(router->stackLocations(), (QStringList{QStringLiteral("/conversation"), QStringLiteral("/chat?conversationID=b")}));
    EXPECT_EQ(top()->state.queryParameter(QStringLiteral("conversationID")), QStringLiteral("b"));
    // Replacing the page only schedules its deletion; this carries it out.
    flushDeletes();
    EXPECT_TRUE(chatA.isNull());

    router->go(QStringLiteral("/welcome"));
    EXPECT_EQ(router->stackLocations(), QStringList{QStringLiteral("/welcome")});
    EXPECT_FALSE(router->canPop());
    EXPECT_FALSE(router->pop());
    EXPECT_EQ(router->currentPath(), QStringLiteral("/welcome"));
    // One each for go, push, push, pop, replace and go.
    EXPECT_EQ(changes.count(), 6);  // the refused pop changed nothing
}

TEST_F(RouterTest, ChildRouteBringsItsParentBeneath) {
    router->go(QStringLiteral("/friend_requests/detail"), QStringLiteral("application"));
    // Going to a child location builds the parent too, so that going back has somewhere to lead.
    EXPECT_EQ(router->stackLocations(), (QStringList{QStringLiteral("/friend_requests"), QStringLiteral("/friend_requests/detail")}));
    EXPECT_EQ(top()->state.extra.toString(), QStringLiteral("application"));
    router->pop();
    EXPECT_EQ(top()->state.name, QStringLiteral("friend_requests"));
    // The extra value belongs to the location that was asked for, so the parent brought in beneath
    // does not get it.
    EXPECT_FALSE(top()->state.extra.isValid());

    // Pushing a child location puts only its own page on top.
    router->go(QStringLiteral("/search"));
    router->push(QStringLiteral("/search/messages?keyword=x"));
    EXPECT_EQ(router->stackLocations(), (QStringList{QStringLiteral("/search"), QStringLiteral("/search/messages?keyword=x")}));
}

TEST_F(RouterTest, EverySameUserDetailVisitBuildsAFreshPage) {
    // A key made from the time alone would repeat while the clock stands still, and the second
    // visit would then find the first page's key.
    ScopedVirtualClock clock;  // time stands still: the keys must differ anyway
    router->go(QStringLiteral("/user_detail/u1"));
    QPointer<StatePage> first = top();
    router->go(QStringLiteral("/user_detail/u1"));
    QPointer<StatePage> second = top();
    // The first page has already been replaced but is still alive, as its deletion waits in the
    // event queue. Flushing the deletes before this point would make first null and the reads
    // below invalid.
    ASSERT_TRUE(first && second);
    EXPECT_NE(first.data(), second.data());
    EXPECT_NE(first->state.pageKey, second->state.pageKey);
    // The fresh key still begins with the path; only what follows it changes from visit to visit.
    EXPECT_TRUE(second->state.pageKey.startsWith(QStringLiteral("/user_detail/u1")));

    router->push(QStringLiteral("/user_detail/u1"));
    EXPECT_NE(top(), second.data());

    // Other routes keep their page when the same location is visited again.
    router->go(QStringLiteral("/chat?conversationID=a"));
    QPointer<StatePage> chat = top();
    router->go(QStringLiteral("/chat?conversationID=a"));
    EXPECT_EQ(top(), chat.data());
    // With the default key the query matters: another conversation means another page, even though
    // route and path are the same.
    router->go(QStringLiteral("/chat?conversationID=b"));
    EXPECT_NE(top(), chat.data());
}

// Pages that take new states: one keyed "chat" in the shell, one keyed per visit.
class RoutedPageTest : public ::testing::Test {
protected:
    // Builds a table whose pages all write to one log: "state" and the location when a page takes
    // a new state, "left" and the location when it leaves the stack.
    void SetUp() override {
        RouterConfig config;
        config.initialLocation = QStringLiteral("/home");
        auto routed = [this](const char* path, const char* name) {
            return Route::page(QString::fromUtf8(path), QString::fromUtf8(name), PageKind::Plain,
                               [this](const RouteState& s) -> QWidget* { return new test::RoutedStatePage(s, &log); });
        };
        Route chat = routed("/chat", "chat");
        // One fixed key for all chat locations, so a change of query updates the page that is
        // there instead of building another.
        chat.pageKey = [](const RouteState&) { return QStringLiteral("chat"); };
        Route other = routed("/other", "other");
        other.pageKey = perVisitPageKey;
        config.routes = {routed("/home", "home"),
                         Route::shell([this](Router&) { return new test::TestFrame(&framesBuilt); }, {chat, other})};
        router = std::make_unique<Router>(std::move(config));
    }
    test::RoutedStatePage* top() const { return qobject_cast<test::RoutedStatePage*>(router->currentPage()); }

    // Declared before router, so it is still there while the router and the pages that write to it
    // are torn down.
    QStringList log;
    int framesBuilt = 0;
    std::unique_ptr<Router> router;
};

TEST_F(RoutedPageTest, ATopPageOfTheSameKeyTakesTheNewState) {
    router->go(QStringLiteral("/chat?conversationID=a"));
    QPointer<test::RoutedStatePage> chat = top();
    // Drops whatever the first navigation logged, so that the checks below see only what follows.
    log.clear();

    router->go(QStringLiteral("/chat?conversationID=b"));
    EXPECT_EQ(top(), chat.data());
    EXPECT_EQ(chat->state.queryParameterOr(QStringLiteral("conversationID"), QString()), QStringLiteral("b"));
    EXPECT_EQ(router->currentLocation(), QStringLiteral("/chat?conversationID=b"));
    // A single entry: the page got the new state and did not leave the stack.
    EXPECT_EQ(log, QStringList{QStringLiteral("state /chat?conversationID=b")});

    // replace and push below another page: the same; the same location again: nothing.
    router->replace(QStringLiteral("/chat?conversationID=c"));
    router->go(QStringLiteral("/chat?conversationID=c"));
    EXPECT_EQ(top(), chat.data());
    // The entry for b and the one for c. The go to c right after the replace adds none, because
    // the location had not changed.
    EXPECT_EQ(log.size(), 2);

    // A page keyed per visit is built afresh.
    router->go(QStringLiteral("/other?x=1"));
    QPointer<test::RoutedStatePage> other = top();
    router->go(QStringLiteral("/other?x=2"));
    EXPECT_NE(top(), other.data());
}

TEST_F(RoutedPageTest, ReplaceAtGoesBackToAPageBelowThatTakesTheLocationEvenUnchanged) {
    // The stack becomes chat, other x=1, other x=2. The two others are separate pages because
    // their key changes on each visit.
    router->go(QStringLiteral("/chat?conversationID=a"));
    QPointer<test::RoutedStatePage> chat = top();
    router->push(QStringLiteral("/other?x=1"));
    router->push(QStringLiteral("/other?x=2"));
    log.clear();

    // Everything from index 0 up gives way to the new location. The chat page at that index has
    // the same key, so it stays and is told, while the pages above it leave, the lower one first.
    router->replaceAt(0, QStringLiteral("/chat?conversationID=a&locateMessageId=m1"));
    EXPECT_EQ(top(), chat.data());
    EXPECT_EQ(router->stackLocations(), QStringList{QStringLiteral("/chat?conversationID=a&locateMessageId=m1")});
    EXPECT_EQ(log, (QStringList{QStringLiteral("left /other?x=1"), QStringLiteral("left /other?x=2"),
                                QStringLiteral("state /chat?conversationID=a&locateMessageId=m1")}));

    // The same location asked for again is told again; the page stays.
    log.clear();
    // Here replaceAt differs from go: it passes the state on even when the location is the same,
    // so a page can be asked to locate the same message a second time.
    router->replaceAt(0, QStringLiteral("/chat?conversationID=a&locateMessageId=m1"));
    EXPECT_EQ(top(), chat.data());
    EXPECT_EQ(log, QStringList{QStringLiteral("state /chat?conversationID=a&locateMessageId=m1")});
}

TEST_F(RoutedPageTest, APageHearsWhenItLeavesTheStack) {
    router->go(QStringLiteral("/chat?conversationID=a"));
    router->push(QStringLiteral("/other"));
    log.clear();

    router->pop();  // other leaves
    // Both have the key "chat", yet push does not hand b's state to page a; it puts a second page
    // on top, so the earlier conversation is still there to go back to.
    router->push(QStringLiteral("/chat?conversationID=b"));  // a stays beneath b: two pages
    EXPECT_EQ(router->stackLocations().size(), 2);
    router->replace(QStringLiteral("/other"));  // b leaves
    // Pages that go together are told from the bottom up, so a is logged before other.
    router->go(QStringLiteral("/home"));        // a and other leave
    EXPECT_EQ(log, (QStringList{QStringLiteral("left /other"), QStringLiteral("left /chat?conversationID=b"),
                                QStringLiteral("left /chat?conversationID=a"), QStringLiteral("left /other")}));
}

TEST_F(RouterTest, ShellFrameLivesWhileShellPagesAreOnTheStack) {
    router->go(QStringLiteral("/conversation"));
    // For a shell page the view holds the frame, and the page sits inside the frame's own stack.
    auto* frame = qobject_cast<test::TestFrame*>(router->view()->currentWidget());
    ASSERT_NE(frame, nullptr);
    EXPECT_EQ(frame->pages->currentWidget(), top());
    router->push(QStringLiteral("/chat"));
    // go clears both entries beneath, but the new page is a shell page too, so the frame is
    // carried over and the count stays at 1.
    router->go(QStringLiteral("/user_detail/u9"));
    EXPECT_EQ(framesBuilt, 1);
    EXPECT_EQ(frame->pages->currentWidget(), top());

    router->push(QStringLiteral("/about"));  // a root page over the shell
    // The frame is only covered by the root page; the pop below brings back the same object.
    EXPECT_EQ(router->view()->currentWidget(), top());
    router->pop();
    EXPECT_EQ(router->view()->currentWidget(), frame);
    EXPECT_EQ(framesBuilt, 1);

    // Once the last shell page is off the stack the frame goes as well, and the next visit to the
    // shell builds a second one.
    QPointer<QWidget> gone = frame;
    router->go(QStringLiteral("/welcome"));
    flushDeletes();
    EXPECT_TRUE(gone.isNull());
    router->go(QStringLiteral("/conversation"));
    EXPECT_EQ(framesBuilt, 2);
}

TEST_F(RouterTest, UnknownLocationShowsTheErrorPage) {
    router->go(QStringLiteral("/conversation"));
    router->push(QStringLiteral("/missing?x=1"));
    // The error text names the location with its query, while currentPath() leaves the query out.
    EXPECT_EQ(router->currentState().error, Router::noRouteText(QStringLiteral("/missing?x=1")));
    EXPECT_EQ(router->currentPath(), QStringLiteral("/missing"));
    // The error page stands in the root navigator, not inside the shell.
    EXPECT_EQ(router->view()->currentWidget(), router->currentPage());
    // A failed location is an ordinary stack entry: popping it returns to the page beneath.
    router->pop();
    EXPECT_EQ(router->currentPath(), QStringLiteral("/conversation"));
}

TEST_F(RouterTest, PageMayPopItselfFromItsOwnButton) {
    router->go(QStringLiteral("/conversation"));
    router->push(QStringLiteral("/chat"));
    QPointer<StatePage> chat = top();
    // The button's handler pops the very page the button belongs to. The page must therefore
    // outlive the click, and its deletion has to wait until the handler has returned.
    QTest::mouseClick(chat->back, Qt::LeftButton);
    EXPECT_EQ(router->currentPath(), QStringLiteral("/conversation"));
    flushDeletes();
    EXPECT_TRUE(chat.isNull());
}

// A builder that navigates does so while the router is still placing the page being built, so the
// request has to wait its turn.
TEST(RouterNavigationTest, NavigationFromInsideABuilderRunsAfterTheCurrentOne) {
    RouterConfig config;
    config.initialLocation = QStringLiteral("/splash");
    config.routes = {
        Route::page(QStringLiteral("/splash"), QStringLiteral("splash"), PageKind::Plain,
                    [](const RouteState& s) -> QWidget* {
                        // This runs inside the Router constructor, during the first navigation.
                        // The builder still has to return a page; the waiting replace then swaps
                        // it for welcome, which leaves a single location on the stack.
                        s.router->replace(QStringLiteral("/welcome"));
                        return new StatePage(s);
                    }),
        Route::page(QStringLiteral("/welcome"), QStringLiteral("welcome"), PageKind::Plain, statePage()),
    };
    Router router(std::move(config));
    EXPECT_EQ(router.stackLocations(), QStringList{QStringLiteral("/welcome")});
    EXPECT_EQ(qobject_cast<StatePage*>(router.currentPage())->state.name, QStringLiteral("welcome"));
}

TEST(RouterNavigationTest, NavigatorKeyHasAContextOnlyWhileItsRouterAndViewLive) {
    NavigatorKey key;
    EXPECT_EQ(key.currentContext(), nullptr);
    EXPECT_EQ(key.currentRouter(), nullptr);
    RouterConfig config;
    // No routes and no initial location are needed: the router has a view and a current page all
    // the same.
    config.navigatorKey = &key;
    auto router = std::make_unique<Router>(std::move(config));
    EXPECT_EQ(key.currentContext(), router->view());
    EXPECT_EQ(key.currentRouter(), router.get());
    EXPECT_EQ(Router::of(router->currentPage()), router.get());
    // A window that owns the view may delete it before the router ends. The key then reports no
    // router either, though the object still exists, and the reset below must not delete the view
    // again.
    delete router->view();  // the window took the view and ended
    EXPECT_EQ(key.currentContext(), nullptr);
    EXPECT_EQ(key.currentRouter(), nullptr);
    router.reset();
    EXPECT_EQ(key.currentContext(), nullptr);
}

}  // namespace
}  // namespace velora
