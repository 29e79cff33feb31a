#pragma once

#include <QObject>
#include <QPointer>

#include <QCoroTask>

#include <coroutine>
#include <memory>
#include <optional>
#include <type_traits>

namespace velora {

namespace detail {
template <typename Obj, typename Arg>
struct OneSignalAwaiter {
    using Value = std::remove_cvref_t<Arg>;
    QPointer<Obj> obj;
    void (Obj::*signal)(Arg);
    std::optional<Value> result;

    bool await_ready() const noexcept { return obj.isNull(); }
    void await_suspend(std::coroutine_handle<> h) {
        // Both connections share one flag: whichever comes first resumes, once.
        auto fired = std::make_shared<bool>(false);
        auto conns = std::make_shared<std::pair<QMetaObject::Connection, QMetaObject::Connection>>();
        conns->first = QObject::connect(obj.data(), signal, [this, h, fired, conns](Arg value) {
            if (*fired) return;
            *fired = true;
            QObject::disconnect(conns->first);
            QObject::disconnect(conns->second);
            result = value;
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
    std::optional<Value> await_resume() { return std::move(result); }
};
}  // namespace detail

// Awaits one emission of a one-argument signal. Resumes directly from the
// emission; answers nothing when the sender is destroyed first (a queued
// awaiter would never resume then).
template <typename Obj, typename Arg>
QCoro::Task<std::optional<std::remove_cvref_t<Arg>>> awaitSignal(Obj* obj, void (Obj::*signal)(Arg)) {
    // A named awaiter: g++ 12 destroys members of a braced temporary inside
    // co_await twice.
    detail::OneSignalAwaiter<Obj, Arg> awaiter{QPointer<Obj>(obj), signal, std::nullopt};
    auto value = co_await awaiter;
    co_return value;
}

}  // namespace velora
