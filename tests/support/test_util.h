#pragma once

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QTimer>

#include <QCoroTask>

#include <functional>

namespace velora::test {

// The name of the wait's own wake-up timer, whose turns are not the client's
// work (a benchmark that times the client's steps leaves them out).
inline constexpr char kWaitWakeTimer[] = "velora.waitUntil.wake";

// Runs the event loop until `done` holds or `timeoutMs` of real time pass. The
// default bound is generous: on a loaded machine a state a person waits for
// can take many seconds to arrive, and a passing wait ends as soon as it holds.
// Between checks the thread sleeps until an event comes, or at most 5 ms for a
// state that changes without one (another thread, another process): a wait
// never spins a core that the client and the service under test need.
inline bool waitUntil(const std::function<bool()>& done, int timeoutMs = 20000) {
    QElapsedTimer t;
    t.start();
    QTimer wake;
    wake.setObjectName(QLatin1String(kWaitWakeTimer));
    wake.setTimerType(Qt::PreciseTimer);
    wake.start(5);
    while (!done()) {
        if (t.elapsed() > timeoutMs) return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents);
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
    return true;
}

// Drives a task to its end on the event loop and returns its value.
template <typename T>
T run(QCoro::Task<T> task) {
    return QCoro::waitFor(std::move(task));
}
inline void run(QCoro::Task<> task) { QCoro::waitFor(std::move(task)); }

}  // namespace velora::test
