// The chat page of a signed-in user with 1,000 conversations, one of them a
// one-to-one chat of 10,000 messages of mixed kinds (texts with links, long
// texts, images and videos whose media lie in the media cache, files, voice,
// rich text, quotes, revoked messages and merged records), against the
// chat-service core in process. The window holds the conversation list
// (320 px) beside the chat pane (880 × 900).
//
// - BM_OpenChat: from the navigation to the chat's route until its newest
//   messages are in view and painted (target < 100 ms); the first open of
//   the process and the later ones; the resident memory with the chat open.
// - BM_ScrollWholeChat: every message loaded into the page, then a tour over
//   all 10,000 rows: jumps to places spread from the newest row to the
//   oldest and 60-px steps at each, each step a scroll, the page's
//   reactions, a synchronous paint and the events it posted (target: every
//   step under 16 ms; the p99 and the worst are reported); the resident
//   memory with all rows loaded (target ≤ 100 MB).
// - Then a read of the whole chat a viewport at a time, to the oldest message
//   and back to the newest, every row shown: the resident memory at the
//   oldest and back at the newest (target ≤ 120 MB).
// - BM_LocateOldestHit: the oldest hit of a search of the chat for "短消息"
//   (its 10th message) opened as the search page opens a hit, from the tap
//   until the hit's row is in view and painted (target: the chat-open bound,
//   < 100 ms); first and worst of 5.
// - Both memory figures also without what the in-process core's opening and
//   seeding added to the process (its stores and caches hold the seeded
//   data, which a real client leaves to the service's process).
//
// The data comes from one seeding step (World::seed) run on the core before
// the client signs in; the default builds it in the core's stores directly.
#include "im/im_managers/im_sdk.h"
#include "core/storage/login_response.h"
#include "core/storage/user_storage.h"
#include "devserver/core/chat_core.h"
#include "devserver/core/conversation_store.h"
#include "devserver/core/friend_store.h"
#include "devserver/core/in_process_transport.h"
#include "devserver/core/message_store.h"
#include "devserver/core/sql.h"
#include "devserver/core/user_store.h"
#include "features/chat/presentation/pages/desktop/desktop_chat_page.h"
#include "features/chat/presentation/pages/desktop/desktop_message_list.h"
#include "features/chat/presentation/providers/chat_provider.h"
#include "features/chat/presentation/providers/chat_state_install.h"
#include "features/chat/presentation/widgets/message_row/message_list_model.h"
#include "shared/services/page_locations.h"
#include "app/conversation_column/desktop_conversation_page.h"
#include "features/conversation/presentation/providers/conversation_provider.h"
#include "features/conversation/presentation/providers/conversation_state_install.h"
#include "features/profile/presentation/providers/user_info_provider.h"
#include "platform/chat_sdk/chat_sdk.h"
#include "platform/chat_sdk/sdk_codes.h"
#include "platform/chat_sdk/sdk_search.h"
#include "platform/router/router.h"
#include "platform/state/provider_container.h"
#include "shared/widgets/positioned_list/positioned_list.h"

#include "bench_report.h"
#include "client_world.h"
#include "chat_window_support.h"
#include "message_bench_support.h"
#include "traced_transport.h"

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QCoroTask>
#include <QDir>
#include <QElapsedTimer>
#include <QEvent>
#include <QHBoxLayout>
#include <QImage>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>
#include <QWidget>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <memory>
#include <vector>

using namespace velora;
using namespace velora::devserver;

