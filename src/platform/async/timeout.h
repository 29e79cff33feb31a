#pragma once

#include "platform/clock/clock.h"

#include <QCoroTask>

#include <coroutine>
#include <memory>
#include <optional>
#include <type_traits>
#include <utility>

namespace velora {

namespace timeout_detail {

// The meeting point of a task and its deadline: whichever settles it first
// resumes the waiting coroutine; the other then finds it settled.
template <typename T>
struct Race {
    bool settled = false;
    std::optional<T> value;
    std::coroutine_handle<> waiter;

    void settle(std::optional<T> result) {
        if (settled) return;
        settled = true;
        value = std::move(result);
        if (auto h = std::exchange(waiter, {})) h.resume();
    }
};

template <typename T>
struct RaceAwaiter {
    std::shared_ptr<Race<T>> race;
    bool await_ready() const noexcept { return race->settled; }
    void await_suspend(std::coroutine_handle<> h) noexcept { race->waiter = h; }
    void await_resume() const noexcept {}
};

// Runs on its own; the race outlives whichever side finishes last.
template <typename T>
QCoro::Task<> runInto(QCoro::Task<T> task, std::shared_ptr<Race<T>> race) {
    auto value = co_await task;
    race->settle(std::move(value));
}

inline QCoro::Task<> runInto(QCoro::Task<> task, std::shared_ptr<Race<bool>> race) {
    co_await task;
    race->settle(true);
}

}  // namespace timeout_detail

// Awaits `task` for at most `limit` on the injectable clock (virtual time in
// tests). Completes with the task's result, or with nothing when the limit
// passed first. A task that runs late is not cancelled: it goes on and its
// result is dropped. Owners check their CallGuard afterwards as after any
// co_await.
template <typename T>
    requires(!std::is_void_v<T>)
QCoro::Task<std::optional<T>> withTimeout(QCoro::Task<T> task, Clock::Ms limit) {
    auto race = std::make_shared<timeout_detail::Race<T>>();
    timeout_detail::runInto(std::move(task), race);
    ClockTimer deadline = Clock::instance().singleShot(limit, nullptr, [race] { race->settle(std::nullopt); });
    // A named awaiter: g++ 12 destroys members of a braced temporary inside
    // co_await twice.
    timeout_detail::RaceAwaiter<T> finished{race};
    co_await finished;
    deadline.cancel();
    co_return std::move(race->value);
}

// The same for a task without a value: true when it finished in time.
inline QCoro::Task<bool> withTimeout(QCoro::Task<> task, Clock::Ms limit) {
    auto race = std::make_shared<timeout_detail::Race<bool>>();
    timeout_detail::runInto(std::move(task), race);
    ClockTimer deadline = Clock::instance().singleShot(limit, nullptr, [race] { race->settle(std::nullopt); });
    timeout_detail::RaceAwaiter<bool> finished{race};
    co_await finished;
    deadline.cancel();
    co_return race->value.has_value();
}

}  // namespace velora
