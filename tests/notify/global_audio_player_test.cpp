/*
 * Checks the notification-sound half of GlobalAudioPlayer with a fake player and a virtual clock,
 * so that time limits are reached without waiting. The fixture installs a factory that hands out
 * FakePlayer objects and counts the attempts. A test then asks for a sound, emits the player's
 * signals or advances the clock, and looks at whether the returned future is ready and whether
 * another player was built. Since GlobalAudioPlayer is driven through static calls, its state is
 * reset before and after each of these tests. Two plain checks follow: stop() and the embedded
 * wave file.
 */
#include "shared/services/global_audio_player.h"
#include "platform/clock/clock.h"
#include "platform/desktop/notify_assets.h"
#include "test_util.h"

#include <QFile>

#include <gtest/gtest.h>

namespace velora {
namespace {

using std::chrono::milliseconds;

// A notification player the test drives: it records what it is asked and
// reports only when told to.
class FakePlayer final : public NotificationSoundPlayer {
public:
    bool isDisposed() const override { return disposed; }
    bool isPlaying() const override { return playing; }
    void stop() override { ++stops; }
    void play(const QUrl& source) override { sources << source; }

    // Sets the flag before emitting, so that code run by the signal already sees isPlaying() as
    // true.
    void reportStarted() {
        playing = true;
        Q_EMIT started();
    }
    void reportStopped() {
        playing = false;
        Q_EMIT stopped();
    }

    bool disposed = false;
    bool playing = false;
    int stops = 0;
    QList<QUrl> sources;
};

class GlobalAudioPlayerTest : public ::testing::Test {
protected:
    void SetUp() override {
        GlobalAudioPlayer::resetForTest();
        // A static flag that one test sets to true; left that way, it would keep later tests from
        // getting a rebuilt player.
        GlobalAudioPlayer::secondaryWindowCreated = false;
        GlobalAudioPlayer::setNotificationPlayerFactory([this]() -> GlobalAudioPlayer::PlayerCreation {
            // Counted before the failure check, so created also includes attempts that yield no
            // player, while players holds just the successful ones.
            ++created;
            if (failCreation) return {nullptr, QStringLiteral("no device")};
            auto player = std::make_unique<FakePlayer>();
            // The raw pointer is taken before the move, which empties the unique_ptr.
            players.push_back(player.get());
            return {std::move(player), QString()};
        });
    }
    void TearDown() override {
        // Runs while the fixture still exists, because the factory captured this and the timers
        // belong to the fixture's clock.
        GlobalAudioPlayer::resetForTest();
        GlobalAudioPlayer::secondaryWindowCreated = false;
    }

