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
#include "im/im_listener/im_listener_manager.h"
#include "im/im_managers/im_sdk.h"
#include "core/storage/login_response.h"
#include "core/storage/user_storage.h"
#include "devserver/core/chat_core.h"
#include "devserver/core/friend_store.h"
#include "devserver/core/in_process_transport.h"
#include "devserver/core/user_store.h"
#include "features/chat/presentation/pages/desktop/desktop_chat_page.h"
#include "features/chat/presentation/pages/desktop/desktop_message_list.h"
#include "features/chat/presentation/providers/chat_state_install.h"
#include "features/chat/presentation/widgets/message_row/message_list_model.h"
#include "shared/services/page_locations.h"
#include "app/conversation_column/desktop_conversation_page.h"
#include "features/conversation/presentation/providers/conversation_provider.h"
#include "features/conversation/presentation/providers/conversation_state_install.h"
#include "features/profile/presentation/providers/user_info_provider.h"
#include "platform/chat_sdk/chat_sdk.h"
#include "platform/chat_sdk/sdk_codes.h"
#include "platform/router/router.h"
#include "platform/state/provider_container.h"
#include "shared/widgets/positioned_list/positioned_list.h"

#include "bench_report.h"
#include "chat_window_support.h"
#include "message_bench_support.h"

#include <QApplication>
#include <QCoroTask>
#include <QDir>
#include <QElapsedTimer>
#include <QHBoxLayout>
#include <QJsonDocument>
#include <QJsonObject>
#include <QPointer>
#include <QScrollBar>
#include <QTemporaryDir>
#include <QWidget>

#include <algorithm>
#include <cstdio>
#include <ctime>
#include <memory>
#include <string>
#include <utility>

using namespace velora;
using namespace velora::devserver;

namespace {

constexpr qint64 kAppID = 1400000001;
constexpr qsizetype kLargestContent = 512 * 1024;  // the service's limit for one message's content, in bytes
const QString kAlice = QStringLiteral("alice");
const QString kBob = QStringLiteral("bob");
const QString kBobChat = QStringLiteral("c2c_bob");

// Times every event the loop hands out, at the outermost level, except those
// of objects that are not the client's.
class SteppedApp : public QApplication {
public:
    using QApplication::QApplication;

    bool notify(QObject* receiver, QEvent* event) override {
        if (depth_ > 0 || !measuring_) {
            ++depth_;
            const bool handled = QApplication::notify(receiver, event);
            --depth_;
            return handled;
        }
        const bool foreign = isForeign(receiver);
        QElapsedTimer t;
        t.start();
        const double cpuStart = threadCpuMs();
        ++depth_;
        const bool handled = QApplication::notify(receiver, event);
        --depth_;
        if (!foreign) record(double(t.nsecsElapsed()) / 1e6, threadCpuMs() - cpuStart, event->type(), receiver);
        return handled;
    }

    // Runs `fn` as one step of its own.
    template <typename Fn>
    void step(const char* what, Fn fn) {
        QElapsedTimer t;
        t.start();
        const double cpuStart = threadCpuMs();
        ++depth_;
        fn();
        --depth_;
        if (measuring_) record(double(t.nsecsElapsed()) / 1e6, threadCpuMs() - cpuStart, QEvent::None, nullptr, what);
    }

    void setMeasuring(bool on) { measuring_ = on; }
    void setForeign(QList<QPointer<QObject>> objects) { foreign_ = std::move(objects); }
    void setOwn(QObject* transport) { own_ = transport; }
    void reset() {
        longestMs_ = 0;
        longestCpuMs_ = 0;
        longestType_ = QEvent::None;
        longestReceiver_ = "";
        steps_ = 0;
    }
    double longestMs() const { return longestMs_; }
    // The same step by the UI thread's own CPU time, which other programs
    // on a busy machine do not stretch.
    double longestCpuMs() const { return longestCpuMs_; }
    int longestType() const { return int(longestType_); }
    const char* longestReceiver() const { return longestReceiver_; }
    int steps() const { return steps_; }

private:
    bool isForeign(QObject* receiver) const {
        for (QObject* o = receiver; o; o = o->parent()) {
            if (own_ && o == own_) return false;  // the client's own link to the service
            for (const QPointer<QObject>& f : foreign_)
                if (f == o) return true;
            if (QByteArray(o->metaObject()->className()).contains("devserver")) return true;
        }
        return false;
    }
    static double threadCpuMs() {
        timespec now{};
        clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
        return double(now.tv_sec) * 1e3 + double(now.tv_nsec) / 1e6;
    }
    void record(double ms, double cpuMs, QEvent::Type type, QObject* receiver, const char* what = "") {
        ++steps_;
        longestCpuMs_ = std::max(longestCpuMs_, cpuMs);
        if (ms > longestMs_) {
            longestMs_ = ms;
            longestType_ = type;
            // (The receiver may be gone by now: only its class is kept.)
            longestReceiver_ = receiver ? receiver->metaObject()->className() : what;
        }
    }

    int depth_ = 0;
    bool measuring_ = false;
    QList<QPointer<QObject>> foreign_;
    QPointer<QObject> own_;
    double longestMs_ = 0;
    double longestCpuMs_ = 0;
    QEvent::Type longestType_ = QEvent::None;
    const char* longestReceiver_ = "";
    int steps_ = 0;
};

SteppedApp* app() { return static_cast<SteppedApp*>(QCoreApplication::instance()); }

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

struct World {
    QTemporaryDir dir;
    std::unique_ptr<ChatCore> core;
    std::unique_ptr<ChatSdk> sdk;
    std::unique_ptr<ChatSdk> peer;
    QPointer<QObject> peerTransport;
    std::unique_ptr<ProviderContainer> container;
    IMListenerManager* im = nullptr;
    std::unique_ptr<QWidget> window;
    std::unique_ptr<Router> router;
    QString failure;

