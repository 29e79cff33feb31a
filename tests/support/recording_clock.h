#pragma once

#include "platform/clock/clock.h"

#include <functional>
#include <vector>

namespace velora::test {

// A virtual clock that also records the delays of waits started without a
// context object (Clock::sleep), so retry schedules can be read back.
class RecordingClock final : public Clock {
public:
    explicit RecordingClock(qint64 startMs = 1'700'000'000'000LL) : inner_(startMs) { Clock::install(this); }
    ~RecordingClock() override { Clock::install(nullptr); }
    RecordingClock(const RecordingClock&) = delete;
    RecordingClock& operator=(const RecordingClock&) = delete;

    qint64 nowMs() const override { return inner_.nowMs(); }
    ClockTimer singleShot(Ms delay, QObject* context, std::function<void()> fn) override {
        if (!context) sleeps_.push_back(delay);
        return inner_.singleShot(delay, context, std::move(fn));
    }
    void advance(Ms by) { inner_.advance(by); }
    const std::vector<Ms>& sleeps() const { return sleeps_; }

private:
    VirtualClock inner_;
    std::vector<Ms> sleeps_;
};

}  // namespace velora::test
