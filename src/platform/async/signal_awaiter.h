#pragma once

#include <QObject>
#include <QPointer>

#include <QCoroTask>

#include <concepts>
#include <coroutine>
#include <memory>
#include <optional>
#include <tuple>
#include <type_traits>

namespace velora {

namespace detail {
// Waits for one emission of a signal of any arity. Resumes directly from the
// emission (or from the sender's destruction, with no values).
template <typename Obj, typename... Args>
struct SignalAwaiter {
    using Values = std::tuple<std::remove_cvref_t<Args>...>;
    QPointer<Obj> obj;
    void (Obj::*signal)(Args...);
    std::optional<Values> result;
    // Queued: resumes at a later turn of the event loop rather than inside
    // the emission. Further emissions queued meanwhile find the flag set and
    // touch nothing, though this awaiter may be gone by then.
    Qt::ConnectionType type = Qt::AutoConnection;

    bool await_ready() const noexcept { return obj.isNull(); }
    void await_suspend(std::coroutine_handle<> h) {
        // Both connections share one flag: whichever comes first resumes, once.
        auto fired = std::make_shared<bool>(false);
        auto conns = std::make_shared<std::pair<QMetaObject::Connection, QMetaObject::Connection>>();
        conns->first = QObject::connect(
            obj.data(), signal, obj.data(),
            [this, h, fired, conns](Args... values) {
                if (*fired) return;
                *fired = true;
                QObject::disconnect(conns->first);
                QObject::disconnect(conns->second);
                result.emplace(values...);
                h.resume();
            },
            type);
        conns->second = QObject::connect(obj.data(), &QObject::destroyed, [h, fired, conns]() {
            if (*fired) return;
            *fired = true;
            QObject::disconnect(conns->first);
            QObject::disconnect(conns->second);
            h.resume();
        });
    }
    std::optional<Values> await_resume() { return std::move(result); }
};

// The coroutines hold the sender as the class that declares the signal, so
// that a sender class of a file's own (in an anonymous namespace) never
// becomes part of the coroutine's state.
template <typename Obj>
QCoro::Task<bool> awaitSignalOf(Obj* sender, void (Obj::*signal)(), Qt::ConnectionType type = Qt::AutoConnection) {
    // A named awaiter: g++ 12 destroys members of a braced temporary inside
    // co_await twice.
    SignalAwaiter<Obj> awaiter{QPointer<Obj>(sender), signal, std::nullopt, type};
    auto value = co_await awaiter;
    co_return value.has_value();
}

template <typename Obj, typename Arg>
QCoro::Task<std::optional<std::remove_cvref_t<Arg>>> awaitSignalOf(Obj* sender, void (Obj::*signal)(Arg)) {
    SignalAwaiter<Obj, Arg> awaiter{QPointer<Obj>(sender), signal, std::nullopt};
    auto value = co_await awaiter;
    std::optional<std::remove_cvref_t<Arg>> answer;
    if (value) answer.emplace(std::move(std::get<0>(*value)));
    co_return answer;
}

template <typename Obj, typename A, typename B, typename... Rest>
QCoro::Task<std::optional<std::tuple<std::remove_cvref_t<A>, std::remove_cvref_t<B>, std::remove_cvref_t<Rest>...>>>
awaitSignalOf(Obj* sender, void (Obj::*signal)(A, B, Rest...)) {
    SignalAwaiter<Obj, A, B, Rest...> awaiter{QPointer<Obj>(sender), signal, std::nullopt};
    auto value = co_await awaiter;
    co_return value;
}
}  // namespace detail

// Awaits one emission of a signal without a nested event loop. Resumes directly
// from the emission; when the sender is destroyed first (or is already gone)
// it completes with nothing, so the awaiting coroutine never hangs.
//
// The answer depends on the signal's arity:
//   no argument      -> bool: true when emitted, false when the sender died;
//   one argument     -> std::optional<T>;
//   more arguments   -> std::optional<std::tuple<T...>>.
// Sender may be a subclass of the class that declares the signal, so
// `awaitSignal(myDialog, &QDialog::finished)` works.
template <typename Sender, typename Obj, typename... Args>
    requires std::derived_from<Sender, Obj>
auto awaitSignal(Sender* sender, void (Obj::*signal)(Args...)) {
    return detail::awaitSignalOf(static_cast<Obj*>(sender), signal);
}

// The same for a signal without arguments, resuming at a later turn of the
// event loop: the code after the wait never runs inside the emitter's own
// call (a state holder still telling its other listeners).
template <typename Sender, typename Obj>
    requires std::derived_from<Sender, Obj>
QCoro::Task<bool> awaitSignalLater(Sender* sender, void (Obj::*signal)()) {
    return detail::awaitSignalOf(static_cast<Obj*>(sender), signal, Qt::QueuedConnection);
}

}  // namespace velora
