// The global search against the chat-service core in process: 100,000 local
// messages over 100 one-to-one chats, 1,000 friends and 100 joined groups.
// Measures a search from its start to the first stored hits, and to the end
// of all three scopes.
#include "im/im_managers/im_sdk.h"
#include "devserver/core/chat_core.h"
#include "devserver/core/conversation_store.h"
#include "devserver/core/in_process_transport.h"
#include "devserver/core/message_store.h"
#include "devserver/core/sql.h"
#include "devserver/core/user_store.h"
#include "features/contacts/presentation/providers/contacts_provider.h"
#include "features/contacts/presentation/providers/groups_provider.h"
#include "features/search/presentation/providers/search_provider.h"
#include "platform/chat_sdk/chat_sdk.h"
#include "platform/state/provider_container.h"

#include "bench_application.h"
#include "bench_report.h"

#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QCoroTask>
#include <QJsonObject>
#include <QTemporaryDir>

#include <memory>

using namespace velora;
using namespace velora::devserver;

namespace {
// Divided evenly, this gives each of the 100 chats 1,000 messages.
constexpr int kMessages = 100000;
constexpr int kPeers = 100;
constexpr int kContacts = 1000;
constexpr int kGroups = 100;
const QString kAlice = QStringLiteral("alice");

// What both benchmarks share, built once. The SDK's transports refer to the core, so the core is
// declared before the SDK and would be destroyed after it.
struct World {
    QTemporaryDir dir;
    std::unique_ptr<ChatCore> core;
    std::unique_ptr<ChatSdk> sdk;
    ProviderContainer container;
};

// Built on the first call and reused by later ones, so the seeding is paid once. It waits on
// coroutines, which needs a running event loop: call it only after main has created the
// application object.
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
        for (int p = 0; p < kPeers; ++p)
            UserStore(core).upsert({QStringLiteral("peer%1").arg(p), QStringLiteral("Peer %1").arg(p), {}, {}, 0, {}});

        // One message in 500 holds the keyword: 200 hits over the 100 chats.
        MessageStore store(core);
        // One transaction spans all the inserts, so the seed is committed once rather than message
        // by message.
        SqlTransaction tx(core.database());
        for (int i = 0; i < kMessages; ++i) {
            const QString peer = QStringLiteral("peer%1").arg(i % kPeers);
            StoredMessage m;
            // Padded to six digits, so ids sort as text in the order of i: 42 becomes m000042, and
            // the last is m099999.
            m.msgID = QStringLiteral("m%1").arg(i, 6, 10, QLatin1Char('0'));
            // kPeers is even, so i and the peer's number are odd or even together: Alice sends
            // everything in peer1's chat (i = 1, 101, 201) and receives everything in peer2's.
            m.sender = i % 2 ? kAlice : peer;
            m.receiver = i % 2 ? peer : kAlice;
            m.thread = MessageStore::c2cThread(kAlice, peer);
            m.timestamp = 1'700'000'000 + i;
            m.elemType = 1;
            const QString text = QStringLiteral("message %1 about the weekly report").arg(i) +
                                 (i % 500 == 0 ? QStringLiteral(" with Annabel") : QString());
            m.elements = QJsonObject{{QStringLiteral("textElem"), QJsonObject{{QStringLiteral("text"), text}}}};
            if (!store.insert(m)) qFatal("seeding failed");
            // The hooks are run here for each seeded message, with both parties of the chat, so
            // that what listens for stored messages sees these too.
            for (const auto& fn : core.hooks().messageStored) fn(m, {kAlice, peer});
            // The last kPeers messages meet each peer exactly once (99,900 is peer0, 99,999 is
            // peer99), so each chat gets one conversation update, carrying its newest message.
            if (i >= kMessages - kPeers) ConversationStore(core).onMessage(kAlice, 1, peer, m.msgID, m.timestamp, m.sender);
        }
        if (!tx.commit()) qFatal("seeding failed");