namespace {

constexpr qint64 kAppID = 1400000001;
constexpr int kConversations = 1000;
constexpr int kMessages = 10000;
constexpr int kStep = 60;
// The scroll tour: 40 places from the newest row to the oldest, 40 steps at
// each.
constexpr int kRegions = 40;
constexpr int kStepsPerRegion = 40;
constexpr qint64 kStart = 1'700'000'000;
const QString kAlice = QStringLiteral("alice");
const QString kBob = QStringLiteral("bob");
const QString kBobChat = QStringLiteral("c2c_bob");

QString compactJson(const QJsonObject& o) { return QString::fromUtf8(QJsonDocument(o).toJson(QJsonDocument::Compact)); }

// Message i of the big chat, as its sender's client would have stored it.
StoredMessage mixedMessage(int i, qint64 timestamp, const QImage& picture) {
    StoredMessage m;
    m.msgID = QStringLiteral("b%1").arg(i, 5, 10, QLatin1Char('0'));
    const bool mine = i % 3 == 0;
    m.sender = mine ? kAlice : kBob;
    m.receiver = mine ? kBob : kAlice;
    m.senderNickName = mine ? QStringLiteral("Alice") : QStringLiteral("Bob");
    m.thread = MessageStore::c2cThread(kAlice, kBob);
    m.timestamp = timestamp;
    m.elemType = SDK_ELEM_TYPE_TEXT;
    const auto text = [&m](const QString& t) {
        m.elements = QJsonObject{{QStringLiteral("textElem"), QJsonObject{{QStringLiteral("text"), t}}}};
    };
    switch (i % 12) {
    case 0: text(QStringLiteral("看看这个链接 https://example.com/page?id=%1 还有 www.example.org").arg(i)); break;
    case 1:
        text(QStringLiteral("这是一段很长的消息，用来测试换行与测量。The quick brown fox jumps over the lazy dog. ")
                 .repeated(8));
        break;
    case 2:
        m.elemType = SDK_ELEM_TYPE_IMAGE;
        m.elements = QJsonObject{
            {QStringLiteral("imageElem"),
             QJsonObject{{QStringLiteral("imageList"),
                          QJsonArray{QJsonObject{{QStringLiteral("type"), 0},
                                                 {QStringLiteral("url"), QStringLiteral("https://media.invalid/i%1.jpg").arg(i)},
                                                 {QStringLiteral("width"), 320},
                                                 {QStringLiteral("height"), 240},
                                                 {QStringLiteral("size"), 20000}}}}}}};
        bench::cacheMedia(QStringLiteral("images"), m.msgID, QStringLiteral("https://media.invalid/i%1.jpg").arg(i),
                          timestamp, QStringLiteral("jpg"), picture);
        break;
    case 3:
        m.elemType = SDK_ELEM_TYPE_VIDEO;
        m.elements = QJsonObject{
            {QStringLiteral("videoElem"),
             QJsonObject{{QStringLiteral("videoUrl"), QStringLiteral("https://media.invalid/v%1.mp4").arg(i)},
                         {QStringLiteral("snapshotUrl"), QStringLiteral("https://media.invalid/c%1.jpg").arg(i)},
                         {QStringLiteral("duration"), 12},
                         {QStringLiteral("videoSize"), 1200000},
                         {QStringLiteral("snapshotWidth"), 320},
                         {QStringLiteral("snapshotHeight"), 240}}}};
        bench::cacheMedia(QStringLiteral("thumbnails"), m.msgID, QStringLiteral("https://media.invalid/c%1.jpg").arg(i),
                          timestamp, QStringLiteral("jpg"), picture);
        break;
    case 4:
        m.elemType = SDK_ELEM_TYPE_FILE;
        m.elements = QJsonObject{
            {QStringLiteral("fileElem"),
             QJsonObject{{QStringLiteral("url"), QStringLiteral("https://media.invalid/f%1.pdf").arg(i)},
                         {QStringLiteral("fileName"), QStringLiteral("report-%1.pdf").arg(i)},
                         {QStringLiteral("fileSize"), 123456}}}};
        break;
    case 5:
        m.elemType = SDK_ELEM_TYPE_SOUND;
        m.elements = QJsonObject{
            {QStringLiteral("soundElem"),
             QJsonObject{{QStringLiteral("url"), QStringLiteral("https://media.invalid/a%1.m4a").arg(i)},
                         {QStringLiteral("duration"), 7},
                         {QStringLiteral("dataSize"), 20000}}}};
        break;
    case 6: {
        const QJsonObject piece{{QStringLiteral("type"), QStringLiteral("text")},
                                {QStringLiteral("text"), QStringLiteral("富文本消息 %1，带有多段文字。").arg(i)}};
        const QJsonObject payload{{QStringLiteral("type"), QStringLiteral("richText")},
                                  {QStringLiteral("pieces"), QJsonArray{piece, piece}}};
        m.elemType = SDK_ELEM_TYPE_CUSTOM;
        m.elements = QJsonObject{{QStringLiteral("customElem"),
                                  QJsonObject{{QStringLiteral("data"), compactJson(payload)},
                                              {QStringLiteral("desc"), QStringLiteral("[混合消息]")},
                                              {QStringLiteral("extension"), QString()}}}};
        break;
    }
    case 7:
        text(QStringLiteral("回复上一条"));
        m.cloudCustomData = compactJson(QJsonObject{
            {QStringLiteral("quote"),
             QJsonObject{{QStringLiteral("messageID"), QStringLiteral("b%1").arg(i - 1, 5, 10, QLatin1Char('0'))},
                         {QStringLiteral("text"), QStringLiteral("被引用的消息")},
                         {QStringLiteral("senderNickname"), QStringLiteral("Bob")},
                         {QStringLiteral("messageType"), 1}}}});
        break;
    case 8:
        text(QStringLiteral("revoked"));
        m.status = SDK_MSG_STATUS_LOCAL_REVOKED;
        break;
    case 9:
        m.elemType = SDK_ELEM_TYPE_MERGER;
        m.elements = QJsonObject{
            {QStringLiteral("mergerElem"),
             QJsonObject{{QStringLiteral("title"), QStringLiteral("聊天记录")},
                         {QStringLiteral("abstractList"),
                          QJsonArray{QStringLiteral("Alice: 你好"), QStringLiteral("Bob: 在的")}}}}};
        break;
    default: text(QStringLiteral("短消息 %1").arg(i)); break;
    }
    return m;
}

// The default seeding: alice, bob and 999 further peers; one message from
// each peer, and the 10,000 messages with bob, newest last.
bool seedInProcess(ChatCore& core) {
    UserStore users(core);
    if (!users.upsert({kAlice, QStringLiteral("Alice"), {}, {}, 0, {}}) ||
        !users.upsert({kBob, QStringLiteral("Bob"), {}, {}, 0, {}}))
        return false;
    if (!FriendStore(core).makeFriends(kAlice, kBob)) return false;
    MessageStore store(core);
    ConversationStore conversations(core);
    SqlTransaction tx(core.database());
    const auto stored = [&](StoredMessage& m, const QString& peer) {
        if (!store.insert(m)) return false;
        for (const auto& fn : core.hooks().messageStored)
            if (!fn(m, {kAlice, peer})) return false;
        return true;
    };
    for (int p = 1; p < kConversations; ++p) {
        const QString peer = QStringLiteral("peer%1").arg(p);
        if (!users.upsert({peer, QStringLiteral("Peer %1").arg(p), {}, {}, 0, {}})) return false;
        StoredMessage m;
        m.msgID = QStringLiteral("p%1").arg(p);
        m.sender = peer;
        m.receiver = kAlice;
        m.thread = MessageStore::c2cThread(kAlice, peer);
        m.timestamp = kStart - p * 60;
        m.elemType = SDK_ELEM_TYPE_TEXT;
        m.elements = QJsonObject{
            {QStringLiteral("textElem"), QJsonObject{{QStringLiteral("text"), QStringLiteral("hello %1").arg(p)}}}};
        if (!stored(m, peer)) return false;
        conversations.onMessage(kAlice, SDK_CONV_C2C, peer, m.msgID, m.timestamp, peer);
    }
    const QImage picture = bench::samplePicture();
    qint64 t = kStart;
    for (int i = 0; i < kMessages; ++i) {
        t += i % 7 == 0 ? 400 : 20;
        StoredMessage m = mixedMessage(i, t, picture);
        if (!stored(m, kBob)) return false;
        if (i == kMessages - 1) {
            conversations.onMessage(kAlice, SDK_CONV_C2C, kBob, m.msgID, m.timestamp, m.sender);
            conversations.onMessage(kBob, SDK_CONV_C2C, kAlice, m.msgID, m.timestamp, m.sender);
        }
    }
    return tx.commit();
}

using bench::until;

struct World {
    // Seeds the core before anyone signs in; replaceable, e.g. by the
    // loopback server's own seeding of N conversations and M messages.
    static inline std::function<bool(ChatCore&)> seed = seedInProcess;

