/*
 * Checks where a click on a push notification leads. The first test calls resolvePushClickTarget
 * directly, with a table of ids and extension texts. The others send whole clicks through
 * onNotificationClicked and read the recorded navigator and notification calls of the fakes, with
 * a real Router deciding which page is showing. A click without any payload opens nothing but
 * leaves a mark in NotificationClickSuppression, which is shared by the process and is removed by
 * reading it.
 */
#include "notify_fakes.h"

#include "platform/router/global_key_service.h"
#include "features/auth/presentation/providers/auth_provider.h"
#include "platform/clock/clock.h"
#include "platform/router/router.h"
#include "shared/notifications/notification_click_suppression.h"
#include "shared/notifications/notification_payload.h"
#include "shared/notifications/notification_util.h"

#include <gtest/gtest.h>

#include <memory>
#include <optional>

namespace velora {
namespace {

TEST(PushClickTarget, IdsWinOverTheExtensionAndTheUserOverTheGroup) {
    struct Case {
        const char* ext;
        std::optional<QString> groupID;
        std::optional<QString> userID;
        // Empty when the click leads nowhere.
        std::optional<QString> target;
    };
    // Only printed in the trace, in place of an absent id.
    const QString none;
    // A blank id counts as absent. In the extension, type "group" adds a missing prefix, so "g8"
    // becomes group_g8 while group_g7 stays as it is. With an unknown type the id must carry its
    // own prefix: group_g9 is taken, g9 is not. A type that is no text rules out even a
    // well-formed id, and the friend request marker works in either case and also as bare text.
    const Case cases[] = {
        {"", QStringLiteral("g1"), QStringLiteral("u1"), QStringLiteral("c2c_u1")},
        {"", QStringLiteral("g1"), std::nullopt, QStringLiteral("group_g1")},
        {"", QStringLiteral("  "), QString(), std::nullopt},
        // An id present: the extension is not read.
        {R"({"type":"group","conversationID":"group_g7"})", std::nullopt, QStringLiteral("u2"), QStringLiteral("c2c_u2")},
        {R"({"type":"FRIEND_REQUEST"})", QStringLiteral("g3"), std::nullopt, QStringLiteral("group_g3")},
        // No id: the extension decides.
        {R"({"type":"group","conversationID":"group_g7"})", std::nullopt, std::nullopt, QStringLiteral("group_g7")},
        {R"({"type":"group","conversationID":"g8"})", QString(), QString(), QStringLiteral("group_g8")},
        {R"({"type":"c2c","conversationID":"c2c_u7"})", std::nullopt, std::nullopt, QStringLiteral("c2c_u7")},
        {R"({"conversationID":"c2c_u9"})", std::nullopt, std::nullopt, QStringLiteral("c2c_u9")},
        {R"({"type":"other","conversationID":"group_g9"})", std::nullopt, std::nullopt, QStringLiteral("group_g9")},
        {R"({"type":"other","conversationID":"g9"})", std::nullopt, std::nullopt, std::nullopt},
        {R"({"type":"friend_request"})", std::nullopt, std::nullopt, NotificationPayload::kFriendRequests},
        {"FRIEND_REQUEST", std::nullopt, std::nullopt, NotificationPayload::kFriendRequests},
        {R"({"type":5,"conversationID":"c2c_u1"})", std::nullopt, std::nullopt, std::nullopt},
        {"[\"c2c_u1\"]", std::nullopt, std::nullopt, std::nullopt},
        {"not json", std::nullopt, std::nullopt, std::nullopt},
        {" NULL ", std::nullopt, std::nullopt, std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.ext << " group=" << c.groupID.value_or(none).toStdString()
                                        << " user=" << c.userID.value_or(none).toStdString());
        EXPECT_EQ(AuthNotifier::resolvePushClickTarget(QString::fromUtf8(c.ext), c.groupID, c.userID), c.target);
    }
}

// The notification service on fakes, a main-window router on the root
// navigator key that starts at the splash page.
class PushClickTest : public ::testing::Test {
protected:
    void SetUp() override {
        NotificationUtil::resetForTest();
        NotificationUtil::setPorts(fakes.ports());
        // Called for its side effect: it removes a mark that an earlier test may have left.
        NotificationClickSuppression::consumeRecentUnknownPushClick();

        RouterConfig config;
        config.initialLocation = QStringLiteral("/splash");
        // onNotificationClicked is static and is handed no router, so the test puts its router on
        // the application's shared key.
        config.navigatorKey = &GlobalKeyService::navigatorKey();
        // The pages stay blank because only the current location matters here.
        const PageBuilder blank = [](const RouteState&) -> QWidget* { return new QWidget; };
        config.routes = {Route::page(QStringLiteral("/splash"), QStringLiteral("splash"), PageKind::Plain, blank),
                         Route::page(QStringLiteral("/conversation"), QStringLiteral("conversation"),
                                     PageKind::Plain, blank)};
        router = std::make_unique<Router>(std::move(config));
    }
    void TearDown() override {
        router.reset();
        NotificationUtil::resetForTest();
    }

