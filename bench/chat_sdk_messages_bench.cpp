// History paging and local search through the SDK client, against the
// chat-service core in process: a page of 20 from a conversation of 100,000
// messages, and keyword searches over those 100,000 messages.
#include "devserver/core/chat_core.h"
#include "devserver/core/conversation_store.h"
#include "devserver/core/friend_store.h"
#include "devserver/core/in_process_transport.h"
#include "devserver/core/message_store.h"
#include "devserver/core/sql.h"
#include "devserver/core/user_store.h"
#include "platform/chat_sdk/chat_sdk.h"

#include "bench_application.h"
#include "bench_report.h"

#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QCoroTask>
#include <QJsonDocument>
#include <QTemporaryDir>

#include <memory>

using namespace velora;
using namespace velora::devserver;

namespace {
// The checks further down are tied to this count: the needle search expects kMessages / 1000 hits,
// and the message IDs are padded to six digits, which holds up to a million messages.
constexpr int kMessages = 100000;
const QString kAlice = QStringLiteral("alice");
const QString kBob = QStringLiteral("bob");

// Sixteen words, to match the % 16 in textFor; that divisor has to change with the length of this
// list.
const char* const kWords[] = {"morning", "meeting", "lunch", "report", "budget", "train", "weekend", "photo",
                              "deadline", "coffee", "project", "review", "holiday", "client", "invoice", "draft"};

// A text of a few words; one message in a thousand mentions the needle.
QString textFor(int i) {
    QString t = QStringLiteral("message %1:").arg(i);
    // Since 13 is odd, the five indices of one message are distinct: message 0 takes 0, 13, 10, 7
    // and 4, so morning, client, project, photo and budget. The texts repeat every 16 messages, so
    // a given word is in 5 of 16 of them, 31,250 of 100,000.
    for (int w = 0; w < 5; ++w) t += QLatin1Char(' ') + QLatin1String(kWords[(i * 7 + w * 13) % 16]);
    // The searches ask for the lower-case "needle", so their expected counts hold only if matching
    // ignores case. Every multiple of 1000 is also a multiple of 10, so all the needles sit in
    // rich text messages and none in plain ones.
    if (i % 1000 == 0) t += QStringLiteral(" Needle");
    return t;
}

// The sdk's transports refer to the core by plain reference, so the core has to outlive the sdk;
// ids holds the message IDs in seeding order, index i for message i.
struct World {
    QTemporaryDir dir;
    std::unique_ptr<ChatCore> core;
    std::unique_ptr<ChatSdk> sdk;
    QStringList ids;
};

// Seeds on the first call and returns the same world afterwards. The benchmarks call it ahead of
// their timing loops, which keeps the seeding out of the figures. The first call must come after
// main has built the application, because waitFor runs an event loop. The world is not deleted, so
// none of its destructors run after that application is gone.
World* world() {
    static World* w = [] {
        auto* w = new World;
        CoreConfig config;
        config.appID = 1400000001;
        config.secret = QByteArrayLiteral("bench-secret-0123456789abcdef");
        config.databasePath = w->dir.filePath(QStringLiteral("chat.sqlite"));
        w->core = std::make_unique<ChatCore>(config);
        if (!w->core->open()) qFatal("chat core failed to open");
        ChatCore& core = *w->core;
        UserStore(core).upsert({kAlice, QStringLiteral("Alice"), {}, {}, 0, {}});
        UserStore(core).upsert({kBob, QStringLiteral("Bob"), {}, {}, 0, {}});
        FriendStore(core).makeFriends(kAlice, kBob);

        // Seeds the conversation as the send operation stores messages:
        // message rows, the hooks of the other areas, the conversations.
        MessageStore store(core);
        // One transaction spans the whole seeding, as SQLite would otherwise commit every
        // statement by itself. It is committed before the client exists.
        SqlTransaction tx(core.database());
        const qint64 start = 1'700'000'000;
        const QStringList participants{kAlice, kBob};
        for (int i = 0; i < kMessages; ++i) {
            StoredMessage m;
            // Zero padding makes the IDs sort as text in seeding order, from m000000 to m099999.
            m.msgID = QStringLiteral("m%1").arg(i, 6, 10, QLatin1Char('0'));
            m.sender = i % 2 ? kAlice : kBob;
            m.receiver = i % 2 ? kBob : kAlice;
            m.thread = MessageStore::c2cThread(kAlice, kBob);
            // Messages 0, 1 and 2 share the first second, 3, 4 and 5 the next. A page of 20 can
            // therefore end inside a second, where the timestamp alone doesn't settle the order.
            m.timestamp = start + i / 3;  // colliding seconds
            if (i % 10 == 0) {
                const QJsonObject payload{{QStringLiteral("type"), QStringLiteral("richText")},
                                          {QStringLiteral("pieces"),
                                           QJsonArray{QJsonObject{{QStringLiteral("type"), QStringLiteral("text")},
                                                                  {QStringLiteral("text"), textFor(i)}}}}};
                m.elemType = 2;
                m.elements = QJsonObject{
                    {QStringLiteral("customElem"),
                     QJsonObject{{QStringLiteral("data"),
                                  QString::fromUtf8(QJsonDocument(payload).toJson(QJsonDocument::Compact))},
                                 {QStringLiteral("desc"), QStringLiteral("[混合消息]")},
                                 {QStringLiteral("extension"), QString()}}}};
            } else {
                m.elemType = 1;
                m.elements = QJsonObject{{QStringLiteral("textElem"), QJsonObject{{QStringLiteral("text"), textFor(i)}}}};
            }
            if (!store.insert(m)) qFatal("seeding failed");
            for (const auto& fn : core.hooks().messageStored) fn(m, participants);
            // The conversation rows are written once, from the newest message, one for each side
            // with the other as its peer.
            if (i == kMessages - 1) {
                ConversationStore(core).onMessage(kAlice, 1, kBob, m.msgID, m.timestamp, m.sender);
                ConversationStore(core).onMessage(kBob, 1, kAlice, m.msgID, m.timestamp, m.sender);
            }
            w->ids << m.msgID;
        }
        if (!tx.commit()) qFatal("seeding failed");

        // The factory keeps a plain pointer, which stays valid because the world is not freed.
        ChatCore* corePtr = w->core.get();
        w->sdk = std::make_unique<ChatSdk>(
            [corePtr]() -> std::unique_ptr<SdkTransport> { return std::make_unique<InProcessTransport>(*corePtr); });
        QCoro::waitFor(w->sdk->base().initSdk(config.appID, SDK_LOG_NONE, nullptr));
        const SdkCode login = QCoro::waitFor(w->sdk->base().login(kAlice, core.issueUserSig(kAlice, 86400)));
        if (!login.ok()) qFatal("login failed");
        return w;
    }();
    return w;
}

void BM_HistoryPageOf20(benchmark::State& state) {
    World* w = world();
    // The newest page (no anchor), and pages further back.
    const QStringList anchors{QString(), w->ids.at(kMessages / 2), w->ids.at(100)};
    // Successive iterations rotate through the three anchors, so the reported time mixes them.
    // Message 100 still has 100 older ones, enough for a full page of 20.
    int i = 0;
    for (auto _ : state) {
        const auto r = QCoro::waitFor(w->sdk->messages().getHistoryMessageList(
            20, SDK_GET_CLOUD_OLDER_MSG, kBob, {}, anchors.at(i++ % anchors.size())));
        if (!r.hasData() || r.data->size() != 20) state.SkipWithError("short page");
        benchmark::DoNotOptimize(r);
    }
}
BENCHMARK(BM_HistoryPageOf20)->Unit(benchmark::kMillisecond);

void BM_SearchAllConversations(benchmark::State& state) {
    World* w = world();
    SdkMessageSearchParam p;
    p.keywordList = {state.range(0) ? QStringLiteral("needle") : QStringLiteral("deadline")};
    p.pageSize = 10;
    for (auto _ : state) {
        const auto r = QCoro::waitFor(w->sdk->messages().searchLocalMessages(p));
        // Without a conversation ID the total counts conversations with a hit, not messages, and
        // only one is seeded; it is 1 for either keyword.
        if (!r.hasData() || r.data->totalCount != 1) state.SkipWithError("search failed");
        benchmark::DoNotOptimize(r);
    }
}
// 1: a rare keyword (100 hits); 0: a common one (tens of thousands).
BENCHMARK(BM_SearchAllConversations)->Arg(1)->Arg(0)->Unit(benchmark::kMillisecond);

void BM_SearchOneConversationPage(benchmark::State& state) {
    World* w = world();
    SdkMessageSearchParam p;
    p.keywordList = {QStringLiteral("needle")};
    p.conversationID = QStringLiteral("c2c_bob");
    p.pageSize = 20;
    for (auto _ : state) {
        const auto r = QCoro::waitFor(w->sdk->messages().searchLocalMessages(p));
        // With a conversation ID the total counts matching messages, 100 here, although a page
        // carries at most 20 of them.
        if (!r.hasData() || r.data->totalCount != kMessages / 1000) state.SkipWithError("search failed");
        benchmark::DoNotOptimize(r);
    }
}
BENCHMARK(BM_SearchOneConversationPage)->Unit(benchmark::kMillisecond);
}  // namespace

int main(int argc, char** argv) {
    // The SDK's device-local store goes to a private data folder.
    QTemporaryDir home;
    // Must be set before the SDK is first created, which happens lazily in world().
    qputenv("XDG_DATA_HOME", home.path().toUtf8());
    bench::Application<QCoreApplication> app(argc, argv);
    // The names have to match the registered benchmarks, with the argument after the slash where
    // there is one.
    if (!velora::bench::runBenchmarks(argc, argv,
                                      {{"BM_HistoryPageOf20", "SDK: history page of 20 from 100,000 messages", "real_time", "ms"},
                  {"BM_SearchAllConversations/1", "SDK: search of 100,000 messages, rare keyword", "real_time", "ms"},
                  {"BM_SearchAllConversations/0", "SDK: search of 100,000 messages, common keyword", "real_time", "ms"},
                  {"BM_SearchOneConversationPage", "SDK: search page in one conversation of 100,000", "real_time", "ms"}}))
        return 1;
    return velora::bench::exitStatus();
}