    QTemporaryDir dir;
    std::unique_ptr<ChatCore> core;
    std::unique_ptr<ChatSdk> sdk;
    std::unique_ptr<ProviderContainer> container;
    std::unique_ptr<QWidget> window;
    std::unique_ptr<Router> router;
    QString failure;
    // The process's resident memory before the in-process core opened and
    // after it was seeded: their difference is the core's data, which a
    // real client does not hold (it lives in the service's process).
    double rssBeforeCoreMb = 0;
    double rssSeededMb = 0;

    World() {
        rssBeforeCoreMb = bench::residentMb();
        CoreConfig config;
        config.appID = kAppID;
        config.secret = QByteArrayLiteral("bench-secret-0123456789abcdef");
        config.databasePath = dir.filePath(QStringLiteral("chat.sqlite"));
        config.mediaBaseUrl = QStringLiteral("http://127.0.0.1:9/chat-media");
        core = std::make_unique<ChatCore>(config);
        if (!core->open()) {
            failure = QStringLiteral("the chat core did not open");
            return;
        }
        UserStorage::instance().init();
        UserStorage::instance().saveLoginInfo(LoginResponse{QStringLiteral("t"), kAlice, QStringLiteral("s")});
        if (!seed(*core)) {
            failure = QStringLiteral("seeding failed");
            return;
        }
        rssSeededMb = bench::residentMb();
        ChatCore* linked = core.get();
        sdk = std::make_unique<ChatSdk>(
            [linked]() -> std::unique_ptr<SdkTransport> { return std::make_unique<bench::TracedTransport>(*linked); });
        QCoro::waitFor(sdk->base().initSdk(kAppID, SDK_LOG_NONE, nullptr));
        if (!QCoro::waitFor(sdk->base().login(kAlice, core->issueUserSig(kAlice, 86400))).ok()) {
            failure = QStringLiteral("sign-in failed");
            return;
        }
        setImSdkForTests(sdk.get());

        container = bench::aliceRootContainer();
        ConversationNotifier* list = container->read(conversationProvider);
        QCoro::waitFor(list->loadConversations(true));
        for (int guard = 0; list->state().hasMore && guard < 200; ++guard)
            QCoro::waitFor(list->loadMoreConversations());
        if (list->state().conversations.size() < kConversations) {
            failure = QStringLiteral("%1 conversations listed").arg(list->state().conversations.size());
            return;
        }

        window = bench::listBesideChat(*container, router);
        QCoreApplication::processEvents();
    }

