/*
 * Sends locations through a Router that holds the desktop chat route and checks what the page
 * built for them received. The fixture sets up the router, visit() goes to a location and returns
 * the chat page, and the tests read the conversation, message and keyword from it. The last test
 * also builds locations with chatLocation(), so that writing and parsing are checked against each
 * other.
 */
#include "features/chat/presentation/pages/desktop/desktop_chat_page.h"
#include "features/chat/routes/chat_routes.h"
#include "shared/services/page_locations.h"
#include "platform/router/router.h"

#include <gtest/gtest.h>

namespace velora {
namespace {

class ChatRouteTest : public ::testing::Test {
protected:
    ChatRouteTest() {
        RouterConfig config;
        config.initialLocation = QStringLiteral("/");
        // A plain home page gives the router a valid start that is not the chat page.
        config.routes = {Route::page(QStringLiteral("/"), QStringLiteral("home"), PageKind::Plain,
                                     [](const RouteState&) { return new QWidget; }),
                         routeDesktopChat()};
        router = std::make_unique<Router>(std::move(config));
    }
    // Returns null when the location leads to another kind of page, so callers assert the result
    // before using it.
    DesktopChatPage* visit(const QString& location) {
        router->go(location);
        return qobject_cast<DesktopChatPage*>(router->currentPage());
    }

    std::unique_ptr<Router> router;
};

TEST_F(ChatRouteTest, WithoutParametersThePageHasAnEmptyConversation) {
    DesktopChatPage* page = visit(QStringLiteral("/chat"));
    ASSERT_TRUE(page);
    EXPECT_EQ(page->conversationID(), QString());
    // An absent parameter is nullopt and not an empty string, while the conversation ID falls back
    // to empty.
    EXPECT_EQ(page->locateMessageId(), std::nullopt);
    EXPECT_EQ(page->searchKeyword(), std::nullopt);
    EXPECT_EQ(router->currentState().name, QStringLiteral("chat"));
    EXPECT_EQ(router->currentState().kind, PageKind::Plain);
}

TEST_F(ChatRouteTest, OtherParametersAreIgnored) {
    DesktopChatPage* page = visit(QStringLiteral("/chat?conversationID=group_g1&showName=Team"));
    ASSERT_TRUE(page);
    EXPECT_EQ(page->conversationID(), QStringLiteral("group_g1"));
    EXPECT_EQ(page->locateMessageId(), std::nullopt);
    EXPECT_EQ(page->searchKeyword(), std::nullopt);
}

TEST_F(ChatRouteTest, LocationsCarryAnyTextThroughTheRoute) {
    // The texts contain characters with a meaning in a query. "%41" must come back as these three
    // characters and not as "A", and "+" must not turn into a space.
    const QString id = QStringLiteral("c2c_a&b#c%41 +/?");
    const QString message = QStringLiteral("m&1=2#x%");
    const QString keyword = QStringLiteral("50% & more #tag 你好");

    EXPECT_EQ(chatLocation(QStringLiteral("c1")), QStringLiteral("/chat?conversationID=c1"));
    EXPECT_EQ(chatLocation(QStringLiteral("c1"), QString(), QStringLiteral("k")),
              QStringLiteral("/chat?conversationID=c1&searchKeyword=k"));
    EXPECT_EQ(chatLocation(QStringLiteral("c1"), QStringLiteral("m1"), QString()),
              QStringLiteral("/chat?conversationID=c1&locateMessageId=m1"));
    // Empty values are left out altogether, so no bare "conversationID=" appears.
    EXPECT_EQ(chatLocation(QString()), QStringLiteral("/chat"));

    DesktopChatPage* page = visit(chatLocation(id, message, keyword));
    ASSERT_TRUE(page);
    EXPECT_EQ(page->conversationID(), id);
    EXPECT_EQ(page->locateMessageId(), message);
    EXPECT_EQ(page->searchKeyword(), keyword);
}

}  // namespace
}  // namespace velora
