/*
 * Checks two short-lived memories that keep a push from being handled twice: one unknown-push
 * click, and the message ids of friend-request pushes. Both are filled by a record call and
 * emptied by a consume call, and both expire with time. Their state is static and outlives a
 * single test, so each check consumes what it recorded or resets it, and a virtual clock moves
 * time without waiting.
 */
#include "platform/clock/clock.h"
#include "shared/notifications/friend_request_push_shadow_suppression.h"
#include "shared/notifications/notification_click_suppression.h"

#include <gtest/gtest.h>

namespace velora {
namespace {

using std::chrono::milliseconds;
using Shadow = FriendRequestPushShadowSuppression;

// The window is half open: an age of 9,999 ms still counts, 10,000 ms does not.
TEST(NotificationClickSuppressionTest, ARecordedClickCountsOnceWithinTenSeconds) {
    ScopedVirtualClock clock;
    struct Case {
        qint64 ageMs;
        bool recent;
    };
    for (const Case c : {Case{0, true}, Case{9'900, true}, Case{9'999, true}, Case{10'000, false}, Case{-1, false}}) {
        SCOPED_TRACE(c.ageMs);
        NotificationClickSuppression::recordUnknownPushClick();
        // Each round records at the clock's present time, so earlier rounds do not add to the age.
        clock->setNow(clock->nowMs() + c.ageMs);  // -1: the clock went back
        EXPECT_EQ(NotificationClickSuppression::consumeRecentUnknownPushClick(), c.recent);
        // The first consume clears the click whether or not it was recent enough.
        EXPECT_FALSE(NotificationClickSuppression::consumeRecentUnknownPushClick());
    }
}

TEST(FriendRequestPushTest, RecognisesTheTypeInTheExtension) {
    struct Case {
        const char* ext;
        bool friendRequest;
    };
    // Case and surrounding blanks do not matter. The type may be the whole text, a JSON string, or
    // the value of a type-like key at some depth in objects and arrays. The key itself counts too:
    // "kind" with the right value is refused.
    const Case cases[] = {
        {"FRIEND_REQUEST", true},
        {"  friend_request ", true},
        {R"({"type":"FRIEND_REQUEST","route":"/friend_requests","fromUserId":"u1"})", true},
        {R"({"data":{"push_type":"friend_request"}})", true},
        {R"({"data":"FRIEND_REQUEST"})", true},
        {R"({"Extras":[{"notificationType":"Friend_Request"}]})", true},
        {R"(["x",{"MessageType":"FRIEND_REQUEST"}])", true},
        {R"("FRIEND_REQUEST")", true},
        // Nested JSON text is compared as a string, not decoded again.
        {R"({"data":"{\"type\":\"FRIEND_REQUEST\"}"})", false},
        {R"({"kind":"FRIEND_REQUEST"})", false},
        {R"({"type":"MESSAGE"})", false},
        {R"({"type":1})", false},
        {"not json {", false},
        {"", false},
        {"   ", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.ext);
        EXPECT_EQ(Shadow::hasFriendRequestType(QString::fromUtf8(c.ext)), c.friendRequest);
    }
}

TEST(FriendRequestPushTest, RecognisesTitleAndDescriptionWithoutExtension) {
    // Without an extension both the first text and the description must match; the next two lines
    // each break one of them. A matching extension is enough alone.
    EXPECT_TRUE(Shadow::isFriendRequestPush(QStringLiteral("张三请求添加你为好友"), {}, QStringLiteral(" 好友申请 ")));
    EXPECT_FALSE(Shadow::isFriendRequestPush(QStringLiteral("张三请求添加你为好友"), {}, QStringLiteral("新消息")));
    EXPECT_FALSE(Shadow::isFriendRequestPush(QStringLiteral("你好"), {}, QStringLiteral("好友申请")));
    EXPECT_TRUE(Shadow::isFriendRequestPush({}, QStringLiteral("FRIEND_REQUEST"), {}));
    EXPECT_TRUE(Shadow::containsFriendRequestContent(QStringLiteral(" 李四请求添加你为好友 ")));
    EXPECT_FALSE(Shadow::containsFriendRequestContent(QStringLiteral("  ")));
}

TEST(FriendRequestPushTest, RemembersMessageIdsForLessThanFiveMinutes) {
    ScopedVirtualClock clock;
    Shadow::resetForTest();
    const QString ext = QStringLiteral(R"({"type":"FRIEND_REQUEST"})");
    struct Case {
        qint64 ageMs;
        bool consumed;
    };
    for (const Case c : {Case{0, true}, Case{299'000, true}, Case{299'999, true}, Case{300'000, false}}) {
        SCOPED_TRACE(c.ageMs);
        // The id is stored trimmed: " m1 " is recorded and "m1" is found. When the age reaches
        // 300,000 ms the id has expired, so the first consume already fails.
        EXPECT_TRUE(Shadow::recordIfFriendRequestPush({}, ext, QStringLiteral(" m1 "), {}));
        clock->advance(milliseconds(c.ageMs));
        EXPECT_EQ(Shadow::consumeMessageID(QStringLiteral("m1")), c.consumed);
        EXPECT_FALSE(Shadow::consumeMessageID(QStringLiteral("m1")));
    }
    // A later record replaces the earlier one's time.
    EXPECT_TRUE(Shadow::recordIfFriendRequestPush({}, ext, QStringLiteral("m2"), {}));
    // 200 s and 200 s make 400 s since the first record, which would have expired, but only 200 s
    // since the second.
    clock->advance(milliseconds(200'000));
    EXPECT_TRUE(Shadow::recordIfFriendRequestPush({}, ext, QStringLiteral("m2"), {}));
    clock->advance(milliseconds(200'000));
    EXPECT_TRUE(Shadow::consumeMessageID(QStringLiteral("m2")));
    // Not a friend request, or no id: nothing remembered.
    EXPECT_FALSE(Shadow::recordIfFriendRequestPush(QStringLiteral("hi"), QStringLiteral("{}"), QStringLiteral("m3"),
                                                   QStringLiteral("消息")));
    EXPECT_FALSE(Shadow::consumeMessageID(QStringLiteral("m3")));
    // The return value says that the push is a friend request, not that an id was stored, so a
    // blank id still gives true.
    EXPECT_TRUE(Shadow::recordIfFriendRequestPush({}, ext, QStringLiteral("  "), {}));
    EXPECT_FALSE(Shadow::consumeMessageID(QString()));
    Shadow::resetForTest();
}

}  // namespace
}  // namespace velora
