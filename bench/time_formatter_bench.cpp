// The conversation list formats one time text per row on every redraw.
#include "shared/utils/time_formatter.h"

#include "bench_report.h"

#include <benchmark/benchmark.h>

#include <QDateTime>

static void BM_FormatConversationTime(benchmark::State& state) {
    const qint64 now = QDateTime::currentSecsSinceEpoch();
    // Walks t from 400 days back to now in steps of an hour and a second, so both date and clock
    // time change between calls; after about 9,597 steps (34,560,000 s / 3601) it starts over,
    // never passing now.
    qint64 t = now - 400 * 86400;
    for (auto _ : state) {
        benchmark::DoNotOptimize(velora::TimeFormatter::formatConversationTime(t));
        t = (t + 3601 > now) ? now - 400 * 86400 : t + 3601;
    }
}
BENCHMARK(BM_FormatConversationTime);

int main(int argc, char** argv) {
    const bool ran = velora::bench::runBenchmarks(
        argc, argv, {{"BM_FormatConversationTime", "conversation time text", "real_time", "ns"}});
    return velora::bench::exitStatus(ran ? 0 : 1);
}
