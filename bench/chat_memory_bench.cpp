// The memory a chat holds and gives back: three members of a group send
// 1,000 texts of 100 to 512 KiB each (sizes spread evenly, every text its
// own) into the group's chat while it is open, from their own SDK devices,
// against the chat-service core in process. The chat is open at its newest
// message in the window of the conversation list (320 px) beside the chat
// pane (880 × 900), with the client's IM listeners running as in the
// application. Then the person leaves the chat for the conversation list,
// and the members send 200 more such texts into the chat left.
//
// Measured: the process's resident memory (VmRSS) with the chat open before
// the texts, with all of them listed, and after leaving, as the system
// reports it (the benchmark asks the allocator to give nothing back); target
// after leaving: within 40 MB of before. After the texts into the chat left,
// what is still in use (VmRSS once the benchmark had the allocator give back
// its free pages: in this one process the members' devices and the service
// pass every text through the same heap, which keeps the pages they used);
// target: within 40 MB of before as well.
#include "devserver/core/sql.h"
#include "features/chat/presentation/pages/desktop/desktop_chat_page.h"
#include "features/chat/presentation/pages/desktop/desktop_message_list.h"
#include "features/chat/presentation/widgets/message_row/message_list_model.h"
#include "features/conversation/presentation/providers/conversation_provider.h"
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

#include <cstdio>
#include <malloc.h>
#include <string>
#include <vector>

using namespace velora;

namespace {

constexpr int kTexts = 1000;
constexpr int kTextsWhileLeft = 200;
constexpr int kBatch = 20;  // sent at once, then listed, before the next
constexpr qsizetype kSmallest = 100 * 1024;
constexpr qsizetype kLargest = 512 * 1024 - 256;  // within the service's limit with the element's JSON around it
constexpr double kBound = 40;                      // MB above the level before
const QString kGroupID = QStringLiteral("10000001");
const QString kGroupChat = QStringLiteral("group_10000001");

using bench::app;
using bench::until;

// The `i`-th of `count` texts: an ordinary chat text with links and
// mentions, its own number first, of a size between the smallest and the
// largest in UTF-8.
QString textOf(int i, int count) {
    static const QString unit = QStringLiteral("看看 https://example.com/page?id=42 and www.example.org @bob, "
                                               "the quick brown fox jumps over the lazy dog. ");
    static const qsizetype unitBytes = unit.toUtf8().size();
    const qsizetype bytes = kSmallest + (kLargest - kSmallest) * qsizetype((i * 7919) % count) / qsizetype(count - 1);
    QString text = QStringLiteral("#%1 ").arg(i);
    text += unit.repeated(bytes / unitBytes);
    return text;
}

double settledResidentMb() {
    QElapsedTimer settle;
    settle.start();
    while (settle.elapsed() < 500) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
    return bench::residentMb();
}

// The same once the allocator has given back every free page it holds: what
// is still in use.
double heldMb() {
    settledResidentMb();
    malloc_trim(0);
    return bench::residentMb();
}

struct World : bench::ClientWorld {
    World() : ClientWorld({QStringLiteral("bob"), QStringLiteral("carol"), QStringLiteral("dave")}, {}) {
        if (!failure.isEmpty()) return;
        // The service keeps up to 64 MiB of its database's pages in memory,
        // in its own process; sharing this one here, it keeps SQLite's
        // default, so that what grows is the client's.
        devserver::Sql::exec(core->database(), QStringLiteral("PRAGMA cache_size = -2000"));
        showGroup(kGroupID, QStringLiteral("memory"), QStringLiteral("the first message of the group"));
    }

    // The conversation list shows the text numbered `i` as the group's newest
    // (after its sender's name).
    bool listShows(int i) const {
        const QString number = QStringLiteral("#%1 ").arg(i);
        for (const auto& c : container->read(conversationProvider)->state().conversations)
            if (c.conversationID == kGroupChat)
                return c.lastMessage && QStringView(c.lastMessage->title).left(64).contains(number);
        return false;
    }

    // Texts `from` to `to` - 1 of `count`, sent in batches by the members in
    // turn; after each batch `arrived` must come.
    bool sendTexts(int from, int to, int count, const std::function<bool(int sent)>& arrived) {
        for (int first = from; first < to; first += kBatch) {
            const int end = std::min(to, first + kBatch);
            std::vector<QCoro::Task<SdkResult<SdkMessage>>> sending;
            for (int i = first; i < end; ++i) {
                ChatSdk& device = *devices[size_t(i) % devices.size()];
                auto created = QCoro::waitFor(device.messages().createTextMessage(textOf(i, count)));
                if (!created.hasData()) return fail(QStringLiteral("a member's text was not created"));
                sending.push_back(device.messages().sendMessage(*created.data, {}, kGroupID));
            }
            for (auto& send : sending)
                if (QCoro::waitFor(std::move(send)).code != 0) return fail(QStringLiteral("a member's send failed"));
            if (!until([&] { return arrived(end); }, 120000))
                return fail(QStringLiteral("the texts up to %1 did not arrive").arg(end));
        }
        return true;
    }
};

}  // namespace

int main(int argc, char** argv) {
    QTemporaryDir home;
    bench::useRunFolders(home);
    bench::SteppedApp application(argc, argv);
    const std::string left = "chat memory: resident memory after leaving a chat that took 1,000 texts of 100–512 KiB, "
                             "above the level before";
    const std::string later =
        "chat memory: resident memory in use after 200 more such texts into the chat left, above the level before";
    World w;
    if (w.failure.isEmpty()) {
        w.router->push(chatLocation(kGroupChat));
        if (!until([&w] { return w.listedAtNewest(kGroupChat) == 1; }))
            w.failure = QStringLiteral("the chat did not open");
    }
    const auto failed = [&](const QString& why) {
        bench::printFailedFigure(left, kBound, true, "MB", why.toStdString());
        bench::printFailedFigure(later, kBound, true, "MB", why.toStdString());
        return 1;
    };
    if (!w.failure.isEmpty()) return failed(w.failure);

    const double before = settledResidentMb();
    QElapsedTimer took;
    took.start();
    const int total = kTexts + kTextsWhileLeft;
    if (!w.sendTexts(0, kTexts, total, [&w](int sent) { return w.listedAtNewest(kGroupChat) == sent + 1; }))
        return failed(w.failure);
    const double listedMs = double(took.elapsed());
    const double during = settledResidentMb();
    std::printf("%.1f MB before, %.1f MB with the texts listed after %.0f ms\n", before, during, listedMs);
    std::fflush(stdout);

    w.router->go(QStringLiteral("/conversation"));
    if (!until([&w] { return !w.page(); })) return failed(QStringLiteral("the chat did not close"));
    const double after = settledResidentMb();
    std::printf("%.1f MB after leaving\n", after);
    std::fflush(stdout);

    if (!w.sendTexts(kTexts, total, total, [&w](int sent) { return w.listShows(sent - 1); })) return failed(w.failure);
    const double afterLater = settledResidentMb();
    const double heldLater = heldMb();

    std::printf("%.1f MB after the texts into the chat left, %.1f MB of it in use\n", afterLater, heldLater);
    bench::printFigure("chat memory: resident memory with the chat open, before the texts", before, "MB", 0);
    bench::printFigure("chat memory: resident memory with 1,000 texts of 100–512 KiB listed in the open chat", during,
                       "MB", 0);
    bench::printFigure(left, after - before, "MB", kBound, true);
    bench::printFigure(later, heldLater - before, "MB", kBound, true);
    return 0;
}
