/*
 * Runs callbacks after a delay, on Qt timers for the system clock or on a queue that moves only
 * when advance() is called for the virtual one. Repeating timers and the coroutine sleep are built
 * on singleShot() alone, so they work with either clock. A timer's handle and its pending callback
 * share one state, whose active flag decides whether the callback still runs.
 */
#include "platform/clock/clock.h"

#include <QDateTime>
#include <QTimer>

namespace velora {

void ClockTimer::cancel() {
    if (!state_ || !state_->active) return;
    state_->active = false;
    if (state_->cancelHook) {
        // Moved out first, so that what the hook captured stays alive until it returns, even
        // though the state no longer holds it.
        auto hook = std::move(state_->cancelHook);
        state_->cancelHook = nullptr;
        hook();
    }
}

bool ClockTimer::isActive() const { return state_ && state_->active; }

namespace {
Clock*& installed() {
    static Clock* clock = nullptr;
    return clock;
}
}  // namespace

// (Not file-local: the sleep coroutine keeps one.)
struct SleepAwaiter {
    Clock* clock;
    Clock::Ms delay;
    // A zero or negative delay goes on at once, without suspending or setting a timer.
    bool await_ready() const noexcept { return delay.count() <= 0; }
    void await_suspend(std::coroutine_handle<> h) {
        clock->singleShot(delay, nullptr, [h]() { h.resume(); });
    }
    void await_resume() const noexcept {}
};

Clock& Clock::instance() {
    static SystemClock system;
    Clock* c = installed();
    return c ? *c : system;
}

// Only the pointer is kept, so the clock must outlive its use; null brings the system clock back.
void Clock::install(Clock* clock) { installed() = clock; }

ClockTimer Clock::repeat(Ms interval, QObject* context, std::function<void()> fn) {
    // One handle for the whole series: each round re-arms the next one.
    auto outer = std::make_shared<ClockTimer::State>();
    auto shared = std::make_shared<std::function<void()>>();
    auto current = std::make_shared<ClockTimer>();
    const bool hasContext = context != nullptr;
    QPointer<QObject> guard(context);
    // Weak, because the function stored in shared would otherwise hold itself; the strong
    // reference is in the cancel hook.
    std::weak_ptr<std::function<void()>> weakArm = shared;
    *shared = [this, interval, guard, hasContext, fn, outer, current, weakArm]() {
        if (!outer->active || (hasContext && !guard)) return;
        *current = singleShot(interval, guard.data(), [fn, outer, weakArm]() {
            if (!outer->active) return;
            fn();
            // Re-armed only after fn returns, so on the system clock an interval of 1000 ms and a
            // callback of 200 ms give rounds about 1200 ms apart. If fn cancelled the series, the
            // lock fails and no round follows.
            if (auto arm = weakArm.lock()) (*arm)();
        });
    };
    outer->cancelHook = [current, shared]() mutable {
        current->cancel();
        *shared = nullptr;  // breaks the cycle
    };
    (*shared)();
    return ClockTimer(outer);
}

QCoro::Task<> Clock::sleep(Ms delay) {
    SleepAwaiter awaiter{this, delay};
    co_await awaiter;
}

qint64 SystemClock::nowMs() const { return QDateTime::currentMSecsSinceEpoch(); }

ClockTimer SystemClock::singleShot(Ms delay, QObject* context, std::function<void()> fn) {
    auto state = std::make_shared<ClockTimer::State>();
    auto* timer = new QTimer();
    timer->setSingleShot(true);
    timer->setTimerType(Qt::PreciseTimer);
    QPointer<QTimer> timerGuard(timer);
    const bool hasContext = context != nullptr;
    QPointer<QObject> guard(context);
    QObject::connect(timer, &QTimer::timeout, timer, [timer, state, fn, hasContext, guard]() {
        // Deletion waits for the event loop, so this lambda and its captures outlive the call to
        // fn.
        timer->deleteLater();
        if (!state->active) return;
        // Cleared before fn runs: inside it the timer already counts as inactive, and cancelling
        // it does nothing.
        state->active = false;
        state->cancelHook = nullptr;
        if (hasContext && !guard) return;
        fn();
    });
    state->cancelHook = [timerGuard]() {
        if (timerGuard) {
            timerGuard->stop();
            timerGuard->deleteLater();
        }
    };
    timer->start(static_cast<int>(std::max<qint64>(0, delay.count())));
    return ClockTimer(state);
}

ClockTimer VirtualClock::singleShot(Ms delay, QObject* context, std::function<void()> fn) {
    auto state = std::make_shared<ClockTimer::State>();
    Entry e{state, context != nullptr, QPointer<QObject>(context), std::move(fn)};
    // The running number keeps timers due at the same moment in the order they were set. Even a
    // zero delay waits for advance().
    queue_.emplace(std::make_pair(now_ + std::max<qint64>(0, delay.count()), seq_++), std::move(e));
    return ClockTimer(state);
}

void VirtualClock::advance(Ms by) {
    const qint64 target = now_ + by.count();
    while (!queue_.empty()) {
        auto it = queue_.begin();
        if (it->first.first > target) break;
        now_ = std::max(now_, it->first.first);
        Entry e = std::move(it->second);
        // Taken out before it runs, since fn may set new timers. Those due by the target run in
        // this same call: advancing 100 over a 40 ms repeat fires at 40 and 80.
        queue_.erase(it);
        if (!e.state->active) continue;
        e.state->active = false;
        if (e.hasContext && !e.context) continue;
        e.fn();
    }
    now_ = target;
}

int VirtualClock::pendingTimers() const {
    int n = 0;
    // Cancelled entries stay queued until their time comes, so the queue's size would count too
    // many.
    for (const auto& [k, e] : queue_)
        if (e.state->active) ++n;
    return n;
}

}  // namespace velora
