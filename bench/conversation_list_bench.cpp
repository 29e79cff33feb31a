// The conversation list with 5,000 rows: one new message for one of them
// through addConversations, the way the IM core hands over an SDK update.
// The row that gets the message is the oldest each time, so it moves from
// the bottom to the top. State only: the list's redraw is measured with it
// once the list page exists.
#include "features/conversation/presentation/providers/conversation_provider.h"
#include "platform/chat_sdk/sdk_codes.h"

#include <benchmark/benchmark.h>

#include <QCoreApplication>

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

}  // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
