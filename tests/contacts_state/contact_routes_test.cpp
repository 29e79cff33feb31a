/*
 * Tests the location builders from both ends. One test compares the exact encoded strings, the
 * other sends awkward values through a real Router and reads back what the page builder receives,
 * so encoding and decoding have to agree.
 */
#include "shared/services/page_locations.h"
#include "platform/router/router.h"

#include <gtest/gtest.h>

#include <QWidget>

namespace velora {
namespace {

TEST(ContactsRoutesTest, UserDetailTable) {
    // An unset optional leaves its key out of the query. In the last row the "&" and "=" inside
    // from become %26 and %3D, so the text cannot pass for a second groupId.
    struct Case {
        QString userId;
        std::optional<QString> from;
        std::optional<bool> showChatButton;
        std::optional<QString> groupId;
        QString location;
    };
    const QList<Case> cases{
        {"u1", {}, {}, {}, "/user_detail/u1"},
        {"u1", "conversation", false, "g9", "/user_detail/u1?from=conversation&showChatButton=false&groupId=g9"},
        {"u1", {}, {}, "g9", "/user_detail/u1?groupId=g9"},
        {"u1", {}, true, {}, "/user_detail/u1?showChatButton=true"},
        {"u1", "", {}, {}, "/user_detail/u1?from="},  // given, though empty
        {"a&b/c?d", "x&groupId=evil", {}, "g 1", "/user_detail/a%26b%2Fc%3Fd?from=x%26groupId%3Devil&groupId=g%201"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(ContactsRoutes::routeUserDetail(c.userId, c.from, c.showChatButton, c.groupId), c.location)
            << c.location.toStdString();
    EXPECT_EQ(ContactsRoutes::routeGroupDetail("g1"), "/group_detail/g1");
    EXPECT_EQ(ContactsRoutes::routeGroupDetail("g/1&x"), "/group_detail/g%2F1%26x");
}

TEST(ContactsRoutesTest, ValuesArriveUnchangedThroughTheRouter) {
    // Filled by reference from the page builder, so it is declared before the router that holds
    // that builder.
    std::optional<RouteState> seen;
    RouterConfig config;
    config.initialLocation = "/";
    const auto capture = [&seen](const RouteState& s) -> QWidget* {
        seen = s;
        return new QWidget;
    };
    config.routes.push_back(Route::page("/", "home", PageKind::Plain, [](const RouteState&) { return new QWidget; }));
    config.routes.push_back(Route::page("/user_detail/:userId", "user_detail", PageKind::Plain, capture));
    config.routes.push_back(Route::page("/group_detail/:groupId", "group_detail", PageKind::Plain, capture));
    Router router(config);

    // Includes a "/../" that path clean-up would swallow and a "+" that form decoding would turn
    // into a space.
    const QString id = QStringLiteral("id&x=1/../?y#z 用户+");
    router.go(ContactsRoutes::routeUserDetail(id, QStringLiteral("a&showChatButton=true"), false,
                                              QStringLiteral("g/1")));
    ASSERT_TRUE(seen);
    EXPECT_EQ(seen->name, "user_detail");
    EXPECT_EQ(seen->pathParameter("userId"), id);
    EXPECT_EQ(seen->queryParameter("from"), QStringLiteral("a&showChatButton=true"));
    EXPECT_EQ(seen->queryParameter("showChatButton"), QStringLiteral("false"));
    EXPECT_EQ(seen->queryParameter("groupId"), QStringLiteral("g/1"));
    // An unescaped "&" in from would have split off a showChatButton value of its own.
    EXPECT_EQ(seen->queryParameters.size(), 3);

    // Otherwise the state from the first visit could hide a second navigation that built nothing.
    seen.reset();
    router.go(ContactsRoutes::routeGroupDetail(QStringLiteral("g?1/2")));
    ASSERT_TRUE(seen);
    EXPECT_EQ(seen->name, "group_detail");
    EXPECT_EQ(seen->pathParameter("groupId"), QStringLiteral("g?1/2"));
}

}  // namespace
}  // namespace velora
