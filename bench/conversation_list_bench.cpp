// The conversation list with 5,000 rows: one new message for one of them
// through addConversations, the way the IM core hands over an SDK update.
// The row that gets the message is the oldest each time, so it moves from
// the bottom to the top. Measured twice: the state alone, and the state with
// the list page watching it (the model's diff and a repaint of the list's
// viewport); the target for the whole step is below 1 ms of CPU.
#include "features/conversation/presentation/pages/desktop/desktop_conversation_page.h"
#include "features/conversation/presentation/providers/conversation_provider.h"
#include "features/conversation/presentation/widgets/conversation_list_model.h"
#include "features/settings/presentation/providers/font_size_provider.h"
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

constexpr int kRows = 5000;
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

void BM_NewMessageFor1Of5000(benchmark::State& state) {
    ConversationNotifier list;
    QList<SdkConversation> all;
    for (int i = 0; i < kRows; ++i) all.append(conversationWithMessage(i, kStart - i * 60));
    list.addConversations(all);
    if (list.state().conversations.size() != kRows) state.SkipWithError("rows missing");

    qint64 now = kStart;
    int oldest = kRows - 1;
    for (auto _ : state) {
        const QList<SdkConversation> update{conversationWithMessage(oldest, ++now)};
        list.addConversations(update);
        oldest = (oldest + kRows - 1) % kRows;
    }
    if (list.state().conversations.first().lastMessageTime->toSecsSinceEpoch() != now)
        state.SkipWithError("the updated row is not on top");
}
BENCHMARK(BM_NewMessageFor1Of5000)->Unit(benchmark::kMicrosecond);

void BM_NewMessageFor1Of5000WithTheListPage(benchmark::State& state) {
    velora::ProviderContainer container;
    container.read(velora::fontSizeProvider)->setState(1.0);
    ConversationNotifier* list = container.read(velora::conversationProvider);
    QList<SdkConversation> all;
    for (int i = 0; i < kRows; ++i) all.append(conversationWithMessage(i, kStart - i * 60));
    list->addConversations(all);
    // Loaded already: the page's start sequence finds nothing to do.
    list->setState(list->state().copyWith({.isInit = true, .hasMore = false}));

    velora::DesktopConversationPage page(container, nullptr);
    page.resize(300, 700);
    page.show();
    QCoreApplication::processEvents();
    if (page.model()->rowCount() != kRows) state.SkipWithError("rows missing from the model");
    QWidget* viewport = page.listView()->viewport();

    qint64 now = kStart;
    int oldest = kRows - 1;
    for (auto _ : state) {
        const QList<SdkConversation> update{conversationWithMessage(oldest, ++now)};
        list->addConversations(update);
        viewport->repaint();
        oldest = (oldest + kRows - 1) % kRows;
    }
    if (page.model()->conversationAt(0)->lastMessageTime->toSecsSinceEpoch() != now)
        state.SkipWithError("the updated row is not on top of the model");
}
BENCHMARK(BM_NewMessageFor1Of5000WithTheListPage)->Unit(benchmark::kMicrosecond)->MeasureProcessCPUTime();

}  // namespace

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    if (!velora::bench::runBenchmarks(argc, argv,
                                      {{"BM_NewMessageFor1Of5000", "conversation list, 5,000 rows: a new message, state only", "real_time", "us"},
                  {"BM_NewMessageFor1Of5000WithTheListPage", "conversation list, 5,000 rows: a new message with the list page (CPU)",
                   "cpu_time", "ms", 1.0}}))
        return 1;
    return 0;
}