    // What the in-process core's opening and seeding added to the resident memory.
    double coreMb() const { return std::max(0.0, rssSeededMb - rssBeforeCoreMb); }

    DesktopChatPage* page() const { return qobject_cast<DesktopChatPage*>(router->currentPage()); }
    ChatNotifier* chat() const { return container->read(chatProvider, kBobChat); }

    // Whether the page shows its first load: the newest message listed and
    // rows in view (an unread chat opens at its unread divider).
    bool newestInView() const {
        DesktopChatPage* p = page();
        if (!p || p->conversationID() != kBobChat) return false;
        const MessageListModel* model = p->messageList()->model();
        const QList<PositionedList::RowPosition> rows = p->messageList()->list()->visibleRows();
        return model->messageCount() > 0 && !rows.isEmpty() &&
               model->messageAt(0).msgId() == QStringLiteral("b%1").arg(kMessages - 1, 5, 10, QLatin1Char('0'));
    }

    // What the page shows, when the newest messages did not appear.
    void describe() const {
        DesktopChatPage* p = page();
        if (!p) {
            std::fprintf(stderr, "chat page: no page on top\n");
            return;
        }
        const MessageListModel* model = p->messageList()->model();
        const QList<PositionedList::RowPosition> rows = p->messageList()->list()->visibleRows();
        std::fprintf(stderr, "chat page: %s, %d rows, first in view %d, newest %s, %lld messages in the chat state\n",
                     qPrintable(p->conversationID()), model->messageCount(), rows.isEmpty() ? -1 : rows.first().row,
                     model->messageCount() ? qPrintable(model->messageAt(0).msgId()) : "-",
                     qint64(chat()->state().messages.size()));
    }

