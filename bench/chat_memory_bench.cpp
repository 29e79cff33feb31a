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
// reports it (the benchmark asks the allocator to give nothing back) once it
// came within the target, settled (half a second of events after it), or
// 10 s after the chat closed (what is freed after
// the client's first hand-back, a page or a bubble deleted later, goes back
// once those frees settled); target after leaving: within 40 MB of before.
// After the texts into the chat left, what is still in use (VmRSS once the
// benchmark had the allocator give back its free pages: in this one process
// the members' devices and the service pass every text through the same
// heap, which keeps the pages they used); target: within 40 MB of before as
// well.
//
// Then, in a process of its own, the same chat takes 300 rich texts instead,
// each a text of 400,000 characters and a small picture (64 × 48, its own
// address, served by a host of this benchmark), as a person composes them;
// measured the same way after leaving. Target: within 40 MB of before, as for
// the plain texts: the chat left holds none of its texts, and what the
// client keeps of their pictures (the picture cache's decoded copies beside
// the views, its files on disk) is bounded whatever the texts' length.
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
#include "test_images.h"

#include <QCoroTask>
#include <QElapsedTimer>
#include <QHostAddress>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QThreadPool>

#include <cstdio>
#include <malloc.h>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

using namespace velora;

namespace {

constexpr int kTexts = 1000;
constexpr int kTextsWhileLeft = 200;
constexpr int kBatch = 20;  // sent at once, then listed, before the next
constexpr qsizetype kSmallest = 100 * 1024;
constexpr qsizetype kLargest = 512 * 1024 - 256;  // within the service's limit with the element's JSON around it
constexpr double kBound = 40;                      // MB above the level before
constexpr int kHandBackMs = 10000;                 // for the memory to come back after leaving
constexpr int kRichTexts = 300;
constexpr qsizetype kRichChars = 400'000;  // about 406 KiB in UTF-8, within the service's limit
const char* const kRichRun = "--rich-texts";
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

// The `i`-th rich text: a text of kRichChars characters (the texts' words,
// its own number first) and the picture at `pictureUrl`.
QString richTextOf(int i, const QString& pictureUrl) {
    QString text = textOf(i, 2);
    text = text.repeated(kRichChars / text.size() + 1).left(kRichChars);
    const QJsonObject payload{
        {QStringLiteral("type"), QStringLiteral("richText")},
        {QStringLiteral("pieces"),
         QJsonArray{QJsonObject{{QStringLiteral("type"), QStringLiteral("text")}, {QStringLiteral("text"), text}},
                    QJsonObject{{QStringLiteral("type"), QStringLiteral("image")},
                                {QStringLiteral("imageUrl"), pictureUrl},
                                {QStringLiteral("imageWidth"), 64},
                                {QStringLiteral("imageHeight"), 48}}}}};
    return QString::fromUtf8(QJsonDocument(payload).toJson(QJsonDocument::Compact));
}

// A picture host on this machine: every GET is answered with the same small
// PNG, whatever its path.
class PictureHost {
public:
    PictureHost() : png_(test::pngBytes(QColor(0x33, 0x99, 0xcc), {64, 48})) {
        server_.listen(QHostAddress::LocalHost, 0);
        QObject::connect(&server_, &QTcpServer::newConnection, &server_, [this] {
            while (QTcpSocket* socket = server_.nextPendingConnection()) {
                auto head = std::make_shared<QByteArray>();
                QObject::connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
                QObject::connect(socket, &QTcpSocket::readyRead, socket, [this, socket, head] {
                    *head += socket->readAll();
                    for (qsizetype end = head->indexOf("\r\n\r\n"); end >= 0; end = head->indexOf("\r\n\r\n")) {
                        head->remove(0, end + 4);
                        socket->write("HTTP/1.1 200 OK\r\nContent-Type: image/png\r\nContent-Length: " +
                                      QByteArray::number(png_.size()) + "\r\n\r\n" + png_);
                    }
                });
            }
        });
    }

