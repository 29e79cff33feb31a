// Sending from the chat page end to end: the first demo account opens the
// chat with the second from the list, types and presses Enter, and the
// friend's own device receives it; the friend's answer reaches the chat. In
// the demo group "@" opens the member picker, and the friend receives a
// message that mentions him. A draft typed before switching to the contacts tab is there again when the
// chat is opened anew.
#include "e2e_fixture.h"

#include "app/shell/desktop_tab_column.h"
#include "core/storage/user_storage.h"
#include "features/chat/presentation/pages/desktop/at_member_dialog.h"
#include "features/chat/presentation/pages/desktop/desktop_chat_page.h"
#include "features/chat/presentation/providers/chat_provider.h"
#include "features/chat/presentation/widgets/input_bar/chat_input_editor.h"
#include "features/chat/presentation/widgets/input_bar/desktop_chat_input_bar.h"
#include "app/conversation_column/desktop_conversation_page.h"
#include "features/conversation/presentation/providers/conversation_provider.h"
#include "features/conversation/presentation/widgets/conversation_list_model.h"
#include "platform/chat_sdk/sdk_listeners.h"
#include "platform/router/router.h"

#include <QLabel>
#include <QListView>
#include <functional>
#include <memory>
#include <QTest>

namespace velora::test {
namespace {

using ChatSendingE2E = ClientE2ETest;

TEST_F(ChatSendingE2E, e2eSendAnswerAndDraft) {
    const QString me = imUserOf(QStringLiteral("13800000001"));
    const QString friendId = imUserOf(QStringLiteral("13800000002"));
    ASSERT_FALSE(me.isEmpty());
    ASSERT_FALSE(friendId.isEmpty());
    const QString chat = QStringLiteral("c2c_") + friendId;
    UserStorage::instance().setHasPromptedNotificationPermission();
    ASSERT_NO_FATAL_FAILURE(signInAsFirstDemoAccount());

    ASSERT_NO_FATAL_FAILURE(secondDemoAccountOnOtherDevice(friendId));
    Inbox inbox;
    const auto listening = listenOnOtherDevice(inbox);

    // ---- The chat from the list: typed, Enter, the friend has it.
    DesktopChatPage* page = openFromList(chat);
    ASSERT_TRUE(page);
    typeAndSend(page, QStringLiteral("hello from the desk"));
    ASSERT_TRUE(waitUntil([&] { return inbox.withText(QStringLiteral("hello from the desk")); }, kStepMs));
    EXPECT_TRUE(page->inputBar()->getText().isEmpty());

    // ---- The friend answers; the answer is in the chat.
    const auto answer = run(other->sdk()->messages().createTextMessage(QStringLiteral("got it")));
    ASSERT_TRUE(answer.hasData());
    ASSERT_EQ(run(other->sdk()->messages().sendMessage(*answer.data, me, QString())).code, 0);
    ChatNotifier* chatState = client->container()->read(chatProvider, chat);
    ASSERT_TRUE(waitUntil([&] {
        for (const ChatMessage& m : chatState->state().messages)
            if (m.text() == QStringLiteral("got it")) return true;
        return false;
    }, kStepMs));

    // ---- The demo group: "@", the friend picked in the picker, sent.
    QString group;
    ASSERT_TRUE(waitUntil([&] {
        for (const Conversation& c : client->container()->read(conversationProvider)->state().conversations)
            if (c.conversationID.startsWith(QStringLiteral("group_"))) group = c.conversationID;
        return !group.isEmpty();
    }, kStepMs));
    page = openFromList(group);
    ASSERT_TRUE(page);
    EXPECT_TRUE(editorHasFocus(page)) << focusHolder();
    typeKeys(page, QStringLiteral("@"));
    AtMemberDialog* picker = nullptr;
    QWidget* friendRow = nullptr;
    ASSERT_TRUE(waitUntil([&] {
        picker = client->engine()->window()->findChild<AtMemberDialog*>();
        if (!picker) return false;
        for (QWidget* row : picker->rows())
            for (QLabel* label : row->findChildren<QLabel*>())
                if (label->text() == QStringLiteral("演示用户B")) friendRow = row;
        return friendRow != nullptr;
    }, kStepMs));
    snapshot(QStringLiteral("chat-sending-1-at-picker"));
    QTest::mouseClick(friendRow, Qt::LeftButton);
    ASSERT_TRUE(waitUntil([&] { return page->atUserIds().contains(friendId); }, kStepMs));
    typeAndSend(page, QStringLiteral("please look"));
    const SdkMessage* mention = nullptr;
    ASSERT_TRUE(waitUntil([&] { return (mention = inbox.withText(QStringLiteral("please look"))) != nullptr; },
                          kStepMs));
    EXPECT_TRUE(mention->groupAtUserList.contains(friendId));
    EXPECT_TRUE(mention->textElem->text.startsWith(QStringLiteral("@演示用户B")));

    // ---- A draft, the contacts tab, back: the draft is there.
    page = openFromList(chat);
    ASSERT_TRUE(page);
    EXPECT_TRUE(editorHasFocus(page)) << focusHolder();
    typeKeys(page, QStringLiteral("unfinished thought"));
    auto* tabs = client->engine()->window()->findChild<DesktopTabColumn*>();
    ASSERT_TRUE(tabs);
    QTest::mouseClick(tabs->contactsTab(), Qt::LeftButton);
    ASSERT_TRUE(waitUntil([&] {
        const auto c = client->container()->read(conversationProvider)->findById(chat);
        return c && c->displayLastMessage() == QStringLiteral("[草稿] unfinished thought");
    }, kStepMs));
    QTest::mouseClick(tabs->conversationTab(), Qt::LeftButton);
    page = openFromList(chat);
    ASSERT_TRUE(page);
    ASSERT_TRUE(waitUntil([&] { return page->inputBar()->getText() == QStringLiteral("unfinished thought"); },
                          kStepMs))
        << page->inputBar()->getText().toStdString();
    snapshot(QStringLiteral("chat-sending-2-draft-back"));
}

}  // namespace
}  // namespace velora::test
