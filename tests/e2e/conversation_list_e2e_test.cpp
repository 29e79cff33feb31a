// The conversation list end to end: a demo account signs in, a message from
// the other demo account arrives through the server, the row is pinned from
// its menu and opened.
#include "e2e_fixture.h"

#include "app/shell/desktop_empty_placeholder.h"
#include "app/shell/desktop_tab_column.h"
#include "core/storage/user_storage.h"
#include "app/conversation_column/desktop_conversation_page.h"
#include "features/conversation/presentation/providers/conversation_provider.h"
#include "features/conversation/presentation/widgets/conversation_list_model.h"
#include "features/conversation/presentation/widgets/desktop_conversation_item.h"
#include "platform/chat_sdk/chat_sdk.h"
#include "platform/chat_sdk/sdk_codes.h"
#include "platform/router/router.h"
#include "shared/widgets/badge/unread_badge.h"

#include <QAction>
#include <QApplication>
#include <QDateTime>
#include <QJsonObject>
#include <QListView>
#include <QMenu>
#include <QTest>

namespace velora::test {
namespace {

class ConversationListE2E : public ClientE2ETest {
protected:
    ConversationNotifier* conversations() { return client->container()->read(conversationProvider); }
    int tabCount() const { return shell()->tabColumn()->conversationTab()->badge()->count(); }
    // What the tab counts for the rows other than `conversationID`; other
    // rows may still be catching up after the sign-in.
    int othersUnread(const QString& conversationID) {
        const std::optional<Conversation> row = conversations()->findById(conversationID);
        return conversations()->state().totalUnreadCount - (row ? row->unreadCount : 0);
    }
};

TEST_F(ConversationListE2E, e2eNewMessageMovesTheRowPinKeepsItFirstOpeningClearsTheBadge) {
    const QString me = imUserOf(QStringLiteral("13800000001"));
    const QString friendId = imUserOf(QStringLiteral("13800000002"));
    ASSERT_FALSE(me.isEmpty());
    ASSERT_FALSE(friendId.isEmpty());
    const QString chat = QStringLiteral("c2c_") + friendId;

    // The notification offer of a first start is the newcomer's business.
    UserStorage::instance().setHasPromptedNotificationPermission();

    // ---- Sign-in as the first demo account.
    ASSERT_NO_FATAL_FAILURE(signInAsFirstDemoAccount());

    // ---- The seeded conversation shows in the list column.
    DesktopConversationPage* list = nullptr;
    ASSERT_TRUE(waitUntil([&] { return (list = listPage()) && list->model()->rowOf(chat) >= 0; }, kStepMs));
    EXPECT_TRUE(list->isVisible());
    EXPECT_TRUE(shell()->listPage()->isAncestorOf(list) || shell()->listPage() == list);
    QListView* view = list->listView();
    snapshot(QStringLiteral("conversation-1-signed-in"));

    // ---- A message from the friend: its row goes to the top with a badge, and the tab counts it.
    const int unreadBefore = conversations()->findById(chat)->unreadCount;
    const Answer sent =
        control(QStringLiteral("/messages"),
                {{QStringLiteral("sender"), friendId},
                 {QStringLiteral("receiver"), me},
                 {QStringLiteral("elemType"), SDK_ELEM_TYPE_TEXT},
                 {QStringLiteral("element"), QJsonObject{{QStringLiteral("text"), QStringLiteral("在吗？")}}}});
    ASSERT_TRUE(sent.ok()) << sent.msg().toStdString();
    ASSERT_TRUE(waitUntil(
        [&] {
            const Conversation* top = list->model()->conversationAt(0);
            return top && top->conversationID == chat && top->unreadCount == unreadBefore + 1;
        },
        kStepMs));
    ASSERT_TRUE(waitUntil([&] { return tabCount() == othersUnread(chat) + unreadBefore + 1; }, kStepMs))
        << tabCount() << " on the tab, " << othersUnread(chat) << " in the other rows";
    EXPECT_EQ(conversationRowLook(*list->model()->conversationAt(0), false, false).badgeText,
              QString::number(unreadBefore + 1));
    snapshot(QStringLiteral("conversation-2-new-message"));

    // ---- Right click, "置顶": the row stays first on the pinned ground.
    // Through the native window, as a right click arrives.
    QWidget* window = client->engine()->window();
    const QPoint first = view->viewport()->mapTo(window, view->visualRect(list->model()->index(0)).center());
    QTest::mouseClick(window->windowHandle(), Qt::RightButton, {}, first);
    QMenu* menu = nullptr;
    ASSERT_TRUE(waitUntil([&] { return (menu = qobject_cast<QMenu*>(QApplication::activePopupWidget())); }, kStepMs));
    QAction* pin = nullptr;
    for (QAction* action : menu->actions())
        if (action->text() == QStringLiteral("置顶")) pin = action;
    ASSERT_TRUE(pin);
    pin->trigger();
    menu->close();
    ASSERT_TRUE(waitUntil(
        [&] {
            const Conversation* top = list->model()->conversationAt(0);
            return top && top->conversationID == chat && top->isPinned;
        },
        kStepMs));
    EXPECT_EQ(conversationRowLook(*list->model()->conversationAt(0), false, false).background,
              QColor(0xE3, 0xE4, 0xE5));

    // ---- A click opens the chat's address and the badge clears.
    QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, view->visualRect(list->model()->index(0)).center());
    ASSERT_TRUE(waitUntil(
        [&] { return client->router()->currentLocation() == QStringLiteral("/chat?conversationID=") + chat; }, kStepMs))
        << client->router()->currentLocation().toStdString();
    ASSERT_TRUE(waitUntil([&] { return conversations()->findById(chat)->unreadCount == 0; }, kStepMs));
    EXPECT_TRUE(conversationRowLook(*conversations()->findById(chat), false, false).badgeText.isEmpty());
    EXPECT_TRUE(waitUntil([&] { return tabCount() == othersUnread(chat); }, kStepMs))
        << tabCount() << " on the tab, " << othersUnread(chat) << " in the other rows";
}

// A draft is stored when it changes, not each time its chat is left: opened
// and left as it was, the chat keeps its draft's time and its row's place.
// The row of a chat left with its draft still moves once for a new draft and
// once more when the draft is emptied.
TEST_F(ConversationListE2E, e2eAChatLeftWithItsDraftUnchangedKeepsItsTimeAndItsPlace) {
    const DemoChat demo = demoChat();
    UserStorage::instance().setHasPromptedNotificationPermission();
    ASSERT_NO_FATAL_FAILURE(signInAsFirstDemoAccount());
    const QString group = listedDemoGroup();
    ASSERT_FALSE(group.isEmpty());
    // The list as a person sees it once it has loaded: its notices row comes
    // after the chats and would otherwise land between the rows compared below.
    ASSERT_TRUE(waitUntil([&] {
        return conversations()->findById(ConversationNotifier::systemNotificationsId).has_value();
    }, kStepMs)) << "the notices row is not listed";
    const QString typed = QStringLiteral("十点见，记得带电脑");

    // ---- A draft typed in the friend's chat; the group's chat opened from the list.
    DesktopChatPage* page = openFromList(demo.chat);
    ASSERT_TRUE(page);
    ASSERT_TRUE(editorHasFocus(page)) << focusHolder();
    typeKeys(page, typed);
    page = openFromList(group);
    ASSERT_TRUE(page);
    std::optional<Conversation> drafted;
    ASSERT_TRUE(waitUntil([&] {
        drafted = conversations()->findById(demo.chat);
        return drafted && drafted->displayLastMessage() == QStringLiteral("[草稿] ") + typed && drafted->draftTime;
    }, kStepMs));
    const qint64 draftedAt = drafted->draftTime->toSecsSinceEpoch();

    // ---- A second later a text in the group: its row goes above the draft's.
    ASSERT_TRUE(waitUntil([&] { return QDateTime::currentSecsSinceEpoch() > draftedAt; }, kStepMs));
    typeAndSend(page, QStringLiteral("早上好"));
    DesktopConversationPage* list = listPage();
    ASSERT_TRUE(waitUntil([&] { return list->model()->rowOf(group) < list->model()->rowOf(demo.chat); }, kStepMs));
    const int groupRow = list->model()->rowOf(group);
    const int draftRow = list->model()->rowOf(demo.chat);
    const qint64 sentAt = conversations()->findById(group)->lastMessageTime->toSecsSinceEpoch();

    // ---- A second later the friend's chat is opened and left with its draft as it was.
    ASSERT_TRUE(waitUntil([&] { return QDateTime::currentSecsSinceEpoch() > sentAt; }, kStepMs));
    page = openFromList(demo.chat);
    ASSERT_TRUE(page);
    ASSERT_TRUE(waitUntil([&] { return page->inputBar()->getText() == typed; }, kStepMs))
        << page->inputBar()->getText().toStdString();
    page = openFromList(group);
    ASSERT_TRUE(page);
    // Asked over the client's own link, so answered after whatever leaving the chat sent.
    const SdkResult<SdkConversation> held = run(ChatSdk::instance().conversations().getConversation(demo.chat));
    ASSERT_TRUE(held.hasData()) << held.desc.toStdString();
    EXPECT_EQ(held.data->draftTimestamp, draftedAt);
    EXPECT_EQ(conversations()->findById(demo.chat)->draftTime, drafted->draftTime);
    EXPECT_EQ(list->model()->rowOf(group), groupRow);
    EXPECT_EQ(list->model()->rowOf(demo.chat), draftRow);

    // ---- Emptied and left: the draft goes.
    page = openFromList(demo.chat);
    ASSERT_TRUE(page);
    ASSERT_TRUE(waitUntil([&] { return page->inputBar()->getText() == typed && editorHasFocus(page); }, kStepMs));
    pressKey(page, Qt::Key_A, Qt::ControlModifier);
    pressKey(page, Qt::Key_Backspace);
    ASSERT_TRUE(page->inputBar()->getText().isEmpty());
    ASSERT_TRUE(openFromList(group));
    EXPECT_TRUE(waitUntil([&] { return !conversations()->findById(demo.chat)->hasDraft(); }, kStepMs));
}

// The conversations tab shows again the chat that was open when the
// contacts tab was clicked, its row selected and its draft in the input box;
// what arrived in it meanwhile waited unread (the chat was not shown, so it
// was not read). Escape on the contacts page
// with nothing open forgets it: the conversations tab then shows the
// placeholder.
TEST_F(ConversationListE2E, e2eTheConversationsTabBringsBackTheChatLeftForTheContacts) {
    const DemoChat demo = demoChat();
    UserStorage::instance().setHasPromptedNotificationPermission();
    ASSERT_NO_FATAL_FAILURE(signInAsFirstDemoAccount());
    DesktopChatPage* page = openFromList(demo.chat);
    ASSERT_TRUE(page);
    ASSERT_TRUE(editorHasFocus(page)) << focusHolder();
    typeKeys(page, QStringLiteral("half a thought"));
    DesktopTabColumn* tabs = shell()->tabColumn();
    const auto unreadOfChat = [&] {
        const std::optional<Conversation> row = conversations()->findById(demo.chat);
        return row ? row->unreadCount : -1;
    };
    // Read once its receipts went out: the demo data's greeting was unread.
    ASSERT_TRUE(waitUntil([&] { return unreadOfChat() == 0; }, kStepMs)) << unreadOfChat();

    // ---- The contacts; two messages come in the chat left behind.
    QTest::mouseClick(tabs->contactsTab(), Qt::LeftButton);
    ASSERT_TRUE(awaitPage(QStringLiteral("/contacts")));
    ASSERT_NO_FATAL_FAILURE(sendTextThroughControl(demo.friendId, demo.me, QStringLiteral("are you there?")));
    ASSERT_NO_FATAL_FAILURE(sendTextThroughControl(demo.friendId, demo.me, QStringLiteral("call me back")));
    EXPECT_TRUE(waitUntil([&] { return unreadOfChat() == 2 && tabCount() - othersUnread(demo.chat) == 2; }, kStepMs))
        << "the chat counts " << unreadOfChat() << " unread, the tab " << tabCount();
    // The service's count, asked twice over the client's own link one after
    // the other: the second answer comes after any read mark (its receipts
    // first, then the mark) that the arrivals set off.
    SdkResult<SdkConversation> held = run(ChatSdk::instance().conversations().getConversation(demo.chat));
    held = run(ChatSdk::instance().conversations().getConversation(demo.chat));
    ASSERT_TRUE(held.hasData()) << held.desc.toStdString();
    EXPECT_EQ(held.data->unreadCount, 2) << "read while the contacts showed";
    EXPECT_EQ(unreadOfChat(), 2);

    // ---- The conversations tab: the same chat, its row selected, its draft there.
    QTest::mouseClick(tabs->conversationTab(), Qt::LeftButton);
    ASSERT_TRUE(waitUntil([&] {
        page = qobject_cast<DesktopChatPage*>(shell()->currentContent());
        return client->router()->currentPath() == QStringLiteral("/chat") && page && page->isVisible() &&
               page->conversationID() == demo.chat;
    }, kStepMs)) << "at " << client->location().toStdString() << ", the pane shows "
                 << shell()->currentContent()->metaObject()->className();
    EXPECT_TRUE(waitUntil([&] { return page->inputBar()->getText() == QStringLiteral("half a thought"); }, kStepMs))
        << page->inputBar()->getText().toStdString();
    EXPECT_TRUE(waitUntil([&] { return listPage() && listPage()->rows()->selectedId() == demo.chat; }, kStepMs));
    EXPECT_TRUE(waitUntil([&] { return unreadOfChat() == 0; }, kStepMs)) << unreadOfChat();
    snapshot(QStringLiteral("conversation-tab-1-chat-back"));

    // ---- The contacts again, Escape there, the conversations tab: the placeholder.
    QTest::mouseClick(tabs->contactsTab(), Qt::LeftButton);
    ASSERT_TRUE(awaitPage(QStringLiteral("/contacts")));
    pressOnWindow(Qt::Key_Escape);
    QTest::mouseClick(tabs->conversationTab(), Qt::LeftButton);
    DesktopEmptyPlaceholder* placeholder = nullptr;
    ASSERT_TRUE(waitUntil([&] {
        placeholder = qobject_cast<DesktopEmptyPlaceholder*>(shell()->currentContent());
        return client->router()->currentPath() == QStringLiteral("/conversation") && placeholder &&
               placeholder->isVisible();
    }, kStepMs)) << "at " << client->location().toStdString();
    EXPECT_EQ(placeholder->label()->text(), QStringLiteral("选择一个会话进行聊天"));
    EXPECT_TRUE(waitUntil([&] { return listPage() && listPage()->rows()->selectedId().isEmpty(); }, kStepMs));
}

// Escape from the friend's profile, opened from his avatar in the chat,
// returns to the chat as the profile's own back button does: the chat is
// still the open one, its row selected; what the friend writes then is read
// on screen and counts nowhere as unread; and the contacts and back bring
// the chat again, not the placeholder.
TEST_F(ConversationListE2E, e2eEscapeFromTheProfileBackToTheChatKeepsItOpen) {
    const DemoChat demo = demoChat();
    UserStorage::instance().setHasPromptedNotificationPermission();
    ASSERT_NO_FATAL_FAILURE(signInAsFirstDemoAccount());
    ASSERT_NO_FATAL_FAILURE(sendTextThroughControl(demo.friendId, demo.me, QStringLiteral("hello there")));
    DesktopChatPage* page = openFromList(demo.chat);
    ASSERT_TRUE(page);
    const QString hello = sentMessageWithText(demo.chat, QStringLiteral("hello there"));
    ASSERT_FALSE(hello.isEmpty());
    const auto chatShown = [&] {
        page = qobject_cast<DesktopChatPage*>(shell()->currentContent());
        return client->router()->currentPath() == QStringLiteral("/chat") && page && page->isVisible() &&
               page->conversationID() == demo.chat;
    };

    // ---- The friend's avatar, his profile, Escape: the chat, its row selected.
    ASSERT_TRUE(openProfileFromAvatar(page, hello, demo.friendId));
    pressOnWindow(Qt::Key_Escape);
    ASSERT_TRUE(waitUntil(chatShown, kStepMs)) << "at " << client->location().toStdString();
    EXPECT_TRUE(waitUntil([&] { return listPage() && listPage()->rows()->selectedId() == demo.chat; }, kStepMs))
        << "the row selected: \"" << (listPage() ? listPage()->rows()->selectedId().toStdString() : "") << "\"";

    // ---- The friend writes: read on screen, no badge on the row or the tab.
    ASSERT_NO_FATAL_FAILURE(sendTextThroughControl(demo.friendId, demo.me, QStringLiteral("still there?")));
    sentMessageWithText(demo.chat, QStringLiteral("still there?"));  // listed in the chat on screen
    const auto readOnScreen = [&] {
        const std::optional<Conversation> row = conversations()->findById(demo.chat);
        return row && row->lastMessage && row->lastMessage->title.contains(QStringLiteral("still there?")) &&
               row->unreadCount == 0 && conversationRowLook(*row, false, false).badgeText.isEmpty() &&
               tabCount() == othersUnread(demo.chat);
    };
    EXPECT_TRUE(waitUntil(readOnScreen, kStepMs))
        << "the row counts " << conversations()->findById(demo.chat)->unreadCount << " unread, the tab "
        << tabCount() << " of which " << othersUnread(demo.chat) << " in the other rows";
    snapshot(QStringLiteral("conversation-escape-1-chat-kept"));

    // ---- The contacts and the conversations tab: the chat again.
    DesktopTabColumn* tabs = shell()->tabColumn();
    QTest::mouseClick(tabs->contactsTab(), Qt::LeftButton);
    ASSERT_TRUE(awaitPage(QStringLiteral("/contacts")));
    QTest::mouseClick(tabs->conversationTab(), Qt::LeftButton);
    EXPECT_TRUE(waitUntil(chatShown, kStepMs))
        << "at " << client->location().toStdString() << ", the pane shows "
        << shell()->currentContent()->metaObject()->className();
}

}  // namespace
}  // namespace velora::test
