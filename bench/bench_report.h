#pragma once

// The figures of a benchmark program as lines scripts/bench collects into its
// table, printed after the program's own output, one per figure:
//
//   @figure|<what>|<target>|<measured>|<pass, fail or ->
//
// A figure is either given directly (printFigure) or read from a Google
// Benchmark run by its name: its real or CPU time per iteration, or one of
// its counters (runBenchmarks). A figure without a limit is shown with "-".
// A program exits with exitStatus: non-zero when one of its figures failed,
// whether it runs under scripts/bench or on its own.
#include <benchmark/benchmark.h>

#include <algorithm>

#include <cstdio>
#include <map>
#include <string>
#include <utility>
#include <vector>

namespace velora::bench {

struct Figure {
    std::string run;      // the run: function name and arguments, e.g. "BM_Search/1"
    std::string what;     // the table's words for it
    std::string measure;  // "real_time", "cpu_time" (per iteration) or a counter's name
    std::string unit = "ms";  // ms, us or ns for the times; a counter is shown as it is
    double limit = 0;         // the upper bound; 0: no stated target
    bool inclusive = false;   // the bound itself passes ("≤") or not ("<")
    std::string minus = {};   // another run: the figure is this run's measure less that run's
};

inline std::string formatNumber(double value) {
    char text[64];
    std::snprintf(text, sizeof text, value >= 100 ? "%.0f" : (value >= 10 ? "%.1f" : "%.2f"), value);
    return text;
}

inline std::string targetText(double limit, bool inclusive, const std::string& unit) {
    if (limit <= 0) return "-";
    return std::string(inclusive ? "≤ " : "< ") + formatNumber(limit) + (unit == "x" ? "×" : " " + unit);
}

// Whether a figure this program printed failed.
inline bool& anyFigureFailed() {
    static bool failed = false;
    return failed;
}

// The program's exit status: 1 when `result` is not 0 or a figure failed.
inline int exitStatus(int result = 0) { return result != 0 || anyFigureFailed() ? 1 : 0; }

inline void printFigure(const std::string& what, double measured, const std::string& unit, double limit,
                        bool inclusive = false) {
    const std::string shown = formatNumber(measured) + (unit == "x" ? "×" : " " + unit);
    const bool passed = limit <= 0 || (inclusive ? measured <= limit : measured < limit);
    const char* result = limit <= 0 ? "-" : (passed ? "pass" : "fail");
    if (!passed) anyFigureFailed() = true;
    std::printf("@figure|%s|%s|%s|%s\n", what.c_str(), targetText(limit, inclusive, unit).c_str(), shown.c_str(),
                result);
    std::fflush(stdout);
}

inline void printFailedFigure(const std::string& what, double limit, bool inclusive, const std::string& unit,
                              const std::string& why) {
    anyFigureFailed() = true;
    std::printf("@figure|%s|%s|%s|fail\n", what.c_str(), targetText(limit, inclusive, unit).c_str(), why.c_str());
    std::fflush(stdout);
}

// The console output as usual, and the runs named by the figures kept.
class FigureReporter : public benchmark::ConsoleReporter {
public:
    explicit FigureReporter(std::vector<Figure> figures)
        : benchmark::ConsoleReporter(OO_None), figures_(std::move(figures)) {}

    void ReportRuns(const std::vector<Run>& reports) override {
        benchmark::ConsoleReporter::ReportRuns(reports);
        for (const Run& run : reports) {
            if (run.run_type != Run::RT_Iteration) continue;
            std::string name = run.run_name.function_name;
            if (!run.run_name.args.empty()) name += "/" + run.run_name.args;
            runs_[name].push_back(run);
        }
    }

    void printFigures() const {
        for (const Figure& f : figures_) {
            double value = 0;
            std::string why;
            if (!measure(f, f.run, value, why)) {
                if (!why.empty()) printFailedFigure(f.what, f.limit, f.inclusive, f.unit, why);
                continue;
            }
            if (!f.minus.empty()) {
                double other = 0;
                if (!measure(f, f.minus, other, why)) {
                    if (!why.empty()) printFailedFigure(f.what, f.limit, f.inclusive, f.unit, why);
                    continue;
                }
                value -= other;
            }
            printFigure(f.what, value, f.unit, f.limit, f.inclusive);
        }
    }

private:
    // The figure's measure of the named run (the median over its
    // repetitions when it has several); false with `why` empty when the run
    // was filtered out.
    bool measure(const Figure& f, const std::string& name, double& value, std::string& why) const {
        const auto it = runs_.find(name);
        if (it == runs_.end()) return false;
        std::vector<double> values;
        for (const Run& run : it->second) {
            double one = 0;
            if (!measureOne(f, run, one, why)) return false;
            values.push_back(one);
        }
        std::sort(values.begin(), values.end());
        value = values[values.size() / 2];
        return true;
    }
    bool measureOne(const Figure& f, const Run& run, double& value, std::string& why) const {
        if (run.error_occurred) {
            why = "error: " + run.error_message;
            return false;
        }
        if (f.measure == "real_time" || f.measure == "cpu_time") {
            const double seconds = f.measure == "real_time" ? run.real_accumulated_time : run.cpu_accumulated_time;
            const double scale = f.unit == "ns" ? 1e9 : (f.unit == "us" ? 1e6 : 1e3);
            value = run.iterations ? seconds * scale / double(run.iterations) : 0;
            return true;
        }
        const auto counter = run.counters.find(f.measure);
        if (counter == run.counters.end()) {
            why = "no counter " + f.measure;
            return false;
        }
        value = counter->second.value;
        return true;
    }

    std::vector<Figure> figures_;
    std::map<std::string, std::vector<Run>> runs_;
};

// Initialize, run and shut down, then the figures' lines; false (nothing
// run) when an argument is not understood.
inline bool runBenchmarks(int& argc, char** argv, std::vector<Figure> figures) {
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return false;
    FigureReporter reporter(std::move(figures));
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    reporter.printFigures();
    return true;
}

}  // namespace velora::bench
