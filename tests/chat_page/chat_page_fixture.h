#pragma once

#include "../conversation_state/conversation_fixture.h"
#include "../groups_state/held_transport.h"
#include "chat_core_harness.h"
#include "devserver_session.h"
#include "test_util.h"

#include "im/im_managers/im_sdk.h"
#include "devserver/core/group_store.h"
#include "features/chat/presentation/pages/desktop/desktop_chat_page.h"
#include "features/conversation/presentation/providers/current_chat_conversation.h"
#include "features/chat/routes/chat_routes.h"
#include "shared/services/page_locations.h"
#include "features/profile/presentation/providers/user_info_provider.h"
#include "platform/chat_sdk/sdk_codes.h"
#include "platform/router/router.h"
#include "shared/services/chat_page_neighbours.h"

#include <QSignalSpy>

#include <memory>
#include <utility>

namespace velora::test {

inline QWidget* namedPage(const QString& name) {
    auto* page = new QWidget;
    page->setObjectName(name);
    return page;
}

// Alice's chats with bob and carol listed, her profile loaded, and the chat
// route in a router that starts at the conversation list.
class ChatPageTest : public ChatFixture {
protected:
    void SetUp() override {
        ChatFixture::SetUp();
        if (HasFatalFailure()) return;
        forgetLocalDraftCopies();
        UserInfoState me;
        me.userId = QStringLiteral("alice");
        me.nickname = QStringLiteral("Alice");
        container_->read(userInfoProvider)->setState(me);
        carol_ = signIn(QStringLiteral("carol"));
        sendText(*bob_, QStringLiteral("alice"), QStringLiteral("hi from bob"));
        sendText(*carol_, QStringLiteral("alice"), QStringLiteral("hi from carol"));
        run(list()->loadConversations(true));
        buildRouter();
    }
    // A router at the conversation list with the chat route (a new one, as
    // in a new run of the client, when called again).
    void buildRouter() {
        RouterConfig config;
        config.initialLocation = QStringLiteral("/conversation");
        config.routes = {Route::page(QStringLiteral("/conversation"), QStringLiteral("conversation"), PageKind::Plain,
                                     [](const RouteState&) { return namedPage(QStringLiteral("conversation")); }),
                         Route::page(QStringLiteral("/contacts"), QStringLiteral("contacts"), PageKind::Plain,
                                     [](const RouteState&) { return namedPage(QStringLiteral("contacts")); }),
                         routeDesktopChat()};
        router_ = std::make_unique<Router>(std::move(config));
        router_->view()->resize(900, 640);
    }
    void TearDown() override {
        router_.reset();
        drainEvents();
        ChatPageNeighbours::reset();
        carol_.reset();
        ChatFixture::TearDown();
    }

    // Opens the chat as the conversation list does: back to the list, then the chat on top.
    DesktopChatPage* open(const QString& conversationID) {
        while (router_->canPop()) router_->pop();
        router_->push(chatLocation(conversationID));
        return page();
    }
    DesktopChatPage* page() const { return qobject_cast<DesktopChatPage*>(router_->currentPage()); }
    // Until the page's latest setup has run to its end.
    bool settled(DesktopChatPage* page) {
        QSignalSpy spy(page, &DesktopChatPage::setupFinished);
        return waitUntil([&spy]() { return !spy.isEmpty(); });
    }
    QString currentId() { return container_->read(currentChatConversationProvider)->currentId(); }

    // A group with alice in `aliceRole`, bob and carol as members, and its
    // conversation on alice's side, listed.
    QString addGroup(const QString& groupID, int aliceRole, bool allMuted = false) {
        devserver::GroupStore store(*core_);
        devserver::GroupRecord group;
        group.groupID = groupID;
        group.groupType = QStringLiteral("Work");
        group.name = QStringLiteral("team");
        group.owner = aliceRole == SDK_GROUP_MEMBER_ROLE_SUPER ? QStringLiteral("alice") : QStringLiteral("bob");
        group.createTime = 1'700'000'000;
        group.addOpt = QStringLiteral("approval");
        EXPECT_TRUE(store.insertGroup(group));
        qint64 joined = 1'700'000'000;
        const int bobRole = aliceRole == SDK_GROUP_MEMBER_ROLE_SUPER ? SDK_GROUP_MEMBER_ROLE_MEMBER
                                                                       : SDK_GROUP_MEMBER_ROLE_SUPER;
        for (const auto& [userID, role] : QList<std::pair<QString, int>>{{QStringLiteral("alice"), aliceRole},
                                                                          {QStringLiteral("bob"), bobRole},
                                                                          {QStringLiteral("carol"), SDK_GROUP_MEMBER_ROLE_MEMBER}}) {
            devserver::MemberRecord member;
            member.groupID = groupID;
            member.userID = userID;
            member.role = role;
            member.joinTime = ++joined;
            EXPECT_TRUE(store.saveMember(member));
        }
        // The conversation comes with a message; the mute after it.
        const auto created = run(bob_->messages().createTextMessage(QStringLiteral("hello team")));
        EXPECT_TRUE(created.hasData());
        EXPECT_EQ(run(bob_->messages().sendMessage(*created.data, QString(), groupID)).code, 0);
        if (allMuted) {
            group.allMuted = true;
            EXPECT_TRUE(store.saveGroup(group));
        }
        run(list()->loadConversations(true));
        return QStringLiteral("group_") + groupID;
    }

    // Alice's SDK again over a link whose requests of `ops` wait until released.
    std::shared_ptr<HeldOps> holdAlice(const QStringList& ops) {
        auto held = std::make_shared<HeldOps>();
        for (const QString& op : ops) held->hold.insert(op);
        setImSdkForTests(nullptr);
        alice_ = signedInOverHeldLink(*core_, kAppID, QStringLiteral("alice"), held);
        setImSdkForTests(alice_.get());
        return held;
    }

    std::unique_ptr<ChatSdk> carol_;
    std::unique_ptr<Router> router_;
};

}  // namespace velora::test
