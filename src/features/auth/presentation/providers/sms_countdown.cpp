/*
 * Turns a stored end time into remaining seconds: start() sets the end and a one-second timer,
 * whose ticks call sync().
 */
#include "features/auth/presentation/providers/sms_countdown.h"

#include "features/auth/presentation/providers/account_form_rules.h"

namespace velora {

SmsCountdown::SmsCountdown(QObject* owner, std::function<void(int)> publish)
    : owner_(owner), publish_(std::move(publish)) {}

SmsCountdown::~SmsCountdown() { reset(); }

void SmsCountdown::start() {
    if (timer_) timer_->cancel();
    timer_.reset();
    endsAt_ = Clock::instance().nowMs() + durationMs;
    sync();
    // sync() clears the end time when nothing remains; no timer may start then.
    if (!endsAt_) return;
    timer_ = Clock::instance().repeat(std::chrono::seconds(1), owner_, [this] { sync(); });
}

void SmsCountdown::sync() {
    if (!endsAt_) return;
    const int seconds = remainingSmsCountdownSeconds(*endsAt_, Clock::instance().nowMs());
    if (seconds == 0) {
        // Cleared before publishing, so a callback that asks isRunning() already gets false.
        endsAt_.reset();
        if (timer_) timer_->cancel();
        timer_.reset();
    }
    publish_(seconds);
}

void SmsCountdown::reset() {
    if (timer_) timer_->cancel();
    timer_.reset();
    endsAt_.reset();
}

}  // namespace velora
