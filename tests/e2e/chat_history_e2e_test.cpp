// The chat history end to end: the friend writes to the first demo account;
// in the chat a click on the friend's avatar opens his detail page, where
// "查看聊天记录" opens the history dialog, a word
// and Enter list the hits, part of a hit's text is selected with the mouse and
// copied with Ctrl+C, and a click on the hit closes the dialog and opens the
// chat asked to locate that message.
#include "e2e_fixture.h"

#include "core/storage/user_storage.h"
#include "features/chat/presentation/pages/desktop/desktop_chat_page.h"
#include "features/contacts/presentation/user_pages/desktop_user_detail_page.h"
#include "features/chat/presentation/widgets/shared_widgets/bubble_content/text_message.h"
#include "features/chat/presentation/chat_history/pages/chat_history_results.h"
#include "features/chat/presentation/chat_history/pages/desktop_chat_history_page.h"
#include "features/conversation/presentation/providers/conversation_provider.h"
#include "platform/chat_sdk/sdk_codes.h"
#include "platform/router/router.h"
#include "shared/widgets/positioned_list/positioned_list.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QJsonObject>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>

namespace velora::test {
namespace {

class ChatHistoryE2E : public ClientE2ETest {};

TEST_F(ChatHistoryE2E, e2eAWordListsItsHitsAndAHitOpensTheChatLocated) {
    const QString me = imUserOf(QStringLiteral("13800000001"));
    const QString friendId = imUserOf(QStringLiteral("13800000002"));
    ASSERT_FALSE(me.isEmpty());
    ASSERT_FALSE(friendId.isEmpty());
    const QString chat = QStringLiteral("c2c_") + friendId;
    UserStorage::instance().setHasPromptedNotificationPermission();

    ASSERT_NO_FATAL_FAILURE(signInAsFirstDemoAccount());

    // ---- The friend writes two messages; one holds the word.
    ConversationNotifier* conversations = client->container()->read(conversationProvider);
    ASSERT_TRUE(waitUntil([&] { return conversations->findById(chat).has_value(); }, kStepMs));
    const int unreadBefore = conversations->findById(chat)->unreadCount;
    for (const QString& text : {QStringLiteral("the lantern festival is tonight"), QStringLiteral("see you")}) {
        const Answer sent = control(QStringLiteral("/messages"),
                                    {{QStringLiteral("sender"), friendId},
                                     {QStringLiteral("receiver"), me},
                                     {QStringLiteral("elemType"), SDK_ELEM_TYPE_TEXT},
                                     {QStringLiteral("element"), QJsonObject{{QStringLiteral("text"), text}}}});
        ASSERT_TRUE(sent.ok()) << sent.msg().toStdString();
    }
    ASSERT_TRUE(waitUntil([&] { return conversations->findById(chat)->unreadCount == unreadBefore + 2; }, kStepMs));

    // ---- The chat from the list, a click on the friend's avatar: his
    //      detail page, where "查看聊天记录" opens the dialog.
    DesktopChatPage* chatPage = openFromList(chat);
    ASSERT_TRUE(chatPage);
    const QString seeYou = sentMessageWithText(chat, QStringLiteral("see you"));
    ASSERT_FALSE(seeYou.isEmpty());
    DesktopUserDetailPage* detail = openProfileFromAvatar(chatPage, seeYou, friendId);
    ASSERT_TRUE(detail);
    QPushButton* historyRow = nullptr;
    ASSERT_TRUE(waitUntil(
        [&] { return (historyRow = detail->findChild<QPushButton*>(QStringLiteral("userDetailChatHistory"))); },
        kStepMs));
    clickOn(historyRow);
    DesktopChatHistoryPage* dialog = nullptr;
    ASSERT_TRUE(waitUntil(
        [&] {
            dialog = WindowCard::openIn<DesktopChatHistoryPage>(client->engine()->window());
            return dialog && dialog->isVisible();
        },
        kStepMs));
    EXPECT_FALSE(dialog->filterLabels().contains(QStringLiteral("群成员")));

    // ---- A word and Enter: the one hit.
    typeInto(dialog->searchField(), QStringLiteral("lantern"));
    pressKey(dialog, Qt::Key_Return);
    ASSERT_TRUE(waitUntil(
        [&] {
            return dialog->results()->shownBody() == QStringLiteral("list") &&
                   dialog->results()->list()->rowWidget(0);
        },
        kStepMs))
        << dialog->results()->shownBody().toStdString();
    const QList<ChatMessage> hits = dialog->results()->model()->messages();
    ASSERT_EQ(hits.size(), 1);
    snapshot(QStringLiteral("chat-history-1-hits"));

    // ---- Part of the hit's text dragged over with the mouse, Ctrl+C: only that part is copied.
    auto* hitText = dialog->results()->list()->rowWidget(0)->findChild<TextMessage*>();
    ASSERT_TRUE(hitText);
    const QString part = dragOverTheFirstHalf(hitText->textView());
    ASSERT_FALSE(part.isEmpty());
    EXPECT_TRUE(QStringLiteral("the lantern festival is tonight").startsWith(part)) << part.toStdString();
    EXPECT_EQ(client->router()->currentPath(), QStringLiteral("/user_detail/") + friendId) << "the drag left the dialog";
    QGuiApplication::clipboard()->clear();
    pressKey(dialog, Qt::Key_C, Qt::ControlModifier);
    EXPECT_EQ(QGuiApplication::clipboard()->text(), part);
    // The same with the keys back in the keyword field, nothing selected there.
    clickThroughWindow(dialog->searchField());
    ASSERT_EQ(dialog->window()->focusWidget(), dialog->searchField());
    QGuiApplication::clipboard()->clear();
    pressKey(dialog, Qt::Key_C, Qt::ControlModifier);
    EXPECT_EQ(QGuiApplication::clipboard()->text(), part);

    // ---- A click on the hit: the dialog closes, the chat opens located.
    QSignalSpy closed(dialog, &WindowCard::finished);
    QTest::mouseClick(dialog->results()->list()->rowWidget(0), Qt::LeftButton, {}, QPoint(6, 6));
    ASSERT_TRUE(waitUntil([&] { return client->router()->currentPath() == QStringLiteral("/chat"); }, kStepMs))
        << client->location().toStdString();
    EXPECT_EQ(closed.count(), 1);
    const auto query = client->router()->currentQuery();
    EXPECT_EQ(query.value(QStringLiteral("conversationID")), chat);
    EXPECT_EQ(query.value(QStringLiteral("locateMessageId")), hits.first().msgId());
    EXPECT_EQ(query.value(QStringLiteral("searchKeyword")), QStringLiteral("lantern"));
    chatPage = qobject_cast<DesktopChatPage*>(client->page());
    ASSERT_TRUE(chatPage);
    EXPECT_EQ(chatPage->locateMessageId(), std::optional<QString>(hits.first().msgId()));
    snapshot(QStringLiteral("chat-history-2-located"));
}

}  // namespace
}  // namespace velora::test
