#pragma once

// The client as the benchmarks that time its UI thread run it: signed in
// against the chat-service core in process, with its IM listeners running as
// in the application, and a peer signed in on their own device (whose work,
// like the service's, is not the client's: see stepped_app.h). The window
// holds the conversation list (320 px) beside the chat pane (880 × 900).
#include "im/im_listener/im_listener_manager.h"
#include "im/im_managers/im_sdk.h"
#include "core/storage/login_response.h"
#include "core/storage/user_storage.h"
#include "devserver/core/chat_core.h"
#include "devserver/core/in_process_transport.h"
#include "features/chat/presentation/providers/chat_state_install.h"
#include "features/conversation/presentation/providers/conversation_provider.h"
#include "features/conversation/presentation/providers/conversation_state_install.h"
#include "features/profile/presentation/providers/user_info_provider.h"
#include "platform/chat_sdk/chat_sdk.h"
#include "platform/chat_sdk/sdk_codes.h"
#include "platform/router/router.h"
#include "platform/state/provider_container.h"

#include "chat_window_support.h"
#include "message_bench_support.h"
#include "stepped_app.h"

#include <QCoroTask>
#include <QDir>
#include <QPointer>
#include <QTemporaryDir>
#include <QWidget>

#include <functional>
#include <memory>

namespace velora::bench {

// Before the application object: the offscreen platform unless another is
// set, and the SDK's local store, the settings and the caches below `home`.
inline void usePrivateEnvironment(const QTemporaryDir& home) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    for (const char* name : {"XDG_DATA_HOME", "XDG_CONFIG_HOME", "XDG_CACHE_HOME", "TMPDIR"}) {
        qputenv(name, (home.path() + QLatin1Char('/') + QLatin1String(name)).toLocal8Bit());
        QDir().mkpath(qEnvironmentVariable(name));
    }
}

struct ClientWorld {
    static constexpr qint64 kAppID = 1400000001;

    QTemporaryDir dir;
    std::unique_ptr<devserver::ChatCore> core;
    std::unique_ptr<ChatSdk> sdk;
    std::unique_ptr<ChatSdk> peer;
    QPointer<QObject> peerTransport;
    std::unique_ptr<ProviderContainer> container;
    IMListenerManager* im = nullptr;
    std::unique_ptr<QWidget> window;
    std::unique_ptr<Router> router;
    QString failure;

    // Opens the core and seeds it, signs the peer in on their device and the
    // client in as `me` (`install` adds the state holders beyond the
    // conversation list's and the chat's before the IM listener starts),
    // then `prepare` runs (e.g. the peer's first message) and the window
    // shows with the conversation list loaded. False with `failure` set when
    // a step fails.
    bool start(SteppedApp* app, const QString& me, const QString& nickname, const QString& peerID,
               const std::function<bool(devserver::ChatCore&)>& seed,
               const std::function<void(ProviderContainer*)>& install, const std::function<bool()>& prepare) {
        devserver::CoreConfig config;
        config.appID = kAppID;
        config.secret = QByteArrayLiteral("bench-secret-0123456789abcdef");
        config.databasePath = dir.filePath(QStringLiteral("chat.sqlite"));
        config.mediaBaseUrl = QStringLiteral("http://127.0.0.1:9/chat-media");
        core = std::make_unique<devserver::ChatCore>(config);
        if (!core->open()) return fail(QStringLiteral("the chat core did not open"));
        if (!seed(*core)) return fail(QStringLiteral("seeding failed"));
        UserStorage::instance().init();
        UserStorage::instance().saveLoginInfo(LoginResponse{QStringLiteral("t"), me, QStringLiteral("s")});
        devserver::ChatCore* linked = core.get();
        sdk = std::make_unique<ChatSdk>([app, linked]() -> std::unique_ptr<SdkTransport> {
            auto transport = std::make_unique<devserver::InProcessTransport>(*linked);
            app->setOwn(transport.get());
            return transport;
        });
        setImSdkForTests(sdk.get());

        // The peer's own device.
        peer = std::make_unique<ChatSdk>([this, linked]() -> std::unique_ptr<SdkTransport> {
            auto transport = std::make_unique<devserver::InProcessTransport>(*linked);
            peerTransport = transport.get();
            return transport;
        });
        QCoro::waitFor(peer->base().initSdk(kAppID, SDK_LOG_NONE, nullptr));
        if (!QCoro::waitFor(peer->base().login(peerID, core->issueUserSig(peerID, 86400))).ok())
            return fail(QStringLiteral("the peer's sign-in failed"));

        container = std::make_unique<ProviderContainer>();
        ProviderContainer::setRoot(container.get());
        installConversationState();
        installChatState();
        if (install) install(container.get());
        UserInfoState info;
        info.userId = me;
        info.nickname = nickname;
        container->read(userInfoProvider)->setState(info);
        im = container->read(iMListenerManagerProvider);
        if (!QCoro::waitFor(im->initSDK()) || !QCoro::waitFor(sdk->base().login(me, core->issueUserSig(me, 86400))).ok())
            return fail(QStringLiteral("sign-in failed"));
        if (prepare && !prepare()) return false;
        ConversationNotifier* list = container->read(conversationProvider);
        QCoro::waitFor(list->loadConversations(true));

        window = listBesideChat(*container, router);
        if (!until([list] { return !list->state().conversations.isEmpty(); })) return fail(QStringLiteral("no chat listed"));
        app->setForeign({QPointer<QObject>(peer.get()), peerTransport});
        return true;
    }

    // The peer's device sends `text` to `to`, or into the group `groupID`.
    bool peerSends(const QString& text, const QString& to, const QString& groupID) {
        const auto created = QCoro::waitFor(peer->messages().createTextMessage(text));
        if (!created.hasData()) return fail(QStringLiteral("the peer's message was not created"));
        const auto sent = QCoro::waitFor(peer->messages().sendMessage(*created.data, to, groupID));
        if (sent.code != 0) return fail(QStringLiteral("the peer's send failed: ") + sent.desc);
        return true;
    }

    bool fail(const QString& why) {
        failure = why;
        return false;
    }
};

}  // namespace velora::bench
