#pragma once

// Mean and worst time of a benchmark's steps, reported as the counters
// "mean_ms" and "worst_ms"; the mean is also kept for the run's limit check.
// And what ran in the worst of them (StepTrace, below).
#include "bench_application.h"

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QEvent>
#include <QPaintEvent>
#include <QString>
#include <QStringList>
#include <QThread>
#include <QWidget>
#include <QtGlobal>

#include <sys/resource.h>

#include <algorithm>
#include <cstdio>
#include <ctime>
#include <utility>
#include <vector>

class StepTimes {
public:
    void add(qint64 ns) {
        totalNs_ += ns;
        worstNs_ = std::max(worstNs_, ns);
    }
    // Sets the counters of `state` and answers the mean in milliseconds.
    double report(benchmark::State& state) const {
        const double mean = state.iterations() ? double(totalNs_) / double(state.iterations()) / 1e6 : 0;
        state.counters["mean_ms"] = mean;
        state.counters["worst_ms"] = double(worstNs_) / 1e6;
        return mean;
    }

private:
    qint64 totalNs_ = 0;
    qint64 worstNs_ = 0;
};

// What ran in the steps of a timed stretch, to tell what lands in the worst
// one: each step's parts as the benchmark marks them (the scroll, the paint,
// the events it posted) and every event the loop handed out at its outermost
// level in it (receiver, its parent and the event's type, with their times),
// with the thread's CPU time, page faults and context switches over the step.
// Only the worst step's record is kept. The application object feeds it
// (TracedApp); the benchmark marks a step's start, parts and end.
namespace velora::bench {

class StepTrace {
public:
    struct Event {
        QString receiver;  // class and object name, then its parent's class
        int type = 0;
        double startMs = 0;  // since the step's start
        double ms = 0;
    };
    struct Part {
        const char* name;
        double ms;
    };
    struct Record {
        QString label;
        double ms = 0;
        double cpuMs = 0;
        long minorFaults = 0;
        long majorFaults = 0;
        long involuntarySwitches = 0;
        long voluntarySwitches = 0;
        std::vector<Part> parts;
        std::vector<Event> events;
        QStringList painted;
        QStringList notes;
    };

    static StepTrace*& current() {
        static StepTrace* trace = nullptr;
        return trace;
    }

    void begin() {
        current() = this;
        step_ = Record{};
        for (const QString& what : std::exchange(carried_, {})) step_.notes.append(QLatin1String("before the step: ") + what);
        usage(startUsage_);
        startCpuMs_ = threadCpuMs();
        clock_.start();
        lastMarkNs_ = 0;
    }
    // The part of the step that ends now.
    void mark(const char* part) {
        const qint64 now = clock_.nsecsElapsed();
        step_.parts.push_back({part, double(now - lastMarkNs_) / 1e6});
        lastMarkNs_ = now;
    }
    // What runs from here on is not the step's.
    void stop() { current() = nullptr; }
    // The step ends, measured as `ms`; kept when it is the worst so far.
    void end(double ms, const QString& label) {
        stop();
        rusage now{};
        usage(now);
        step_.label = label;
        step_.ms = ms;
        step_.cpuMs = threadCpuMs() - startCpuMs_;
        step_.minorFaults = now.ru_minflt - startUsage_.ru_minflt;
        step_.majorFaults = now.ru_majflt - startUsage_.ru_majflt;
        step_.involuntarySwitches = now.ru_nivcsw - startUsage_.ru_nivcsw;
        step_.voluntarySwitches = now.ru_nvcsw - startUsage_.ru_nvcsw;
        if (step_.cpuMs > worstCpu_.cpuMs) worstCpu_ = step_;
        if (ms > worst_.ms) worst_ = std::move(step_);
    }
    void event(QString receiver, int type, qint64 startNs, qint64 ns) {
        if (step_.events.size() < 4096)
            step_.events.push_back({std::move(receiver), type, double(startNs) / 1e6, double(ns) / 1e6});
    }
    // Something the benchmark saw happen in the step (a state's change).
    void note(const QString& what) {
        if (step_.notes.size() < 64) step_.notes.append(QStringLiteral("%1 at %2 ms").arg(what).arg(double(clock_.nsecsElapsed()) / 1e6, 0, 'f', 2));
    }
    // Something that came in the step and is handled later (a frame read from
    // the link is worked off from the event loop's next turn): told with the
    // next step as well.
    void arrived(const QString& what) {
        note(what);
        if (carried_.size() < 16) carried_.append(what);
    }
    // A widget painted within an event: what the step drew.
    void painted(const QWidget* widget, const QRect& area) {
        if (step_.painted.size() < 256)
            step_.painted.push_back(QStringLiteral("%1 %2x%3").arg(QString::fromLatin1(widget->metaObject()->className()))
                                        .arg(area.width())
                                        .arg(area.height()));
    }
    qint64 nsecsElapsed() const { return clock_.nsecsElapsed(); }

