/*
 * Drives the chat page through a router against a dev server and compares its widgets with the
 * provider states behind them. A test opens a chat by its location, the page runs a setup with
 * several waits in it, and setupFinished tells when that has ended. To fix the order of answers,
 * holdAlice() swaps alice's SDK for one that keeps back named requests; it has to come before the
 * chat is opened. The page and its notifiers share the container's state, above all the ID of the
 * current conversation. Some changes reach the widgets at a later turn of the event loop, so
 * checks on them wait or drain events first.
 */
#include "chat_page_fixture.h"

#include "im/im_listener/im_listener_manager.h"

#include "features/chat/presentation/pages/desktop/desktop_message_list.h"
#include "features/chat/presentation/widgets/contact_sidebar/chat_contact_sidebar.h"
#include "features/chat/presentation/widgets/input_bar/desktop_chat_input_bar.h"
#include "features/chat/presentation/widgets/message_row/message_bubble.h"
#include "features/chat/presentation/widgets/message_row/message_list_model.h"
#include "features/contacts/presentation/providers/contacts_provider.h"
#include "features/contacts/presentation/providers/group_detail_provider.h"
#include "features/contacts/presentation/providers/group_members_provider.h"
#include "features/contacts/presentation/providers/user_detail_provider.h"
#include "shared/utils/toast_utils.h"
#include "shared/widgets/sidebar_navigator.h"
#include "shared/widgets/squeeze_sidebar.h"

#include <QLabel>
#include <QTest>
#include <QToolButton>

