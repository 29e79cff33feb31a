/*
 * Exercises the coroutine helpers: delays, call guards, signal and dialog waits, timeouts and
 * joined tasks. A QCoro task starts running when its function is called and stops at its first
 * unfinished wait, so the tests call first and cause the awaited event afterwards. Where time
 * matters, a ScopedVirtualClock stands in for real time and moves only when a test advances it,
 * which makes every moment exact. Outcomes are then read from isReady(), from variables the
 * coroutine writes to, or by handing the task to test::run. The signal, dialog and next-frame
 * tests emit, close or turn the event loop themselves instead.
 */
#include "platform/async/delay.h"
#include "platform/async/dialog_answer.h"
#include "platform/async/liveness.h"
#include "platform/async/next_frame.h"
#include "platform/async/signal_awaiter.h"
#include "platform/async/timeout.h"
#include "platform/async/when_all.h"
#include "platform/clock/clock.h"

#include "test_util.h"

#include <gtest/gtest.h>

#include <QDialog>

#include <chrono>

using namespace std::chrono_literals;

namespace velora {
namespace {

// A page-like owner whose loads finish on the virtual clock.
class Owner : public QObject {
public:
    QString result;

    // Writes its keyword unless the owner died or a newer search started.
    QCoro::Task<> search(QString keyword, Clock::Ms takes, int* dropped) {
        // Taken before the first wait, while `this` is certainly alive. The new ticket also makes
        // the one held by an earlier search stale, so the guard fails either on the owner's death
        // or on a newer call.
        const CallGuard guard(this, searches_.next());
        co_await delay(takes);
        // Until the guard has passed, no member may be touched, because the owner may be gone. The
        // counter is reached through a pointer held in the coroutine frame, so it can still be
        // written.
        if (!guard) {
            ++*dropped;
            co_return;
        }
        result = keyword;
    }

    // Takes no ticket, so overlapping loads don't cancel each other; only the owner's death drops
    // a result.
    QCoro::Task<> load(QString value, int* dropped) {
        const CallGuard guard(this);
        co_await delay(100ms);
        if (!guard) {
            ++*dropped;
            co_return;
        }
        result = value;
    }

