// The contacts column with 5,000 friends: a new keyword must re-filter the
// list, rebuild the column's rows and repaint the visible part in under 16 ms
// (one frame). Reported as "mean_ms" and "worst_ms"; the program exits with 1
// when the mean is over the limit. Runs on the offscreen platform unless
// another is set.
#include "app/contacts_column/contacts_list_model.h"
#include "features/contacts/presentation/providers/contacts_provider.h"
#include "sample_friends.h"
#include "bench_application.h"
#include "bench_report.h"
#include "step_times.h"

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QListView>

#include <algorithm>
#include <cstdio>
#include <cstdlib>

namespace {

constexpr int kFriends = 5000;
constexpr double kLimitMs = 16.0;

double meanMs = 0;

void BM_KeywordChangeRepaint(benchmark::State& state) {
    const velora::ContactsState base(velora::bench::sampleFriends(kFriends), false, QString());
    QListView list;
    list.resize(320, 700);
    auto* model = new velora::ContactsListModel(&list);
    list.setModel(model);
    list.setItemDelegate(new velora::ContactsListDelegate(&list));
    list.setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    list.show();
    model->setState(base, true);
    list.viewport()->repaint();

    const QStringList keywords{"a", "王", "re", "user_4", "VELORA_3", "zz", "1", ""};
    qsizetype k = 0;
    StepTimes times;
    for (auto _ : state) {
        QElapsedTimer timer;
        timer.start();
        const velora::ContactsState next = base.copyWith(std::nullopt, keywords.at(k++ % keywords.size()));
        // What the page does on a change of the contact list state.
        const bool none = next.filteredContacts().isEmpty();
        model->setState(next, !none);
        list.doItemsLayout();
        list.viewport()->repaint();
        const qint64 ns = timer.nsecsElapsed();
        times.add(ns);
    }
    meanMs = times.report(state);
}
BENCHMARK(BM_KeywordChangeRepaint)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
    if (!qEnvironmentVariableIsSet("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    velora::bench::Application<QApplication> app(argc, argv);
    if (!velora::bench::runBenchmarks(argc, argv,
                                      {{"BM_KeywordChangeRepaint", "contacts column, 5,000 friends: keyword change and repaint", "mean_ms", "ms", kLimitMs}}))
        return 1;
    if (meanMs > kLimitMs) {
        std::fprintf(stderr, "keyword change and repaint: %.2f ms on average, limit %.1f ms\n", meanMs, kLimitMs);
        return 1;
    }
    return velora::bench::exitStatus();
}
