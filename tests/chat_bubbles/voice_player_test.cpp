// The shared voice player and the voice bubble over a fake player.
#include "fake_voice_player.h"

#include "features/chat/presentation/widgets/shared_widgets/bubble_content/audio_message.h"
#include "platform/clock/clock.h"
#include "shared/services/global_audio_player.h"
#include "test_util.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QTemporaryDir>
#include <QTest>

namespace velora::test {

namespace {

// The members are destroyed in reverse order of declaration, so the fake player goes before the
// virtual clock, and the bubbles built in a test body are gone before either.
class VoiceBubbleTest : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(dir_.isValid()); }

    // An own voice message sent from this device, with its sound file.
    ChatMessage ownVoice(const QString& id, int seconds = 3) {
        // The path depends only on the id, so calling this twice with one id rewrites the same
        // file and gives a second message for the same sound.
        const QString path = dir_.filePath(id + QStringLiteral(".m4a"));
        QFile f(path);
        // EXPECT is needed here: gtest's ASSERT macros return without a value and do not compile
        // in a function that returns a message.
        EXPECT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("sound");
        ChatMessageFields fields;
        fields.msgId = id;
        fields.conversationID = QStringLiteral("c2c_bob");
        fields.type = 4;
        fields.isSelf = true;
        fields.status = 2;
        fields.audioUrl = path;
        fields.audioDuration = seconds;
        fields.isFromThisDevice = true;
        return ChatMessage(fields);
    }
    // The fake player records the address it was given as a file URL, not as the plain path stored
    // in the message, so expectations are built from the same path in that form.
    QString fileUrl(const QString& id) { return QUrl::fromLocalFile(dir_.filePath(id + QStringLiteral(".m4a"))).toString(); }

    ScopedVirtualClock clock_;
    ScopedFakeVoicePlayer voice_;
    QTemporaryDir dir_;
};

TEST_F(VoiceBubbleTest, TappingBWhileAPlaysStopsAAndStartsBFromItsStart) {
    AudioMessage a(ownVoice(QStringLiteral("a")), true);
    AudioMessage b(ownVoice(QStringLiteral("b")), true);
    run(a.togglePlayPause());
    EXPECT_TRUE(a.isPlaying());
    EXPECT_EQ(voice_.player()->played(), QStringList{fileUrl(QStringLiteral("a"))});

    // Starting A has already logged its own calls; they are dropped so that the list below holds
    // just what the switch to B causes.
    voice_.player()->calls.clear();
    run(b.togglePlayPause());
    EXPECT_FALSE(a.isPlaying());
    EXPECT_TRUE(b.isPlaying());
    EXPECT_EQ(a.waveValue(), 0.0);
    // A is stopped first, then the player lets go of it and starts B afresh.
    EXPECT_EQ(voice_.player()->calls,
              (QStringList{QStringLiteral("stop"), QStringLiteral("release"),
                           QStringLiteral("play ") + fileUrl(QStringLiteral("b"))}));
    EXPECT_EQ(GlobalAudioPlayer::currentMessageId(), QStringLiteral("b"));
}

TEST_F(VoiceBubbleTest, TappingTwiceRestartsFromTheStart) {
    AudioMessage a(ownVoice(QStringLiteral("a")), true);
    a.show();
    QTest::mouseClick(&a, Qt::LeftButton);
    ASSERT_TRUE(a.isPlaying());
    clock_->advance(std::chrono::milliseconds(600));
    // 600 ms giving 0.3 fits a wave cycle of 2,000 ms (600 / 2000). The tolerance only absorbs
    // floating-point rounding.
    EXPECT_NEAR(a.waveValue(), 0.3, 1e-9);

    run(a.togglePlayPause());
    EXPECT_FALSE(a.isPlaying());
    // The second tap pauses the player but also clears the current message, which is why the third
    // tap logs release and play again instead of resuming at 600 ms.
    EXPECT_FALSE(GlobalAudioPlayer::currentMessageId().has_value());
    run(a.togglePlayPause());
    EXPECT_TRUE(a.isPlaying());
    EXPECT_EQ(voice_.player()->calls,
              (QStringList{QStringLiteral("release"), QStringLiteral("play ") + fileUrl(QStringLiteral("a")),
                           QStringLiteral("pause"), QStringLiteral("release"),
                           QStringLiteral("play ") + fileUrl(QStringLiteral("a"))}));
}

