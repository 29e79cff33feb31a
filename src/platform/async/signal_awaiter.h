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

    bool await_ready() const noexcept { return obj.isNull(); }
    void await_suspend(std::coroutine_handle<> h) {
        // Both connections share one flag: whichever comes first resumes, once.
        auto fired = std::make_shared<bool>(false);
        auto conns = std::make_shared<std::pair<QMetaObject::Connection, QMetaObject::Connection>>();
        conns->first = QObject::connect(obj.data(), signal, [this, h, fired, conns](Args... values) {
            if (*fired) return;
            *fired = true;
            QObject::disconnect(conns->first);
            QObject::disconnect(conns->second);
            result.emplace(values...);
            h.resume();
        });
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
template <typename Sender, typename Obj>
    requires std::derived_from<Sender, Obj>
QCoro::Task<bool> awaitSignal(Sender* sender, void (Obj::*signal)()) {
    // A named awaiter: g++ 12 destroys members of a braced temporary inside
    // co_await twice.
    detail::SignalAwaiter<Obj> awaiter{QPointer<Obj>(sender), signal, std::nullopt};
    auto value = co_await awaiter;
    co_return value.has_value();
}

template <typename Sender, typename Obj, typename Arg>
    requires std::derived_from<Sender, Obj>
QCoro::Task<std::optional<std::remove_cvref_t<Arg>>> awaitSignal(Sender* sender, void (Obj::*signal)(Arg)) {
    detail::SignalAwaiter<Obj, Arg> awaiter{QPointer<Obj>(sender), signal, std::nullopt};
    auto value = co_await awaiter;
    std::optional<std::remove_cvref_t<Arg>> answer;
    if (value) answer.emplace(std::move(std::get<0>(*value)));
    co_return answer;
}

template <typename Sender, typename Obj, typename A, typename B, typename... Rest>
    requires std::derived_from<Sender, Obj>
QCoro::Task<std::optional<std::tuple<std::remove_cvref_t<A>, std::remove_cvref_t<B>, std::remove_cvref_t<Rest>...>>>
awaitSignal(Sender* sender, void (Obj::*signal)(A, B, Rest...)) {
    detail::SignalAwaiter<Obj, A, B, Rest...> awaiter{QPointer<Obj>(sender), signal, std::nullopt};
    auto value = co_await awaiter;
    co_return value;
}

}  // namespace velora
