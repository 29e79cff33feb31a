#pragma once

#include "platform/clock/clock.h"

#include <QObject>

#include <functional>
#include <optional>

namespace velora {

// The send-code countdown of an account form. It keeps the end time, not a
// tick count, so sync() after the machine slept shows the true remainder.
// Lives in memory only; the timer ends with the owner.
class SmsCountdown {
public:
    static constexpr qint64 durationMs = 60'000;

    // `owner` is the timer's context; `publish` receives every recomputed value.
    SmsCountdown(QObject* owner, std::function<void(int)> publish);
    ~SmsCountdown();
    SmsCountdown(const SmsCountdown&) = delete;
    SmsCountdown& operator=(const SmsCountdown&) = delete;

    // Starts 60 s from now, publishes at once, then every second.
    void start();
    // Recomputes from the end time; stops once 0 is reached.
    void sync();
    // Cancels the timer and forgets the end time (publishes nothing).
    void reset();

    bool isRunning() const { return endsAt_.has_value(); }

private:
    QObject* owner_;
    std::function<void(int)> publish_;
    std::optional<qint64> endsAt_;
    std::optional<ClockTimer> timer_;
};

}  // namespace velora