TEST_F(VoiceBubbleTest, PlaybackEndingShowsTheStillIconAgain) {
    AudioMessage a(ownVoice(QStringLiteral("a")), true);
    run(a.togglePlayPause());
    clock_->advance(std::chrono::milliseconds(300));
    // The wave must have left 0.0 first, or the check for 0.0 after the end would pass without any
    // reset.
    ASSERT_GT(a.waveValue(), 0.0);
    voice_.player()->finish();
    EXPECT_FALSE(a.isPlaying());
    EXPECT_EQ(a.waveValue(), 0.0);
    EXPECT_FALSE(GlobalAudioPlayer::isPlaying());
    EXPECT_EQ(clock_->pendingTimers(), 0);  // the waves stopped
}

TEST_F(VoiceBubbleTest, StartFailureResetsTheStateAndBubbleLeavesPlaybackAlone) {
    // Held by pointer so that the bubble can be destroyed in the middle of the test while the
    // player lives on.
    auto bubble = std::make_unique<AudioMessage>(ownVoice(QStringLiteral("a")), true);
    voice_.player()->failStart = true;
    run(bubble->togglePlayPause());
    EXPECT_FALSE(bubble->isPlaying());
    EXPECT_FALSE(GlobalAudioPlayer::currentMessageId().has_value());

    // A bubble that goes away leaves the sound playing; a rebuilt one shows it.
    voice_.player()->failStart = false;
    run(bubble->togglePlayPause());
    bubble.reset();
    EXPECT_TRUE(voice_.player()->sounding);
    // The new widget never had a tap of its own. It shows as playing because its message id equals
    // the one the shared player holds.
    AudioMessage rebuilt(ownVoice(QStringLiteral("a")), true);
    EXPECT_TRUE(rebuilt.isPlaying());
}

TEST_F(VoiceBubbleTest, MessageFromAnotherDeviceNeverPlaysItsSoundPath) {
    // Starting from ownVoice keeps the sound file in place at that path, so the empty result comes
    // from the device flag and not from a missing file.
    ChatMessageFields fields = ownVoice(QStringLiteral("a")).fields();
    fields.isFromThisDevice = false;  // the path names a file here only by chance
    AudioMessage a{ChatMessage(fields), true};
    EXPECT_FALSE(a.effectiveAudioUrl().has_value());
    EXPECT_FALSE(a.isLocalFile());
}

// Follows three listeners through two passes. In the first pass "first" removes itself and
// "second" and adds "late"; "second" is still called and "late" is not. In the next pass only
// "late" is left, so the log ends as first, second, late.
TEST(GlobalAudioPlayerTest, ListenerRemovedMidPassIsStillCalledOnce) {
    ScopedFakeVoicePlayer voice;
    QStringList calls;
    // The ids are captured by reference because a listener's id is known only after the call that
    // registers it returns; by the time a pass runs, they hold their final values. Zero in late
    // means not yet added.
    int first = 0, second = 0, late = 0;
    first = GlobalAudioPlayer::addPlaybackChangedListener([&] {
        calls << QStringLiteral("first");
        GlobalAudioPlayer::removePlaybackChangedListener(first);
        GlobalAudioPlayer::removePlaybackChangedListener(second);
        if (!late)
            late = GlobalAudioPlayer::addPlaybackChangedListener([&] { calls << QStringLiteral("late"); });
    });
    second = GlobalAudioPlayer::addPlaybackChangedListener([&] { calls << QStringLiteral("second"); });

    GlobalAudioPlayer::setPlaybackState(true, QStringLiteral("m1"));
    EXPECT_EQ(calls, (QStringList{QStringLiteral("first"), QStringLiteral("second")}));
    GlobalAudioPlayer::setPlaybackState(true, QStringLiteral("m1"));  // no change, no pass
    GlobalAudioPlayer::setPlaybackState(false, std::nullopt);
    EXPECT_EQ(calls, (QStringList{QStringLiteral("first"), QStringLiteral("second"), QStringLiteral("late")}));

    int modes = 0;
    const int mode = GlobalAudioPlayer::addModeChangedListener([&] {
        // The listener removes itself on the first notification, so the second one finds nothing
        // to call and the count stays at 1.
        ++modes;
        GlobalAudioPlayer::removeModeChangedListener(mode);
    });
    GlobalAudioPlayer::notifyModeChanged();
    GlobalAudioPlayer::notifyModeChanged();
    EXPECT_EQ(modes, 1);
}

