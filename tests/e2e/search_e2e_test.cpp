// The global search end to end: the friend sends several messages that hold
// a word its account number holds too; with the demo group's chat open,
// Ctrl+F and the word list both in the panel under the search field, the
// conversation with the letter avatar its list row shows; the conversation
// opens its message search page, with the same avatar, while the list selects
// no row; a hit opens the chat asked to locate it, and its row is selected.
#include "e2e_fixture.h"

#include "core/storage/user_storage.h"
#include "features/chat/presentation/pages/desktop/desktop_chat_page.h"
#include "features/chat/presentation/providers/chat_provider.h"
#include "features/conversation/presentation/providers/conversation_provider.h"
#include "features/search/presentation/pages/search_messages_page.h"
#include "features/search/presentation/pages/search_page_parts.h"
#include "features/search/presentation/providers/search_provider.h"
#include "features/search/presentation/widgets/desktop_search_bar.h"
#include "features/search/presentation/widgets/desktop_search_results_overlay.h"
#include "app/conversation_column/desktop_conversation_page.h"
#include "features/conversation/presentation/widgets/conversation_list_model.h"
#include "features/conversation/presentation/widgets/desktop_conversation_item.h"
#include "shared/widgets/avatar/user_avatar.h"
#include "platform/chat_sdk/sdk_codes.h"
#include "platform/router/router.h"

#include <QDateTime>
#include <QJsonObject>
#include <QLabel>
#include <QLineEdit>
#include <QImage>
#include <QSet>
#include <QListView>
#include <QTest>

namespace velora::test {
namespace {

class SearchE2E : public ClientE2ETest {
protected:
    SearchNotifier* search() { return client->container()->read(searchProvider); }