        ChatCore* corePtr = w->core.get();
        // The factory keeps a plain pointer to the core, which World owns, so the core has to stay
        // in place for as long as the SDK may ask for a transport.
        w->sdk = std::make_unique<ChatSdk>(
            [corePtr]() -> std::unique_ptr<SdkTransport> { return std::make_unique<InProcessTransport>(*corePtr); });
        QCoro::waitFor(w->sdk->base().initSdk(config.appID, SDK_LOG_NONE, nullptr));
        if (!QCoro::waitFor(w->sdk->base().login(kAlice, core.issueUserSig(kAlice, 86400))).ok()) qFatal("login failed");
        setImSdkForTests(w->sdk.get());

        // Friends and joined groups as their lists hold them; every group's
        // name misses the keyword, so every search fetches its members.
        QList<Contact> contacts;
        // Every hundredth friend is an Anna, from Anna 0 to Anna 900: ten names with the keyword
        // among 1,000.
        for (int i = 0; i < kContacts; ++i) {
            Contact c;
            c.userID = QStringLiteral("friend%1").arg(i);
            c.nickName = i % 100 == 0 ? QStringLiteral("Anna %1").arg(i) : QStringLiteral("Friend %1").arg(i);
            contacts.append(c);
        }
        w->container.read(contactsProvider)->setState(ContactsState(contacts, false, QString()));
        GroupsState groups;
        for (int i = 0; i < kGroups; ++i) {
            Group g;
            // Eight characters for each id: group 42 becomes 50000042.
            g.groupID = QStringLiteral("5%1").arg(i, 7, 10, QLatin1Char('0'));
            g.groupName = QStringLiteral("Team %1").arg(i);
            g.role = GroupRoleType::member;
            groups.groups.append(g);
        }
        w->container.read(groupsProvider)->setState(groups);
        return w;
    }();
    return w;
}

// `done` decides when the running search has got far enough.
template <typename Done>
void runSearches(benchmark::State& state, Done done) {
    // Fetched before the timed loop, so seeding and login don't count towards the first iteration.
    World* w = world();
    SearchNotifier* search = w->container.read(searchProvider);
    for (auto _ : state) {
        // Drops the previous iteration's results; otherwise `done` could be met by them before the
        // new search has found anything.
        search->clearSearch();
        // The search advances while the loop below turns the event loop. That loop has no time
        // limit, so `done` must be a state this keyword reaches with the seeded data.
        auto task = search->search(QStringLiteral("anna"));
        while (!done(search->state())) QCoreApplication::processEvents();
        state.PauseTiming();
        // `done` may come while other scopes are still running. The rest is finished here, off the
        // clock, so that no search overlaps the next iteration's.
        QCoro::waitFor(std::move(task));
        state.ResumeTiming();
    }
}

void BM_SearchToFirstHits(benchmark::State& state) {
    runSearches(state, [](const SearchState& s) { return s.hasAnyResults(); });
}
BENCHMARK(BM_SearchToFirstHits)->Unit(benchmark::kMillisecond);

void BM_SearchToAllScopes(benchmark::State& state) {
    // Relies on search() setting isSearching before it first hands control back; set any later,
    // the wait would end at once and time nothing.
    runSearches(state, [](const SearchState& s) { return !s.isSearching; });
}
BENCHMARK(BM_SearchToAllScopes)->Unit(benchmark::kMillisecond);
}  // namespace

int main(int argc, char** argv) {
    QTemporaryDir home;
    // Set before the application and the SDK exist, so that whatever looks up the data folder
    // finds this run's own. The core's database lies apart, in World's folder.
    qputenv("XDG_DATA_HOME", home.path().toUtf8());
    bench::Application<QCoreApplication> app(argc, argv);
    // The first field of each row has to match the name of a benchmark function above. Neither row
    // gives a limit, so these times are reported without a target.
    if (!velora::bench::runBenchmarks(argc, argv,
                                      {{"BM_SearchToFirstHits", "global search, 100,000 messages: to the first hits", "real_time", "ms"},
                  {"BM_SearchToAllScopes", "global search, 100,000 messages: all three scopes", "real_time", "ms"}}))
        return 1;
    return velora::bench::exitStatus();
}
