/*
 * Pins down the timing and the ending rules of the peer heartbeat on virtual time, with a link and
 * sign-in hooks that only record. A watch sends a beat every two seconds, checks each second how
 * long the peer has been silent, and ends the call through the hooks on silence or when the peer
 * goes offline. The heartbeat is static state shared by the tests, so the fixture stops it after
 * each one. Force-close messages are covered here as well, because they count only from the peer
 * being watched.
 */
#include "call_fakes.h"

#include "core/storage/user_storage.h"
#include "features/call/application/desktop_call_window_launcher.h"
#include "platform/chat_sdk/sdk_codes.h"
#include "platform/chat_sdk/sdk_user.h"

#include <QJsonDocument>

using namespace velora;
using velora::test::HeartbeatFixture;

namespace {
const QString kBob = QStringLiteral("bob");
const QString kCarol = QStringLiteral("carol");

// Leaves the other fields at their defaults; the tests vary only the user and the status type.
SdkUserStatus statusOf(const QString& user, int type) {
    SdkUserStatus s;
    s.userID = user;
    s.statusType = type;
    return s;
}
}  // namespace

TEST_F(HeartbeatFixture, SendsAtOnceThenEveryTwoSecondsUntilStopped) {
    UserStorage::instance().init();
    // The signed-in user's id becomes the "from" of each beat, so it has to be stored before the
    // watch starts.
    ASSERT_TRUE(UserStorage::instance().saveLoginInfo({QStringLiteral("t"), QStringLiteral("alice"), QStringLiteral("s")}));
    const qint64 startMs = clock->nowMs();

    // Both ids are padded on purpose: the payload, the receiver and the subscription below must
    // carry them trimmed.
    CallPeerHeartbeat::start(QStringLiteral(" call-1 "), QStringLiteral(" bob "));
    ASSERT_EQ(link.sent.size(), 1);
    EXPECT_EQ(link.sent[0].second, kBob);
    // Compared as a whole string, so the order of the keys and the compact form are fixed too.
    EXPECT_EQ(link.sent[0].first,
              QStringLiteral(R"({"type":"call_heartbeat","callId":"call-1","from":"alice","state":"active","ts":)") +
                  QString::number(startMs) + QLatin1Char('}'));
    EXPECT_EQ(link.subscribed, QList<QStringList>{{kBob}});

    // One millisecond short of the interval nothing is sent; the next millisecond brings the
    // second beat.
    advanceMs(1999);
    EXPECT_EQ(link.sent.size(), 1);
    advanceMs(1);
    EXPECT_EQ(link.sent.size(), 2);
    // At 8 s in all there are beats at 0, 2, 4, 6 and 8 s, so five, and the last carries the start
    // time plus 8000.
    advanceMs(6000);
    ASSERT_EQ(link.sent.size(), 5);
    EXPECT_TRUE(link.sent[4].first.contains(QStringLiteral("\"ts\":") + QString::number(startMs + 8000)));

    // A failed send is only logged; the next tick sends again.
    link.code = SDK_ERR_NOT_SUPPORTED;
    advanceMs(4000);
    // Two more beats, at 10 and 12 s, were tried although the link answered with an error.
    EXPECT_EQ(link.sent.size(), 7);

    CallPeerHeartbeat::stop();
    EXPECT_EQ(link.unsubscribed, QList<QStringList>{{kBob}});
    EXPECT_FALSE(CallPeerHeartbeat::isWatching());
    advanceMs(10000);
    EXPECT_EQ(link.sent.size(), 7);
    // A timer left behind would go on firing after the watch is over, so stopping has to remove
    // them all.
    EXPECT_EQ(clock->pendingTimers(), 0);
    // The storage is a shared instance, so the sign-in is taken out again before another test
    // runs.
    UserStorage::instance().clearAll();
}

TEST_F(HeartbeatFixture, BlankPeerAndIdleCallIdUpdatesDoNothing) {
    CallPeerHeartbeat::start(QStringLiteral("call-1"), QStringLiteral("   "));
    // With no watch running there is no call to rename, so the id must not be kept for later
    // either.
    CallPeerHeartbeat::updateCallId(QStringLiteral("call-2"));
    EXPECT_FALSE(CallPeerHeartbeat::isWatching());
    EXPECT_FALSE(CallPeerHeartbeat::callId());
    EXPECT_TRUE(link.sent.isEmpty());
    EXPECT_TRUE(link.subscribed.isEmpty());
    EXPECT_EQ(clock->pendingTimers(), 0);
}