    QString url(int i) const { return QStringLiteral("http://127.0.0.1:%1/p%2.png").arg(server_.serverPort()).arg(i); }

private:
    QTcpServer server_;
    QByteArray png_;
};

double settledResidentMb() {
    // The pictures the pool still decodes first: their buffers are on their way.
    QThreadPool::globalInstance()->waitForDone(10000);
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

// Makes the `i`-th message on a member's device.
using CreateMessage = std::function<QCoro::Task<SdkResult<SdkMessage>>(ChatSdk& device, int i)>;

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

    // Messages `from` to `to` - 1, each made by `create` on its member's
    // device, sent in batches by the members in turn; after each batch
    // `arrived` must come.
    bool sendMessages(int from, int to, const std::function<bool(int sent)>& arrived,
                      const CreateMessage& create) {
        for (int first = from; first < to; first += kBatch) {
            const int end = std::min(to, first + kBatch);
            std::vector<QCoro::Task<SdkResult<SdkMessage>>> sending;
            for (int i = first; i < end; ++i) {
                ChatSdk& device = *devices[size_t(i) % devices.size()];
                auto created = QCoro::waitFor(create(device, i));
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

// The resident memory with the chat open before the messages, with them all
// listed, and after leaving it for the conversation list.
struct Levels {
    double before = 0;
    double during = 0;
    double after = 0;
};

// Opens the group's chat, has `count` messages made by `create` arrive into
// it while it is open, then leaves it; `what` names them in the log. False
// with the world's failure set when a step failed.
bool fillAndLeave(World& w, int count, const char* what, const CreateMessage& create, Levels& levels) {
    if (!w.failure.isEmpty()) return false;
    w.router->push(chatLocation(kGroupChat));
    if (!until([&w] { return w.listedAtNewest(kGroupChat) == 1; })) return w.fail(QStringLiteral("the chat did not open"));
    levels.before = settledResidentMb();
    QElapsedTimer took;
    took.start();
    if (!w.sendMessages(0, count, [&w](int sent) { return w.listedAtNewest(kGroupChat) == sent + 1; }, create))
        return false;
    const double listedMs = double(took.elapsed());
    levels.during = settledResidentMb();
    std::printf("%.1f MB before, %.1f MB with the %s listed after %.0f ms\n", levels.before, levels.during, what,
                listedMs);
    std::fflush(stdout);

    w.router->go(QStringLiteral("/conversation"));
    if (!until([&w] { return !w.page(); })) return w.fail(QStringLiteral("the chat did not close"));
    took.restart();
    // Read once the level, settled, came within the target, or kHandBackMs
    // after leaving: what is freed late goes back once those frees settled.
    do {
        levels.after = settledResidentMb();
    } while (levels.after - levels.before > kBound && took.elapsed() < kHandBackMs);
    const double handedBackMs = double(took.elapsed());
    std::printf("%.1f MB after leaving (waited %.0f ms for it to come within the target)\n", levels.after,
                handedBackMs);
    std::fflush(stdout);
    return true;
}

// The chat takes the rich texts while open, then the person leaves it.
int richTexts() {
    const std::string left = "chat memory: resident memory after leaving a chat that took 300 rich texts of 400,000 "
                             "characters and a small picture each, above the level before";
    PictureHost pictures;
    World w;
    Levels levels;
    const CreateMessage richText = [&pictures](ChatSdk& device, int i) {
        return device.messages().createCustomMessage(richTextOf(i, pictures.url(i)), QStringLiteral("[混合消息]"));
    };
    if (!fillAndLeave(w, kRichTexts, "rich texts", richText, levels)) {
        bench::printFailedFigure(left, kBound, true, "MB", w.failure.toStdString());
        return 1;
    }
    std::printf("%.1f MB of it in use\n", heldMb());
    bench::printFigure("chat memory: resident memory with 300 rich texts of 400,000 characters listed in the open chat",
                       levels.during, "MB", 0);
    bench::printFigure(left, levels.after - levels.before, "MB", kBound, true);
    return 0;
}

// The chat takes the plain texts while open, then more while left.
int plainTexts() {
    const std::string left = "chat memory: resident memory after leaving a chat that took 1,000 texts of 100–512 KiB, "
                             "above the level before";
    const std::string later =
        "chat memory: resident memory in use after 200 more such texts into the chat left, above the level before";
    const auto failed = [&](const QString& why) {
        bench::printFailedFigure(left, kBound, true, "MB", why.toStdString());
        bench::printFailedFigure(later, kBound, true, "MB", why.toStdString());
        return 1;
    };
    World w;
    Levels levels;
    const int total = kTexts + kTextsWhileLeft;
    const CreateMessage text = [total](ChatSdk& device, int i) {
        return device.messages().createTextMessage(textOf(i, total));
    };
    if (!fillAndLeave(w, kTexts, "texts", text, levels)) return failed(w.failure);

    if (!w.sendMessages(kTexts, total, [&w](int sent) { return w.listShows(sent - 1); }, text))
        return failed(w.failure);
    const double afterLater = settledResidentMb();
    const double heldLater = heldMb();

    std::printf("%.1f MB after the texts into the chat left, %.1f MB of it in use\n", afterLater, heldLater);
    bench::printFigure("chat memory: resident memory with the chat open, before the texts", levels.before, "MB", 0);
    bench::printFigure("chat memory: resident memory with 1,000 texts of 100–512 KiB listed in the open chat",
                       levels.during, "MB", 0);
    bench::printFigure(left, levels.after - levels.before, "MB", kBound, true);
    bench::printFigure(later, heldLater - levels.before, "MB", kBound, true);
    return 0;
}

}  // namespace

// The plain texts here, then the rich texts in a process of their own (run
// with kRichRun), so that neither finds the other's heap.
int main(int argc, char** argv) {
    const bool rich = argc > 1 && std::string_view(argv[1]) == kRichRun;
    QTemporaryDir home;
    bench::useRunFolders(home);
    bench::SteppedApp application(argc, argv);
    const int result = bench::exitStatus(rich ? richTexts() : plainTexts());
    if (rich) return result;
    std::fflush(stdout);
    const int richResult = QProcess::execute(QCoreApplication::applicationFilePath(), {QString::fromLatin1(kRichRun)});
    return result != 0 || richResult != 0 ? 1 : 0;
}
