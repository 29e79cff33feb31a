// The friend picker filters on every keystroke: with 5,000 friends, a new
// keyword must give the filtered list, the letter groups and the sorted
// letters in under 5 ms. Reported as "mean_ms" and "worst_ms"; the program
// exits with 1 when the mean is over the limit.
#include "features/contacts/presentation/providers/contacts_provider.h"
#include "sample_friends.h"
#include "bench_application.h"
#include "bench_report.h"
#include "step_times.h"

#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QElapsedTimer>

#include <algorithm>
#include <cstdio>

namespace {

constexpr int kFriends = 5000;
constexpr double kLimitMs = 5.0;

double meanMs = 0;

void BM_KeywordChange(benchmark::State& state) {
    const velora::ContactsState base(velora::bench::sampleFriends(kFriends), false, QString());
    const QStringList keywords{"a", "王", "re", "user_4", "VELORA_3", "full", "zz", "1", ""};
    qsizetype k = 0;
    StepTimes times;
    for (auto _ : state) {
        QElapsedTimer timer;
        timer.start();
        const velora::ContactsState next = base.copyWith(std::nullopt, keywords.at(k++ % keywords.size()));
        benchmark::DoNotOptimize(next.filteredContacts());
        benchmark::DoNotOptimize(next.groupedContacts());
        benchmark::DoNotOptimize(next.sortedInitials());
        const qint64 ns = timer.nsecsElapsed();
        times.add(ns);
    }
    meanMs = times.report(state);
}
BENCHMARK(BM_KeywordChange)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
    velora::bench::Application<QCoreApplication> app(argc, argv);
    if (!velora::bench::runBenchmarks(argc, argv,
                                      {{"BM_KeywordChange", "friend filter, 5,000 friends: keyword change", "mean_ms", "ms", kLimitMs}}))
        return 1;
    if (meanMs > kLimitMs) {
        std::fprintf(stderr, "keyword change: %.2f ms on average, limit %.1f ms\n", meanMs, kLimitMs);
        return 1;
    }
    return velora::bench::exitStatus();
}