TEST_F(HeartbeatFixture, EightSecondsOfSilenceEndTheCallOnce) {
    CallPeerHeartbeat::start(QStringLiteral("call-1"), kBob);
    // Shifts the peer's beat off the whole second, so that the checks see silences of 7.9 s and
    // 8.9 s and never exactly 8 s.
    advanceMs(100);
    EXPECT_TRUE(CallPeerHeartbeat::consumeIncomingMessage(heartbeatFrom(kBob)));

    // Checks run each second from the start: at 7.9 s of silence nothing ends.
    advanceMs(7900);
    EXPECT_EQ(hooks.terminations, 0);
    EXPECT_TRUE(CallPeerHeartbeat::isWatching());

    advanceMs(1000);  // 8.9 s of silence at this check
    EXPECT_EQ(hooks.terminations, 1);
    EXPECT_FALSE(CallPeerHeartbeat::isWatching());
    EXPECT_EQ(link.unsubscribed, QList<QStringList>{{kBob}});

    // The count is taken after the watch ended; half a minute later neither a beat nor a second
    // termination may have been added.
    const qsizetype sends = link.sent.size();
    advanceMs(30000);
    EXPECT_EQ(hooks.terminations, 1);
    EXPECT_EQ(link.sent.size(), sends);
}

TEST_F(HeartbeatFixture, FreshHeartbeatsKeepTheCallAndSilentPeersAreNeverTimedOut) {
    CallPeerHeartbeat::start(QStringLiteral("call-1"), kBob);
    // No heartbeat seen yet: a peer that never sends one is not timed out.
    advanceMs(60000);
    EXPECT_EQ(hooks.terminations, 0);

    // Ten rounds of 7 s stay under the limit each time because every beat restarts the count. The
    // beats all carry a "ts" of 1, so silence is measured from their arrival and not from the time
    // they claim.
    for (int i = 0; i < 10; ++i) {
        EXPECT_TRUE(CallPeerHeartbeat::consumeIncomingMessage(heartbeatFrom(kBob)));
        advanceMs(7000);
    }
    EXPECT_EQ(hooks.terminations, 0);
    // The last beat is now exactly 8 s old, and that is already enough to end the call.
    advanceMs(1000);
    EXPECT_EQ(hooks.terminations, 1);
}

TEST_F(HeartbeatFixture, BackgroundPeerIsNotTimedOutButOfflineStillEndsIt) {
    CallPeerHeartbeat::start(QStringLiteral("call-1"), kBob);
    // A background peer may be unable to send, so its silence says nothing; 60 s pass without an
    // end.
    CallPeerHeartbeat::consumeIncomingMessage(heartbeatFrom(kBob, QStringLiteral("background")));
    advanceMs(60000);
    EXPECT_EQ(hooks.terminations, 0);

    // A later heartbeat that is not "background" starts the timeout again.
    CallPeerHeartbeat::consumeIncomingMessage(heartbeatFrom(kBob, QStringLiteral("active")));
    // The last state received decides: background straight after active suspends the timeout
    // again.
    CallPeerHeartbeat::consumeIncomingMessage(heartbeatFrom(kBob, QStringLiteral("background")));
    advanceMs(20000);
    EXPECT_EQ(hooks.terminations, 0);

    // The status comes from the chat service and not from the peer's beats, so the background
    // state does not hold it back.
    CallPeerHeartbeat::handleUserStatusChanged({statusOf(kBob, SDK_USER_STATUS_OFFLINE)});
    EXPECT_EQ(hooks.terminations, 1);
    EXPECT_FALSE(CallPeerHeartbeat::isWatching());
}

TEST_F(HeartbeatFixture, PeerStatusOfflineOrLoggedOutEndsTheCall) {
    struct Case {
        QList<SdkUserStatus> statuses;
        bool ends;
    };
    const Case cases[] = {
        {{statusOf(kBob, SDK_USER_STATUS_OFFLINE)}, true},
        {{statusOf(kBob, SDK_USER_STATUS_UNLOGINED)}, true},
        {{statusOf(kBob, SDK_USER_STATUS_ONLINE)}, false},
        {{statusOf(kBob, SDK_USER_STATUS_UNKNOWN)}, false},
        {{statusOf(kCarol, SDK_USER_STATUS_OFFLINE)}, false},
        // Only the first entry of the peer counts.
        {{statusOf(kCarol, SDK_USER_STATUS_OFFLINE), statusOf(kBob, SDK_USER_STATUS_ONLINE),
          statusOf(kBob, SDK_USER_STATUS_OFFLINE)},
         false},
        {{statusOf(kCarol, SDK_USER_STATUS_ONLINE), statusOf(kBob, SDK_USER_STATUS_UNLOGINED)}, true},
    };
    for (const Case& c : cases) {
        // An ending case stops the watch, so each case starts its own and clears the counter
        // first.
        CallPeerHeartbeat::start(QStringLiteral("call-1"), kBob);
        hooks.terminations = 0;
        CallPeerHeartbeat::handleUserStatusChanged(c.statuses);
        EXPECT_EQ(hooks.terminations, c.ends ? 1 : 0) << c.statuses.size() << " " << c.statuses.last().statusType;
        // The watch must end exactly when the call does; a status that ends nothing leaves it
        // running.
        EXPECT_EQ(CallPeerHeartbeat::isWatching(), !c.ends);
        CallPeerHeartbeat::stop();
    }

    // Nobody watched: statuses change nothing.
    hooks.terminations = 0;
    CallPeerHeartbeat::handleUserStatusChanged({statusOf(kBob, SDK_USER_STATUS_OFFLINE)});
    EXPECT_EQ(hooks.terminations, 0);
}

