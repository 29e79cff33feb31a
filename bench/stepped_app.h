#pragma once

// The application object of the benchmarks that time the UI thread's steps:
// every event the UI thread's loop hands out is one step, timed at the
// outermost level, except those of objects that are not the client's
// (another device's SDK, the in-process chat service); a call the benchmark
// makes itself can be timed as one step too. Events other threads deliver
// (the network's) are neither timed nor counted.
#include <QApplication>
#include <QElapsedTimer>
#include <QEvent>
#include <QList>
#include <QPointer>
#include <QThread>
#include <QTimer>

#include "bench_application.h"
#include "test_util.h"

#include <algorithm>
#include <cstdio>
#include <ctime>
#include <map>
#include <string>
#include <utility>
#include <vector>

namespace velora::bench {

// Times every event the UI thread's loop hands out, at the outermost level,
// except those of objects that are not the client's, and the turns of the
// event loop.
class SteppedApp : public Application<QApplication> {
public:
    using Application::Application;

    bool notify(QObject* receiver, QEvent* event) override {
        // Qt calls this on whatever thread delivers an event (the network's
        // too): everything below is the UI thread's alone, so another
        // thread's event goes straight through without reading or writing it.
        if (QThread::currentThread() != thread()) return QApplication::notify(receiver, event);
        if (depth_ > 0 || !measuring_ || isHarness(receiver)) {
            ++depth_;
            const bool handled = QApplication::notify(receiver, event);
            --depth_;
            return handled;
        }
        // The receiver and the event may be gone after the step (a deferred
        // delete): their class and type are kept before it.
        const bool foreign = isForeign(receiver);
        const char* receiverClass = receiver->metaObject()->className();
        const QEvent::Type type = event->type();
        bool handled = false;
        timed(foreign ? nullptr : receiverClass, type, [&] { handled = QApplication::notify(receiver, event); });
        return handled;
    }

    // Runs `fn` as one step of its own.
    template <typename Fn>
    void step(const char* what, Fn fn) {
        timed(measuring_ ? what : nullptr, QEvent::None, fn);
    }

    void setMeasuring(bool on) {
        measuring_ = on;
        if (!turns_) return;
        if (!on) {
            turns_->stop();
            return;
        }
        turnMs_ = 0;
        turns_->start(0);
    }
    // Counts the turns of the event loop while measuring (longestTurnMs), by
    // a 0-ms timer that fires once a turn: the loop then never sleeps, so a
    // benchmark that reports CPU time leaves this off.
    void countTurns() {
        if (turns_) return;
        turns_ = new QTimer(this);
        connect(turns_, &QTimer::timeout, this, [this] { turned(); });
        if (measuring_) turns_->start(0);
    }
    void setForeign(QList<QPointer<QObject>> objects) { foreign_ = std::move(objects); }
    void setOwn(QObject* transport) { own_ = transport; }
    void reset() {
        longestMs_ = 0;
        longestCpuMs_ = 0;
        longestType_ = QEvent::None;
        longestReceiver_ = "";
        steps_ = 0;
        longestTurnMs_ = 0;
        totalCpuMs_ = 0;
        shares_.clear();
    }
    double longestMs() const { return longestMs_; }
    // The same step by the UI thread's own CPU time, which other programs
    // on a busy machine do not stretch.
    double longestCpuMs() const { return longestCpuMs_; }
    int longestType() const { return int(longestType_); }
    const char* longestReceiver() const { return longestReceiver_; }
    int steps() const { return steps_; }
    // The client's steps' CPU time in all since the last reset.
    double totalCpuMs() const { return totalCpuMs_; }
    // The longest time the client's steps held the event loop before it came
    // round again while measuring: their sum between two firings of a 0-ms
    // timer, which fires once a turn. So long, at most, did the client's own
    // work keep a read of its socket or a timer of its own waiting.
    double longestTurnMs() const { return longestTurnMs_; }