    const Record& worst() const { return worst_; }

    // The worst step by time and the worst by the thread's CPU time: their
    // parts, what the thread did, their longest events and what they painted.
    void print(std::FILE* out, const char* what, int most = 12) const {
        print(out, what, "by time", worst_, most);
        print(out, what, "by the thread's CPU time", worstCpu_, most);
    }

private:
    static void print(std::FILE* out, const char* what, const char* by, const Record& w, int most) {
        std::fprintf(out, "%s: the worst %s, %s: %.2f ms (%.2f ms of the thread's CPU time; %ld minor and %ld "
                          "major page faults; %ld involuntary and %ld voluntary context switches)\n",
                     what, by, qPrintable(w.label), w.ms, w.cpuMs, w.minorFaults, w.majorFaults,
                     w.involuntarySwitches, w.voluntarySwitches);
        for (const Part& p : w.parts) std::fprintf(out, "  part %-10s %8.2f ms\n", p.name, p.ms);
        std::vector<const Event*> sorted;
        for (const Event& e : w.events) sorted.push_back(&e);
        std::sort(sorted.begin(), sorted.end(), [](const Event* a, const Event* b) { return a->ms > b->ms; });
        std::fprintf(out, "  %zu events; the longest:\n", w.events.size());
        for (int i = 0; i < most && i < int(sorted.size()); ++i)
            std::fprintf(out, "    %8.2f ms at %7.2f ms: event %d to %s\n", sorted[i]->ms, sorted[i]->startMs,
                         sorted[i]->type, qPrintable(sorted[i]->receiver));
        if (!w.notes.isEmpty()) std::fprintf(out, "  seen: %s\n", qPrintable(w.notes.join(QLatin1String(", "))));
        std::fprintf(out, "  painted: %s\n", qPrintable(w.painted.join(QLatin1String(", "))));
        std::fflush(out);
    }

    static void usage(rusage& u) { getrusage(RUSAGE_THREAD, &u); }
    static double threadCpuMs() {
        timespec now{};
        clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
        return double(now.tv_sec) * 1e3 + double(now.tv_nsec) / 1e6;
    }

    QElapsedTimer clock_;
    qint64 lastMarkNs_ = 0;
    double startCpuMs_ = 0;
    rusage startUsage_{};
    Record step_;
    QStringList carried_;
    Record worst_;
    Record worstCpu_;
};

// The application object that hands the events of a traced step to its trace.
class TracedApp : public Application<QApplication> {
public:
    using Application::Application;

    bool notify(QObject* receiver, QEvent* event) override {
        // Other threads (the network's) deliver their own events through
        // here too; the trace and the depth are the UI thread's alone.
        if (QThread::currentThread() != thread()) return QApplication::notify(receiver, event);
        StepTrace* trace = StepTrace::current();
        if (trace && event->type() == QEvent::Paint && receiver->isWidgetType())
            trace->painted(static_cast<QWidget*>(receiver), static_cast<QPaintEvent*>(event)->rect());
        if (!trace || depth_ > 0) {
            ++depth_;
            const bool handled = QApplication::notify(receiver, event);
            --depth_;
            return handled;
        }
        // The receiver may be gone after the event (a deferred delete).
        QString who = QString::fromLatin1(receiver->metaObject()->className());
        if (!receiver->objectName().isEmpty()) who += QLatin1String(" \"") + receiver->objectName() + QLatin1Char('"');
        if (const QObject* parent = receiver->parent())
            who += QLatin1String(" in ") + QString::fromLatin1(parent->metaObject()->className());
        const int type = int(event->type());
        const qint64 start = trace->nsecsElapsed();
        ++depth_;
        const bool handled = QApplication::notify(receiver, event);
        --depth_;
        trace->event(std::move(who), type, start, trace->nsecsElapsed() - start);
        return handled;
    }

private:
    int depth_ = 0;
};

}  // namespace velora::bench
