#pragma once

// Mean and worst time of a benchmark's steps, reported as the counters
// "mean_ms" and "worst_ms"; the mean is also kept for the run's limit check.
#include <benchmark/benchmark.h>

#include <QtGlobal>

#include <algorithm>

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
