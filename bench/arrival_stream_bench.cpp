// A long stream into the open chat: two members of a group send 5,000 texts
// at 120 a second from their own SDK devices, against the chat-service core
// in process, while the client shows the group's chat at its newest message;
// then 5,000 more into the same chat, which then lists 5,000 rows already.
// The core and the members' devices work on the same thread, at about 3 ms a
// message: a faster stream, or more devices, would time their backlog, not
// the client's. The window holds the conversation list (320 px) beside the
// chat pane (880 × 900), with the client's IM listeners running as in the
// application.
//
// Taking a message into the open chat must cost the same whatever the chat
// holds. Measured for each stream (stepped_app.h): the client's own CPU time
// per message (the members' devices and the in-process service left out),
// and the time from the service storing the last message of the stream to
// the open chat listing it. Targets: the second stream's CPU time per
// message at most 1.3 times the first's, and its last message listed within
// 1 s of being stored.
#include "features/chat/presentation/pages/desktop/desktop_chat_page.h"
#include "features/chat/presentation/pages/desktop/desktop_message_list.h"
#include "features/chat/presentation/widgets/message_row/message_list_model.h"
#include "shared/services/page_locations.h"
#include "platform/chat_sdk/chat_sdk.h"
#include "platform/chat_sdk/sdk_codes.h"
#include "platform/router/router.h"
#include "shared/widgets/positioned_list/positioned_list.h"

#include "bench_report.h"
#include "client_world.h"

#include <QCoroTask>
#include <QElapsedTimer>
#include <QTemporaryDir>
#include <QTimer>

#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

using namespace velora;

namespace {

int kStream = 5000;  // a smaller count may be given as the first argument, for a quick look
constexpr int kPerSecond = 120;
const QString kGroupID = QStringLiteral("10000002");
const QString kGroupChat = QStringLiteral("group_10000002");
const QStringList kMembers{QStringLiteral("bob"), QStringLiteral("carol")};

using bench::app;
using bench::until;

// Sends one message and notes when the service answered it.
QCoro::Task<> sendAndNote(ChatSdk* device, SdkMessage message, QElapsedTimer* clock, qint64* storedAtMs, int* failed) {
    const SdkResult<SdkMessage> sent = co_await device->messages().sendMessage(message, {}, kGroupID);
    if (sent.code != 0) ++*failed;
    *storedAtMs = clock->elapsed();
}

struct World : bench::ClientWorld {
    World() : ClientWorld(kMembers, {}) {
        showGroup(kGroupID, QStringLiteral("stream"), QStringLiteral("the stream's first message"));
    }

