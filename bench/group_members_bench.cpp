// The group members dialog regroups its whole list on every keyword change:
// with 2,000 members, a new keyword must give the filtered, grouped and sorted
// list and repaint it in under 16 ms (one frame). Reported as "mean_ms" and
// "worst_ms"; the program exits with 1 when the mean is over the limit.
#include "features/contacts/presentation/group_pages/desktop_group_members_page.h"
#include "features/contacts/presentation/providers/group_members_provider.h"
#include "platform/state/provider_container.h"
#include "bench_application.h"
#include "bench_report.h"
#include "step_times.h"

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QListView>

#include <algorithm>
#include <cstdio>

namespace {

constexpr int kMembers = 2000;
constexpr double kLimitMs = 16.0;

QList<velora::GroupMember> makeMembers() {
    const QStringList surnames{"王", "李", "张", "刘", "陈", "杨", "Anna", "ben", "Chloe", "7up", "曾", "欧阳"};
    QList<velora::GroupMember> out;
    out.reserve(kMembers);
    for (int i = 0; i < kMembers; ++i) {
        velora::GroupMember m;
        m.userID = QStringLiteral("user_%1").arg(i);
        m.nickName = surnames.at(i % surnames.size()) + QString::number(i);
        if (i % 4 == 0) m.nameCard = QStringLiteral("Card %1").arg(i);
        m.veloraId = QStringLiteral("velora_%1").arg(i * 7);
        m.role = i == 0 ? velora::GroupRoleType::owner
                        : (i < 6 ? velora::GroupRoleType::admin : velora::GroupRoleType::member);
        out.append(m);
    }
    return out;
}

double meanMs = 0;

void BM_KeywordChange(benchmark::State& state) {
    QWidget window;
    window.resize(900, 800);
    velora::ProviderContainer container(&window);
    velora::GroupMembersNotifier* members = container.read(velora::groupMembersProvider, QStringLiteral("g"));
    velora::GroupMembersState held;
    held.members = makeMembers();
    held.isLoading = true;  // the dialog starts no load of its own
    members->setState(held);
    window.show();
    auto* page = velora::DesktopGroupMembersPage::show(&window, QStringLiteral("g"), false);
    QCoreApplication::processEvents();

    const QStringList keywords{"a", "王", "card", "user_4", "VELORA_3", "1", "zz", ""};
    qsizetype k = 0;
    StepTimes times;
    for (auto _ : state) {
        QElapsedTimer timer;
        timer.start();
        members->search(keywords.at(k++ % keywords.size()));
        page->listView()->viewport()->repaint();
        const qint64 ns = timer.nsecsElapsed();
        times.add(ns);
    }
    meanMs = times.report(state);
}
BENCHMARK(BM_KeywordChange)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
    velora::bench::Application<QApplication> app(argc, argv);
    if (!velora::bench::runBenchmarks(argc, argv,
                                      {{"BM_KeywordChange", "group members dialog, 2,000 members: keyword change and repaint", "mean_ms", "ms", kLimitMs}}))
        return 1;
    if (meanMs > kLimitMs) {
        std::fprintf(stderr, "keyword change: %.2f ms on average, limit %.1f ms\n", meanMs, kLimitMs);
        return 1;
    }
    return velora::bench::exitStatus();
}
