// The cache pane reads the size of every cache kind when it opens: with
// 20,000 files in 60 day folders spread over the five kinds, the walk (run
// on a worker thread, as the pane runs it) must take under 300 ms. Reported
// as "mean_ms" and "worst_ms"; the program exits with 1 when the mean is
// over the limit.
#include "shared/media/media_storage_service.h"
#include "bench_application.h"
#include "bench_report.h"
#include "step_times.h"

#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QDate>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>
#include <QtConcurrent/QtConcurrentRun>

#include <algorithm>
#include <cstdio>

namespace {

constexpr int kFiles = 20000;
constexpr int kDays = 60;
constexpr double kLimitMs = 300.0;

double meanMs = 0;

void fillCache(const QString& root) {
    const QStringList kinds{"images", "videos", "audios", "files", "thumbnails"};
    const QDate first(2024, 1, 1);
    for (int i = 0; i < kFiles; ++i) {
        const QString folder = root + QLatin1Char('/') + kinds.at(i % kinds.size()) + QLatin1Char('/') +
                               first.addDays((i / kinds.size()) % kDays).toString(QStringLiteral("yyyy-MM-dd"));
        if (i < kinds.size() * kDays) QDir().mkpath(folder);
        QFile file(folder + QStringLiteral("/%1.bin").arg(i));
        if (file.open(QIODevice::WriteOnly)) file.write(QByteArray(64 + i % 512, 'x'));
    }
}

void BM_CacheSizeWalk(benchmark::State& state) {
    StepTimes times;
    for (auto _ : state) {
        QElapsedTimer timer;
        timer.start();
        auto walk = QtConcurrent::run([] { return velora::MediaStorageService::getCacheSizeByType(); });
        benchmark::DoNotOptimize(walk.result());
        const qint64 ns = timer.nsecsElapsed();
        times.add(ns);
    }
    meanMs = times.report(state);
}
BENCHMARK(BM_CacheSizeWalk)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
    QTemporaryDir home;
    qputenv("XDG_CACHE_HOME", home.path().toUtf8());
    velora::bench::Application<QCoreApplication> app(argc, argv);
    const std::optional<QString> root = velora::MediaStorageService::getStorageDir();
    if (!root) {
        std::fprintf(stderr, "no cache folder\n");
        return 1;
    }
    fillCache(*root);
    if (!velora::bench::runBenchmarks(argc, argv,
                                      {{"BM_CacheSizeWalk", "cache sizes: walk of 20,000 files", "mean_ms", "ms", kLimitMs}}))
        return 1;
    if (meanMs > kLimitMs) {
        std::fprintf(stderr, "cache size walk: %.2f ms on average, limit %.0f ms\n", meanMs, kLimitMs);
        return 1;
    }
    return velora::bench::exitStatus();
}