namespace velora::test {
namespace {

// Bob's setup is stopped at its history request, the page is sent on to carol, and then the
// answers are let through. If the older setup went on after its wait, it would report a second end
// or make bob current again.
TEST_F(ChatPageTest, ASetupStartedWhileAnotherAwaitsLeavesTheOlderOneWithoutFurtherSteps) {
    auto held = holdAlice({QStringLiteral("message.getHistory")});
    DesktopChatPage* chat = open(QStringLiteral("c2c_bob"));
    ASSERT_TRUE(chat);
    // The spy is made here instead of calling settled(), because the number of signals counts as
    // well as their arrival.
    QSignalSpy finished(chat, &DesktopChatPage::setupFinished);
    // A held request proves that the setup is really waiting at this point; changing the
    // conversation sooner would test something else.
    ASSERT_TRUE(waitUntil([&held]() { return held->heldCount(QStringLiteral("message.getHistory")) > 0; }));
    EXPECT_EQ(currentId(), QStringLiteral("c2c_bob"));

    router_->go(chatLocation(QStringLiteral("c2c_carol")));
    EXPECT_EQ(page(), chat);  // the same page takes the new conversation
    // Bob's answer is released after carol has become current, so it finds its setup already
    // replaced.
    ASSERT_TRUE(waitUntil([&]() { return currentId() == QStringLiteral("c2c_carol"); }));
    // The hold is lifted first, so that requests made once the waiting ones go through are not
    // held in their turn.
    held->hold.clear();
    held->release();
    ASSERT_TRUE(waitUntil([&finished]() { return !finished.isEmpty(); }));
    // Gives a wrong second signal the chance to arrive before the count is checked.
    drainEvents();
    ASSERT_EQ(finished.size(), 1);
    EXPECT_EQ(finished.at(0).at(0).toString(), QStringLiteral("c2c_carol"));
    EXPECT_EQ(currentId(), QStringLiteral("c2c_carol"));
}

// A chat left holds none of its messages: what arrives while it is left is
// not taken in, and opening it again shows the newest messages, those among them.
TEST_F(ChatPageTest, ALeftChatLetsGoOfItsMessagesAndShowsTheNewestWhenOpenedAgain) {
    const QString bob = QStringLiteral("c2c_bob");
    IMListenerManager* im = container_->read(iMListenerManagerProvider);
    // Incoming messages reach the chat and the list through this manager, so it has to be started
    // before bob sends anything.
    ASSERT_TRUE(run(im->initSDK()));
    const auto shown = [this]() {
        QStringList texts;
        const MessageListModel* model = page()->messageList()->model();
        // The model has its newest message at row 0. Counting down from the last row gives the
        // texts oldest first, as they are read.
        for (int row = model->messageCount() - 1; row >= 0; --row) texts << model->messageAt(row).text().value_or(QString());
        return texts;
    };
    ASSERT_TRUE(settled(open(bob)));
    sendText(*bob_, QStringLiteral("alice"), QStringLiteral("while open"));
    ASSERT_TRUE(waitUntil([&]() { return shown() == QStringList{"hi from bob", "while open"}; })) << shown().join(',').toStdString();

    ASSERT_TRUE(settled(open(QStringLiteral("c2c_carol"))));
    const ChatState& left = chat(bob)->state();
    // Besides the messages, the mark that they were loaded has to go, or the chat could pass for
    // loaded while it is empty.
    EXPECT_TRUE(left.messages.isEmpty());
    EXPECT_FALSE(left.hasLoaded);
    sendText(*bob_, QStringLiteral("alice"), QStringLiteral("while away"));
    // The list showing the text proves that the message reached the client. Without this wait, the
    // check that the left chat stayed empty could pass merely because nothing had arrived yet.
    ASSERT_TRUE(waitUntil([&]() {
        const std::optional<Conversation> listed = list()->findById(bob);
        return listed && listed->lastMessage && listed->lastMessage->title == QStringLiteral("while away");
    }));
    drainEvents();
    EXPECT_TRUE(chat(bob)->state().messages.isEmpty());

    ASSERT_TRUE(settled(open(bob)));
    // The message missed while away comes from the history, in its place after the two older ones.
    EXPECT_EQ(shown(), (QStringList{"hi from bob", "while open", "while away"}));
    run(im->dispose());
}

// The first load of a chat left before its history came lets go of what it brought.
TEST_F(ChatPageTest, AFirstLoadAnsweredAfterTheChatWasLeftIsNotHeld) {
    auto held = holdAlice({QStringLiteral("message.getHistory")});
    ASSERT_TRUE(open(QStringLiteral("c2c_bob")));
    ASSERT_TRUE(waitUntil([&held]() { return held->heldCount(QStringLiteral("message.getHistory")) > 0; }));
    // open() goes back to the list first, so bob's page is left and carol gets one of her own,
    // unlike a change of location on the same page.
    DesktopChatPage* carol = open(QStringLiteral("c2c_carol"));
    ASSERT_TRUE(waitUntil([&]() { return currentId() == QStringLiteral("c2c_carol"); }));
    // Carol's history is held too, so her setup can't have ended before the spy is there.
    QSignalSpy finished(carol, &DesktopChatPage::setupFinished);
    held->hold.clear();
    held->release();
    ASSERT_TRUE(waitUntil([&finished]() { return !finished.isEmpty(); }));
    drainEvents();
    // Bob's late answer has arrived by now but must not fill the chat that was left. Carol's has
    // the one message sent in SetUp, which shows that the release worked.
    EXPECT_TRUE(chat(QStringLiteral("c2c_bob"))->state().messages.isEmpty());
    EXPECT_FALSE(chat(QStringLiteral("c2c_bob"))->state().hasLoaded);
    EXPECT_EQ(chat(QStringLiteral("c2c_carol"))->state().messages.size(), 1);
}

// Runs the same muted group three times, with alice as owner, admin and ordinary member.
TEST_F(ChatPageTest, AllMutedGroupShowsTheNoticeToAnOrdinaryMemberOnly) {
    struct Case {
        int role;
        bool notice;
    };
    int n = 0;
    for (const Case& c : {Case{SDK_GROUP_MEMBER_ROLE_SUPER, false}, Case{SDK_GROUP_MEMBER_ROLE_ADMIN, false},
                          Case{SDK_GROUP_MEMBER_ROLE_MEMBER, true}}) {
        SCOPED_TRACE(c.role);
        // Each round has its own group, g1 to g3, so no round finds the role or detail loaded by
        // the one before.
        const QString groupID = QStringLiteral("g%1").arg(++n);
        DesktopChatPage* chat = open(addGroup(groupID, c.role, true));
        ASSERT_TRUE(chat);
        ASSERT_TRUE(settled(chat));
        // The notice needs both answers, alice's role from the members and the mute from the
        // detail, and they load separately.
        ASSERT_TRUE(waitUntil([&]() {
            return container_->read(groupMembersProvider, groupID)->state().myMemberInfo.has_value() &&
                   container_->read(groupDetailProvider, groupID)->state().group.has_value();
        }));
        EXPECT_TRUE(container_->read(groupDetailProvider, groupID)->state().group->allMuted.value_or(false));
        // The page redraws its input area once the loop comes round.
        EXPECT_TRUE(waitUntil([&]() {
            // isVisibleTo(chat) tells whether a widget would show if the page did, so it works
            // although this window is never shown. Exactly one of the notice and the input may be
            // visible.
            return chat->mutedNotice()->isVisibleTo(chat) == c.notice && chat->inputArea()->isVisibleTo(chat) == !c.notice;
        })) << "notice shown " << chat->mutedNotice()->isVisibleTo(chat) << ", input shown "
            << chat->inputArea()->isVisibleTo(chat);
    }
}

// While alice's role is unknown the page can't tell whether the mute applies to her, so it keeps
// the input until her entry arrives.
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
    // Makes sure that the checks below really look at the time before her role is known.
    EXPECT_FALSE(container_->read(groupMembersProvider, QStringLiteral("g1"))->state().myMemberInfo);
    EXPECT_TRUE(chat->inputArea()->isVisibleTo(chat));
    EXPECT_FALSE(chat->mutedNotice()->isVisibleTo(chat));
    // The title counts 0 members until the list is there.
    EXPECT_TRUE(chat->titleLabel()->text().endsWith(QStringLiteral(" (0)"))) << chat->titleLabel()->text().toStdString();

