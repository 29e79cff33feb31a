#pragma once

// The UI thread's steps as a benchmark sees them: every event the event loop
// hands out, timed at the outermost level of QApplication::notify, and the
// benchmark's own calls on a page, each a step of its own. Events of objects
// that are not the client's (a peer's device, the in-process service) are
// left out.
#include <QApplication>
#include <QElapsedTimer>
#include <QEvent>
#include <QList>
#include <QPointer>

#include <algorithm>
#include <cstdio>
#include <map>
#include <string>
#include <vector>
#include <ctime>
#include <utility>

namespace velora::bench {

// Times every event the loop hands out, at the outermost level, except those
// of objects that are not the client's.
class SteppedApp : public QApplication {
public:
    using QApplication::QApplication;

    bool notify(QObject* receiver, QEvent* event) override {
        if (depth_ > 0 || !measuring_) {
            ++depth_;
            const bool handled = QApplication::notify(receiver, event);
            --depth_;
            return handled;
        }
        const bool foreign = isForeign(receiver);
        // Taken now: the event may delete its receiver.
        const char* receiverClass = receiver->metaObject()->className();
        const QEvent::Type type = event->type();
        QElapsedTimer t;
        t.start();
        const double cpuStart = threadCpuMs();
        ++depth_;
        const bool handled = QApplication::notify(receiver, event);
        --depth_;
        if (!foreign) record(double(t.nsecsElapsed()) / 1e6, threadCpuMs() - cpuStart, type, receiverClass);
        return handled;
    }

    // Runs `fn` as one step of its own.
    template <typename Fn>
    void step(const char* what, Fn fn) {
        QElapsedTimer t;
        t.start();
        const double cpuStart = threadCpuMs();
        ++depth_;
        fn();
        --depth_;
        if (measuring_) record(double(t.nsecsElapsed()) / 1e6, threadCpuMs() - cpuStart, QEvent::None, what);
    }

    void setMeasuring(bool on) { measuring_ = on; }
    void setForeign(QList<QPointer<QObject>> objects) { foreign_ = std::move(objects); }
    void setOwn(QObject* transport) { own_ = transport; }
    void reset() {
        longestMs_ = 0;
        longestCpuMs_ = 0;
        longestType_ = QEvent::None;
        longestReceiver_ = "";
        steps_ = 0;
        shares_.clear();
    }
    double longestMs() const { return longestMs_; }
    // The same step by the UI thread's own CPU time, which other programs
    // on a busy machine do not stretch.
    double longestCpuMs() const { return longestCpuMs_; }
    int longestType() const { return int(longestType_); }
    const char* longestReceiver() const { return longestReceiver_; }
    int steps() const { return steps_; }

private:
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
    void record(double ms, double cpuMs, QEvent::Type type, const char* receiverClass) {
        ++steps_;
        Share& share = shares_[std::string(receiverClass) + " (event " + std::to_string(int(type)) + ")"];
        share.cpuMs += cpuMs;
        share.longestCpuMs = std::max(share.longestCpuMs, cpuMs);
        ++share.steps;
        longestCpuMs_ = std::max(longestCpuMs_, cpuMs);
        if (ms > longestMs_) {
            longestMs_ = ms;
            longestType_ = type;
            longestReceiver_ = receiverClass;
        }
    }

public:
    // The UI thread's CPU time by receiver class and event type since the
    // last reset, the largest shares first.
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
    std::map<std::string, Share> shares_;
    int depth_ = 0;
    bool measuring_ = false;
    QList<QPointer<QObject>> foreign_;
    QPointer<QObject> own_;
    double longestMs_ = 0;
    double longestCpuMs_ = 0;
    QEvent::Type longestType_ = QEvent::None;
    const char* longestReceiver_ = "";
    int steps_ = 0;
};

// The longest step of a stretch of the benchmark, and how many there were.
struct Phase {
    double longestMs = 0;
    double longestCpuMs = 0;
    int longestType = 0;
    const char* longestReceiver = "";
    int steps = 0;
};

// Ends a stretch: its steps, and the count starts anew.
inline Phase endPhase(SteppedApp& app) {
    Phase p{app.longestMs(), app.longestCpuMs(), app.longestType(), app.longestReceiver(), app.steps()};
    app.reset();
    return p;
}

}  // namespace velora::bench