    ScopedVirtualClock clock;
    int created = 0;
    bool failCreation = false;
    // An entry is not removed when its player is destroyed, so after a rebuild the older pointers
    // must not be used.
    std::vector<FakePlayer*> players;  // owned by the audio player
};

TEST_F(GlobalAudioPlayerTest, InitCreatesThePlayerOnce) {
    failCreation = true;
    GlobalAudioPlayer::initNotificationPlayer();
    EXPECT_FALSE(GlobalAudioPlayer::hasNotificationPlayer());
    failCreation = false;
    GlobalAudioPlayer::initNotificationPlayer();
    GlobalAudioPlayer::initNotificationPlayer();
    EXPECT_TRUE(GlobalAudioPlayer::hasNotificationPlayer());
    // One failed attempt plus one successful one; the third call found a player and did not reach
    // the factory.
    EXPECT_EQ(created, 2);
}

TEST_F(GlobalAudioPlayerTest, PlaysOnceAndDropsRequestsWhileBusy) {
    GlobalAudioPlayer::initNotificationPlayer();
    auto first = GlobalAudioPlayer::playNotification();
    auto second = GlobalAudioPlayer::playNotification();
    EXPECT_TRUE(second.isReady());  // dropped at once
    ASSERT_EQ(players.size(), 1u);
    EXPECT_EQ(players[0]->sources, QList<QUrl>{GlobalAudioPlayer::kNotificationSource});
    EXPECT_TRUE(GlobalAudioPlayer::isNotificationBusy());

    players[0]->reportStarted();
    EXPECT_TRUE(first.isReady());
    // Busy covers the time from the request to the reported start, not the length of the sound:
    // the player is still playing here.
    EXPECT_FALSE(GlobalAudioPlayer::isNotificationBusy());
    EXPECT_EQ(players[0]->stops, 0);

    // A sound still playing is stopped first.
    auto third = GlobalAudioPlayer::playNotification();
    EXPECT_EQ(players[0]->stops, 1);
    // The new source is held back until the player reports that it has stopped; the count goes
    // from 1 to 2 after that signal.
    EXPECT_EQ(players[0]->sources.size(), 1);
    players[0]->reportStopped();
    EXPECT_EQ(players[0]->sources.size(), 2);
    players[0]->reportStarted();
    EXPECT_TRUE(third.isReady());
    EXPECT_EQ(created, 1);
}

TEST_F(GlobalAudioPlayerTest, AStartThatNeverComesRebuildsOnceAndRetries) {
    GlobalAudioPlayer::initNotificationPlayer();
    auto request = GlobalAudioPlayer::playNotification();
    clock->advance(milliseconds(2999));
    EXPECT_EQ(created, 1);
    clock->advance(milliseconds(1));  // 3 s without a start: failed
    ASSERT_EQ(created, 2);
    ASSERT_EQ(players[1]->sources.size(), 1);
    players[1]->reportStarted();
    // The original future covers the retry too, so the caller does not notice that the player was
    // replaced.
    EXPECT_TRUE(request.isReady());
    EXPECT_FALSE(GlobalAudioPlayer::isNotificationBusy());

    // The rebuilt player fails as well: logged, and the next request may try.
    auto again = GlobalAudioPlayer::playNotification();
    clock->advance(milliseconds(3000));
    ASSERT_EQ(created, 3);
    // Players 2 and 3 both stay silent for 3 s. A request gets one rebuild, so the second timeout
    // ends it and created stays at 3.
    clock->advance(milliseconds(3000));
    EXPECT_TRUE(again.isReady());
    EXPECT_FALSE(GlobalAudioPlayer::isNotificationBusy());
    EXPECT_EQ(created, 3);
}

TEST_F(GlobalAudioPlayerTest, AStopThatNeverEndsCountsAsFailureAfterOneSecond) {
    GlobalAudioPlayer::initNotificationPlayer();
    // Set without emitting started(), so the request finds a player that is sounding and has to
    // stop it; stopped() is then never emitted.
    players[0]->playing = true;
    auto request = GlobalAudioPlayer::playNotification();
    clock->advance(milliseconds(999));
    EXPECT_EQ(created, 1);
    EXPECT_EQ(players[0]->stops, 1);
    EXPECT_TRUE(players[0]->sources.isEmpty());  // nothing starts before the stop ended
    clock->advance(milliseconds(1));  // the old player is gone from here on
    ASSERT_EQ(created, 2);
    players[1]->reportStarted();
    EXPECT_TRUE(request.isReady());
}

TEST_F(GlobalAudioPlayerTest, AfterASecondaryWindowAFailedPlayerIsNotRebuilt) {
    GlobalAudioPlayer::initNotificationPlayer();
    // Set after the player was built, so what is tested is the rebuild and not the first creation.
    GlobalAudioPlayer::secondaryWindowCreated = true;
    auto request = GlobalAudioPlayer::playNotification();
    // A failed() signal ends the attempt at once; the clock is not advanced here.
    Q_EMIT players[0]->failed(QStringLiteral("device lost"));
    EXPECT_TRUE(request.isReady());
    EXPECT_EQ(created, 1);
    EXPECT_FALSE(GlobalAudioPlayer::isNotificationBusy());
}

TEST_F(GlobalAudioPlayerTest, AMissingPlayerIsBuiltByTheFirstRequest) {
    failCreation = true;
    GlobalAudioPlayer::initNotificationPlayer();
    auto failing = GlobalAudioPlayer::playNotification();  // rebuild fails too: only logged
    EXPECT_TRUE(failing.isReady());
    EXPECT_FALSE(GlobalAudioPlayer::isNotificationBusy());

    failCreation = false;
    auto request = GlobalAudioPlayer::playNotification();
    // The two failed attempts added nothing to players, so the one built by this request is at
    // index 0.
    ASSERT_EQ(players.size(), 1u);
    players[0]->reportStarted();
    EXPECT_TRUE(request.isReady());
    EXPECT_TRUE(GlobalAudioPlayer::hasNotificationPlayer());
}

TEST_F(GlobalAudioPlayerTest, StopResetsThePlaybackState) {
    test::run(GlobalAudioPlayer::stop());
    EXPECT_FALSE(GlobalAudioPlayer::isPlaying());
    EXPECT_FALSE(GlobalAudioPlayer::currentMessageId().has_value());
}

TEST(NotificationSoundAssetTest, TheChimeIsAnEmbeddedWave) {
    initNotifyAssets();
    QFile sound(QStringLiteral(":/assets/sounds/notification.wav"));
    ASSERT_TRUE(sound.open(QIODevice::ReadOnly));
    // A RIFF file starts with a four-byte tag, a four-byte length and a four-byte form type, which
    // is why WAVE is looked for at offset 8.
    const QByteArray header = sound.read(12);
    EXPECT_TRUE(header.startsWith("RIFF"));
    EXPECT_EQ(header.mid(8, 4), QByteArray("WAVE"));
    EXPECT_GT(sound.size(), 1000);
    // QFile takes the resource path as ":/", a QUrl as "qrc:/"; both must name the same resource,
    // or the check above would cover a file the player does not use.
    EXPECT_EQ(GlobalAudioPlayer::kNotificationSource.toString(), QStringLiteral("qrc:/assets/sounds/notification.wav"));
}

}  // namespace
}  // namespace velora
