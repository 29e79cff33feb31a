#include "platform/clock/clock.h"

#include <gtest/gtest.h>

#include <QCoroTask>

using namespace velora;
using namespace std::chrono_literals;

namespace {
QCoro::Task<> sleepThenMark(bool* done) {
    co_await Clock::instance().sleep(300s);
    *done = true;
}
}  // namespace

TEST(Clock, VirtualSleepOfFiveMinutesCompletesWithoutWaiting) {
    ScopedVirtualClock clock;
    bool done = false;
    auto task = sleepThenMark(&done);
    clock->advance(299s);
    EXPECT_FALSE(done);
    clock->advance(1s);
    EXPECT_TRUE(done);
}

TEST(Clock, TimersFireInOrderAndCanBeCancelled) {
    ScopedVirtualClock clock(0);
    std::vector<int> fired;
    clock->singleShot(3000ms, nullptr, [&] { fired.push_back(3); });
    clock->singleShot(1000ms, nullptr, [&] { fired.push_back(1); });
    ClockTimer cancelled = clock->singleShot(2000ms, nullptr, [&] { fired.push_back(2); });
    cancelled.cancel();
    clock->advance(5s);
    EXPECT_EQ(fired, (std::vector<int>{1, 3}));
    EXPECT_EQ(clock->nowMs(), 5000);
}

TEST(Clock, RepeatRunsUntilCancelledOrContextGone) {
    ScopedVirtualClock clock(0);
    int ticks = 0;
    ClockTimer t = clock->repeat(500ms, nullptr, [&] { ++ticks; });
    clock->advance(2000ms);
    EXPECT_EQ(ticks, 4);
    t.cancel();
    clock->advance(2000ms);
    EXPECT_EQ(ticks, 4);

    auto* context = new QObject;
    int other = 0;
    clock->repeat(1000ms, context, [&] { ++other; });
    clock->advance(1000ms);
    delete context;
    clock->advance(5000ms);
    EXPECT_EQ(other, 1);
}