    World() {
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
        UserStore users(*core);
        if (!users.upsert({kAlice, QStringLiteral("Alice"), {}, {}, 0, {}}) ||
            !users.upsert({kBob, QStringLiteral("Bob"), {}, {}, 0, {}}) || !FriendStore(*core).makeFriends(kAlice, kBob)) {
            failure = QStringLiteral("seeding failed");
            return;
        }
        UserStorage::instance().init();
        UserStorage::instance().saveLoginInfo(LoginResponse{QStringLiteral("t"), kAlice, QStringLiteral("s")});
        ChatCore* linked = core.get();
        sdk = std::make_unique<ChatSdk>([linked]() -> std::unique_ptr<SdkTransport> {
            auto transport = std::make_unique<InProcessTransport>(*linked);
            app()->setOwn(transport.get());
            return transport;
        });
        setImSdkForTests(sdk.get());

        // The peer's own device.
        peer = std::make_unique<ChatSdk>([this, linked]() -> std::unique_ptr<SdkTransport> {
            auto transport = std::make_unique<InProcessTransport>(*linked);
            peerTransport = transport.get();
            return transport;
        });
        QCoro::waitFor(peer->base().initSdk(kAppID, SDK_LOG_NONE, nullptr));
        if (!QCoro::waitFor(peer->base().login(kBob, core->issueUserSig(kBob, 86400))).ok()) {
            failure = QStringLiteral("the peer's sign-in failed");
            return;
        }

        container = std::make_unique<ProviderContainer>();
        ProviderContainer::setRoot(container.get());
        installConversationState();
        installChatState();
        UserInfoState me;
        me.userId = kAlice;
        me.nickname = QStringLiteral("Alice");
        container->read(userInfoProvider)->setState(me);
        im = container->read(iMListenerManagerProvider);
        if (!QCoro::waitFor(im->initSDK()) ||
            !QCoro::waitFor(sdk->base().login(kAlice, core->issueUserSig(kAlice, 86400))).ok()) {
            failure = QStringLiteral("sign-in failed");
            return;
        }
        // One earlier message, so that the chat is listed before the text comes.
        if (!send(QStringLiteral("在吗"))) return;
        ConversationNotifier* list = container->read(conversationProvider);
        QCoro::waitFor(list->loadConversations(true));

        window = bench::listBesideChat(*container, router);
        if (!until([list] { return !list->state().conversations.isEmpty(); })) failure = QStringLiteral("no chat listed");
        app()->setForeign({QPointer<QObject>(peer.get()), peerTransport});
    }

    bool send(const QString& text) {
        const auto created = QCoro::waitFor(peer->messages().createTextMessage(text));
        if (!created.hasData()) {
            failure = QStringLiteral("the peer's message was not created");
            return false;
        }
        const auto sent = QCoro::waitFor(peer->messages().sendMessage(*created.data, kAlice, {}));
        if (sent.code != 0) {
            failure = QStringLiteral("the peer's send failed: ") + sent.desc;
            return false;
        }
        return true;
    }

    // The list's row of the chat shows the newest text.
    bool listShows(qsizetype length) const {
        for (const auto& c : container->read(conversationProvider)->state().conversations)
            if (c.conversationID == kBobChat) return c.lastMessage && c.lastMessage->title.size() >= length;
        return false;
    }

    DesktopChatPage* page() const { return qobject_cast<DesktopChatPage*>(router->currentPage()); }
    bool newestInView(const QString& text) const {
        DesktopChatPage* p = page();
        if (!p || p->conversationID() != kBobChat) return false;
        const MessageListModel* model = p->messageList()->model();
        return model->messageCount() > 0 && !p->messageList()->list()->visibleRows().isEmpty() &&
               model->messageAt(0).text() == text;
    }
};

struct Phase {
    double longestMs = 0;
    double longestCpuMs = 0;
    int longestType = 0;
    const char* longestReceiver = "";
    int steps = 0;
};

Phase endPhase() {
    Phase p{app()->longestMs(), app()->longestCpuMs(), app()->longestType(), app()->longestReceiver(), app()->steps()};
    app()->reset();
    return p;
}

}  // namespace

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QTemporaryDir home;
    for (const char* name : {"XDG_DATA_HOME", "XDG_CONFIG_HOME", "XDG_CACHE_HOME", "TMPDIR"}) {
        qputenv(name, (home.path() + QLatin1Char('/') + QLatin1String(name)).toLocal8Bit());
        QDir().mkpath(qEnvironmentVariable(name));
    }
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
    const auto created = QCoro::waitFor(w.peer->messages().createTextMessage(text));
    if (!created.hasData()) {
        bench::printFailedFigure(what, 16, false, "ms", "the peer's message was not created");
        return 1;
    }
    application.reset();
    application.setMeasuring(true);
    auto sending = w.peer->messages().sendMessage(*created.data, kAlice, {});
    const bool arrived = until([&w, &text] { return w.listShows(text.size()); });
    application.step("the window's paint", [&w] { w.window->repaint(); });
    const Phase arrive = endPhase();

    // Its chat opens from the list's route until the text is in view and painted.
    application.step("the chat page's opening", [&w] { w.router->push(chatLocation(kBobChat)); });
    const bool opened = arrived && until([&w, &text] { return w.newestInView(text); });
    application.step("the window's paint", [&w] { w.window->repaint(); });
    QElapsedTimer settle;
    settle.start();
    while (settle.elapsed() < 500) QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    const Phase open = endPhase();

    // It scrolls: 60-px steps up over the bubble and back, each with its paint.
    Phase scroll;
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
        scroll = endPhase();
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
    return 0;
}
