// The sending spinner and failure mark beside own messages, and the
// highlight flash of a row, on virtual time.
#include "features/chat/presentation/widgets/shared_widgets/highlight_animation.h"
#include "features/chat/presentation/widgets/shared_widgets/message_status_widget.h"
#include "platform/clock/clock.h"

#include <gtest/gtest.h>

#include <QLabel>
#include <QTest>

#include <cmath>

namespace velora::test {

namespace {

ChatMessage message(const QString& id, int status, bool self = true) {
    ChatMessageFields f;
    f.msgId = id;
    f.conversationID = QStringLiteral("c2c_bob");
    f.type = 1;
    f.isSelf = self;
    f.status = status;
    return ChatMessage(f);
}

using std::chrono::milliseconds;

}  // namespace

TEST(MessageStatusTest, SpinnerOnlyAfterHalfASecondOfSending) {
    ScopedVirtualClock clock;
    // Sent within 499 ms: never a spinner.
    MessageStatusWidget quick(message(QStringLiteral("m1"), 1), {});
    clock->advance(milliseconds(499));
    EXPECT_FALSE(quick.showsSpinner());
    quick.setInputs(message(QStringLiteral("m1"), 2), {});
    clock->advance(milliseconds(2000));
    EXPECT_FALSE(quick.showsSpinner());
    EXPECT_EQ(clock->pendingTimers(), 0);

    // Sending for 2 s: the spinner from 500 ms until the status changes.
    MessageStatusWidget slow(message(QStringLiteral("m2"), 1), {});
    clock->advance(milliseconds(499));
    EXPECT_FALSE(slow.showsSpinner());
    clock->advance(milliseconds(1));
    EXPECT_TRUE(slow.showsSpinner());
    clock->advance(milliseconds(1500));
    EXPECT_TRUE(slow.showsSpinner());
    slow.setInputs(message(QStringLiteral("m2"), 2), {});
    EXPECT_FALSE(slow.showsSpinner());
    EXPECT_FALSE(slow.showsError());
}

TEST(MessageStatusTest, FailureMarkRetriesOwnMessagesOnly) {
    ScopedVirtualClock clock;
    int retries = 0;
    MessageStatusWidget own(message(QStringLiteral("m1"), 3), [&] { ++retries; });
    own.show();
    EXPECT_TRUE(own.showsError());
    QTest::mouseClick(&own, Qt::LeftButton);
    EXPECT_EQ(retries, 1);

    MessageStatusWidget noAction(message(QStringLiteral("m2"), 3), {});
    noAction.show();
    EXPECT_TRUE(noAction.showsError());
    QTest::mouseClick(&noAction, Qt::LeftButton);  // nothing to run, nothing happens

    MessageStatusWidget peer(message(QStringLiteral("m3"), 3, false), [&] { ++retries; });
    peer.show();
    EXPECT_FALSE(peer.showsError());
    EXPECT_FALSE(peer.showsSpinner());
    QTest::mouseClick(&peer, Qt::LeftButton);
    EXPECT_EQ(retries, 1);
    MessageStatusWidget peerSending(message(QStringLiteral("m4"), 1, false), {});
    clock->advance(milliseconds(600));
    EXPECT_FALSE(peerSending.showsSpinner());
}

// The row under a still pointer moves between press and release (another
// message's retry changed its height): the click still retries. A press
// dragged away from the mark does not.
TEST(MessageStatusTest, AClickRetriesThoughTheMarkMovedUnderThePointer) {
    ScopedVirtualClock clock;
    int retries = 0;
    QWidget row;
    row.resize(200, 200);
    auto* mark = new MessageStatusWidget(message(QStringLiteral("m1"), 3), [&] { ++retries; }, &row);
    mark->move(50, 50);
    row.show();
    const QPoint pressed(8, 8);
    for (const int shift : {3, 12, 40}) {
        QTest::mousePress(mark, Qt::LeftButton, {}, pressed);
        mark->move(mark->pos() + QPoint(0, shift));
        QTest::mouseRelease(mark, Qt::LeftButton, {}, pressed - QPoint(0, shift));
    }
    EXPECT_EQ(retries, 3);

    QTest::mousePress(mark, Qt::LeftButton, {}, pressed);
    QTest::mouseRelease(mark, Qt::LeftButton, {}, pressed + QPoint(60, 0));
    EXPECT_EQ(retries, 3);
}

TEST(MessageStatusTest, ResendUnderTheSameIdSchedulesNothing) {
    ScopedVirtualClock clock;
    MessageStatusWidget status(message(QStringLiteral("m1"), 3), [] {});
    EXPECT_EQ(clock->pendingTimers(), 0);
    status.setInputs(message(QStringLiteral("m1"), 1), [] {});
    EXPECT_EQ(clock->pendingTimers(), 0);
    clock->advance(milliseconds(2000));
    EXPECT_FALSE(status.showsSpinner());
    EXPECT_FALSE(status.showsError());
    status.setInputs(message(QStringLiteral("m1"), 3), [] {});
    EXPECT_TRUE(status.showsError());

    // A new id that is sending starts the delay again.
    status.setInputs(message(QStringLiteral("m2"), 1), [] {});
    EXPECT_EQ(clock->pendingTimers(), 1);
    clock->advance(milliseconds(500));
    EXPECT_TRUE(status.showsSpinner());
}

namespace {

// The ease-in curve worked out on its own: the cubic Bézier through (0,0),
// (0.55, 0.055), (0.675, 0.19), (1,1), solved for x by bisection.
double easeIn(double x) {
    auto bez = [](double a, double b, double s) {
        return 3 * (1 - s) * (1 - s) * s * a + 3 * (1 - s) * s * s * b + s * s * s;
    };
    double lo = 0, hi = 1;
    for (int i = 0; i < 60; ++i) {
        const double mid = (lo + hi) / 2;
        (bez(0.55, 0.675, mid) < x ? lo : hi) = mid;
    }
    return bez(0.055, 0.19, (lo + hi) / 2);
}

}  // namespace

TEST(HighlightAnimationTest, SettingTheFlagFadesAlongTheCurveInOneSecond) {
    ScopedVirtualClock clock;
    HighlightAnimation row(new QLabel(QStringLiteral("row")), false);
    EXPECT_EQ(row.overlayOpacity(), 0.0);

    row.setHighlighted(true);
    EXPECT_DOUBLE_EQ(row.overlayOpacity(), 0.5);
    clock->advance(milliseconds(500));
    const double expected = 0.5 * (1 - easeIn(0.5));
    EXPECT_NEAR(row.overlayOpacity(), expected, 1e-3);
    EXPECT_GT(std::abs(row.overlayOpacity() - 0.5 * (1 - 0.125)), 0.005);  // not Qt's InCubic
    clock->advance(milliseconds(500));
    EXPECT_DOUBLE_EQ(row.overlayOpacity(), 0.0);
    clock->advance(milliseconds(20));      // the next frame sees the end
    EXPECT_EQ(clock->pendingTimers(), 0);  // and the controller stops there

    // Cleared and set again: it fades again.
    row.setHighlighted(false);
    EXPECT_EQ(row.progress(), 0.0);
    row.setHighlighted(true);
    EXPECT_DOUBLE_EQ(row.overlayOpacity(), 0.5);
    clock->advance(milliseconds(250));
    EXPECT_NEAR(row.overlayOpacity(), 0.5 * (1 - easeIn(0.25)), 1e-3);
}

TEST(HighlightAnimationTest, RowCreatedHighlightedStaysAtHalfUntilCleared) {
    ScopedVirtualClock clock;
    HighlightAnimation row(new QLabel(QStringLiteral("row")), true);
    clock->advance(milliseconds(3000));
    EXPECT_DOUBLE_EQ(row.overlayOpacity(), 0.5);
    row.setHighlighted(false);
    EXPECT_EQ(row.overlayOpacity(), 0.0);
}

}  // namespace velora::test
