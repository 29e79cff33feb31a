#pragma once

#include <QObject>
#include <QPointer>

#include <QCoroTask>

#include <chrono>
#include <coroutine>
#include <functional>
#include <map>
#include <memory>

namespace velora {

// Handle of a timer started through the Clock. Copies refer to the same timer.
class ClockTimer {
public:
    ClockTimer() = default;
    void cancel();
    bool isActive() const;

private:
    friend class Clock;
    friend class SystemClock;
    friend class VirtualClock;
    struct State {
        bool active = true;
        std::function<void()> cancelHook;
    };
    explicit ClockTimer(std::shared_ptr<State> s) : state_(std::move(s)) {}
    std::shared_ptr<State> state_;
};

// The one source of time. Code that reads the clock or waits takes both from
// here, so tests can run retries, heartbeats and countdowns on virtual time.
class Clock {
public:
    using Ms = std::chrono::milliseconds;
    virtual ~Clock() = default;

    static Clock& instance();
    // Tests only: installs another clock (nullptr restores the system clock).
    static void install(Clock* clock);

    virtual qint64 nowMs() const = 0;
    qint64 nowSecs() const { return nowMs() / 1000; }

    // Calls fn once after `delay`, unless the timer is cancelled or `context`
    // (when given) is destroyed first.
    virtual ClockTimer singleShot(Ms delay, QObject* context, std::function<void()> fn) = 0;
    // Calls fn every `interval` until cancelled or `context` is destroyed.
    ClockTimer repeat(Ms interval, QObject* context, std::function<void()> fn);

    // Awaitable pause. Completes on the UI thread.
    QCoro::Task<> sleep(Ms delay);
};

class SystemClock final : public Clock {
public:
    qint64 nowMs() const override;
    ClockTimer singleShot(Ms delay, QObject* context, std::function<void()> fn) override;
};

// Virtual time for tests: nothing fires until advance() moves time forward.
class VirtualClock final : public Clock {
public:
    explicit VirtualClock(qint64 startMs = 1'700'000'000'000LL) : now_(startMs) {}
    qint64 nowMs() const override { return now_; }
    ClockTimer singleShot(Ms delay, QObject* context, std::function<void()> fn) override;

    // Moves time forward, firing every timer that falls due, in order.
    void advance(Ms by);
    void setNow(qint64 ms) { now_ = ms; }
    int pendingTimers() const;

private:
    struct Entry {
        std::shared_ptr<ClockTimer::State> state;
        bool hasContext = false;
        QPointer<QObject> context;
        std::function<void()> fn;
    };
    qint64 now_;
    quint64 seq_ = 0;
    std::map<std::pair<qint64, quint64>, Entry> queue_;
};

// Installs a VirtualClock for the life of the object.
class ScopedVirtualClock {
public:
    explicit ScopedVirtualClock(qint64 startMs = 1'700'000'000'000LL) : clock_(startMs) { Clock::install(&clock_); }
    ~ScopedVirtualClock() { Clock::install(nullptr); }
    VirtualClock* operator->() { return &clock_; }
    VirtualClock& get() { return clock_; }

private:
    VirtualClock clock_;
};

}  // namespace velora
