// What a catch-up after a service restart costs in memory. The one-to-one
// chat with bob is open at its newest message in the window of the
// conversation list (320 px) beside the chat pane (880 × 900), against the
// chat-service core in process, and has grown to 3,000 rows by live
// arrivals. Then 1,000 more arrive live; then, twice, the service stops and
// starts again on its data while 500 messages it pushed wait in the client,
// with 500 more stored for alice while she is away, which the open chat
// catches up on by itself once the link is back.
//
// Measured: the client's resident memory once each step's rows are listed,
// after the event loop has handled what the step left. Target: each catch-up
// of 1,000 messages grows it no more than 1,000 live arrivals did, give or
// take 2 MB.
#include "devserver/core/message_inject.h"
#include "features/chat/presentation/pages/desktop/desktop_chat_page.h"
#include "features/chat/presentation/pages/desktop/desktop_message_list.h"
#include "features/chat/presentation/widgets/message_row/message_list_model.h"
#include "platform/chat_sdk/sdk_codes.h"
#include "platform/router/router.h"
#include "shared/services/page_locations.h"
#include "shared/widgets/positioned_list/positioned_list.h"

#include "bench_report.h"
#include "client_world.h"

#include <QCoreApplication>
#include <QTemporaryDir>

#include <malloc.h>

#include <cstdio>
#include <string>

using namespace velora;

namespace {

constexpr int kRows = 3000;   // the open chat's rows before the measured steps
constexpr int kBatch = 1000;  // messages of each measured step
constexpr int kLiveChunk = 50;  // live arrivals stored at once, then listed
const QString kBob = QStringLiteral("bob");
const QString kChat = QStringLiteral("c2c_bob");

using bench::until;

struct World : bench::ClientWorld {
    World() : ClientWorld({kBob}, {kBob}) {
        if (sends(QStringLiteral("the first of many"), kAlice, QString())) showWindow();
    }

    int stored = 1;  // bob's messages to alice the service holds

    // `count` texts of bob's stored by the service (and pushed to alice
    // when she is linked); false with `failure` set when one is refused.
    bool store(int count) {
        for (int i = 0; i < count; ++i) {
            devserver::InjectedMessage m;
            m.sender = kBob;
            m.receiver = kAlice;
            m.elemType = SDK_ELEM_TYPE_TEXT;
            m.element = QJsonObject{{QStringLiteral("text"), QStringLiteral("message %1 of a long afternoon").arg(stored)}};
            if (devserver::injectMessage(*core, m).code != 0) return fail(QStringLiteral("the service refused a message"));
            ++stored;
        }
        return true;
    }

    // Whether the open chat lists every stored message, at its newest.
    bool listsAll() const {
        DesktopChatPage* p = page();
        if (!p || p->conversationID() != kChat) return false;
        const QList<PositionedList::RowPosition> rows = p->messageList()->list()->visibleRows();
        return !rows.isEmpty() && rows.first().row == 0 && p->messageList()->model()->messageCount() == stored;
    }

    bool awaitListed(const char* what) {
        return until([this] { return listsAll(); }, 300000) ||
               fail(QStringLiteral("the open chat did not list %1").arg(QLatin1String(what)));
    }

    // Live arrivals, a few at a time, each few listed before the next.
    bool arriveLive(int count) {
        for (int done = 0; done < count; done += kLiveChunk)
            if (!store(std::min(kLiveChunk, count - done)) || !awaitListed("the live arrivals")) return false;
        return true;
    }

    // The service restarted while half of `count` messages it pushed wait
    // to be handled, the other half stored while alice is away.
    bool catchUp(int count) {
        return store(count / 2) && restartService() && store(count - count / 2) && awaitListed("the catch-up");
    }
};

// The heap's bytes in use, in MB: beside the resident memory, it tells what
// a step keeps from what it freed and the heap did not give back.
double heapInUseMb() {
    const struct mallinfo2 info = mallinfo2();
    return double(info.uordblks + info.hblkhd) / (1024 * 1024);
}

// What the heap holds free, in MB: freed blocks it keeps for reuse, whether
// their pages are still resident or were handed back by a trim.
double heapFreeMb() { return double(mallinfo2().fordblks) / (1024 * 1024); }

}  // namespace

int main(int argc, char** argv) {
    QTemporaryDir home;
    bench::useRunFolders(home);
    bench::SteppedApp application(argc, argv);
    const std::string first = "catch-up of 1,000 messages after a restart, into an open chat of 4,000 rows: resident "
                              "memory growth less that of 1,000 live arrivals";
    const std::string second = "the same for a second restart and catch-up of 1,000 messages";
    World w;
    if (w.failure.isEmpty()) {
        w.router->push(chatLocation(kChat));
        w.awaitListed("its first message");
    }
    if (w.failure.isEmpty()) w.arriveLive(kRows - w.stored);
    const double grown = bench::settledResidentMb();
    const double heapGrown = heapInUseMb();
    if (w.failure.isEmpty()) w.arriveLive(kBatch);
    const double afterLive = bench::settledResidentMb();
    const double heapAfterLive = heapInUseMb();
    const double freeAfterLive = heapFreeMb();
    if (w.failure.isEmpty()) w.catchUp(kBatch);
    const double afterFirst = bench::settledResidentMb();
    const double heapAfterFirst = heapInUseMb();
    const double freeAfterFirst = heapFreeMb();
    if (w.failure.isEmpty()) w.catchUp(kBatch);
    const double afterSecond = bench::settledResidentMb();
    const double heapAfterSecond = heapInUseMb();
    const double freeAfterSecond = heapFreeMb();
    if (!w.failure.isEmpty()) {
        bench::printFailedFigure(first, 2, true, "MB", w.failure.toStdString());
        bench::printFailedFigure(second, 2, true, "MB", w.failure.toStdString());
        return 1;
    }
    const double live = afterLive - grown;
    const double catchUp = afterFirst - afterLive;
    const double again = afterSecond - afterFirst;
    std::printf("resident memory: %.1f MB at %d rows, %.1f MB after %d live arrivals (+%.1f), %.1f MB after the first "
                "catch-up (+%.1f), %.1f MB after the second (+%.1f)\n",
                grown, kRows, afterLive, kBatch, live, afterFirst, catchUp, afterSecond, again);
    std::printf("heap in use: %.1f MB at %d rows, %.1f MB after the live arrivals (+%.1f), %.1f MB after the first "
                "catch-up (+%.1f), %.1f MB after the second (+%.1f)\n",
                heapGrown, kRows, heapAfterLive, heapAfterLive - heapGrown, heapAfterFirst,
                heapAfterFirst - heapAfterLive, heapAfterSecond, heapAfterSecond - heapAfterFirst);
    std::printf("heap free (kept by the allocator for reuse; a trim hands its pages back and keeps it): %.1f MB after "
                "the live arrivals, %.1f MB after the first "
                "catch-up, %.1f MB after the second\n",
                freeAfterLive, freeAfterFirst, freeAfterSecond);
    bench::printFigure(first, catchUp - live, "MB", 2, true);
    bench::printFigure(second, again - live, "MB", 2, true);
    return velora::bench::exitStatus();
}
