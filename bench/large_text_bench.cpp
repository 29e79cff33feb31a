// The largest text the chat service accepts for one message (512 KiB of
// content) from a peer on their own SDK device, against the chat-service
// core in process: it arrives while the conversation list is shown, its chat
// opens, and the chat scrolls over it. The window holds the conversation
// list (320 px) beside the chat pane (880 × 900), with the client's IM
// listeners running as in the application.
//
// A step is one event the UI thread handles from its event loop (timed
// around QApplication::notify at the outermost level), or one call the
// benchmark makes on the page (the navigation, a scroll step with its paint).
// Events of the peer's device and of the in-process service are not the
// client's and are left out. Target: the longest step under 16 ms.
#include "features/chat/presentation/pages/desktop/desktop_chat_page.h"
#include "features/chat/presentation/pages/desktop/desktop_message_list.h"
#include "features/chat/presentation/widgets/message_row/message_list_model.h"
#include "shared/services/page_locations.h"
#include "features/conversation/presentation/providers/conversation_provider.h"
#include "platform/chat_sdk/chat_sdk.h"
#include "platform/router/router.h"
#include "shared/widgets/positioned_list/positioned_list.h"

#include "bench_report.h"
#include "client_world.h"

#include <QApplication>
#include <QCoroTask>
#include <QElapsedTimer>
#include <QJsonDocument>
#include <QJsonObject>
#include <QScrollBar>
#include <QWidget>

#include <algorithm>
#include <cstdio>
#include <memory>
#include <string>
#include <utility>

using namespace velora;

namespace {

constexpr qsizetype kLargestContent = 512 * 1024;  // the service's limit for one message's content, in bytes
const QString kBob = QStringLiteral("bob");
const QString kBobChat = QStringLiteral("c2c_bob");

using bench::SteppedApp;
using bench::app;

// An ordinary chat text with links and mentions, repeated up to the
// service's limit: the message's element, as compact JSON, holds at most
// 512 KiB.
QString largestText() {
    const QString unit = QStringLiteral("看看 https://example.com/page?id=42 and www.example.org @bob, "
                                        "the quick brown fox jumps over the lazy dog. ");
    const auto bytes = [](const QString& text) {
        return QJsonDocument(QJsonObject{{QStringLiteral("textElem"), QJsonObject{{QStringLiteral("text"), text}}}})
            .toJson(QJsonDocument::Compact)
            .size();
    };
    QString text = unit.repeated(kLargestContent / unit.toUtf8().size() + 1);
    while (bytes(text) > kLargestContent) text.chop(std::max<qsizetype>(1, (bytes(text) - kLargestContent) / 3));
    return text;
}

using bench::until;

struct World : bench::ClientWorld {
    World() : ClientWorld({kBob}, {kBob}) {
        // One earlier message, so that the chat is listed before the text comes.
        if (sends(QStringLiteral("在吗"), kAlice, QString())) showWindow();
    }

    // The list's row of the chat shows the newest text.
    bool listShows(qsizetype length) const {
        for (const auto& c : container->read(conversationProvider)->state().conversations)
            if (c.conversationID == kBobChat) return c.lastMessage && c.lastMessage->title.size() >= length;
        return false;
    }

    bool newestInView(const QString& text) const {
        DesktopChatPage* p = page();
        if (!p || p->conversationID() != kBobChat) return false;
        const MessageListModel* model = p->messageList()->model();
        return model->messageCount() > 0 && !p->messageList()->list()->visibleRows().isEmpty() &&
               model->messageAt(0).text() == text;
    }
};

}  // namespace

int main(int argc, char** argv) {
    QTemporaryDir home;
    bench::useRunFolders(home);
    SteppedApp application(argc, argv);
    const std::string what =
        "the UI thread's longest step while the largest text the service accepts (512 KiB) arrives and its chat opens";
    World w;
    if (!w.failure.isEmpty()) {
        bench::printFailedFigure(what, 16, false, "ms", w.failure.toStdString());
        return 1;
    }
    const QString text = largestText();

    // It arrives: the peer's device sends it (not the client's work), the
    // client receives it and the list's row repaints.
    const auto created = QCoro::waitFor(w.peer()->messages().createTextMessage(text));
    if (!created.hasData()) {
        bench::printFailedFigure(what, 16, false, "ms", "the peer's message was not created");
        return 1;
    }
    application.reset();
    application.setMeasuring(true);
    auto sending = w.peer()->messages().sendMessage(*created.data, World::kAlice, {});
    const bool arrived = until([&w, &text] { return w.listShows(text.size()); });
    application.step("the window's paint", [&w] { w.window->repaint(); });
    const bench::Phase arrive = bench::endPhase(application);

    // Its chat opens from the list's route until the text is in view and painted.
    application.step("the chat page's opening", [&w] { w.router->push(chatLocation(kBobChat)); });
    const bool opened = arrived && until([&w, &text] { return w.newestInView(text); });
    application.step("the window's paint", [&w] { w.window->repaint(); });
    QElapsedTimer settle;
    settle.start();
    while (settle.elapsed() < 500) QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    const bench::Phase open = bench::endPhase(application);

    // It scrolls: 60-px steps up over the bubble and back, each with its paint.
    bench::Phase scroll;
    if (opened) {
        PositionedList& list = *w.page()->messageList()->list();
        QScrollBar* bar = list.verticalScrollBar();
        for (int direction : {-1, 1}) {
            for (int s = 0; s < 20; ++s) {
                application.step("a scroll step and its paint", [&] {
                    bar->setValue(bar->value() + direction * 60);
                    list.viewport()->repaint();
                });
                QCoreApplication::processEvents();
            }
        }
        scroll = bench::endPhase(application);
    }
    application.setMeasuring(false);

    // Event type 0: one of the benchmark's own calls, named.
    for (const auto& [name, phase] : {std::pair{"arrive", arrive}, std::pair{"open", open}, std::pair{"scroll", scroll}})
        std::printf("%-7s %d steps, longest %.2f ms (event type %d to %s), longest by CPU time %.2f ms\n", name,
                    phase.steps, phase.longestMs, phase.longestType, phase.longestReceiver, phase.longestCpuMs);
    if (!arrived || !opened) {
        bench::printFailedFigure(what, 16, false, "ms", arrived ? "the chat never showed the text" : "the text never arrived");
        return 1;
    }
    bench::printFigure(what, std::max(arrive.longestMs, open.longestMs), "ms", 16);
    bench::printFigure("the UI thread's longest step while the chat scrolls over the 512 KiB text", scroll.longestMs, "ms",
                       16);
    return velora::bench::exitStatus();
}