    // The colour an avatar drawn in `avatar` (in `view`) stands on, just
    // inside its top edge, above the letter.
    static QColor avatarGround(QWidget* view, const QRect& avatar) {
        const QImage shot = view->grab(avatar).toImage();
        return shot.isNull() ? QColor() : shot.pixelColor(shot.width() / 2, 3 * shot.height() / avatar.height());
    }
};

TEST_F(SearchE2E, e2eTheWordListsContactAndConversationAndAHitOpensTheChatLocated) {
    const QString me = imUserOf(QStringLiteral("13800000001"));
    const QString friendId = imUserOf(QStringLiteral("13800000002"));
    ASSERT_FALSE(me.isEmpty());
    ASSERT_FALSE(friendId.isEmpty());
    const QString chat = QStringLiteral("c2c_") + friendId;
    UserStorage::instance().setHasPromptedNotificationPermission();

    ASSERT_NO_FATAL_FAILURE(signInAsFirstDemoAccount());

    // ---- The friend (Velora号 velora02) writes three messages that name it.
    ConversationNotifier* conversations = client->container()->read(conversationProvider);
    ASSERT_TRUE(waitUntil([&] { return conversations->findById(chat).has_value(); }, kStepMs));
    const int unreadBefore = conversations->findById(chat)->unreadCount;
    const QStringList texts{QStringLiteral("velora02 is here"), QStringLiteral("ping from VELORA02"),
                            QStringLiteral("bye, velora02")};
    for (const QString& text : texts) {
        const Answer sent = control(QStringLiteral("/messages"),
                                    {{QStringLiteral("sender"), friendId},
                                     {QStringLiteral("receiver"), me},
                                     {QStringLiteral("elemType"), SDK_ELEM_TYPE_TEXT},
                                     {QStringLiteral("element"), QJsonObject{{QStringLiteral("text"), text}}}});
        ASSERT_TRUE(sent.ok()) << sent.msg().toStdString();
    }
    ASSERT_TRUE(waitUntil([&] { return conversations->findById(chat)->unreadCount == unreadBefore + 3; }, kStepMs));

    // ---- The demo group's chat open: its row selected.
    const QString group = listedDemoGroup();
    ASSERT_FALSE(group.isEmpty());
    ASSERT_TRUE(openFromList(group));
    const auto selected = [&] { return listPage() ? listPage()->rows()->selectedId() : QStringLiteral("no list"); };
    ASSERT_TRUE(waitUntil([&] { return selected() == group; }, kStepMs)) << selected().toStdString();

    // ---- Ctrl+F, the word: the panel lists the contact and the conversation.
    pressOnWindow(Qt::Key_F, Qt::ControlModifier);
    auto* bar = client->engine()->window()->findChild<DesktopSearchBar*>();
    ASSERT_TRUE(bar);
    QLineEdit* field = bar->field();
    typeInto(field, QStringLiteral("velora02"));
    DesktopSearchResultsOverlay* overlay = nullptr;
    int conversationRow = -1;
    ASSERT_TRUE(waitUntil(
        [&] {
            overlay = client->engine()->window()->findChild<DesktopSearchResultsOverlay*>();
            if (!overlay || !overlay->isVisible() || search()->state().isSearching) return false;
            const SearchState& s = overlay->model()->searchState();
            if (s.matchedContacts.isEmpty() || s.messageResults.isEmpty()) return false;
            for (int row = 0; row < overlay->model()->rowCount(); ++row)
                if (overlay->model()->rowAt(row)->kind == SearchResultsModel::Kind::conversation) conversationRow = row;
            return conversationRow >= 0;
        },
        kStepMs));
    const SearchState found = overlay->model()->searchState();
    EXPECT_EQ(found.matchedContacts.first().userID, friendId);
    EXPECT_EQ(found.messageResults.first().conversationID, chat);
    EXPECT_EQ(found.messageResults.first().messageCount, 3);
    // The conversation's avatar: its letter on the colour its list row shows.
    const std::optional<Conversation> listed = conversations->findById(chat);
    ASSERT_TRUE(listed);
    const QColor ground = UserAvatar::colorFor(listed->showName);
    QListView* rows = listPage()->listView();
    const QModelIndex listRow = listPage()->model()->index(listPage()->model()->rowOf(chat));
    rows->scrollTo(listRow);
    EXPECT_EQ(avatarGround(rows->viewport(), listPage()->rows()->avatarRect(rows->visualRect(listRow))), ground);
    QListView* panelRows = overlay->list();
    const QRect hit = panelRows->visualRect(overlay->model()->index(conversationRow));
    const int side = hit.height() - 20;  // the compact row's avatar, centred in its height
    EXPECT_EQ(avatarGround(panelRows->viewport(), QRect(hit.left() + 16, hit.top() + 10, side, side)), ground)
        << "the panel's row shows another avatar than the list's";
    snapshot(QStringLiteral("search-1-overlay"));

    // ---- The conversation row: the message search page with the three hits.
    QListView* list = overlay->list();
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {},
                      list->visualRect(overlay->model()->index(conversationRow)).center());
    SearchMessagesPage* hits = nullptr;
    ASSERT_TRUE(waitUntil(
        [&] {
            hits = qobject_cast<SearchMessagesPage*>(client->page());
            return hits && hits->isVisible();
        },
        kStepMs))
        << client->location().toStdString();
    EXPECT_EQ(client->router()->currentPath(), QStringLiteral("/search/messages"));
    for (auto* panel : client->engine()->window()->findChildren<DesktopSearchResultsOverlay*>())
        EXPECT_FALSE(panel->isVisible()) << "the panel stayed open";
    ASSERT_EQ(hits->messageRows().size(), 3);
    EXPECT_EQ(hits->params().keyword, QStringLiteral("velora02"));
    // The conversation's avatar as the list shows it; each hit its sender's letter.
    auto* face = hits->conversationEntry()->findChild<UserAvatar*>();
    ASSERT_TRUE(face);
    EXPECT_EQ(avatarGround(face, face->rect()), ground);
    for (TappableRow* row : hits->messageRows()) EXPECT_TRUE(row->findChild<UserAvatar*>());
    // The list selects no row: the group's chat is not what the pane shows.
    EXPECT_TRUE(waitUntil([&] { return selected().isEmpty(); }, kStepMs)) << selected().toStdString();
    snapshot(QStringLiteral("search-2-messages"));

    // ---- A hit, clicked on its text (most of the row): the chat page, asked
    // to locate that message and mark the word.
    const QString target = hits->params().messages.at(1).msgId();
    clickThroughWindow(hits->contentLabels().at(1));
    ASSERT_TRUE(waitUntil([&] { return client->router()->currentPath() == QStringLiteral("/chat"); }, kStepMs))
        << client->location().toStdString();
    const auto query = client->router()->currentQuery();
    EXPECT_EQ(query.value(QStringLiteral("conversationID")), chat);
    EXPECT_EQ(query.value(QStringLiteral("locateMessageId")), target);
    EXPECT_EQ(query.value(QStringLiteral("searchKeyword")), QStringLiteral("velora02"));
    auto* chatPage = qobject_cast<DesktopChatPage*>(client->page());
    ASSERT_TRUE(chatPage);
    EXPECT_EQ(chatPage->conversationID(), chat);
    EXPECT_EQ(chatPage->locateMessageId(), std::optional<QString>(target));
    EXPECT_EQ(chatPage->searchKeyword(), std::optional<QString>(QStringLiteral("velora02")));
    EXPECT_TRUE(client->container()->read(chatProvider, chat)->state().messages.isEmpty());  // emptied before
    EXPECT_TRUE(waitUntil([&] { return selected() == chat; }, kStepMs)) << selected().toStdString();
    snapshot(QStringLiteral("search-3-located"));