TEST_F(HeartbeatFixture, StrangersHeartbeatsAreSwallowedAndChangeNothing) {
    CallPeerHeartbeat::start(QStringLiteral("call-1"), kBob);
    EXPECT_TRUE(CallPeerHeartbeat::consumeIncomingMessage(heartbeatFrom(kCarol)));
    // A blank sender is nobody's heartbeat, yet it is still swallowed, so it cannot turn up as an
    // ordinary message.
    EXPECT_TRUE(CallPeerHeartbeat::consumeIncomingMessage(heartbeatFrom(QStringLiteral("  "))));
    // A heartbeat claiming to be from bob in its payload counts by its sender.
    SdkMessage forged = heartbeatFrom(kCarol);
    // Works on the compact JSON of heartbeatFrom, so the text must match it exactly, without
    // spaces. The sender field stays carol.
    forged.customElem->data.replace(QStringLiteral("\"from\":\"carol\""), QStringLiteral("\"from\":\"bob\""));
    EXPECT_TRUE(CallPeerHeartbeat::consumeIncomingMessage(forged));
    advanceMs(30000);
    EXPECT_EQ(hooks.terminations, 0);  // no heartbeat of bob's was ever recorded

    // False hands the message back to the caller: other custom types, custom data that is not JSON
    // and plain texts are not the heartbeat's to consume.
    EXPECT_FALSE(CallPeerHeartbeat::consumeIncomingMessage(customFrom(kBob, QStringLiteral(R"({"type":"video"})"))));
    EXPECT_FALSE(CallPeerHeartbeat::consumeIncomingMessage(customFrom(kBob, QStringLiteral("not json"))));
    SdkMessage text;
    text.sender = kBob;
    text.elemType = 1;
    EXPECT_FALSE(CallPeerHeartbeat::consumeIncomingMessage(text));

    // Idle: every heartbeat is still swallowed.
    CallPeerHeartbeat::stop();
    EXPECT_TRUE(CallPeerHeartbeat::consumeIncomingMessage(heartbeatFrom(kBob)));
}

TEST_F(HeartbeatFixture, StartingAgainKeepsTheSamePeersRecordAndResetsForAnother) {
    CallPeerHeartbeat::start(QStringLiteral("call-1"), kBob);
    CallPeerHeartbeat::consumeIncomingMessage(heartbeatFrom(kBob));
    advanceMs(5000);
    // An empty call id on a restart does not wipe the known one.
    CallPeerHeartbeat::start(QString(), kBob);  // same peer: record and call id kept
    EXPECT_EQ(CallPeerHeartbeat::callId(), QStringLiteral("call-1"));
    EXPECT_EQ(link.subscribed.size(), 1);  // already subscribed
    // 5 s before the restart and 3 s after it add up to 8 s of silence, so the restart did not
    // reset the count.
    advanceMs(3000);
    EXPECT_EQ(hooks.terminations, 1);

    CallPeerHeartbeat::start(QStringLiteral("call-2"), kBob);
    // An update is trimmed before it is stored, and a blank one is ignored.
    CallPeerHeartbeat::updateCallId(QStringLiteral(" call-3 "));
    EXPECT_EQ(CallPeerHeartbeat::callId(), QStringLiteral("call-3"));
    CallPeerHeartbeat::updateCallId(QStringLiteral("  "));
    EXPECT_EQ(CallPeerHeartbeat::callId(), QStringLiteral("call-3"));
    CallPeerHeartbeat::consumeIncomingMessage(heartbeatFrom(kBob));
    advanceMs(5000);
    // Another peer: bob's record goes, the subscription moves to carol.
    CallPeerHeartbeat::start(QStringLiteral("call-4"), kCarol);
    EXPECT_EQ(link.unsubscribed.last(), QStringList{kBob});
    EXPECT_EQ(link.subscribed.last(), QStringList{kCarol});
    // Had bob's last beat been carried over to carol, the call would have ended 3 s into this
    // wait. She has sent none, so she is not timed out.
    advanceMs(30000);
    EXPECT_EQ(hooks.terminations, 1);
    EXPECT_EQ(CallPeerHeartbeat::watchedPeer(), kCarol);
}

