// The chips over the open chat's messages, end to end: each shows while what
// it leads to is out of view and goes as soon as it is in view.
#include "e2e_fixture.h"

#include "core/storage/user_storage.h"

#include <QScrollBar>

#include <algorithm>

namespace velora::test {
namespace {

class ChatChipsE2E : public ClientE2ETest {
protected:
    // Whether the row of `msgID` lies wholly inside the list's view.
    static bool wholeInView(DesktopChatPage* page, const QString& msgID) {
        const int row = page->messageList()->rowOfMessage(msgID);
        for (const PositionedList::RowPosition& r : page->messageList()->list()->visibleRows())
            if (r.row == row) return r.leading >= 0 && r.trailing <= 1;
        return false;
    }
};

// A group's four unread messages, one of them mentioning me, all on screen
// when the chat opens: neither "有人@我" nor "n条新消息" leads anywhere.
TEST_F(ChatChipsE2E, e2eNoJumpChipStaysOverUnreadMessagesAllInView) {
    const DemoChat d = demoChat();
    UserStorage::instance().setHasPromptedNotificationPermission();
    ASSERT_NO_FATAL_FAILURE(signInAsFirstDemoAccount());
    ASSERT_NO_FATAL_FAILURE(secondDemoAccountOnOtherDevice(d.friendId));
    SdkCreateGroupInfo info;
    info.groupID = QStringLiteral("53000001");
    info.groupName = QStringLiteral("ferry");
    ASSERT_EQ(run(other->sdk()->groups().createGroup(info, {{d.me, SDK_GROUP_MEMBER_ROLE_MEMBER}})).code, 0);
    const QString chat = QStringLiteral("group_") + info.groupID;
    ConversationNotifier* conversations = client->container()->read(conversationProvider);
    const QStringList texts{QStringLiteral("the ferry is late"), QStringLiteral("@演示用户A can you wait at the pier?"),
                            QStringLiteral("twenty minutes or so"), QStringLiteral("sorry")};
    for (const QString& text : texts) {
        const bool mention = text.startsWith(u'@');
        auto created = mention ? run(other->sdk()->messages().createTextAtMessage(text, {d.me}))
                               : run(other->sdk()->messages().createTextMessage(text));
        ASSERT_TRUE(created.hasData());
        ASSERT_EQ(run(other->sdk()->messages().sendMessage(*created.data, QString(), info.groupID)).code, 0);
    }
    ASSERT_TRUE(waitUntil([&] { return conversations->findById(chat) && conversations->findById(chat)->unreadCount == 4; }, kStepMs))
        << (conversations->findById(chat) ? conversations->findById(chat)->unreadCount : -1) << " unread";

    // A window tall enough for the four of them and the divider; the chat
    // from the list.
    QWidget* window = client->engine()->window();
    window->resize(960, 760);
    ASSERT_TRUE(waitUntil([&] { return window->height() == 760; }, kStepMs));
    DesktopChatPage* page = openFromList(chat);
    ASSERT_TRUE(page);
    ChatNotifier* notifier = client->container()->read(chatProvider, chat);
    QStringList ids;
    ASSERT_TRUE(waitUntil([&] {
        ids.clear();
        for (const ChatMessage& m : notifier->state().messages)
            if (texts.contains(m.text().value_or(QString()))) ids << m.msgId();
        return ids.size() == 4 &&
               std::all_of(ids.begin(), ids.end(), [&](const QString& id) { return wholeInView(page, id); });
    }, kStepMs)) << ids.size() << " of the four listed, or not all of them in view";
    DesktopMessageList* list = page->messageList();
    const bool gone = waitUntil([&] { return !list->jumpChip()->isVisible() && list->jumpQueue().isEmpty(); }, kStepMs);
    EXPECT_TRUE(gone) << "\"" << list->jumpChip()->text().toStdString() << "\" stayed over the rows it leads to";
    if (!gone) snapshot(QStringLiteral("chat-chips-unread-stayed"));
    // The unread messages count as seen: the divider's place is forgotten.
    EXPECT_TRUE(waitUntil([&] { return notifier->state().unreadCount == 0; }, kStepMs))
        << notifier->state().unreadCount << " unread";
}

// A hit far from the newest message opens the chat on a window around it;
// the bottom chip leads back to the newest, and goes once the view is there,
// every time.
TEST_F(ChatChipsE2E, e2eTheBottomChipGoesOnceAReturnFromASearchHitReachesTheNewest) {
    const DemoChat d = demoChat();
    UserStorage::instance().setHasPromptedNotificationPermission();
    ASSERT_NO_FATAL_FAILURE(signInAsFirstDemoAccount());
    ASSERT_NO_FATAL_FAILURE(sendTextThroughControl(d.friendId, d.me, QStringLiteral("the lighthouse keeper waves")));
    for (int i = 0; i < 150; ++i)
        ASSERT_NO_FATAL_FAILURE(sendTextThroughControl(d.friendId, d.me, QStringLiteral("filler %1").arg(i)));
    ChatNotifier* chat = client->container()->read(chatProvider, d.chat);

    for (int round = 0; round < 2; ++round) {
        SCOPED_TRACE(round);
        // ---- The search: Ctrl+F, the word, its conversation, its one hit.
        pressOnWindow(Qt::Key_F, Qt::ControlModifier);
        ASSERT_NO_FATAL_FAILURE(typeInSearchField(QStringLiteral("lighthouse")));
        int row = -1;
        DesktopSearchResultsOverlay* overlay =
            awaitSearchRow(QStringLiteral("lighthouse"), SearchResultsModel::Kind::conversation, row);
        ASSERT_TRUE(overlay);
        clickSearchRow(overlay, row);  // its one hit: the chat, located there
        DesktopChatPage* page = nullptr;
        ASSERT_TRUE(waitUntil([&] {
            page = qobject_cast<DesktopChatPage*>(client->page());
            return page && page->isVisible() && chat->state().hasNewer && page->locateMessageId() &&
                   wholeInView(page, *page->locateMessageId());
        }, kStepMs)) << client->location().toStdString();
        DesktopMessageList* list = page->messageList();
        ASSERT_TRUE(waitUntil([&] { return list->bottomChip()->isVisible(); }, kStepMs));

        // ---- A look at what came before the hit, with the wheel; then the
        //      chip: the newest messages, the newest at the bottom of the view.
        if (round == 1) {
            const int before = list->list()->verticalScrollBar()->value();
            ASSERT_TRUE(waitUntil([&] {
                wheelOver(list->list()->viewport(), 120);
                return list->list()->verticalScrollBar()->value() < before;
            }, kStepMs));
        }
        clickOn(list->bottomChip());
        ASSERT_TRUE(waitUntil([&] {
            const QList<PositionedList::RowPosition> rows = list->list()->visibleRows();
            return !chat->state().hasNewer && !rows.isEmpty() && rows.first().row == 0 && rows.first().leading == 0 &&
                   !chat->state().messages.isEmpty() &&
                   chat->state().messages.last().text() == QStringLiteral("filler 149");
        }, kStepMs));
        const bool gone = waitUntil([&] { return !list->bottomChip()->isVisible(); }, kStepMs);
        EXPECT_TRUE(gone) << "\"" << list->bottomChip()->text().toStdString() << "\" stayed at the bottom; at bottom "
                          << list->isAtBottom();
        if (!gone) snapshot(QStringLiteral("chat-chips-bottom-stayed"));
        EXPECT_TRUE(list->isAtBottom());
        pressOnWindow(Qt::Key_Escape);
        ASSERT_TRUE(waitUntil([&] { return client->router()->currentPath() != QStringLiteral("/chat"); }, kStepMs));
    }
}

}  // namespace
}  // namespace velora::test