    // ---- Back: the hits again, the search kept for the panel, no row selected.
    client->router()->pop();
    ASSERT_TRUE(waitUntil([&] { return qobject_cast<SearchMessagesPage*>(client->page()); }, kStepMs));
    EXPECT_EQ(search()->state().keyword, QStringLiteral("velora02"));
    EXPECT_TRUE(waitUntil([&] { return selected().isEmpty(); }, kStepMs)) << selected().toStdString();
}

// Thirty texts of the friend in the demo group, all in one second, and the
// group's hits opened from the global search: thirty rows, each hit once,
// newest first (the place in the chat decides within the second).
TEST_F(SearchE2E, e2eAGroupsThirtyHitsOfOneSecondAreListedOnceEachNewestFirst) {
    const QString friendId = demoChat().friendId;
    UserStorage::instance().setHasPromptedNotificationPermission();
    ASSERT_NO_FATAL_FAILURE(signInAsFirstDemoAccount());
    const QString group = listedDemoGroup();
    ASSERT_FALSE(group.isEmpty());
    const QString groupID = group.mid(QStringLiteral("group_").size());
    const QString keyword = QStringLiteral("群里消息");
    constexpr int kHits = 30;

    // ---- The friend's thirty texts, the service's clock held in one second.
    ASSERT_NO_FATAL_FAILURE(holdClock(QDateTime::currentMSecsSinceEpoch() / 1000 * 1000 + 500));
    for (int i = 1; i <= kHits; ++i) {
        const Answer sent =
            control(QStringLiteral("/messages"),
                    {{QStringLiteral("sender"), friendId},
                     {QStringLiteral("groupID"), groupID},
                     {QStringLiteral("elemType"), SDK_ELEM_TYPE_TEXT},
                     {QStringLiteral("element"),
                      QJsonObject{{QStringLiteral("text"), QString(keyword + QStringLiteral(" %1").arg(i))}}}});
        ASSERT_TRUE(sent.ok()) << i << ": " << sent.msg().toStdString();
    }
    ASSERT_NO_FATAL_FAILURE(holdClock(0));
    ConversationNotifier* conversations = client->container()->read(conversationProvider);
    ASSERT_TRUE(waitUntil([&] {
        const auto row = conversations->findById(group);
        return row && row->lastMessage && row->lastMessage->title.endsWith(keyword + QStringLiteral(" %1").arg(kHits));
    }, kStepMs));

    // ---- The word in the search field: the group's row, with its thirty hits.
    ASSERT_NO_FATAL_FAILURE(typeInSearchField(keyword));
    int conversationRow = -1;
    DesktopSearchResultsOverlay* overlay =
        awaitSearchRow(keyword, SearchResultsModel::Kind::conversation, conversationRow);
    ASSERT_TRUE(overlay);
    const SearchState found = overlay->model()->searchState();
    ASSERT_EQ(found.messageResults.size(), 1);
    EXPECT_EQ(found.messageResults.first().conversationID, group);
    EXPECT_EQ(found.messageResults.first().messageCount, kHits);

    // ---- The row opens the hits page: thirty rows, 30 down to 1, each once.
    clickSearchRow(overlay, conversationRow);
    SearchMessagesPage* hits = nullptr;
    ASSERT_TRUE(waitUntil([&] { return (hits = qobject_cast<SearchMessagesPage*>(client->page())) && hits->isVisible(); },
                          kStepMs))
        << client->location().toStdString();
    QStringList newestNumbers;
    for (int i = kHits; i >= 1; --i) newestNumbers << QString::number(i);
    // Each hit by its number ("?" for a text of another shape).
    QStringList numbers;
    QSet<QString> ids;
    for (const ChatMessage& m : hits->params().messages) {
        const QString text = m.text().value_or(QString());
        numbers << (text.startsWith(keyword + QLatin1Char(' ')) ? text.mid(keyword.size() + 1) : QStringLiteral("?"));
        ids.insert(m.msgId());
    }
    // All of one second: only their places in the chat tell them apart.
    for (const ChatMessage& m : hits->params().messages)
        EXPECT_EQ(m.timestamp(), hits->params().messages.first().timestamp()) << m.msgId().toStdString();
    EXPECT_EQ(hits->messageRows().size(), kHits);
    EXPECT_EQ(ids.size(), kHits) << "the rows show " << numbers.join(u' ').toStdString();
    EXPECT_EQ(numbers.join(u' ').toStdString(), newestNumbers.join(u' ').toStdString());
    // Each row's text is its hit's.
    ASSERT_EQ(hits->contentLabels().size(), hits->messageRows().size());
    for (int row = 0; row < hits->contentLabels().size() && row < kHits; ++row)
        EXPECT_TRUE(hits->contentLabels().at(row)->text().endsWith(QStringLiteral(" %1").arg(kHits - row)))
            << "row " << row << " shows " << hits->contentLabels().at(row)->text().toStdString();
    snapshot(QStringLiteral("search-4-thirty-hits"));
}

}  // namespace
}  // namespace velora::test
