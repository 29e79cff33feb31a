// The conversation list with 1,000, 5,000 and 20,000 rows: one new message
// for one of them through addConversations, the way the IM core hands over an
// SDK update. The row that gets the message is the oldest each time, so it
// moves from the bottom to the top. Measured twice: the state alone, and the
// state with the list page watching it (the model following the row and a
// repaint of the list's viewport). The target for the whole step is below
// 1 ms of CPU at 5,000 rows, and at 20,000 rows within 0.1 ms of the figure
// at 1,000: the step's cost follows what changed, not the length of the list.
// The figures with the page are medians of seven runs; the difference is
// measured on pairs of steps (BM_NewMessageWithTheListPage20000Less1000).
#include "app/conversation_column/desktop_conversation_page.h"
#include "features/conversation/presentation/providers/conversation_provider.h"
#include "features/conversation/presentation/widgets/conversation_list_model.h"
#include "shared/preferences/font_size_provider.h"
#include "platform/chat_sdk/sdk_codes.h"
#include "platform/clock/clock.h"
#include "platform/state/provider_container.h"

#include "bench_application.h"
#include "bench_report.h"

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QListView>

#include <ctime>
#include <memory>

namespace {

using velora::ConversationNotifier;
using velora::SdkConversation;
using velora::SdkMessage;
using velora::SdkTextElem;

constexpr qint64 kStart = 1'700'000'000;

SdkConversation conversationWithMessage(int peer, qint64 timestamp) {
    const QString user = QStringLiteral("user%1").arg(peer);
    SdkConversation c;
    c.conversationID = QStringLiteral("c2c_") + user;
    c.type = velora::SDK_CONV_C2C;
    c.userID = user;
    c.showName = QStringLiteral("User %1").arg(peer);
    c.unreadCount = peer % 3;
    SdkMessage m;
    m.msgID = QStringLiteral("m%1_%2").arg(peer).arg(timestamp);
    m.sender = user;
    m.userID = user;
    m.timestamp = timestamp;
    m.elemType = velora::SDK_ELEM_TYPE_TEXT;
    m.textElem = SdkTextElem{QStringLiteral("message at %1").arg(timestamp)};
    c.lastMessage = m;
    return c;
}

void BM_NewMessageFor1Of(benchmark::State& state) {
    const int rows = int(state.range(0));
    ConversationNotifier list;
    QList<SdkConversation> all;
    for (int i = 0; i < rows; ++i) all.append(conversationWithMessage(i, kStart - i * 60));
    list.addConversations(all);
    if (list.state().conversations.size() != rows) state.SkipWithError("rows missing");

    qint64 now = kStart;
    int oldest = rows - 1;
    for (auto _ : state) {
        const QList<SdkConversation> update{conversationWithMessage(oldest, ++now)};
        list.addConversations(update);
        oldest = (oldest + rows - 1) % rows;
    }
    if (list.state().conversations.first().lastMessageTime->toSecsSinceEpoch() != now)
        state.SkipWithError("the updated row is not on top");
}
BENCHMARK(BM_NewMessageFor1Of)->Arg(1000)->Arg(5000)->Arg(20000)->Unit(benchmark::kMicrosecond);

// A list of `rows` conversations with the list page watching it, loaded
// already. Half a second after its first frame the page starts, on a timer
// of the Clock: a first load (nothing to do here), then the notices row on
// top of the list. The page is built on a clock of its own that never moves,
// so that start never comes; otherwise a later setup that turns the event
// loop for longer than that (the 20,000-row page built beside a 1,000-row
// one) would add the notices row to a page built before it. The steps run on
// the system clock.
struct PageWithList {
    explicit PageWithList(int rows) : rows(rows) {
        const velora::ScopedVirtualClock held(velora::Clock::instance().nowMs());
        container.read(velora::fontSizeProvider)->setState(1.0);
        list = container.read(velora::conversationProvider);
        QList<SdkConversation> all;
        for (int i = 0; i < rows; ++i) all.append(conversationWithMessage(i, kStart - i * 60));
        list->addConversations(all);
        list->setState(list->state().copyWith({.isInit = true, .hasMore = false}));
        page = std::make_unique<velora::DesktopConversationPage>(container, nullptr);
        page->resize(300, 700);
        page->show();
        QCoreApplication::processEvents();
        oldest = rows - 1;
    }
    bool complete() const { return page->model()->rowCount() == rows; }
    // One new message for the oldest row, and the repaint of what is in view.
    void step() {
        const QList<SdkConversation> update{conversationWithMessage(oldest, ++now)};
        list->addConversations(update);
        page->listView()->viewport()->repaint();
        oldest = (oldest + rows - 1) % rows;
    }
    bool updatedOnTop() const { return page->model()->conversationAt(0)->lastMessageTime->toSecsSinceEpoch() == now; }

