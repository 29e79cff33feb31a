// The conversation list with 1,000, 5,000 and 20,000 rows: one new message
// for one of them through addConversations, the way the IM core hands over an
// SDK update. The row that gets the message is the oldest each time, so it
// moves from the bottom to the top. Measured twice: the state alone, and the
// state with the list page watching it (the model following the row and a
// repaint of the list's viewport). The target for the whole step is below
// 1 ms of CPU at 5,000 rows, and at 20,000 rows within 0.1 ms of the figure
// at 1,000: the step's cost follows what changed, not the length of the list.
// The figures with the page are medians of seven runs.
#include "app/conversation_column/desktop_conversation_page.h"
#include "features/conversation/presentation/providers/conversation_provider.h"
#include "features/conversation/presentation/widgets/conversation_list_model.h"
#include "shared/preferences/font_size_provider.h"
#include "platform/chat_sdk/sdk_codes.h"
#include "platform/state/provider_container.h"

#include "bench_report.h"

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QListView>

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

void BM_NewMessageFor1OfWithTheListPage(benchmark::State& state) {
    const int rows = int(state.range(0));
    velora::ProviderContainer container;
    container.read(velora::fontSizeProvider)->setState(1.0);
    ConversationNotifier* list = container.read(velora::conversationProvider);
    QList<SdkConversation> all;
    for (int i = 0; i < rows; ++i) all.append(conversationWithMessage(i, kStart - i * 60));
    list->addConversations(all);
    // Loaded already: the page's start sequence finds nothing to do.
    list->setState(list->state().copyWith({.isInit = true, .hasMore = false}));

    velora::DesktopConversationPage page(container, nullptr);
    page.resize(300, 700);
    page.show();
    QCoreApplication::processEvents();
    if (page.model()->rowCount() != rows) state.SkipWithError("rows missing from the model");
    QWidget* viewport = page.listView()->viewport();

    qint64 now = kStart;
    int oldest = rows - 1;
    for (auto _ : state) {
        const QList<SdkConversation> update{conversationWithMessage(oldest, ++now)};
        list->addConversations(update);
        viewport->repaint();
        oldest = (oldest + rows - 1) % rows;
    }
    if (page.model()->conversationAt(0)->lastMessageTime->toSecsSinceEpoch() != now)
        state.SkipWithError("the updated row is not on top of the model");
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

}  // namespace

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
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
             {page + "20000", "conversation list: a new message with the page, 20,000 rows less 1,000 rows (CPU)",
              "cpu_time", "ms", 0.1, true, page + "1000"}}))
        return 1;
    return 0;
}