    // The UI thread's CPU time by receiver class (or the benchmark's own
    // call) and event type since the last reset, the largest shares first.
    void printShares(std::FILE* out, int most) const {
        std::vector<std::pair<std::string, Share>> sorted(shares_.begin(), shares_.end());
        std::sort(sorted.begin(), sorted.end(), [](const auto& a, const auto& b) { return a.second.cpuMs > b.second.cpuMs; });
        for (int i = 0; i < most && i < int(sorted.size()); ++i)
            std::fprintf(out, "  %8.1f ms CPU in %6d steps (longest %6.1f ms): %s\n", sorted[i].second.cpuMs,
                         sorted[i].second.steps, sorted[i].second.longestCpuMs, sorted[i].first.c_str());
    }

private:
    struct Share {
        double cpuMs = 0;
        double longestCpuMs = 0;
        int steps = 0;
    };

    // Runs `fn`, recorded as the step `what` (none: not the client's).
    template <typename Fn>
    void timed(const char* what, QEvent::Type type, Fn fn) {
        QElapsedTimer t;
        t.start();
        const double cpuStart = threadCpuMs();
        ++depth_;
        fn();
        --depth_;
        if (!what) return;
        const double ms = double(t.nsecsElapsed()) / 1e6;
        record(ms, threadCpuMs() - cpuStart, type, what);
        turnMs_ += ms;
    }
    void turned() {
        longestTurnMs_ = std::max(longestTurnMs_, turnMs_);
        turnMs_ = 0;
    }
    // The benchmark's own timers: the turn counter and the wait's wake-up.
    bool isHarness(QObject* receiver) const {
        return (turns_ && receiver == turns_) ||
               receiver->objectName() == QLatin1String(velora::test::kWaitWakeTimer);
    }
    bool isForeign(QObject* receiver) const {
        for (QObject* o = receiver; o; o = o->parent()) {
            if (own_ && o == own_) return false;  // the client's own link to the service
            for (const QPointer<QObject>& f : foreign_)
                if (f == o) return true;
            if (QByteArray(o->metaObject()->className()).contains("devserver")) return true;
        }
        return false;
    }
    static double threadCpuMs() {
        timespec now{};
        clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
        return double(now.tv_sec) * 1e3 + double(now.tv_nsec) / 1e6;
    }
    // `what`: the receiver's class, or the benchmark's name of its own call.
    void record(double ms, double cpuMs, QEvent::Type type, const char* what) {
        ++steps_;
        totalCpuMs_ += cpuMs;
        Share& share = shares_[std::string(what) + " (event " + std::to_string(int(type)) + ")"];
        share.cpuMs += cpuMs;
        share.longestCpuMs = std::max(share.longestCpuMs, cpuMs);
        ++share.steps;
        longestCpuMs_ = std::max(longestCpuMs_, cpuMs);
        if (ms > longestMs_) {
            longestMs_ = ms;
            longestType_ = type;
            longestReceiver_ = what;
        }
    }

    std::map<std::string, Share> shares_;
    int depth_ = 0;
    bool measuring_ = false;
    QList<QPointer<QObject>> foreign_;
    QPointer<QObject> own_;
    double longestMs_ = 0;
    double longestCpuMs_ = 0;
    double totalCpuMs_ = 0;
    QEvent::Type longestType_ = QEvent::None;
    const char* longestReceiver_ = "";
    int steps_ = 0;
    QTimer* turns_ = nullptr;
    double turnMs_ = 0;  // the client's steps since the last turn
    double longestTurnMs_ = 0;
};

inline SteppedApp* app() { return static_cast<SteppedApp*>(QCoreApplication::instance()); }

// The longest step of a stretch of the benchmark, and how many there were.
struct Phase {
    double longestMs = 0;
    double longestCpuMs = 0;
    int longestType = 0;
    const char* longestReceiver = "";
    int steps = 0;
    double longestTurnMs = 0;
};

// Ends a stretch: its steps, and the count starts anew.
inline Phase endPhase(SteppedApp& app) {
    Phase p{app.longestMs(), app.longestCpuMs(), app.longestType(), app.longestReceiver(), app.steps(), app.longestTurnMs()};
    app.reset();
    return p;
}

}  // namespace velora::bench