    // Makes a running search stale without starting another, so its answer is dropped when its
    // delay ends.
    void clear() { searches_.invalidate(); }

private:
    Generation searches_;
};

// The delay counts from this call, not from the moment somebody awaits the task.
QCoro::Task<int> answerAfter(int value, Clock::Ms takes) {
    co_await delay(takes);
    co_return value;
}

}  // namespace

// Outside the anonymous namespace: a coroutine's frame that holds it (the
// awaited sender) must not have a type of this file only.
class AsyncTestEmitter : public QObject {
    Q_OBJECT
Q_SIGNALS:
    void pinged();
    void pair(int a, const QString& b);
};

// Counts its resumes after a later-turn wait for `pinged`.
QCoro::Task<bool> awaitPingLater(AsyncTestEmitter* emitter, int& resumes) {
    const bool fired = co_await awaitSignalLater(emitter, &AsyncTestEmitter::pinged);
    ++resumes;
    co_return fired;
}

namespace {
using Emitter = AsyncTestEmitter;

TEST(AsyncTest, GuardDropsAResultThatArrivesAfterItsOwnerIsGone) {
    ScopedVirtualClock clock;
    int dropped = 0;
    auto owner = std::make_unique<Owner>();
    auto task = owner->load(QStringLiteral("late"), &dropped);
    owner.reset();
    clock->advance(100ms);
    EXPECT_TRUE(task.isReady());
    EXPECT_EQ(dropped, 1);

    // The wrapper form: the value is handed on only while the owner lives.
    auto keeper = std::make_unique<QObject>();
    auto kept = guarded(keeper.get(), answerAfter(7, 50ms));
    auto lost = guarded(keeper.get(), answerAfter(8, 80ms));
    // At 60 ms the first task (50 ms) has its 7 while the keeper lives. The second (80 ms) ends
    // only after the keeper is destroyed, so its 8 becomes nullopt.
    clock->advance(60ms);
    keeper.reset();
    clock->advance(60ms);
    EXPECT_EQ(test::run(std::move(kept)), std::optional<int>(7));
    EXPECT_EQ(test::run(std::move(lost)), std::nullopt);
}

TEST(AsyncTest, SupersededGenerationsResultIsDropped) {
    ScopedVirtualClock clock;
    Owner owner;
    int dropped = 0;
    // "new" ends at 100 ms and is written; "old" ends at 300 ms with a stale ticket and only
    // raises `dropped` to 1.
    auto slow = owner.search(QStringLiteral("old"), 300ms, &dropped);
    auto fast = owner.search(QStringLiteral("new"), 100ms, &dropped);
    clock->advance(100ms);
    EXPECT_EQ(owner.result, QStringLiteral("new"));
    clock->advance(200ms);  // the older search answers last and must not win
    EXPECT_EQ(owner.result, QStringLiteral("new"));
    EXPECT_EQ(dropped, 1);

    auto cleared = owner.search(QStringLiteral("cleared"), 100ms, &dropped);
    owner.clear();
    clock->advance(100ms);
    EXPECT_EQ(owner.result, QStringLiteral("new"));
    EXPECT_EQ(dropped, 2);
}

TEST(AsyncTest, TicketOutlivingItsGenerationIsNotCurrent) {
    // Declared outside the block so that it is asked again after its generation is destroyed; the
    // answer must then be false.
    Generation::Ticket ticket;
    {
        Generation generation;
        ticket = generation.next();
        EXPECT_TRUE(ticket.isCurrent());
    }
    EXPECT_FALSE(ticket.isCurrent());
}

TEST(AsyncTest, WhenAllWaitsForEveryTaskAndKeepsTheirOrder) {
    ScopedVirtualClock clock;
    std::vector<QCoro::Task<int>> tasks;
    tasks.push_back(answerAfter(1, 300ms));
    tasks.push_back(answerAfter(2, 100ms));
    tasks.push_back(answerAfter(3, 200ms));
    auto all = whenAll(std::move(tasks));
    // At 200 ms tasks 2 and 3 have ended but task 1 has not, so the joined task must still wait.
    // The values come back in the order of the input, not in the order 2, 3, 1 in which they
    // finished.
    clock->advance(200ms);
    EXPECT_FALSE(all.isReady());
    clock->advance(100ms);  // they ran side by side: 300 ms in all, not 600
    ASSERT_TRUE(all.isReady());
    EXPECT_EQ(test::run(std::move(all)), (std::vector<int>{1, 2, 3}));
}

// The outer optional tells whether the wait has ended at all, the inner one whether an answer came
// within the limit.
QCoro::Task<> answerWithin(Clock::Ms takes, std::optional<std::optional<int>>* out) {
    *out = co_await withTimeout(answerAfter(7, takes), 8000ms);
}

QCoro::Task<> finishWithin(Clock::Ms takes, bool* out) { *out = co_await withTimeout(delay(takes), 8000ms); }

TEST(AsyncTest, TimeoutGivesTheResultInTimeAndNothingAfterTheLimit) {
    ScopedVirtualClock clock;
    struct Case {
        Clock::Ms takes;
        std::optional<int> answer;
    };
    // The limit is 8000 ms, so 7999 and 8001 sit one millisecond on either side of it. At 7998 ms
    // both are still open; ten more milliseconds reach 8008, past the limit and both delays.
    for (const Case& c : {Case{0ms, 7}, Case{7999ms, 7}, Case{8001ms, std::nullopt}}) {
        std::optional<std::optional<int>> seen;
        QCoro::Task<> running = answerWithin(c.takes, &seen);
        clock->advance(7998ms);
        if (c.takes > 7998ms) {
            EXPECT_FALSE(seen);
        }
        clock->advance(10ms);
        ASSERT_TRUE(seen);
        EXPECT_EQ(*seen, c.answer);
        clock->advance(10s);  // a late task still ends; its answer is dropped
        EXPECT_EQ(clock->pendingTimers(), 0);
    }

    // A task without a value reports only a bool. The 9 s delay misses the 8 s limit and turns
    // this to false; the later 1 s one turns it back to true.
    bool inTime = true;
    QCoro::Task<> late = finishWithin(9s, &inTime);
    clock->advance(8s);
    EXPECT_FALSE(inTime);
    clock->advance(1s);
    QCoro::Task<> early = finishWithin(1s, &inTime);
    clock->advance(1s);
    EXPECT_TRUE(inTime);
}

TEST(AsyncTest, SignalsOfAnyArityAreAwaitedAndASenderThatDiesAnswersNothing) {
    Emitter emitter;
    // Both waits are listening as soon as these calls return, so emissions made before test::run
    // are caught. A signal without arguments yields a bool, one with two yields an optional tuple.
    auto ping = awaitSignal(&emitter, &Emitter::pinged);
    auto pair = awaitSignal(&emitter, &Emitter::pair);
    Q_EMIT emitter.pinged();
    Q_EMIT emitter.pair(4, QStringLiteral("四"));
    Q_EMIT emitter.pair(5, QStringLiteral("五"));  // only the first emission counts
    EXPECT_TRUE(test::run(std::move(ping)));
    EXPECT_EQ(test::run(std::move(pair)), std::make_optional(std::make_tuple(4, QStringLiteral("四"))));

    auto doomed = std::make_unique<Emitter>();
    auto never = awaitSignal(doomed.get(), &Emitter::pinged);
    doomed.reset();
    // Destroying the sender completes the wait directly, with no turn of the event loop in
    // between.
    ASSERT_TRUE(never.isReady());
    EXPECT_FALSE(test::run(std::move(never)));
}

TEST(AsyncTest, ALaterWaitResumesOnceAtALaterTurnHoweverOftenTheSignalCame) {
    Emitter emitter;
    int resumes = 0;
    auto wait = awaitPingLater(&emitter, resumes);
    // Two changes in one turn: one resume, and not inside the emission.
    Q_EMIT emitter.pinged();
    Q_EMIT emitter.pinged();
    EXPECT_EQ(resumes, 0);
    EXPECT_TRUE(test::run(std::move(wait)));
    // Extra turns give a wrongly queued second resume the chance to show up in the count.
    for (int i = 0; i < 3; ++i) QCoreApplication::processEvents();
    EXPECT_EQ(resumes, 1);
}

TEST(AsyncTest, DialogAnswerIsAwaitedWithoutANestedLoop) {
    QWidget window;
    window.show();
    auto* dialog = new QDialog(&window);
    auto answer = awaitDialogResult(dialog);
    EXPECT_TRUE(dialog->isVisible());  // opened, and we are already back here
    EXPECT_FALSE(answer.isReady());
    dialog->done(3);
    EXPECT_EQ(test::run(std::move(answer)), std::optional<int>(3));

    auto* dropped = new QDialog(&window);
    auto none = awaitDialogResult(dropped);
    // Deleted without being answered, so the wait ends with nullopt instead of a result code.
    delete dropped;
    EXPECT_EQ(test::run(std::move(none)), std::nullopt);
}

TEST(AsyncTest, AfterNextFrameRunsLaterAndNotForADeadContext) {
    int ran = 0;
    QObject context;
    afterNextFrame(&context, [&] { ++ran; });
    EXPECT_EQ(ran, 0);
    auto gone = std::make_unique<QObject>();
    microtask(gone.get(), [&] { ran += 10; });
    gone.reset();
    QCoreApplication::processEvents();
    // One turn runs the first callback; had the one for the destroyed context run as well, this
    // would be 11.
    EXPECT_EQ(ran, 1);
}

}  // namespace
}  // namespace velora

#include "async_test.moc"