    std::vector<SdkMessage> create(int count, int from) {
        std::vector<SdkMessage> made;
        made.reserve(size_t(count));
        for (int i = 0; i < count; ++i) {
            ChatSdk& device = *devices[size_t(i) % devices.size()];
            const auto created = QCoro::waitFor(
                device.messages().createTextMessage(QStringLiteral("stream message %1 of the afternoon").arg(from + i)));
            if (!created.hasData()) return {};
            made.push_back(*created.data);
        }
        return made;
    }
};

struct StreamFigures {
    double cpuPerMessageMs = 0;
    double lagMs = 0;   // from the service storing the last message to its row listed
    double wallMs = 0;  // the whole stream, first send to last row listed
    double residentGrowthMb = 0;
    QString failure;
};

// Sends `messages` at kPerSecond, paced by a timer that is not the client's,
// until the open chat lists `listedAfter` messages.
StreamFigures stream(World& w, const std::vector<SdkMessage>& messages, int listedAfter) {
    StreamFigures f;
    QElapsedTimer clock;
    qint64 storedAtMs = -1;
    qint64 earlierAtMs = -1;
    int failed = 0;
    size_t next = 0;
    std::vector<QCoro::Task<>> sends;
    sends.reserve(messages.size());
    auto pacer = std::make_unique<QTimer>();
    pacer->setInterval(5);
    QObject::connect(pacer.get(), &QTimer::timeout, [&] {
        const size_t due = std::min(messages.size(), size_t(clock.elapsed() * kPerSecond / 1000) + 1);
        for (; next < due; ++next) {
            ChatSdk* device = w.devices[next % w.devices.size()].get();
            qint64* noted = next + 1 == messages.size() ? &storedAtMs : &earlierAtMs;  // only the last one counts
            sends.push_back(sendAndNote(device, messages[next], &clock, noted, &failed));
        }
        if (next == messages.size()) pacer->stop();
    });
    QList<QPointer<QObject>> foreign = w.foreign;
    foreign.append(pacer.get());
    app()->setForeign(foreign);

    const double residentBefore = bench::residentMb();
    app()->reset();
    app()->setMeasuring(true);
    clock.start();
    pacer->start();
    qint64 listedAtMs = -1;
    const bool listed = until(
        [&] {
            if (w.listedAtNewest(kGroupChat) < listedAfter) return false;
            listedAtMs = clock.elapsed();
            return true;
        },
        600000);
    app()->setMeasuring(false);
    for (auto& send : sends) QCoro::waitFor(std::move(send));
    if (!listed) {
        DesktopChatPage* p = w.page();
        const QList<PositionedList::RowPosition> rows =
            p ? p->messageList()->list()->visibleRows() : QList<PositionedList::RowPosition>{};
        f.failure = QStringLiteral("the open chat never listed the whole stream (%1 of %2 rows after %3 s, the lowest "
                                   "row in view %4)")
                        .arg(p ? p->messageList()->model()->messageCount() : -1)
                        .arg(listedAfter)
                        .arg(clock.elapsed() / 1000)
                        .arg(rows.isEmpty() ? -1 : rows.first().row);
        return f;
    }
    if (failed > 0) {
        f.failure = QStringLiteral("%1 sends failed").arg(failed);
        return f;
    }
    f.cpuPerMessageMs = app()->totalCpuMs() / double(messages.size());
    f.lagMs = double(std::max<qint64>(0, listedAtMs - storedAtMs));
    f.wallMs = double(listedAtMs);
    f.residentGrowthMb = bench::residentMb() - residentBefore;
    std::printf("stream into %d rows: %.3f ms CPU a message, last listed %.0f ms after it was stored, whole stream "
                "%.0f ms, resident memory %+.1f MB\n",
                listedAfter - int(messages.size()), f.cpuPerMessageMs, f.lagMs, f.wallMs, f.residentGrowthMb);
    app()->printShares(stdout, 8);
    return f;
}

}  // namespace

int main(int argc, char** argv) {
    QTemporaryDir home;
    bench::useRunFolders(home);
    bench::SteppedApp application(argc, argv);
    if (argc > 1 && std::atoi(argv[1]) > 0) kStream = std::atoi(argv[1]);
    const std::string ratio =
        "the client's CPU time per message streamed into the open chat: into 5,000 rows against into 1 row";
    const std::string lag = "from the service storing the last of 5,000 streamed messages to its row shown in the "
                            "open chat of 5,000 rows";
    World w;
    if (w.failure.isEmpty()) {
        w.router->push(chatLocation(kGroupChat));
        if (!until([&w] { return w.listedAtNewest(kGroupChat) == 1; })) w.failure = QStringLiteral("the chat did not open");
    }
    const std::vector<SdkMessage> first = w.failure.isEmpty() ? w.create(kStream, 0) : std::vector<SdkMessage>{};
    const std::vector<SdkMessage> second = w.failure.isEmpty() ? w.create(kStream, kStream) : std::vector<SdkMessage>{};
    if (w.failure.isEmpty() && (first.empty() || second.empty()))
        w.failure = QStringLiteral("the members' messages were not created");
    StreamFigures small;
    StreamFigures large;
    if (w.failure.isEmpty()) {
        small = stream(w, first, 1 + kStream);
        if (!small.failure.isEmpty()) w.failure = small.failure;
    }
    if (w.failure.isEmpty()) {
        large = stream(w, second, 1 + 2 * kStream);
        if (!large.failure.isEmpty()) w.failure = large.failure;
    }
    if (!w.failure.isEmpty()) {
        bench::printFailedFigure(ratio, 1.3, true, "x", w.failure.toStdString());
        bench::printFailedFigure(lag, 1000, false, "ms", w.failure.toStdString());
        return 1;
    }
    bench::printFigure("the client's CPU time per message streamed into the open chat of 1 row", small.cpuPerMessageMs,
                       "ms", 0);
    bench::printFigure("the client's CPU time per message streamed into the open chat of 5,000 rows",
                       large.cpuPerMessageMs, "ms", 0);
    bench::printFigure(ratio, large.cpuPerMessageMs / small.cpuPerMessageMs, "x", 1.3, true);
    bench::printFigure(lag, large.lagMs, "ms", 1000);
    return velora::bench::exitStatus();
}
