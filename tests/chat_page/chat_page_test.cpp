#include "../conversation_state/conversation_fixture.h"
#include "../groups_state/held_transport.h"
#include "chat_core_harness.h"
#include "test_util.h"

#include "core/im/im_managers/im_sdk.h"
#include "devserver/core/group_store.h"
#include "features/chat/presentation/pages/desktop/desktop_chat_page.h"
#include "features/chat/presentation/providers/current_chat_conversation.h"
#include "features/chat/routes/chat_routes.h"
#include "features/contacts/presentation/providers/contacts_provider.h"
#include "features/contacts/presentation/providers/group_detail_provider.h"
#include "features/contacts/presentation/providers/group_members_provider.h"
#include "features/profile/presentation/providers/user_info_provider.h"
#include "platform/chat_sdk/sdk_codes.h"
#include "platform/router/router.h"
#include "shared/services/chat_page_neighbours.h"
#include "shared/widgets/sidebar_navigator.h"
#include "shared/widgets/squeeze_sidebar.h"

#include <QLabel>
#include <QSignalSpy>
#include <QToolButton>

namespace velora::test {
namespace {

QWidget* namedPage(const QString& name) {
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
        UserInfoState me;
        me.userId = QStringLiteral("alice");
        me.nickname = QStringLiteral("Alice");
        container_->read(userInfoProvider)->setState(me);
        carol_ = signIn(QStringLiteral("carol"));
        sendText(*bob_, QStringLiteral("alice"), QStringLiteral("hi from bob"));
        sendText(*carol_, QStringLiteral("alice"), QStringLiteral("hi from carol"));
        run(list()->loadConversations(true));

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
        devserver::ChatCore* core = core_.get();
        setImSdkForTests(nullptr);
        alice_ = std::make_unique<ChatSdk>(
            [core, held]() -> std::unique_ptr<SdkTransport> { return std::make_unique<HeldTransport>(*core, held); });
        EXPECT_EQ(run(alice_->base().initSdk(kAppID, SDK_LOG_NONE, nullptr)).code, 0);
        signInAs(*alice_, *core_, QStringLiteral("alice"));
        setImSdkForTests(alice_.get());
        return held;
    }

