// A backlog of 1,000 messages taken into the open chat: three members of a
// group send them at once from their own SDK devices, against the
// chat-service core in process, so that they wait in the client's event
// queue together. The group's chat is open at its newest message in the
// window of the conversation list (320 px) beside the chat pane
// (880 × 900), with the client's IM listeners running as in the
// application.
//
// While the client works through the backlog its event loop must keep
// turning, so that the link's frames and heartbeat are read on time and the
// window answers. Measured (stepped_app.h): the longest time the client's
// own steps held the event loop before it came round again (target under
// 50 ms; the work of the members' devices and of the in-process service is
// left out), and the longest step, one event the UI thread handles (target
// under 50 ms); the time until the last message is listed in the open chat
// is reported beside them.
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

#include <cstdio>
#include <string>
#include <vector>

using namespace velora;

namespace {

constexpr int kBacklog = 1000;
const QString kGroupID = QStringLiteral("10000001");
const QString kGroupChat = QStringLiteral("group_10000001");

using bench::app;
using bench::until;

struct World : bench::ClientWorld {
    World() : ClientWorld({QStringLiteral("bob"), QStringLiteral("carol"), QStringLiteral("dave")}, {}) {
        // The group of bob's with the others, listed with its first message.
        showGroup(kGroupID, QStringLiteral("backlog"), QStringLiteral("backlog message of the morning's thread"));
    }

    // `count` texts, made in turn on each member's device.
    std::vector<SdkMessage> create(int count) {
        std::vector<SdkMessage> made;
        for (int i = 0; i < count; ++i) {
            ChatSdk& device = *devices[size_t(i) % devices.size()];
            const auto created = QCoro::waitFor(device.messages().createTextMessage(
                QStringLiteral("backlog message %1 of the morning's thread").arg(i)));
            if (!created.hasData()) return {};
            made.push_back(*created.data);
        }
        return made;
    }
};

}  // namespace

int main(int argc, char** argv) {
    QTemporaryDir home;
    bench::useRunFolders(home);
    bench::SteppedApp application(argc, argv);
    const std::string turn =
        "the longest the client's work held the event loop while a backlog of 1,000 messages enters the open chat";
    const std::string step = "the UI thread's longest step while a backlog of 1,000 messages enters the open chat";
    World w;
    if (w.failure.isEmpty()) {
        w.router->push(chatLocation(kGroupChat));
        if (!until([&w] { return w.listedAtNewest(kGroupChat) == 1; }))
            w.failure = QStringLiteral("the chat did not open");
    }
    const std::vector<SdkMessage> backlog = w.failure.isEmpty() ? w.create(kBacklog) : std::vector<SdkMessage>{};
    if (w.failure.isEmpty() && backlog.empty()) w.failure = QStringLiteral("the members' messages were not created");
    if (!w.failure.isEmpty()) {
        bench::printFailedFigure(turn, 50, false, "ms", w.failure.toStdString());
        bench::printFailedFigure(step, 50, false, "ms", w.failure.toStdString());
        return 1;
    }

    // All sent at once: the service takes them in and pushes them to the
    // client, whose queue then holds the whole backlog.
    application.reset();
    application.countTurns();
    application.setMeasuring(true);
    QElapsedTimer drain;
    drain.start();
    std::vector<QCoro::Task<SdkResult<SdkMessage>>> sends;
    for (size_t i = 0; i < backlog.size(); ++i)
        sends.push_back(w.devices[i % w.devices.size()]->messages().sendMessage(backlog[i], {}, kGroupID));
    const bool listed = until([&w] { return w.listedAtNewest(kGroupChat) == kBacklog + 1; }, 120000);
    const double drainMs = double(drain.elapsed());
    application.setMeasuring(false);
    for (auto& send : sends) QCoro::waitFor(std::move(send));

    std::printf("longest turn %.2f ms; %d steps, longest %.2f ms (event type %d to %s), longest by CPU time %.2f ms; "
                "listed after %.0f ms\n",
                application.longestTurnMs(), application.steps(), application.longestMs(), application.longestType(),
                application.longestReceiver(), application.longestCpuMs(), drainMs);
    if (!listed) {
        bench::printFailedFigure(turn, 50, false, "ms", "the open chat never listed the whole backlog");
        bench::printFailedFigure(step, 50, false, "ms", "the open chat never listed the whole backlog");
        return 1;
    }
    bench::printFigure(turn, application.longestTurnMs(), "ms", 50);
    bench::printFigure(step, application.longestMs(), "ms", 50);
    bench::printFigure("time until a backlog of 1,000 messages is listed in the open chat", drainMs, "ms", 0);
    return velora::bench::exitStatus();
}