TEST_F(HeartbeatFixture, ALateTerminationEndsItsOwnWatchOnlyAndRunsOnce) {
    // Keeps the termination pending for 3 s, so that events can arrive while the call is already
    // ending.
    hooks.delay = std::chrono::milliseconds(3000);
    CallPeerHeartbeat::start(QStringLiteral("call-1"), kBob);
    CallPeerHeartbeat::handleUserStatusChanged({statusOf(kBob, SDK_USER_STATUS_OFFLINE)});
    // Neither a second loss nor a fresh beat changes a termination under way: it is not started
    // twice and not called off.
    CallPeerHeartbeat::handleUserStatusChanged({statusOf(kBob, SDK_USER_STATUS_UNLOGINED)});
    CallPeerHeartbeat::consumeIncomingMessage(heartbeatFrom(kBob));
    advanceMs(1000);
    EXPECT_EQ(hooks.terminations, 1);
    EXPECT_TRUE(CallPeerHeartbeat::isWatching());  // ending, not yet stopped
    advanceMs(2000);
    EXPECT_EQ(hooks.finished, 1);
    EXPECT_FALSE(CallPeerHeartbeat::isWatching());

    // A new peer is watched while the old one's termination still runs.
    CallPeerHeartbeat::start(QStringLiteral("call-1"), kBob);
    CallPeerHeartbeat::handleUserStatusChanged({statusOf(kBob, SDK_USER_STATUS_OFFLINE)});
    // The termination begun for bob ends 3 s later. It must notice that the watch is no longer its
    // own and leave carol's alone.
    CallPeerHeartbeat::start(QStringLiteral("call-2"), kCarol);
    advanceMs(3000);
    EXPECT_EQ(hooks.finished, 2);
    EXPECT_EQ(CallPeerHeartbeat::watchedPeer(), kCarol);
    EXPECT_EQ(CallPeerHeartbeat::callId(), QStringLiteral("call-2"));
}

TEST_F(HeartbeatFixture, WithoutSignInHooksThePeerLossStillEndsTheWatch) {
    // The fixture installed its hooks in SetUp; without them there is nobody to ask, and the watch
    // still has to end by itself.
    CallAuthHooks::install(nullptr);
    CallPeerHeartbeat::start(QStringLiteral("call-1"), kBob);
    CallPeerHeartbeat::handleUserStatusChanged({statusOf(kBob, SDK_USER_STATUS_OFFLINE)});
    EXPECT_FALSE(CallPeerHeartbeat::isWatching());
    EXPECT_EQ(hooks.terminations, 0);
}

TEST_F(HeartbeatFixture, OnlyTheWatchedPeerCanForceCloseTheCall) {
    // The extra text goes in before the closing brace, so it must begin with a comma. The blanks
    // around the object check that padded JSON is still read.
    const auto forceClose = [](const QString& sender, const QString& extra = QString()) {
        return customFrom(sender, QStringLiteral(R"(  {"type":"call_force_close")") + extra + QStringLiteral("}  "));
    };
    // Idle: nobody's force-close counts.
    EXPECT_FALSE(DesktopCallWindowLauncher::dismissActiveCallOnForceClose(forceClose(kBob)));

    CallPeerHeartbeat::start(QStringLiteral("call-1"), kBob);
    struct Case {
        SdkMessage message;
        bool dismisses;
        const char* what;
    };
    // The sender has to be the watched peer, after trimming. A call id is compared only if it is
    // there and not empty, so an empty one is treated like a missing one.
    const Case cases[] = {
        {forceClose(kBob), true, "peer, no call id"},
        {forceClose(QStringLiteral(" bob ")), true, "peer, sender padded"},
        {forceClose(kBob, QStringLiteral(R"(,"callId":"call-1")")), true, "peer, same call"},
        {forceClose(kBob, QStringLiteral(R"(,"callId":"")")), true, "peer, empty call id"},
        {forceClose(kBob, QStringLiteral(R"(,"callId":"call-9")")), false, "peer, another call"},
        {forceClose(kCarol), false, "stranger"},
        {forceClose(kCarol, QStringLiteral(R"(,"callId":"call-1")")), false, "stranger naming the call"},
        {forceClose(QString()), false, "no sender"},
        {customFrom(kBob, QStringLiteral(R"({"type":"call_heartbeat"})")), false, "not a force-close"},
        {customFrom(kBob, QStringLiteral("call_force_close")), false, "not JSON"},
    };
    // All cases share one watch, so a dismissal must not end it; otherwise the later accepted ones
    // would fail.
    for (const Case& c : cases)
        EXPECT_EQ(DesktopCallWindowLauncher::dismissActiveCallOnForceClose(c.message), c.dismisses) << c.what;
}
