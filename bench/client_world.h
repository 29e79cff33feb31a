#pragma once

// The client of the step-timing benchmarks: signed in as alice against the
// chat-service core in process, with the client's IM listeners running as in
// the application, and other users signed in on SDK devices of their own.
// The window holds the conversation list (320 px) beside the chat pane
// (880 × 900). The devices and their links are not the client's: their
// events are left out of the step times (stepped_app.h).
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
#include "features/chat/presentation/widgets/message_row/message_list_model.h"
#include "shared/widgets/positioned_list/positioned_list.h"
#include "features/chat/presentation/providers/chat_state_install.h"
#include "features/conversation/presentation/providers/conversation_provider.h"
#include "features/conversation/presentation/providers/conversation_state_install.h"
#include "features/profile/presentation/providers/user_info_provider.h"
#include "platform/chat_sdk/chat_sdk.h"
#include "platform/chat_sdk/sdk_codes.h"
#include "platform/router/router.h"
#include "platform/state/provider_container.h"
#include "shared/widgets/positioned_list/positioned_list.h"

#include "chat_window_support.h"
#include "message_bench_support.h"
#include "stepped_app.h"

#include <QCoroTask>
#include <QPointer>
#include <QStringList>
#include <QTemporaryDir>
#include <QWidget>

#include <functional>
#include <memory>
#include <vector>

namespace velora::bench {

// The window's root state container as at start-up (the conversation and
// chat states installed, then what `install` adds) with alice's profile.
inline std::unique_ptr<ProviderContainer> aliceRootContainer(
    const std::function<void(ProviderContainer*)>& install = {}) {
    auto container = std::make_unique<ProviderContainer>();
    ProviderContainer::setRoot(container.get());
    installConversationState();
    installChatState();
    if (install) install(container.get());
    UserInfoState me;
    me.userId = QStringLiteral("alice");
    me.nickname = QStringLiteral("Alice");
    container->read(userInfoProvider)->setState(me);
    return container;
}

struct ClientWorld {
    static constexpr qint64 kAppID = 1400000001;
    static inline const QString kAlice = QStringLiteral("alice");

    QTemporaryDir dir;
    devserver::CoreConfig config;
    std::unique_ptr<devserver::ChatCore> core;  // the service; links reach the one running
    std::unique_ptr<ChatSdk> sdk;
    std::vector<std::unique_ptr<ChatSdk>> devices;  // one per user of `others`, in order
    QList<QPointer<QObject>> foreign;
    std::unique_ptr<ProviderContainer> container;
    IMListenerManager* im = nullptr;
    std::unique_ptr<QWidget> window;
    std::unique_ptr<Router> router;
    QString failure;

    // Alice and `others` as users of the core, alice friends with `friends`
    // among them, then what `seed` adds; the others signed in on their
    // devices, then alice, with the state holders `install` adds beyond the
    // conversation list's and the chat's installed before the IM listener
    // starts. `failure` tells a step that failed.
    ClientWorld(const QStringList& others, const QStringList& friends,
                const std::function<bool(devserver::ChatCore&)>& seed = {},
                const std::function<void(ProviderContainer*)>& install = {}) {
        config.appID = kAppID;
        config.secret = QByteArrayLiteral("bench-secret-0123456789abcdef");
        config.databasePath = dir.filePath(QStringLiteral("chat.sqlite"));
        config.mediaBaseUrl = QStringLiteral("http://127.0.0.1:9/chat-media");
        core = std::make_unique<devserver::ChatCore>(config);
        if (!core->open()) {
            fail(QStringLiteral("the chat core did not open"));
            return;
        }
        devserver::UserStore users(*core);
        bool seeded = users.upsert({kAlice, QStringLiteral("Alice"), {}, {}, 0, {}});
        for (const QString& id : others) seeded = seeded && users.upsert({id, id, {}, {}, 0, {}});
        for (const QString& id : friends) seeded = seeded && devserver::FriendStore(*core).makeFriends(kAlice, id);
        if (!seeded || (seed && !seed(*core))) {
            fail(QStringLiteral("seeding failed"));
            return;
        }
        UserStorage::instance().init();
        UserStorage::instance().saveLoginInfo(LoginResponse{QStringLiteral("t"), kAlice, QStringLiteral("s")});
        sdk = std::make_unique<ChatSdk>([this]() -> std::unique_ptr<SdkTransport> {
            auto transport = std::make_unique<devserver::InProcessTransport>(*core);
            app()->setOwn(transport.get());
            return transport;
        });
        setImSdkForTests(sdk.get());

        for (const QString& id : others) {
            auto device = std::make_unique<ChatSdk>([this]() -> std::unique_ptr<SdkTransport> {
                auto transport = std::make_unique<devserver::InProcessTransport>(*core);
                foreign.append(transport.get());
                return transport;
            });
            QCoro::waitFor(device->base().initSdk(kAppID, SDK_LOG_NONE, nullptr));
            if (!QCoro::waitFor(device->base().login(id, core->issueUserSig(id, 86400))).ok()) {
                fail(QStringLiteral("the sign-in of %1's device failed").arg(id));
                return;
            }
            foreign.append(device.get());
            devices.push_back(std::move(device));
        }

        container = aliceRootContainer(install);
        im = container->read(iMListenerManagerProvider);
        if (!QCoro::waitFor(im->initSDK()) ||
            !QCoro::waitFor(sdk->base().login(kAlice, core->issueUserSig(kAlice, 86400))).ok())
            fail(QStringLiteral("sign-in failed"));
    }