    // The oldest message of the chat that a search for `keyword` finds;
    // empty when the search fails.
    QString oldestHit(const QString& keyword) const {
        SdkMessageSearchParam param;
        param.keywordList = {keyword};
        param.conversationID = kBobChat;
        param.pageSize = 100;
        const auto first = QCoro::waitFor(sdk->messages().searchLocalMessages(param));
        if (!first.hasData() || first.data->totalCount <= 0) return {};
        // One chat: pages newest first, so the oldest hit ends the last page.
        param.pageIndex = (first.data->totalCount - 1) / param.pageSize;
        const auto last = QCoro::waitFor(sdk->messages().searchLocalMessages(param));
        if (!last.hasData() || last.data->messageSearchResultItems.isEmpty()) return {};
        const QList<SdkMessage>& hits = last.data->messageSearchResultItems.constLast().messageList;
        return hits.isEmpty() ? QString() : hits.constLast().msgID;
    }

    // Whether the page shows the row of `msgID`.
    bool rowInView(const QString& msgID) const {
        DesktopChatPage* p = page();
        if (!p || p->conversationID() != kBobChat) return false;
        const int row = p->messageList()->rowOfMessage(msgID);
        if (row < 0) return false;
        const QList<PositionedList::RowPosition> rows = p->messageList()->list()->visibleRows();
        return std::any_of(rows.cbegin(), rows.cend(), [row](const auto& r) { return r.row == row; });
    }

    // From a tap on a search hit, as the search page handles it (the chat
    // emptied, then its location pushed), to the first paint of the hit's
    // row, in ms; a negative answer when it never showed.
    double openAtHit(const QString& msgID, const QString& keyword) {
        while (router->canPop()) router->pop();
        QCoreApplication::processEvents();
        // The pages left go, as the client's event loop lets them go.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QElapsedTimer t;
        t.start();
        chat()->clearMessages();
        router->push(chatLocation(kBobChat, msgID, keyword));
        if (!until([&] { return rowInView(msgID); })) {
            describe();
            return -1;
        }
        router->view()->repaint();
        return double(t.nsecsElapsed()) / 1e6;
    }

