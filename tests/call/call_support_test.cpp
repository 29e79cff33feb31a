/*
 * Checks the parts around a call that need no chat service: how an error becomes the text shown to
 * the user, how the launcher refuses outgoing calls, and when the terminator hangs up. The
 * terminator tests feed it plain functions that share file-level counters, so each scenario sets
 * those before it starts. Time is virtual where a shutdown has to be caught halfway.
 */
#include "features/call/application/active_call_terminator.h"
#include "features/call/application/call_state_store.h"
#include "features/call/application/desktop_call_page_config.h"
#include "features/call/application/desktop_call_window_launcher.h"
#include "platform/clock/clock.h"
#include "test_util.h"

#include <gtest/gtest.h>

#include <chrono>

using namespace velora;

TEST(DesktopCallPageConfigTest, StripsEachPrefixAtMostOnceInOrder) {
    // The prefixes are tried in one fixed order: Bad state, Invalid argument(s), Exception. So
    // "Exception: Bad state: reason" loses only "Exception: ", because the turn of "Bad state: "
    // has already passed. When nothing but blanks remains, the general failure text is shown, and
    // matching is case-sensitive.
    const std::pair<QString, QString> cases[] = {
        {QStringLiteral("Bad state: 暂不支持音视频通话"), QStringLiteral("暂不支持音视频通话")},
        {QStringLiteral("  Invalid argument(s):   no peer  "), QStringLiteral("no peer")},
        {QStringLiteral("Exception: Bad state: reason"), QStringLiteral("Bad state: reason")},
        {QStringLiteral("Bad state: Invalid argument(s): Exception: x"), QStringLiteral("x")},
        {QStringLiteral("Exception: Exception: x"), QStringLiteral("Exception: x")},
        {QStringLiteral("Bad state: Bad state: x"), QStringLiteral("Bad state: x")},
        {QStringLiteral("Exception: "), QStringLiteral("发起通话失败")},
        {QStringLiteral("Bad state: Exception: "), QStringLiteral("发起通话失败")},
        {QStringLiteral("   "), QStringLiteral("发起通话失败")},
        {QStringLiteral("network down"), QStringLiteral("network down")},
        {QStringLiteral("bad state: x"), QStringLiteral("bad state: x")},
    };
    for (const auto& [error, shown] : cases)
        EXPECT_EQ(DesktopCallPageConfig::toDisplayErrorMessage(error), shown) << error.toStdString();
}

TEST(DesktopCallWindowLauncherTest, OutgoingCallsAreRefusedWithTheUsersText) {
    for (const bool video : {false, true}) {
        const Outcome call = test::run(DesktopCallWindowLauncher::launchOutgoingCall(QStringLiteral("bob"), video));
        EXPECT_FALSE(call.ok);
        // The launcher's message goes through the same conversion as on screen, so the test holds
        // whether or not the message carries a prefix.
        EXPECT_EQ(DesktopCallPageConfig::toDisplayErrorMessage(call.message), QStringLiteral("暂不支持音视频通话"));
    }
    const Outcome ready = test::run(DesktopCallWindowLauncher::ensureListenerReady());
    EXPECT_TRUE(ready.ok);
    EXPECT_TRUE(ready.message.isEmpty());
}

namespace {
// File-level state, because the terminator is given plain function pointers, which cannot capture
// anything.
int hangUps = 0;
int shutdownsDone = 0;
bool callActive = false;

void countHangUp() { ++hangUps; }
bool isActive() { return callActive; }
QCoro::Task<> slowShutdown() {
    co_await Clock::instance().sleep(std::chrono::milliseconds(500));
    ++shutdownsDone;
}
// Stores the result through a pointer so the caller can look at it while the termination is still
// suspended. Both pointers must stay valid until the coroutine ends.
QCoro::Task<> terminateInto(ActiveCallTerminator* terminator, bool force,
                            std::optional<ActiveCallTerminationResult>* out) {
    *out = co_await terminator->terminateIfNeeded(force);
}
}  // namespace

TEST(ActiveCallTerminatorTest, SkipsWithoutACallUnlessForcedAndWaitsForTheShutdown) {
    ScopedVirtualClock clock;
    ActiveCallTerminator terminator(&countHangUp, &isActive, &slowShutdown);
    hangUps = 0;
    callActive = false;
    EXPECT_EQ(test::run(terminator.terminateIfNeeded(false)), ActiveCallTerminationResult::skipped);
    EXPECT_EQ(hangUps, 0);

    // Two ways to get past the skip: forced without a call, then unforced with one.
    for (const bool force : {true, false}) {
        callActive = !force;
        hangUps = 0;
        shutdownsDone = 0;
        std::optional<ActiveCallTerminationResult> result;
        // The task is not awaited; it runs up to the 500 ms sleep and resumes when the clock is
        // advanced, while result is still in scope.
        terminateInto(&terminator, force, &result);
        EXPECT_EQ(hangUps, 1);
        EXPECT_FALSE(result);  // still waiting for the shutdown
        clock->advance(std::chrono::milliseconds(500));
        EXPECT_EQ(shutdownsDone, 1);
        EXPECT_EQ(result, ActiveCallTerminationResult::desktopShutdown) << force;
    }
}

TEST(ActiveCallTerminatorTest, PlatformTerminatorReadsTheCallStateAndShutsTheWindowDown) {
    ActiveCallTerminator terminator = createPlatformActiveCallTerminator();
    EXPECT_EQ(test::run(terminator.terminateIfNeeded(false)), ActiveCallTerminationResult::skipped);
    EXPECT_EQ(test::run(terminator.terminateIfNeeded(true)), ActiveCallTerminationResult::desktopShutdown);
    EXPECT_EQ(toString(ActiveCallTerminationResult::skipped), QStringLiteral("ActiveCallTerminationResult.skipped"));
    EXPECT_EQ(toString(ActiveCallTerminationResult::desktopShutdown),
              QStringLiteral("ActiveCallTerminationResult.desktopShutdown"));

    // Any single field makes a record a call. A mediaType of 0 counts too, so the check is for a
    // value being set and not for its being non-zero.
    EXPECT_FALSE(CallStateRecord{}.hasCall());
    CallStateRecord withId;
    withId.callId = QStringLiteral("c");
    CallStateRecord withInviter;
    withInviter.inviterId = QStringLiteral("bob");
    CallStateRecord withInvitees;
    withInvitees.inviteeList = {QStringLiteral("carol")};
    CallStateRecord withGroup;
    withGroup.chatGroupId = QStringLiteral("g");
    CallStateRecord withMedia;
    withMedia.mediaType = 0;
    for (const CallStateRecord& r : {withId, withInviter, withInvitees, withGroup, withMedia}) EXPECT_TRUE(r.hasCall());
}
