// A revoked message leaves search, on both sides: the first demo account
// sends three messages holding a word and revokes one, the friend sends one
// holding it and revokes it; the chat history dialog, the global search panel
// and the hits page of the conversation list the two that stand, nothing of
// the revoked ones.
#include "e2e_fixture.h"

#include "core/storage/user_storage.h"
#include "features/chat/presentation/chat_history/pages/chat_history_results.h"
#include "features/chat/presentation/chat_history/pages/desktop_chat_history_page.h"
#include "features/search/presentation/pages/search_messages_page.h"
#include "platform/router/router.h"

#include <QLabel>
#include <QPushButton>

namespace velora::test {
namespace {

class SearchRevokedE2E : public ClientE2ETest {
protected:
    // The texts of `messages` that hold "gone" (those of the revoked ones).
    static QStringList revokedTexts(const QList<ChatMessage>& messages) {
        QStringList out;
        for (const ChatMessage& m : messages)
            if (m.text().value_or(QString()).contains(QStringLiteral("gone"))) out << *m.text();
        return out;
    }
};

TEST_F(SearchRevokedE2E, e2eNoSearchShowsARevokedMessageOnEitherSide) {
    const auto [me, friendId, chat] = demoChat();
    UserStorage::instance().setHasPromptedNotificationPermission();
    ASSERT_NO_FATAL_FAILURE(secondDemoAccountOnOtherDevice(friendId));
    Inbox inbox;
    const auto listening = listenOnOtherDevice(inbox);
    ASSERT_NO_FATAL_FAILURE(signInAsFirstDemoAccount());

    // ---- Three messages with the word, the last one revoked from its menu.
    DesktopChatPage* page = openFromList(chat);
    ASSERT_TRUE(page);
    for (const QString& text : {QStringLiteral("quince one"), QStringLiteral("quince two")}) {
        typeAndSend(page, text);
        ASSERT_TRUE(waitUntil([&] { return inbox.withText(text) != nullptr; }, kStepMs)) << text.toStdString();
    }
    ASSERT_NO_FATAL_FAILURE(sendAndRevoke(page, QStringLiteral("quince gone mine"), inbox));

    // ---- The friend's message with the word, revoked on his device.
    const auto created = run(other->sdk()->messages().createTextMessage(QStringLiteral("quince gone his")));
    ASSERT_TRUE(created.hasData());
    const auto sent = run(other->sdk()->messages().sendMessage(*created.data, me, {}));
    ASSERT_TRUE(sent.hasData()) << sent.desc.toStdString();
    const QString his = sent.data->msgID;
    ASSERT_TRUE(waitUntil([&] {
        for (const ChatMessage& m : client->container()->read(chatProvider, chat)->state().messages)
            if (m.msgId() == his) return true;
        return false;
    }, kStepMs));
    ASSERT_EQ(run(other->sdk()->messages().revokeMessage(his)).code, 0);
    ASSERT_TRUE(waitUntil([&] {
        for (const ChatMessage& m : client->container()->read(chatProvider, chat)->state().messages)
            if (m.msgId() == his) return m.isRevoked();
        return false;
    }, kStepMs));

    // ---- The chat's history from the contact sidebar: the word and Enter list the two that stand.
    DesktopChatHistoryPage* dialog = openChatHistoryFromSidebar(page);
    ASSERT_TRUE(dialog);
    typeInto(dialog->searchField(), QStringLiteral("quince"));
    pressKey(dialog, Qt::Key_Return);
    ASSERT_TRUE(waitUntil([&] {
        return dialog->results()->shownBody() == QStringLiteral("list") && dialog->results()->list()->rowWidget(0) &&
               !dialog->results()->model()->messages().isEmpty();
    }, kStepMs)) << dialog->results()->shownBody().toStdString();
    const QList<ChatMessage> history = dialog->results()->model()->messages();
    EXPECT_EQ(history.size(), 2);
    EXPECT_TRUE(revokedTexts(history).isEmpty()) << revokedTexts(history).join(u'|').toStdString();
    snapshot(QStringLiteral("search-revoked-1-history"));
    pressKey(dialog, Qt::Key_Escape);
    ASSERT_TRUE(waitUntil([&] { return !WindowCard::openIn<DesktopChatHistoryPage>(client->engine()->window()); },
                          kStepMs));

    // ---- The global search: the conversation counts two hits.
    ASSERT_NO_FATAL_FAILURE(typeInSearchField(QStringLiteral("quince")));
    int conversationRow = -1;
    DesktopSearchResultsOverlay* overlay =
        awaitSearchRow(QStringLiteral("quince"), SearchResultsModel::Kind::conversation, conversationRow);
    ASSERT_TRUE(overlay);
    const SearchState found = overlay->model()->searchState();
    ASSERT_EQ(found.messageResults.size(), 1);
    EXPECT_EQ(found.messageResults.first().conversationID, chat);
    EXPECT_EQ(found.messageResults.first().messageCount, 2);
    snapshot(QStringLiteral("search-revoked-2-panel"));

    // ---- The conversation's hits page: the two that stand.
    clickSearchRow(overlay, conversationRow);
    SearchMessagesPage* hits = nullptr;
    ASSERT_TRUE(waitUntil([&] { return (hits = qobject_cast<SearchMessagesPage*>(client->page())) && hits->isVisible(); },
                          kStepMs))
        << client->location().toStdString();
    EXPECT_EQ(hits->messageRows().size(), 2);
    EXPECT_TRUE(revokedTexts(hits->params().messages).isEmpty())
        << revokedTexts(hits->params().messages).join(u'|').toStdString();
    for (QLabel* content : hits->contentLabels())
        EXPECT_FALSE(content->text().contains(QStringLiteral("gone"))) << content->text().toStdString();
    snapshot(QStringLiteral("search-revoked-3-hits"));

    // ---- The revoked words themselves find nothing anywhere.
    ASSERT_NO_FATAL_FAILURE(typeInSearchField(QStringLiteral("gone")));
    SearchNotifier* search = client->container()->read(searchProvider);
    ASSERT_TRUE(waitUntil([&] {
        return search->state().keyword == QStringLiteral("gone") && !search->state().isSearching;
    }, kStepMs));
    EXPECT_TRUE(search->state().messageResults.isEmpty()) << search->state().messageResults.size();
}

}  // namespace
}  // namespace velora::test
