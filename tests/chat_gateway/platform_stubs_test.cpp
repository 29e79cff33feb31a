// The push component and the call engine of this platform: they answer as
// the app expects and never fire.
#include "platform/chat_sdk/call_engine_stub.h"
#include "platform/chat_sdk/push_stub.h"
#include "platform/chat_sdk/sdk_codes.h"
#include "test_util.h"

#include <gtest/gtest.h>

namespace velora::test {

TEST(PlatformStubsTest, PushRegistersAnswersLaterAndNeverDelivers) {
    OfflinePush& push = OfflinePush::instance();
    int clicks = 0;
    bool answered = false;
    // Starts as a failure, so the later check for success can pass only if the task has really
    // delivered its answer.
    SdkCode answer{SDK_ERR_FAILED, QString()};
    auto task = push.registerPush([&clicks](const QString&, const std::optional<QString>&,
                                            const std::optional<QString>&) { ++clicks; });
    auto done = task.then([&](SdkCode a) {
        answered = true;
        answer = a;
    });
    EXPECT_FALSE(answered);  // never inside the call
    ASSERT_TRUE(waitUntil([&] { return answered; }));
    EXPECT_TRUE(answer.ok());
    EXPECT_TRUE(push.isRegistered());

    push.disablePostNotificationInForeground(true);
    EXPECT_TRUE(push.isForegroundPostingDisabled());
    OfflinePushListener listener;
    push.addPushListener(&listener);
    // Adding the same listener twice counts once, so a single removal is enough and a second one
    // changes nothing.
    push.addPushListener(&listener);
    EXPECT_EQ(push.listenerCount(), 1);
    push.removePushListener(&listener);
    push.removePushListener(&listener);
    EXPECT_EQ(push.listenerCount(), 0);

    EXPECT_TRUE(run(push.unRegisterPush()).ok());
    // Unregistering when no longer registered succeeds as well, so callers need not check the
    // state first.
    EXPECT_TRUE(run(push.unRegisterPush()).ok());
    EXPECT_FALSE(push.isRegistered());
    // The click callback was handed over at registration; the count shows that nothing in the
    // whole sequence has called it.
    EXPECT_EQ(clicks, 0);

    const OfflinePushMessage m{QStringLiteral("Alice"), QStringLiteral("secret words"), QStringLiteral("{}"),
                               QStringLiteral("m1")};
    // The text for the log has to identify the message by its id while leaving its wording out.
    EXPECT_FALSE(m.toLogText().contains(QStringLiteral("secret")));
    EXPECT_TRUE(m.toLogText().contains(QStringLiteral("m1")));
}

TEST(PlatformStubsTest, CallEngineAndKitAnswerHarmlessly) {
    CallObserver observer;
    CallEngine::instance().removeObserver(&observer);  // never added: harmless
    // This test never logs in, so both logouts must report success without a session to end.
    EXPECT_EQ(run(CallKit::instance().logout()).code, 0);
    EXPECT_EQ(run(CallKit::instance().logout()).code, 0);
}

}  // namespace velora::test
