#include "devserver/server/server_clock.h"

#include "platform/clock/clock.h"

#include <functional>
#include <utility>

namespace velora::devserver {

namespace {

// A clock that reads one moment; its timers run on the clock beneath, so
// sessions, expiries and pauses go on while the readings stand still.
class HeldClock final : public Clock {
public:
    HeldClock(Clock& beneath, qint64 atMs) : beneath_(beneath), atMs_(atMs) {}
    qint64 nowMs() const override { return atMs_; }
    ClockTimer singleShot(Ms delay, QObject* context, std::function<void()> fn) override {
        return beneath_.singleShot(delay, context, std::move(fn));
    }

private:
    Clock& beneath_;
    qint64 atMs_;
};

}  // namespace

ServerClock::ServerClock() = default;

ServerClock::~ServerClock() { release(); }

qint64 ServerClock::nowMs() const { return Clock::instance().nowMs() + offsetMs_; }

void ServerClock::hold(qint64 atMs) {
    if (!held_) beneath_ = &Clock::instance();
    // The new hold is in place before the old one goes.
    std::unique_ptr<Clock> next = std::make_unique<HeldClock>(*beneath_, atMs);
    Clock::install(next.get());
    held_ = std::move(next);
}

void ServerClock::release() {
    if (!held_) return;
    Clock::install(beneath_);
    held_.reset();
    beneath_ = nullptr;
}

}  // namespace velora::devserver