    held->hold.clear();
    held->release();
    // With the list comes alice's ordinary role, and the notice takes the input's place.
    ASSERT_TRUE(waitUntil([&]() { return chat->mutedNotice()->isVisibleTo(chat); }));
    EXPECT_FALSE(chat->inputArea()->isVisibleTo(chat));
    // The count is now that of the loaded members: alice, bob and carol.
    EXPECT_EQ(chat->titleLabel()->text(), QStringLiteral("team (3)"));
    // As plain text, a group name that contains markup is shown as typed and not rendered.
    EXPECT_EQ(chat->titleLabel()->textFormat(), Qt::PlainText);
}

// A secondary click on a member's avatar mentions them in the bar as soon
// as the avatar shows, before the group's members have loaded.
TEST_F(ChatPageTest, ASecondaryClickOnAnAvatarMentionsTheMemberBeforeTheMembersLoad) {
    const QString conversation = addGroup(QStringLiteral("g1"), SDK_GROUP_MEMBER_ROLE_MEMBER);
    auto held = holdAlice({QStringLiteral("group.getMemberList")});
    DesktopChatPage* chat = open(conversation);
    ASSERT_TRUE(chat);
    // The window has to be shown here, because the test looks for an avatar with isVisible() and
    // clicks it.
    router_->view()->show();
    ASSERT_TRUE(waitUntil([&]() { return held->heldCount(QStringLiteral("group.getMemberList")) > 0; }));
    QWidget* avatar = nullptr;
    ASSERT_TRUE(waitUntil([&]() {
        // The message is found by its text, as its ID came from the server. The avatar is looked
        // up anew at each try, since a row may not be built yet or may be built again.
        for (const ChatMessage& m : container_->read(chatProvider, conversation)->state().messages) {
            if (m.text() != QStringLiteral("hello team")) continue;
            QWidget* row = chat->messageList()->messageRow(m.msgId());
            auto* bubble = row ? row->findChild<MessageBubble*>() : nullptr;
            avatar = bubble ? bubble->avatar() : nullptr;
        }
        return avatar && avatar->isVisible();
    }));
    // With no members loaded, the name in the mention can't have come from the member list.
    EXPECT_TRUE(container_->read(groupMembersProvider, QStringLiteral("g1"))->state().members.isEmpty());
    QTest::mouseClick(avatar, Qt::RightButton, {}, avatar->rect().center());
    EXPECT_EQ(chat->inputBar()->getText(), QStringLiteral("@Bob"));
    // Lets the held request finish instead of leaving it waiting at the end of the test.
    held->hold.clear();
    held->release();
}

TEST_F(ChatPageTest, TheMoreButtonFollowsMembershipInAGroupAndAlwaysShowsOneToOne) {
    DesktopChatPage* chat = open(addGroup(QStringLiteral("g1"), SDK_GROUP_MEMBER_ROLE_MEMBER));
    ASSERT_TRUE(chat);
    GroupDetailNotifier* detail = container_->read(groupDetailProvider, QStringLiteral("g1"));
    // The page draws the group's changes at its next turn.
    ASSERT_TRUE(waitUntil([&]() { return detail->state().isMember && chat->moreButton()->isVisibleTo(chat); }));

    // Changes just the membership in a copy of the state, so nothing else can account for the
    // button going away.
    GroupDetailState left = detail->state();
    left.isMember = false;
    detail->setState(left);
    drainEvents();  // the page draws the group's changes at its next turn
    EXPECT_FALSE(chat->moreButton()->isVisibleTo(chat));

    chat = open(QStringLiteral("c2c_bob"));
    ASSERT_TRUE(chat);
    // No wait is needed here: a one-to-one chat shows the button as soon as it is opened, as there
    // is no membership to load.
    EXPECT_TRUE(chat->moreButton()->isVisibleTo(chat));
    EXPECT_EQ(chat->titleLabel()->text(), QStringLiteral("Bob"));
    EXPECT_FALSE(chat->bannerPlace()->isVisibleTo(chat));
}

// Deleting the conversation that is on screen has to take the user off its page.
TEST_F(ChatPageTest, DeletingTheOpenConversationGoesBackToTheList) {
    DesktopChatPage* chat = open(QStringLiteral("c2c_bob"));
    ASSERT_TRUE(chat);
    ASSERT_TRUE(settled(chat));
    EXPECT_TRUE(run(list()->deleteConversation(QStringLiteral("c2c_bob"))));
    EXPECT_EQ(router_->currentPath(), QStringLiteral("/conversation"));
    // One entry on the stack means the chat was taken off, not that a second list was put on top
    // of it.
    EXPECT_EQ(router_->stackLocations().size(), 1);
    // The current ID is cleared at a later turn than the step back, so the events have to run
    // first.
    drainEvents();
    EXPECT_EQ(currentId(), QString());
}

TEST_F(ChatPageTest, APinnedMessageNotFoundIsToldOnceAndCleared) {
    DesktopChatPage* chat = open(QStringLiteral("c2c_bob"));
    ASSERT_TRUE(chat && settled(chat));
    ChatNotifier* state = container_->read(chatProvider, QStringLiteral("c2c_bob"));
    ChatState missing = state->state();
    missing.pinnedMessageNotFound = QStringLiteral("m404");
    // The page answers within setState itself: the toast and the cleared field are checked without
    // running the event loop. Clearing the field is what keeps a later state change from telling
    // it again.
    state->setState(missing);
    EXPECT_EQ(ToastUtils::currentText(chat), QStringLiteral("该消息不存在或已被删除"));
    EXPECT_EQ(state->state().pinnedMessageNotFound, std::nullopt);
}

// A page that is left clears the current conversation with a delay. By then another chat may have
// become current, and that one must not be lost.
TEST_F(ChatPageTest, LeavingClearsTheOpenChatUnlessAnotherBecameCurrent) {
    DesktopChatPage* chat = open(QStringLiteral("c2c_bob"));
    ASSERT_TRUE(chat && settled(chat));
    ASSERT_EQ(currentId(), QStringLiteral("c2c_bob"));
    router_->pop();
    // Set after the pop but before the events run, so the page's late clearing finds carol in
    // place of bob and has to leave her.
    container_->read(currentChatConversationProvider)->setConversationId(QStringLiteral("c2c_carol"));
    drainEvents();
    EXPECT_EQ(currentId(), QStringLiteral("c2c_carol"));

    chat = open(QStringLiteral("c2c_bob"));
    ASSERT_TRUE(chat && settled(chat));
    ASSERT_EQ(currentId(), QStringLiteral("c2c_bob"));
    // Here nothing else becomes current, so the ID does end up empty, and the left chat's
    // heartbeat stops.
    router_->go(QStringLiteral("/contacts"));  // "联系人" in the tab column
    drainEvents();
    EXPECT_EQ(currentId(), QString());
    EXPECT_FALSE(container_->read(chatProvider, QStringLiteral("c2c_bob"))->isHeartbeatRunning());
}

// One page lives through changes of location. A new keyword for the same conversation leaves the
// sidebar alone, while another conversation resets what belonged to the old one.
TEST_F(ChatPageTest, NewParametersKeepThePageAndResetItOnlyForAnotherConversation) {
    DesktopChatPage* chat = open(QStringLiteral("c2c_bob"));
    ASSERT_TRUE(chat && settled(chat));
    chat->showMoreOptions();
    ASSERT_TRUE(chat->isSidebarOpen() && chat->sidebar()->isOpen());
    // A QPointer turns null if the navigator is deleted. A raw pointer could match a new navigator
    // placed at the same address and spoil the comparison further down.
    QPointer<SidebarNavigator> navigator = chat->sidebarNavigator();
    // A one-to-one chat's panel holds the contact's sidebar.
    auto* contact = qobject_cast<ChatContactSidebar*>(navigator->widget(0));
    ASSERT_TRUE(contact);
    EXPECT_EQ(contact->userID(), QStringLiteral("bob"));

    // The same conversation with a search keyword: the sidebar stays.
    router_->replace(chatLocation(QStringLiteral("c2c_bob"), QString(), QStringLiteral("hi")));
    ASSERT_EQ(page(), chat);
    EXPECT_EQ(chat->searchKeyword(), QStringLiteral("hi"));
    // Even the same conversation goes through a new setup when its parameters change, so there is
    // an end to wait for.
    ASSERT_TRUE(settled(chat));
    EXPECT_TRUE(chat->isSidebarOpen() && chat->sidebar()->isOpen());
    EXPECT_EQ(chat->sidebarNavigator(), navigator.data());
    EXPECT_EQ(currentId(), QStringLiteral("c2c_bob"));

    // Another conversation: the old one is left, the sidebar starts afresh.
    router_->replace(chatLocation(QStringLiteral("c2c_carol")));
    ASSERT_EQ(page(), chat);
    EXPECT_EQ(chat->conversationID(), QStringLiteral("c2c_carol"));
    // The new location has no keyword, and the old one must not carry over.
    EXPECT_EQ(chat->searchKeyword(), std::nullopt);
    // The page's own flag falls at once, while the sidebar widget is checked after the setup has
    // ended.
    EXPECT_FALSE(chat->isSidebarOpen());
    EXPECT_NE(chat->sidebarNavigator(), navigator.data());
    ASSERT_TRUE(settled(chat));
    EXPECT_FALSE(chat->sidebar()->isOpen());
    // The contact's sidebar is built when the sidebar opens, for the new contact.
    EXPECT_EQ(chat->sidebarNavigator()->count(), 0);
    QTest::mouseClick(chat->moreButton(), Qt::LeftButton, {}, chat->moreButton()->rect().center());
    ASSERT_TRUE(chat->isSidebarOpen());
    ASSERT_TRUE(qobject_cast<ChatContactSidebar*>(chat->sidebarNavigator()->widget(0)));
    EXPECT_EQ(qobject_cast<ChatContactSidebar*>(chat->sidebarNavigator()->widget(0))->userID(), QStringLiteral("carol"));
    // The button works both ways: the first click opened the sidebar, this one closes it.
    QTest::mouseClick(chat->moreButton(), Qt::LeftButton, {}, chat->moreButton()->rect().center());
    EXPECT_EQ(currentId(), QStringLiteral("c2c_carol"));
    EXPECT_EQ(chat->titleLabel()->text(), QStringLiteral("Carol"));
    // The old chat must be left properly although its page lives on, or its heartbeat would run
    // beside carol's.
    EXPECT_FALSE(container_->read(chatProvider, QStringLiteral("c2c_bob"))->isHeartbeatRunning());
}

TEST_F(ChatPageTest, SidebarBackPopsAPushedPageElseClosesTheSidebar) {
    QStringList built;
    // Stands in for the real group panel and notes the groups it is asked for. TearDown puts the
    // neighbours back with reset(), so other tests don't get it.
    ChatPageNeighbours::current().groupDetailPanel = [&built](ProviderContainer&, const QString& groupID) {
        built << groupID;
        return new QLabel(QStringLiteral("group ") + groupID);
    };
    DesktopChatPage* chat = open(addGroup(QStringLiteral("g1"), SDK_GROUP_MEMBER_ROLE_MEMBER));
    ASSERT_TRUE(chat);
    // The group's panel is built once, on opening the chat and before the sidebar opens, unlike
    // the contact's sidebar.
    EXPECT_EQ(built, QStringList{QStringLiteral("g1")});
    SidebarNavigator* navigator = chat->sidebarNavigator();
    auto* first = qobject_cast<QLabel*>(navigator->currentWidget());
    ASSERT_TRUE(first);
    EXPECT_EQ(first->text(), QStringLiteral("group g1"));

    chat->showMoreOptions();
    auto* pushed = new QWidget;
    navigator->push(pushed);
    // A page finds the navigator it was pushed on through of(), so it needs no pointer handed to
    // it. Going from two pages to one leaves the sidebar open.
    SidebarNavigator::of(pushed)->back();
    EXPECT_EQ(navigator->count(), 1);
    EXPECT_EQ(navigator->currentWidget(), first);
    EXPECT_TRUE(chat->isSidebarOpen() && chat->sidebar()->isOpen());

    // At the first page there is nothing to pop, so the sidebar closes, and the page stays in the
    // navigator for the next opening.
    navigator->back();
    EXPECT_EQ(navigator->count(), 1);
    EXPECT_FALSE(chat->isSidebarOpen());
    EXPECT_FALSE(chat->sidebar()->isOpen());
    EXPECT_EQ(page(), chat);  // the chat itself stays
}

// A remark of sixty characters: the header's title gives way to its button,
// and the contact sidebar's cards, switches and "删除好友" stay inside the
// panel, at the width the chat has in the window.
TEST_F(ChatPageTest, ALongRemarkStaysInsideTheHeaderAndTheSidebarsColumn) {
    const QString remark = QStringLiteral("港口划船俱乐部的老朋友负责我们每一次出行的船票酒店和接送安排有事请提前三天联系他周末和节假日一般不回消息谢谢大家的理解哦");
    ASSERT_EQ(remark.size(), 60);
    ASSERT_TRUE(run(container_->read(userDetailProvider, QStringLiteral("bob"))->updateRemark(QStringLiteral("bob"), remark)));
    // The header takes the name from the contacts, so they are loaded again after the remark is
    // saved. The check on resolveShowName() below confirms that it arrived.
    run(container_->read(contactsProvider)->refresh());
    router_->view()->resize(640, 640);
    router_->view()->show();
    DesktopChatPage* chat = open(QStringLiteral("c2c_bob"));
    ASSERT_TRUE(chat && settled(chat));
    ASSERT_EQ(chat->resolveShowName(), remark);
    QTest::mouseClick(chat->moreButton(), Qt::LeftButton, {}, chat->moreButton()->rect().center());
    ChatContactSidebar* sidebar = nullptr;
    // The sidebar is built when it is opened, so it is searched for at each try. Its delete card
    // being there tells that its content has been built as well.
    ASSERT_TRUE(waitUntil([&] {
        sidebar = chat->findChild<ChatContactSidebar*>();
        return sidebar && sidebar->isVisible() && sidebar->findChild<QWidget*>(QStringLiteral("sidebarDeleteCard"));
    }));
    drainEvents();

    // Where a widget lies in `area`'s coordinates.
    const auto placeIn = [](const QWidget* widget, const QWidget* area) {
        // mapTo() needs `area` to be a parent of `widget`, directly or further up; the calls below
        // keep to that.
        return QRect(widget->mapTo(area, QPoint(0, 0)), widget->size());
    };
    EXPECT_EQ(router_->view()->width(), 640) << "the window grew to fit the remark";
    EXPECT_EQ(chat->width(), 640);

    // The header: the title ends before the button, which stays in the header.
    QWidget* header = chat->moreButton()->parentWidget();
    const QRect title = placeIn(chat->titleLabel(), header);
    const QRect more = placeIn(chat->moreButton(), header);
    EXPECT_EQ(header->width(), chat->width());
    EXPECT_TRUE(header->rect().contains(more)) << more.x() << "+" << more.width() << " in " << header->width();
    // QRect's right() is the last pixel inside, so a title at x 10 with width 20 ends at 29 and a
    // button at 30 just passes.
    EXPECT_LT(title.right(), more.left());
    EXPECT_EQ(chat->titleLabel()->toolTip(), remark);

    // The sidebar: every card and what it holds inside the panel's column.
    QWidget* panel = chat->sidebar()->sidePanel();
    // An ASSERT, as the checks below measure against this panel; at another width they would prove
    // little.
    ASSERT_EQ(panel->width(), SqueezeSidebar::kPanelWidth);
    // The widgets are found by object name, so renaming one in the sidebar means changing it here
    // too.
    for (const char* name : {"sidebarProfileCard", "sidebarName", "sidebarActionCard", "sidebarRemarkRow",
                             "sidebarSwitchCard", "sidebarPin", "sidebarMute", "sidebarDeleteCard", "sidebarDelete"}) {
        const QWidget* widget = sidebar->findChild<QWidget*>(QString::fromLatin1(name));
        ASSERT_TRUE(widget) << name;
        EXPECT_TRUE(widget->isVisible()) << name;
        const QRect place = placeIn(widget, panel);
        EXPECT_TRUE(panel->rect().contains(place))
            << name << " at " << place.x() << ".." << place.right() << " in a panel of " << panel->width();
    }
    // The name line is cut, with the whole remark it shows in its tool-tip.
    const QString shown = container_->read(userDetailProvider, QStringLiteral("bob"))->state().user->remark.trimmed();
    // Makes sure the comparison is about a long name; a short one would fit and prove nothing
    // about cutting.
    ASSERT_GT(shown.size(), 20);
    EXPECT_EQ(sidebar->findChild<QLabel*>(QStringLiteral("sidebarName"))->toolTip(), shown);
}

// Takes the sources away one after another to show their order: the contact's remark, the list's
// name, the chat state's name, then an empty string.
TEST_F(ChatPageTest, ShowNameComesFromTheRemarkTheListTheChatStateOrNothing) {
    // Standalone pages: the answers are read before any setup runs.
    auto setContacts = [this](QList<Contact> contacts) {
        container_->read(contactsProvider)->setState(ContactsState().copyWith(std::move(contacts)));
    };
    Contact bob;
    bob.userID = QStringLiteral("bob");
    bob.nickName = QStringLiteral("Bob");
    bob.friendCustomInfo.insert(QStringLiteral("Remark"), QStringLiteral("Bob from the long office remark"));
    // Dave is a contact with neither nickname nor remark and without a conversation, so the first
    // two sources have nothing for him.
    Contact dave;
    dave.userID = QStringLiteral("dave");
    setContacts({bob, dave});

    DesktopChatPage remarked(container_.get(), QStringLiteral("c2c_bob"));
    // The remark wins although bob has a nickname and a listed conversation as well.
    EXPECT_EQ(remarked.resolveShowName(), QStringLiteral("Bob from the long office remark"));

    bob.friendCustomInfo.clear();
    // The state got a list made from the earlier `bob`, so the cleared remark has to be set again
    // to take effect.
    setContacts({bob, dave});
    const QString listed = list()->findById(QStringLiteral("c2c_bob"))->showName;
    EXPECT_FALSE(listed.isEmpty());
    // The same page object gives the new answer, so the name is worked out at each call and not
    // kept from the first.
    EXPECT_EQ(remarked.resolveShowName(), listed);

    // Not listed: the chat state's name, else nothing.
    DesktopChatPage unlisted(container_.get(), QStringLiteral("c2c_dave"));
    EXPECT_EQ(unlisted.resolveShowName(), QString());
    container_->read(chatProvider, QStringLiteral("c2c_dave"))->updateShowName(QStringLiteral("Dave"));
    EXPECT_EQ(unlisted.resolveShowName(), QStringLiteral("Dave"));
    // The title follows the chat state's name without a turn of the event loop.
    EXPECT_EQ(unlisted.titleLabel()->text(), QStringLiteral("Dave"));
}

}  // namespace
}  // namespace velora::test