    const int rows;
    velora::ProviderContainer container;
    ConversationNotifier* list = nullptr;
    std::unique_ptr<velora::DesktopConversationPage> page;
    qint64 now = kStart;
    int oldest = 0;
};

void BM_NewMessageFor1OfWithTheListPage(benchmark::State& state) {
    PageWithList setup(int(state.range(0)));
    if (!setup.complete()) state.SkipWithError("rows missing from the model");
    for (auto _ : state) setup.step();
    if (!setup.updatedOnTop()) state.SkipWithError("the updated row is not on top of the model");
}
BENCHMARK(BM_NewMessageFor1OfWithTheListPage)
    ->Arg(1000)
    ->Arg(5000)
    ->Arg(20000)
    ->Unit(benchmark::kMicrosecond)
    ->MeasureProcessCPUTime()
    // A step's time swings by a third from run to run on a shared machine:
    // each figure is the median of seven runs.
    ->Repetitions(7);

// The CPU a step costs at 20,000 rows less what it costs at 1,000, measured in
// pairs: each iteration steps both lists one after the other. The machine's
// own pace swings by a third from one second to the next, far more than the
// two sizes differ; steps a millisecond apart meet the same pace, runs
// measured apart would compare the swings.
double processCpuMs() {
    timespec t{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
    return double(t.tv_sec) * 1e3 + double(t.tv_nsec) / 1e6;
}

void BM_NewMessageWithTheListPage20000Less1000(benchmark::State& state) {
    PageWithList small(1000);
    PageWithList large(20000);
    if (!small.complete() || !large.complete()) state.SkipWithError("rows missing from the model");
    double smallMs = 0;
    double largeMs = 0;
    for (auto _ : state) {
        const double start = processCpuMs();
        small.step();
        const double between = processCpuMs();
        large.step();
        smallMs += between - start;
        largeMs += processCpuMs() - between;
    }
    if (!small.updatedOnTop() || !large.updatedOnTop())
        state.SkipWithError("the updated row is not on top of the model");
    const double steps = double(state.iterations());
    state.counters["difference_ms"] = steps > 0 ? (largeMs - smallMs) / steps : 0;
}
BENCHMARK(BM_NewMessageWithTheListPage20000Less1000)->Unit(benchmark::kMicrosecond)->Repetitions(7);

}  // namespace

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    velora::bench::Application<QApplication> app(argc, argv);
    const std::string page = "BM_NewMessageFor1OfWithTheListPage/";
    if (!velora::bench::runBenchmarks(
            argc, argv,
            {{"BM_NewMessageFor1Of/1000", "conversation list, 1,000 rows: a new message, state only", "real_time", "us"},
             {"BM_NewMessageFor1Of/5000", "conversation list, 5,000 rows: a new message, state only", "real_time", "us"},
             {"BM_NewMessageFor1Of/20000", "conversation list, 20,000 rows: a new message, state only", "real_time",
              "us"},
             {page + "1000", "conversation list, 1,000 rows: a new message with the list page (CPU)", "cpu_time", "ms"},
             {page + "5000", "conversation list, 5,000 rows: a new message with the list page (CPU)", "cpu_time", "ms",
              1.0},
             {page + "20000", "conversation list, 20,000 rows: a new message with the list page (CPU)", "cpu_time",
              "ms"},
             {"BM_NewMessageWithTheListPage20000Less1000",
              "conversation list: a new message with the page, 20,000 rows less 1,000 rows (CPU)", "difference_ms",
              "ms", 0.1, true}}))
        return 1;
    return velora::bench::exitStatus();
}