    std::unique_ptr<ChatSdk> carol_;
    std::unique_ptr<Router> router_;
};

TEST_F(ChatPageTest, ASetupStartedWhileAnotherAwaitsLeavesTheOlderOneWithoutFurtherSteps) {
    auto held = holdAlice({QStringLiteral("message.getHistory")});
    DesktopChatPage* chat = open(QStringLiteral("c2c_bob"));
    ASSERT_TRUE(chat);
    QSignalSpy finished(chat, &DesktopChatPage::setupFinished);
    ASSERT_TRUE(waitUntil([&held]() { return held->heldCount(QStringLiteral("message.getHistory")) > 0; }));
    EXPECT_EQ(currentId(), QStringLiteral("c2c_bob"));

    router_->go(chatLocation(QStringLiteral("c2c_carol")));
    EXPECT_EQ(page(), chat);  // the same page takes the new conversation
    ASSERT_TRUE(waitUntil([&]() { return currentId() == QStringLiteral("c2c_carol"); }));
    held->hold.clear();
    held->release();
    ASSERT_TRUE(waitUntil([&finished]() { return !finished.isEmpty(); }));
    drainEvents();
    ASSERT_EQ(finished.size(), 1);
    EXPECT_EQ(finished.at(0).at(0).toString(), QStringLiteral("c2c_carol"));
    EXPECT_EQ(currentId(), QStringLiteral("c2c_carol"));
}

TEST_F(ChatPageTest, AllMutedGroupShowsTheNoticeToAnOrdinaryMemberOnly) {
    struct Case {
        int role;
        bool notice;
    };
    int n = 0;
    for (const Case& c : {Case{SDK_GROUP_MEMBER_ROLE_SUPER, false}, Case{SDK_GROUP_MEMBER_ROLE_ADMIN, false},
                          Case{SDK_GROUP_MEMBER_ROLE_MEMBER, true}}) {
        SCOPED_TRACE(c.role);
        const QString groupID = QStringLiteral("g%1").arg(++n);
        DesktopChatPage* chat = open(addGroup(groupID, c.role, true));
        ASSERT_TRUE(chat);
        ASSERT_TRUE(settled(chat));
        ASSERT_TRUE(waitUntil([&]() {
            return container_->read(groupMembersProvider, groupID)->state().myMemberInfo.has_value() &&
                   container_->read(groupDetailProvider, groupID)->state().group.has_value();
        }));
        EXPECT_TRUE(container_->read(groupDetailProvider, groupID)->state().group->allMuted.value_or(false));
        EXPECT_EQ(chat->mutedNotice()->isVisibleTo(chat), c.notice);
        EXPECT_EQ(chat->inputArea()->isVisibleTo(chat), !c.notice);
    }
}

TEST_F(ChatPageTest, BeforeMyMemberEntryLoadsTheInputStays) {
    const QString conversation = addGroup(QStringLiteral("g1"), SDK_GROUP_MEMBER_ROLE_MEMBER, true);
    auto held = holdAlice({QStringLiteral("group.getMemberList")});
    // The detail is known already (the page then loads only the members).
    GroupDetailNotifier* detail = container_->read(groupDetailProvider, QStringLiteral("g1"));
    GroupDetailState known;
    known.group = Group{};
    known.group->groupID = QStringLiteral("g1");
    known.group->groupName = QStringLiteral("team");
    known.group->allMuted = true;
    known.isMember = true;
    detail->setState(known);
    DesktopChatPage* chat = open(conversation);
    ASSERT_TRUE(chat);
    ASSERT_TRUE(waitUntil([&]() { return held->heldCount(QStringLiteral("group.getMemberList")) > 0; }));
    EXPECT_FALSE(container_->read(groupMembersProvider, QStringLiteral("g1"))->state().myMemberInfo);
    EXPECT_TRUE(chat->inputArea()->isVisibleTo(chat));
    EXPECT_FALSE(chat->mutedNotice()->isVisibleTo(chat));
    // The title counts 0 members until the list is there.
    EXPECT_TRUE(chat->titleLabel()->text().endsWith(QStringLiteral(" (0)"))) << chat->titleLabel()->text().toStdString();

    held->hold.clear();
    held->release();
    ASSERT_TRUE(waitUntil([&]() { return chat->mutedNotice()->isVisibleTo(chat); }));
    EXPECT_FALSE(chat->inputArea()->isVisibleTo(chat));
    EXPECT_EQ(chat->titleLabel()->text(), QStringLiteral("team (3)"));
    EXPECT_EQ(chat->titleLabel()->textFormat(), Qt::PlainText);
}

TEST_F(ChatPageTest, TheMoreButtonFollowsMembershipInAGroupAndAlwaysShowsOneToOne) {
    DesktopChatPage* chat = open(addGroup(QStringLiteral("g1"), SDK_GROUP_MEMBER_ROLE_MEMBER));
    ASSERT_TRUE(chat);
    GroupDetailNotifier* detail = container_->read(groupDetailProvider, QStringLiteral("g1"));
    ASSERT_TRUE(waitUntil([&]() { return detail->state().isMember; }));
    EXPECT_TRUE(chat->moreButton()->isVisibleTo(chat));

    GroupDetailState left = detail->state();
    left.isMember = false;
    detail->setState(left);
    EXPECT_FALSE(chat->moreButton()->isVisibleTo(chat));

    chat = open(QStringLiteral("c2c_bob"));
    ASSERT_TRUE(chat);
    EXPECT_TRUE(chat->moreButton()->isVisibleTo(chat));
    EXPECT_EQ(chat->titleLabel()->text(), QStringLiteral("Bob"));
    EXPECT_FALSE(chat->bannerPlace()->isVisibleTo(chat));
}

TEST_F(ChatPageTest, DeletingTheOpenConversationGoesBackToTheList) {
    DesktopChatPage* chat = open(QStringLiteral("c2c_bob"));
    ASSERT_TRUE(chat);
    ASSERT_TRUE(settled(chat));
    EXPECT_TRUE(run(list()->deleteConversation(QStringLiteral("c2c_bob"))));
    EXPECT_EQ(router_->currentPath(), QStringLiteral("/conversation"));
    EXPECT_EQ(router_->stackLocations().size(), 1);
    drainEvents();
    EXPECT_EQ(currentId(), QString());
}

TEST_F(ChatPageTest, LeavingClearsTheOpenChatUnlessAnotherBecameCurrent) {
    DesktopChatPage* chat = open(QStringLiteral("c2c_bob"));
    ASSERT_TRUE(chat && settled(chat));
    ASSERT_EQ(currentId(), QStringLiteral("c2c_bob"));
    router_->pop();
    container_->read(currentChatConversationProvider)->setConversationId(QStringLiteral("c2c_carol"));
    drainEvents();
    EXPECT_EQ(currentId(), QStringLiteral("c2c_carol"));

    chat = open(QStringLiteral("c2c_bob"));
    ASSERT_TRUE(chat && settled(chat));
    ASSERT_EQ(currentId(), QStringLiteral("c2c_bob"));
    router_->go(QStringLiteral("/contacts"));  // "联系人" in the tab column
    drainEvents();
    EXPECT_EQ(currentId(), QString());
    EXPECT_FALSE(container_->read(chatProvider, QStringLiteral("c2c_bob"))->isHeartbeatRunning());
}

TEST_F(ChatPageTest, NewParametersKeepThePageAndResetItOnlyForAnotherConversation) {
    DesktopChatPage* chat = open(QStringLiteral("c2c_bob"));
    ASSERT_TRUE(chat && settled(chat));
    chat->showMoreOptions();
    ASSERT_TRUE(chat->isSidebarOpen() && chat->sidebar()->isOpen());
    QPointer<SidebarNavigator> navigator = chat->sidebarNavigator();

    // The same conversation with a search keyword: the sidebar stays.
    router_->replace(chatLocation(QStringLiteral("c2c_bob"), QString(), QStringLiteral("hi")));
    ASSERT_EQ(page(), chat);
    EXPECT_EQ(chat->searchKeyword(), QStringLiteral("hi"));
    ASSERT_TRUE(settled(chat));
    EXPECT_TRUE(chat->isSidebarOpen() && chat->sidebar()->isOpen());
    EXPECT_EQ(chat->sidebarNavigator(), navigator.data());
    EXPECT_EQ(currentId(), QStringLiteral("c2c_bob"));

    // Another conversation: the old one is left, the sidebar starts afresh.
    router_->replace(chatLocation(QStringLiteral("c2c_carol")));
    ASSERT_EQ(page(), chat);
    EXPECT_EQ(chat->conversationID(), QStringLiteral("c2c_carol"));
    EXPECT_EQ(chat->searchKeyword(), std::nullopt);
    EXPECT_FALSE(chat->isSidebarOpen());
    EXPECT_NE(chat->sidebarNavigator(), navigator.data());
    ASSERT_TRUE(settled(chat));
    EXPECT_FALSE(chat->sidebar()->isOpen());
    EXPECT_EQ(currentId(), QStringLiteral("c2c_carol"));
    EXPECT_EQ(chat->titleLabel()->text(), QStringLiteral("Carol"));
    EXPECT_FALSE(container_->read(chatProvider, QStringLiteral("c2c_bob"))->isHeartbeatRunning());
}

TEST_F(ChatPageTest, SidebarBackPopsAPushedPageElseClosesTheSidebar) {
    QStringList built;
    ChatPageNeighbours::current().groupDetailPanel = [&built](ProviderContainer&, const QString& groupID) {
        built << groupID;
        return new QLabel(QStringLiteral("group ") + groupID);
    };
    DesktopChatPage* chat = open(addGroup(QStringLiteral("g1"), SDK_GROUP_MEMBER_ROLE_MEMBER));
    ASSERT_TRUE(chat);
    EXPECT_EQ(built, QStringList{QStringLiteral("g1")});
    SidebarNavigator* navigator = chat->sidebarNavigator();
    auto* first = qobject_cast<QLabel*>(navigator->currentWidget());
    ASSERT_TRUE(first);
    EXPECT_EQ(first->text(), QStringLiteral("group g1"));

    chat->showMoreOptions();
    auto* pushed = new QWidget;
    navigator->push(pushed);
    SidebarNavigator::of(pushed)->back();
    EXPECT_EQ(navigator->count(), 1);
    EXPECT_EQ(navigator->currentWidget(), first);
    EXPECT_TRUE(chat->isSidebarOpen() && chat->sidebar()->isOpen());

    navigator->back();
    EXPECT_EQ(navigator->count(), 1);
    EXPECT_FALSE(chat->isSidebarOpen());
    EXPECT_FALSE(chat->sidebar()->isOpen());
    EXPECT_EQ(page(), chat);  // the chat itself stays
}

TEST_F(ChatPageTest, ShowNameComesFromTheRemarkTheListTheChatStateOrNothing) {
    // Standalone pages: the answers are read before any setup runs.
    auto setContacts = [this](QList<Contact> contacts) {
        container_->read(contactsProvider)->setState(ContactsState().copyWith(std::move(contacts)));
    };
    Contact bob;
    bob.userID = QStringLiteral("bob");
    bob.nickName = QStringLiteral("Bob");
    bob.friendCustomInfo.insert(QStringLiteral("Remark"), QStringLiteral("Bob from the long office remark"));
    Contact dave;
    dave.userID = QStringLiteral("dave");
    setContacts({bob, dave});

    DesktopChatPage remarked(container_.get(), QStringLiteral("c2c_bob"));
    EXPECT_EQ(remarked.resolveShowName(), QStringLiteral("Bob from the long office remark"));

    bob.friendCustomInfo.clear();
    setContacts({bob, dave});
    const QString listed = list()->findById(QStringLiteral("c2c_bob"))->showName;
    EXPECT_FALSE(listed.isEmpty());
    EXPECT_EQ(remarked.resolveShowName(), listed);

    // Not listed: the chat state's name, else nothing.
    DesktopChatPage unlisted(container_.get(), QStringLiteral("c2c_dave"));
    EXPECT_EQ(unlisted.resolveShowName(), QString());
    container_->read(chatProvider, QStringLiteral("c2c_dave"))->updateShowName(QStringLiteral("Dave"));
    EXPECT_EQ(unlisted.resolveShowName(), QStringLiteral("Dave"));
    EXPECT_EQ(unlisted.titleLabel()->text(), QStringLiteral("Dave"));
}

}  // namespace
}  // namespace velora::test
