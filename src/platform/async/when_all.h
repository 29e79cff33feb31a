#pragma once

#include <QCoroTask>

#include <utility>
#include <vector>

namespace velora {

// Waits until every task has finished and gives their results in the order of
// the tasks. The tasks already run side by side (a task starts when it is
// created), so this only collects them; nothing is cancelled.
template <typename T>
QCoro::Task<std::vector<T>> whenAll(std::vector<QCoro::Task<T>> tasks) {
    std::vector<T> results;
    results.reserve(tasks.size());
    for (auto& task : tasks) {
        auto value = co_await task;
        results.push_back(std::move(value));
    }
    co_return results;
}

inline QCoro::Task<> whenAll(std::vector<QCoro::Task<>> tasks) {
    for (auto& task : tasks) co_await task;
}

}  // namespace velora
