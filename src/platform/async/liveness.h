#pragma once

#include <QObject>
#include <QPointer>

#include <QCoroTask>

#include <memory>
#include <optional>
#include <type_traits>

namespace velora {

// "Newest call wins": every call that a newer one supersedes (a search, a
// load, a refresh) takes a ticket with next(); after each co_await it asks
// its ticket whether it is still current and drops its result otherwise.
// Tickets stay safe to ask after the Generation itself is gone (they are then
// no longer current).
class Generation {
public:
    class Ticket {
    public:
        Ticket() = default;
        bool isCurrent() const {
            auto counter = counter_.lock();
            return counter && *counter == number_;
        }
        quint64 number() const { return number_; }

    private:
        friend class Generation;
        Ticket(std::weak_ptr<quint64> counter, quint64 number) : counter_(std::move(counter)), number_(number) {}
        std::weak_ptr<quint64> counter_;
        quint64 number_ = 0;
    };

    Generation() : counter_(std::make_shared<quint64>(0)) {}
    Generation(const Generation&) = delete;
    Generation& operator=(const Generation&) = delete;

    // Starts a new call: every earlier ticket stops being current.
    Ticket next() { return Ticket(counter_, ++*counter_); }
    // Supersedes every running call without starting a new one (a reset).
    void invalidate() { ++*counter_; }
    quint64 value() const { return *counter_; }

private:
    std::shared_ptr<quint64> counter_;
};

// Taken before a co_await in a member coroutine of a QObject (page, view,
// notifier); asked after it. ok() holds while the owner lives and, when a
// ticket was given, while no newer call has superseded this one.
//
//     const CallGuard guard(this, loads_.next());
//     auto page = co_await api.fetch();
//     if (!guard) co_return;          // owner gone or a newer load started
//
// Never touch `this` after a co_await before asking the guard.
class CallGuard {
public:
    explicit CallGuard(const QObject* owner) : owner_(owner) {}
    CallGuard(const QObject* owner, Generation::Ticket ticket) : owner_(owner), ticket_(std::move(ticket)) {}

    bool alive() const { return !owner_.isNull(); }
    bool ok() const { return alive() && (!ticket_ || ticket_->isCurrent()); }
    explicit operator bool() const { return ok(); }

private:
    QPointer<const QObject> owner_;
    std::optional<Generation::Ticket> ticket_;
};

// Awaits `task` and hands its result on only while `owner` still lives:
// a result that arrives after the owner is gone is dropped (nothing).
template <typename T>
    requires(!std::is_void_v<T>)
QCoro::Task<std::optional<T>> guarded(QPointer<const QObject> owner, QCoro::Task<T> task) {
    auto value = co_await task;
    std::optional<T> answer;
    if (owner) answer.emplace(std::move(value));
    co_return answer;
}

// The same for a task without a value: true when it ended with its owner alive.
inline QCoro::Task<bool> guarded(QPointer<const QObject> owner, QCoro::Task<> task) {
    co_await task;
    co_return !owner.isNull();
}

}  // namespace velora
