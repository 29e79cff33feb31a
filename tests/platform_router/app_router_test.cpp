/*
 * Checks how the application's route table is put together and what router comes out of it.
 * Routes, shell routes and the shell's frame are registered one by one in static state; config()
 * sorts them into a RouterConfig, and router() builds a Router from the same registrations.
 * Because that state outlives a test, the fixture clears it before and after each one. Routers are
 * held in unique_ptr, as the global navigator key follows whichever router is alive.
 */
#include "platform/router/app_router.h"
#include "platform/router/error_page.h"
#include "platform/router/global_key_service.h"
#include "router_fixture.h"

#include <gtest/gtest.h>

#include <QLabel>

namespace velora {
namespace {

using test::StatePage;
using test::statePage;

class AppRouterTest : public ::testing::Test {
protected:
    void SetUp() override { AppRouter::clearRegistrations(); }
    void TearDown() override { AppRouter::clearRegistrations(); }

    static Route page(const char* path, const char* name) {
        return Route::page(QString::fromUtf8(path), QString::fromUtf8(name), PageKind::Plain, statePage());
    }
    // Lists route names in order, with a marker for the shell entry, so that a whole table can be
    // compared at once. Children of a shell are not expanded.
    static QStringList names(const std::vector<Route>& routes) {
        QStringList out;
        for (const auto& r : routes) out << (r.isShell() ? QStringLiteral("<shell>") : r.name);
        return out;
    }
    // Gives an empty string when the current page has no such label, so a page other than the
    // error page fails the comparison instead of crashing.
    static QString errorText(Router& router) {
        auto* label = router.currentPage()->findChild<QLabel*>(QStringLiteral("errorText"));
        return label ? label->text() : QString();
    }
    int framesBuilt = 0;
};

TEST_F(AppRouterTest, StartsAtSplashAndShowsTheErrorPageForAbsentPages) {
    // Nothing is registered here, so even the initial location has no page and the error page
    // stands in for it.
    std::unique_ptr<Router> router(AppRouter::router());
    EXPECT_EQ(router->currentPath(), QStringLiteral("/splash"));
    ASSERT_NE(qobject_cast<ErrorPage*>(router->currentPage()), nullptr);
    EXPECT_EQ(errorText(*router), QStringLiteral("错误: 找不到页面: /splash"));
    EXPECT_EQ(router->currentPage()->findChild<QLabel*>(QStringLiteral("errorTitle"))->text(), QStringLiteral("错误"));

    router->go(QStringLiteral("/nowhere?x=<b>1</b>"));
    EXPECT_EQ(errorText(*router), QStringLiteral("错误: 找不到页面: /nowhere?x=<b>1</b>"));
    // The location comes from outside and may look like markup, so it has to be shown as typed.
    EXPECT_EQ(router->currentPage()->findChild<QLabel*>(QStringLiteral("errorText"))->textFormat(), Qt::PlainText);

    // With no error text to show, the message falls back to "unknown error".
    EXPECT_EQ(ErrorPage::messageFor(std::nullopt), QStringLiteral("错误: 未知错误"));
}

TEST_F(AppRouterTest, RegisteredRoutesFollowTheTableOrderAndReplaceByName) {
    // Registered out of order on purpose: feedback comes first here but fourth in the result. A
    // name the table does not know, extra_page, goes to the end.
    AppRouter::registerRoute(page("/feedback", "feedback"));
    AppRouter::registerRoute(page("/about", "about"));
    AppRouter::registerRoute(page("/login", "login"));
    AppRouter::registerRoute(page("/extra_page", "extra_page"));
    AppRouter::registerRoute(page("/welcome", "welcome"));
    AppRouter::registerShellRoute(page("/chat", "chat"));
    AppRouter::registerShellRoute(page("/contacts", "contacts"));
    AppRouter::registerShellRoute(page("/conversation", "conversation"));

    // Without the shell's frame the shell routes are absent.
    EXPECT_EQ(names(AppRouter::config().routes),
              (QStringList{QStringLiteral("welcome"), QStringLiteral("login"), QStringLiteral("about"),
                           QStringLiteral("feedback"), QStringLiteral("extra_page")}));

    // The frame builder captures this fixture, so it must not be called once the test is over.
    AppRouter::registerShell([this](Router&) { return new test::TestFrame(&framesBuilt); });
    const RouterConfig config = AppRouter::config();
    EXPECT_EQ(names(config.routes),
              (QStringList{QStringLiteral("welcome"), QStringLiteral("login"), QStringLiteral("<shell>"),
                           QStringLiteral("about"), QStringLiteral("feedback"), QStringLiteral("extra_page")}));
    // A reference into config, which therefore has to stay alive while shell is used.
    const auto& shell = *std::find_if(config.routes.begin(), config.routes.end(), [](const Route& r) { return r.isShell(); });
    // Shell routes are sorted by the table as well: chat was registered first and ends up last.
    EXPECT_EQ(names(shell.routes),
              (QStringList{QStringLiteral("conversation"), QStringLiteral("contacts"), QStringLiteral("chat")}));
    EXPECT_EQ(config.initialLocation, QStringLiteral("/splash"));
    EXPECT_EQ(config.navigatorKey, &GlobalKeyService::navigatorKey());

    // The name decides, not the path: the new "welcome" takes the old one's place at the front,
    // and the table still has six entries.
    AppRouter::registerRoute(Route::page(QStringLiteral("/welcome2"), QStringLiteral("welcome"), PageKind::Standard, statePage()));
    const RouterConfig again = AppRouter::config();
    EXPECT_EQ(again.routes.front().path, QStringLiteral("/welcome2"));
    EXPECT_EQ(again.routes.size(), config.routes.size());
}

TEST_F(AppRouterTest, UserDetailGetsAFreshPageKeyOnEveryVisit) {
    AppRouter::registerShell([this](Router&) { return new test::TestFrame(&framesBuilt); });
    AppRouter::registerShellRoute(page("/user_detail/:userId", "user_detail"));
    AppRouter::registerShellRoute(page("/chat", "chat"));
    std::unique_ptr<Router> router(AppRouter::router());

    router->go(QStringLiteral("/user_detail/u1?from=conversation"));
    // A QPointer turns null if the old page is deleted, so a new page that happens to reuse its
    // address cannot be taken for the old one.
    QPointer<QWidget> first = router->currentPage();
    router->go(QStringLiteral("/user_detail/u1?from=conversation"));
    EXPECT_NE(router->currentPage(), first.data());
    EXPECT_EQ(qobject_cast<StatePage*>(router->currentPage())->state.queryParameter(QStringLiteral("from")),
              QStringLiteral("conversation"));
    // Both visits are shell pages, so the second one moves into the frame the first one built.
    EXPECT_EQ(framesBuilt, 1);
}

TEST_F(AppRouterTest, GlobalKeyFollowsTheMainRouter) {
    // The key is shared by the whole process; a router left over from another test would show up
    // here.
    EXPECT_EQ(GlobalKeyService::navigatorKey().currentContext(), nullptr);
    {
        std::unique_ptr<Router> router(AppRouter::router());
        EXPECT_EQ(GlobalKeyService::navigatorKey().currentContext(), router->view());
        EXPECT_EQ(GlobalKeyService::navigatorKey().currentRouter(), router.get());
    }
    // Destroying the router clears the key, so no caller is left with a dangling view.
    EXPECT_EQ(GlobalKeyService::navigatorKey().currentContext(), nullptr);
}

}  // namespace
}  // namespace velora