    // From the navigation to the first paint of the newest messages, in ms;
    // a negative answer when they never showed.
    double openChat() {
        while (router->canPop()) router->pop();
        QCoreApplication::processEvents();
        // The pages left go, as the client's event loop lets them go.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QElapsedTimer t;
        t.start();
        router->push(chatLocation(kBobChat));
        if (!until([this] { return newestInView(); })) {
            describe();
            return -1;
        }
        router->view()->repaint();
        return double(t.nsecsElapsed()) / 1e6;
    }
};

World& world() {
    static World* w = new World;
    return *w;
}

double firstOpenMs = 0;

void BM_OpenChat(benchmark::State& state) {
    World& w = world();
    if (!w.failure.isEmpty()) {
        state.SkipWithError(qPrintable(w.failure));
        return;
    }
    double worst = 0;
    bool first = true;
    for (auto _ : state) {
        const double ms = w.openChat();
        if (ms < 0) {
            state.SkipWithError("the newest messages never showed");
            break;
        }
        state.SetIterationTime(ms / 1000);
        if (first) firstOpenMs = ms;
        first = false;
        worst = std::max(worst, ms);
        state.PauseTiming();
        // Lets the setup's remaining steps end before the next navigation.
        until([&w] { return !w.chat()->state().isLoadingMore; });
        QCoreApplication::processEvents();
        state.ResumeTiming();
    }
    state.counters["first_open_ms"] = firstOpenMs;
    state.counters["worst_ms"] = worst;
    state.counters["rss_open_mb"] = bench::residentMb();
    state.counters["core_mb"] = w.coreMb();
    state.counters["rss_open_client_mb"] = bench::residentMb() - w.coreMb();
}
BENCHMARK(BM_OpenChat)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(5);

void BM_ScrollWholeChat(benchmark::State& state) {
    World& w = world();
    if (!w.failure.isEmpty()) {
        state.SkipWithError(qPrintable(w.failure));
        return;
    }
    for (auto _ : state) {
        if (w.openChat() < 0) {
            state.SkipWithError("the newest messages never showed");
            break;
        }
        DesktopChatPage* page = w.page();
        ChatNotifier* chat = w.chat();
        // The page loads older pages by itself as well; a call made while
        // one of them runs returns at once without loading anything, so
        // each call waits until no page is on its way.
        int pages = 0;
        int waited = 0;  // calls that found the page's own load running
        for (; chat->state().hasMore && pages < 1000; ++pages) {
            if (chat->state().isLoadingMore) ++waited;
            if (!until([chat] { return !chat->state().isLoadingMore; })) break;
            if (chat->state().hasMore) QCoro::waitFor(chat->loadMoreMessages(100));
        }
        until([chat] { return !chat->state().isLoadingMore; });
        QCoreApplication::processEvents();
        const int loaded = page->messageList()->model()->messageCount();
        state.counters["rows"] = loaded;
        state.counters["pages"] = pages;
        state.counters["pages_waited"] = waited;
        if (loaded != kMessages) {
            std::fprintf(stderr, "chat page: %d rows listed, %lld messages in the chat state, more: %d, %d pages, %d waited\n",
                         loaded, qint64(chat->state().messages.size()), int(chat->state().hasMore), pages, waited);
            state.SkipWithError("not every message reached the list");
            break;
        }
        PositionedList& list = *page->messageList()->list();
        int mostLive = 0;
        const auto frame = [] { QCoreApplication::processEvents(); };
        std::vector<double> jumps;
        bench::StepTrace trace;
        // A change of the chat's state or of the conversation list's in a step is told with it.
        const auto noted = [](const char* what) {
            return [what] {
                if (bench::StepTrace* t = bench::StepTrace::current()) t->note(QLatin1String(what));
            };
        };
        const QMetaObject::Connection chatChanges = QObject::connect(chat, &NotifierBase::changed, noted("the chat's state changed"));
        const QMetaObject::Connection listChanges = QObject::connect(
            w.container->read(conversationProvider), &NotifierBase::changed, noted("the conversation list's state changed"));
        const std::vector<double> steps =
            bench::regionTour(list, kRegions, kStepsPerRegion, kStep, mostLive, frame, &jumps, &trace);
        QObject::disconnect(chatChanges);
        QObject::disconnect(listChanges);
        trace.print(stdout, "chat page, 10,000 rows: scroll steps");
        double total = 0;
        for (double s : steps) total += s;
        state.SetIterationTime(total / 1000);
        state.counters["steps"] = double(steps.size());
        state.counters["median_ms"] = bench::percentile(steps, 0.5);
        state.counters["p99_ms"] = bench::percentile(steps, 0.99);
        state.counters["max_ms"] = bench::percentile(steps, 1.0);
        state.counters["jump_max_ms"] = bench::percentile(jumps, 1.0);
        state.counters["most_live_rows"] = mostLive;
        state.counters["rss_all_loaded_mb"] = bench::residentMb();
        state.counters["rss_all_loaded_client_mb"] = bench::residentMb() - w.coreMb();

        // Then every row, a page at a time, to the oldest message and back to
        // the newest: the pictures of rows gone by must not pile up.
        double atOldest = 0;
        const int pageSteps = bench::pageTour(list, frame, [&] { atOldest = bench::residentMb(); });
        state.counters["page_steps"] = pageSteps;
        state.counters["rss_tour_oldest_mb"] = atOldest;
        state.counters["rss_tour_back_mb"] = bench::residentMb();
    }
}
BENCHMARK(BM_ScrollWholeChat)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(1);

// After the whole-chat tour, so that the searches it runs leave nothing in the
// tour's memory figures.
void BM_LocateOldestHit(benchmark::State& state) {
    World& w = world();
    if (!w.failure.isEmpty()) {
        state.SkipWithError(qPrintable(w.failure));
        return;
    }
    const QString keyword = QStringLiteral("短消息");
    const QString hit = w.oldestHit(keyword);
    if (hit.isEmpty()) {
        state.SkipWithError("the search found nothing");
        return;
    }
    double worst = 0;
    bool first = true;
    double firstMs = 0;
    for (auto _ : state) {
        const double ms = w.openAtHit(hit, keyword);
        if (ms < 0) {
            state.SkipWithError("the hit's row never showed");
            break;
        }
        state.SetIterationTime(ms / 1000);
        if (first) firstMs = ms;
        first = false;
        worst = std::max(worst, ms);
        state.PauseTiming();
        until([&w] { return !w.chat()->state().isLoadingMore && !w.chat()->state().isLoading; });
        QCoreApplication::processEvents();
        state.ResumeTiming();
    }
    state.counters["first_locate_ms"] = firstMs;
    state.counters["worst_ms"] = worst;
    state.counters["rows"] = w.page() ? w.page()->messageList()->model()->messageCount() : 0;
}
BENCHMARK(BM_LocateOldestHit)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(5);

}  // namespace