    // Members are destroyed in reverse order, so the clock goes last.
    ScopedVirtualClock clock;  // declared first: outlives the service's timers
    test::FakePorts fakes;
    std::unique_ptr<Router> router;
};

TEST_F(PushClickTest, OpensTheConversationOnlyOnceThePagesAreMounted) {
    // The splash page shows: nothing opens, the notifications are withdrawn all the same.
    AuthNotifier::onNotificationClicked(QString(), std::nullopt, QStringLiteral("u1"));
    EXPECT_TRUE(fakes.navigator->calls.isEmpty());
    // Withdrawing the notifications does not depend on whether a page could be opened.
    EXPECT_TRUE(fakes.notifications->log.contains(QStringLiteral("cancel")));

    router->go(QStringLiteral("/conversation"));
    // The same click as before, so the page showing is the only difference.
    AuthNotifier::onNotificationClicked(QString(), std::nullopt, QStringLiteral("u1"));
    // The list holds exactly one push, so the click made on the splash page was dropped and not
    // kept for later.
    EXPECT_EQ(fakes.navigator->calls,
              QStringList{QStringLiteral("push ") + NotificationPayload::chatLocation(QStringLiteral("c2c_u1"))});

    // Without a mounted router the click is dropped.
    fakes.navigator->calls.clear();
    router.reset();
    AuthNotifier::onNotificationClicked(QString(), QStringLiteral("g1"), std::nullopt);
    EXPECT_TRUE(fakes.navigator->calls.isEmpty());
}

TEST_F(PushClickTest, OnlyAClickWithoutAnyPayloadCountsAsUnrecognised) {
    // Leaves the splash page first. Otherwise the empty call list below would prove nothing, since
    // no click opens a page there.
    router->go(QStringLiteral("/conversation"));
    struct Case {
        const char* ext;
        std::optional<QString> userID;
        bool unrecognised;
    };
    // The text "null", blank text and a blank user id all count as no payload. An object with an
    // unknown type is a payload that merely leads nowhere, so it leaves no mark.
    for (const Case& c : {Case{"null", std::nullopt, true}, Case{"  ", QStringLiteral(" "), true},
                         Case{R"({"type":"other"})", std::nullopt, false}}) {
        SCOPED_TRACE(c.ext);
        AuthNotifier::onNotificationClicked(QString::fromUtf8(c.ext), std::nullopt, c.userID);
        // Reading removes the mark, which is why the last row can expect false right after a row
        // that set it.
        EXPECT_EQ(NotificationClickSuppression::consumeRecentUnknownPushClick(), c.unrecognised);
        EXPECT_TRUE(fakes.navigator->calls.isEmpty());
    }
}

}  // namespace
}  // namespace velora