    // The conversation list loaded and shown beside the chat pane, once it
    // lists a conversation. False with `failure` set when it does not.
    bool showWindow() {
        if (!failure.isEmpty()) return false;
        ConversationNotifier* list = container->read(conversationProvider);
        QCoro::waitFor(list->loadConversations(true));
        window = listBesideChat(*container, router);
        if (!until([list] { return !list->state().conversations.isEmpty(); }))
            return fail(QStringLiteral("no chat listed"));
        app()->setForeign(foreign);
        return true;
    }

    // The service stopped and started again on its data: every link ends,
    // and the clients find the new one when they come back. False with
    // `failure` set when it does not open.
    bool restartService() {
        core.reset();
        core = std::make_unique<devserver::ChatCore>(config);
        return core->open() || fail(QStringLiteral("the chat core did not open again"));
    }

    // A group of the first of `others` with alice and the rest of them as
    // members, listed with its owner's `firstText`, and the window shown.
    // False with `failure` set when a step failed.
    bool showGroup(const QString& groupID, const QString& name, const QString& firstText) {
        if (!failure.isEmpty()) return false;
        SdkCreateGroupInfo info;
        info.groupID = groupID;
        info.groupName = name;
        QList<SdkCreateGroupMemberInfo> members{{kAlice, SDK_GROUP_MEMBER_ROLE_MEMBER}};
        for (size_t i = 1; i < devices.size(); ++i)
            members.append({devices[i]->base().getLoginUser(), SDK_GROUP_MEMBER_ROLE_MEMBER});
        if (QCoro::waitFor(devices.front()->groups().createGroup(info, members)).code != 0)
            return fail(QStringLiteral("the group was not created"));
        return sends(firstText, QString(), groupID) && showWindow();
    }

    // The chat page the router shows, or null.
    DesktopChatPage* page() const { return qobject_cast<DesktopChatPage*>(router->currentPage()); }

    // How many messages the open chat lists once it shows `conversationID`
    // at its newest message; 0 before.
    int listedAtNewest(const QString& conversationID) const {
        DesktopChatPage* p = page();
        if (!p || p->conversationID() != conversationID) return 0;
        const QList<PositionedList::RowPosition> rows = p->messageList()->list()->visibleRows();
        return rows.isEmpty() || rows.first().row != 0 ? 0 : p->messageList()->model()->messageCount();
    }

    // The first of `others`: the peer of the benchmarks with one.
    ChatSdk* peer() const { return devices.front().get(); }

    // The device of the `device`-th of `others` sends `text` to `to`, or into
    // the group `groupID`, and the service has taken it.
    bool sends(const QString& text, const QString& to, const QString& groupID, size_t device = 0) {
        if (!failure.isEmpty()) return false;
        ChatSdk& from = *devices.at(device);
        const auto created = QCoro::waitFor(from.messages().createTextMessage(text));
        if (!created.hasData()) return fail(QStringLiteral("the peer's message was not created"));
        const auto sent = QCoro::waitFor(from.messages().sendMessage(*created.data, to, groupID));
        if (sent.code != 0) return fail(QStringLiteral("the peer's send failed: ") + sent.desc);
        return true;
    }

    bool fail(const QString& why) {
        failure = why;
        return false;
    }
};

}  // namespace velora::bench