int main(int argc, char** argv) {
    QTemporaryDir home;
    bench::useRunFolders(home);
    bench::TracedApp app(argc, argv);
    const bool ran = bench::runBenchmarks(
        argc, argv,
        {{"BM_OpenChat", "chat page: open a 10,000-message chat, first open", "first_open_ms", "ms", 100},
         {"BM_OpenChat", "chat page: open a 10,000-message chat, worst of 5", "worst_ms", "ms", 100},
         {"BM_OpenChat", "resident memory: 1,000 conversations, 10,000-message chat open", "rss_open_mb", "MB", 100,
          true},
         {"BM_OpenChat", "resident memory the in-process core's opening and seeding added (service-side data)",
          "core_mb", "MB"},
         {"BM_OpenChat",
          "resident memory without the in-process core's seeded data (total - what its opening and seeding added): "
          "10,000-message chat open",
          "rss_open_client_mb", "MB", 100, true},
         {"BM_LocateOldestHit", "chat page: open a 10,000-message chat at the oldest search hit, first open",
          "first_locate_ms", "ms", 100},
         {"BM_LocateOldestHit", "chat page: open a 10,000-message chat at the oldest search hit, worst of 5",
          "worst_ms", "ms", 100},
         {"BM_ScrollWholeChat", "chat page, 10,000 rows: scroll step p99 (1,600 steps over the list)", "p99_ms", "ms", 16},
         {"BM_ScrollWholeChat", "chat page, 10,000 rows: scroll step worst (1,600 steps over the list)", "max_ms", "ms", 16},
         {"BM_ScrollWholeChat", "resident memory: chat page with all 10,000 rows loaded", "rss_all_loaded_mb", "MB",
          100, true},
         {"BM_ScrollWholeChat",
          "resident memory without the in-process core's seeded data (total - what its opening and seeding added): "
          "chat page with all 10,000 rows loaded",
          "rss_all_loaded_client_mb", "MB", 100, true},
         {"BM_ScrollWholeChat", "resident memory: every row read a page at a time, at the oldest message",
          "rss_tour_oldest_mb", "MB", 120, true},
         {"BM_ScrollWholeChat", "resident memory: every row read a page at a time, back at the newest message",
          "rss_tour_back_mb", "MB", 120, true}});
    return velora::bench::exitStatus(ran ? 0 : 1);
}