TEST(GlobalAudioPlayerTest, FailedCreationIsNeverTriedAgain) {
    ScopedVirtualClock clock;
    // The player's state is static and shared by the tests of this program, so this test resets it
    // before it begins and again at its end. The factory below refers to a local counter and must
    // not be called after the test returns.
    GlobalAudioPlayer::resetForTest();
    int attempts = 0;
    GlobalAudioPlayer::setVoicePlayerFactory([&] {
        ++attempts;
        return GlobalAudioPlayer::VoicePlayerCreation{nullptr, QStringLiteral("no device")};
    });
    EXPECT_EQ(GlobalAudioPlayer::instance(), nullptr);
    EXPECT_EQ(GlobalAudioPlayer::instance(), nullptr);
    EXPECT_FALSE(run(GlobalAudioPlayer::play(QStringLiteral("m1"), QStringLiteral("http://127.0.0.1/v.m4a"))));
    EXPECT_FALSE(GlobalAudioPlayer::isPlaying());
    // Puts a message id in place without playing, so that the check after pause() shows the id is
    // cleared even when there is no player to pause.
    GlobalAudioPlayer::setPlaybackState(false, QStringLiteral("m1"));
    run(GlobalAudioPlayer::pause());
    EXPECT_FALSE(GlobalAudioPlayer::currentMessageId().has_value());
    run(GlobalAudioPlayer::stop());
    ChatMessageFields fields;
    fields.msgId = QStringLiteral("m1");
    AudioMessage bubble{ChatMessage(fields), false};
    // One attempt covers both instance() calls, play, pause, stop and the building of a bubble:
    // the failure is remembered, not just returned.
    EXPECT_EQ(attempts, 1);
    GlobalAudioPlayer::resetForTest();
}

TEST(VoiceTablesTest, DurationWidthLabelAndWaveMask) {
    // The widths follow 3 × seconds held between 20 and 165: 6 s gives 18, raised to 20; 7 s gives
    // 21; 55 s gives 165, and 60 s stays there. A missing duration counts as the shortest.
    const std::pair<std::optional<int>, int> widths[] = {{std::nullopt, 20}, {0, 20}, {1, 20}, {6, 20}, {7, 21},
                                                          {54, 162},         {55, 165}, {60, 165}};
    for (const auto& [seconds, width] : widths) EXPECT_EQ(AudioMessage::durationWidth(seconds), width);
    // A missing or zero duration is labelled as one second, so the label never reads 0.
    EXPECT_EQ(AudioMessage::durationText(std::nullopt), QStringLiteral("1\""));
    EXPECT_EQ(AudioMessage::durationText(0), QStringLiteral("1\""));
    EXPECT_EQ(AudioMessage::durationText(5), QStringLiteral("5\""));

    // Each quarter of the cycle has a fixed value, and a boundary belongs to the quarter it opens:
    // 0.249 still gives 0.7, 0.25 gives 0.4. The last quarter repeats the first.
    const std::pair<double, double> masks[] = {{0.0, 0.7},  {0.249, 0.7}, {0.25, 0.4}, {0.499, 0.4},
                                               {0.5, 0.0},  {0.749, 0.0}, {0.75, 0.7}, {0.999, 0.7}};
    for (const auto& [v, covered] : masks) EXPECT_EQ(AudioMessage::waveMaskFraction(v), covered) << v;
}

}  // namespace
}  // namespace velora::test
