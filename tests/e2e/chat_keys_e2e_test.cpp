// The chat page as a person drives it, with mouse and keys only and the
// focus where the client leaves it: a chat opened from the list takes keys at
// once; an emoji, a quote, a closed menu or picker leave the keys in the
// input bar; one Escape closes only what is open above the chat; the rows of
// the chat offer what the page gives them (re-edit and remove on a revoked
// line, a mouse selection copied, avatars that open the profile).
#include "e2e_fixture.h"

#include "core/storage/user_storage.h"
#include "features/chat/presentation/pages/media_preview/desktop_media_preview_page.h"
#include "platform/chat_sdk/sdk_message.h"
#include "shared/services/desktop_window_manager.h"
#include "features/chat/presentation/widgets/input_bar/emoji_picker.h"
#include "features/chat/presentation/widgets/shared_widgets/bubble_content/revoked_message.h"
#include "features/chat/presentation/widgets/shared_widgets/bubble_content/text_message.h"
#include "platform/router/router.h"
#include "shared/widgets/text_view/document_text_view.h"

#include <QBuffer>
#include <QClipboard>
#include <QImage>
#include <QJsonObject>
#include <QGuiApplication>
#include <QLineEdit>
#include <QPushButton>
#include <QWindow>

#include <functional>
#include <memory>

namespace velora::test {
namespace {

class ChatKeysE2E : public ClientE2ETest {
protected:
    // The friend's device sends `text` to `me`.
    void friendSends(const QString& text, const QString& me) {
        const auto created = run(other->sdk()->messages().createTextMessage(text));
        ASSERT_TRUE(created.hasData());
        ASSERT_EQ(run(other->sdk()->messages().sendMessage(*created.data, me, QString())).code, 0);
    }

    QString barText(DesktopChatPage* page) const { return page->inputBar()->getText(); }

    // Ctrl+A and Delete: the bar is empty again.
    void clearBar(DesktopChatPage* page) {
        pressKey(page, Qt::Key_A, Qt::ControlModifier);
        pressKey(page, Qt::Key_Delete);
        EXPECT_EQ(barText(page), QString());
    }

    // The newest row in view (0: the chat's newest message); -1 with none.
    static int newestRowInView(DesktopChatPage* page) {
        const QList<PositionedList::RowPosition> rows = page->messageList()->list()->visibleRows();
        if (rows.isEmpty()) return -1;
        int newest = rows.first().row;
        for (const PositionedList::RowPosition& r : rows) newest = std::min(newest, r.row);
        return newest;
    }

    // `key` pressed once: the rows in view move away from the newest message
    // (PageUp) or towards it (PageDown), by most of a view.
    void pageMoves(DesktopChatPage* page, Qt::Key key) {
        const int before = newestRowInView(page);
        ASSERT_GE(before, 0);
        pressKey(page, key);
        const bool up = key == Qt::Key_PageUp;
        EXPECT_TRUE(waitUntil([&] { return up ? newestRowInView(page) > before + 2 : newestRowInView(page) < before; },
                              kStepMs))
            << (up ? "PageUp" : "PageDown") << " left the newest row in view at " << newestRowInView(page)
            << " (was " << before << "), the keys with " << focusHolder();
    }

    // The chat is still the one shown, on its own page.
    bool chatStays(DesktopChatPage* page) const {
        return client->router()->currentPath() == QStringLiteral("/chat") &&
               client->engine()->window()->findChild<DesktopChatPage*>() == page && page->isVisible();
    }
};

TEST_F(ChatKeysE2E, e2eKeysLandInTheBarAndEveryRowActionIsReachedByMouse) {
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

    // ---- A click on the chat in the list, and typing at once.
    DesktopChatPage* page = openFromList(chat);
    ASSERT_TRUE(page);
    EXPECT_TRUE(editorHasFocus(page)) << focusHolder();
    typeAndSend(page, QStringLiteral("typed at once"));
    ASSERT_TRUE(waitUntil([&] { return inbox.withText(QStringLiteral("typed at once")); }, kStepMs));
    const QString ownID = sentMessageWithText(chat, QStringLiteral("typed at once"));
    ASSERT_FALSE(ownID.isEmpty());

    // ---- An emoji, then keys: they land in the bar behind the open picker;
    //      Escape closes the picker and leaves the chat.
    clickOn(buttonNamed(page, QStringLiteral("inputBarEmoji")));
    EmojiPickerOverlay* picker = nullptr;
    ASSERT_TRUE(waitUntil([&] { return (picker = page->inputBar()->emojiPicker()) && picker->isVisible(); }, kStepMs));
    auto* grid = picker->findChild<EmojiGrid*>();
    ASSERT_TRUE(grid);
    const QString smile = grid->emoji().value(0);
    clickThroughWindow(grid, Qt::LeftButton, QPoint(EmojiGrid::kCell / 2, EmojiGrid::kCell / 2));
    typeKeys(page, QStringLiteral("ok"));
    EXPECT_EQ(barText(page), smile + QStringLiteral("ok"));
    EXPECT_TRUE(page->inputBar()->isEmojiPickerOpen());
    snapshot(QStringLiteral("chat-keys-1-emoji"));
    pressKey(page, Qt::Key_Escape);
    ASSERT_TRUE(waitUntil([&] { return !page->inputBar()->isEmojiPickerOpen(); }, kStepMs));
    EXPECT_TRUE(chatStays(page));
    typeKeys(page, QStringLiteral("!"));
    EXPECT_EQ(barText(page), smile + QStringLiteral("ok!"));
    // Escape with a click beside the picker: the picker goes, the keys stay in the bar.
    clickOn(buttonNamed(page, QStringLiteral("inputBarEmoji")));
    ASSERT_TRUE(waitUntil([&] { return page->inputBar()->isEmojiPickerOpen(); }, kStepMs));
    clickThroughWindow(page->inputBar()->emojiPicker(), Qt::LeftButton, QPoint(4, 4));
    ASSERT_TRUE(waitUntil([&] { return !page->inputBar()->isEmojiPickerOpen(); }, kStepMs));
    EXPECT_TRUE(editorHasFocus(page)) << focusHolder();
    pressKey(page, Qt::Key_Return);
    ASSERT_TRUE(waitUntil([&] { return inbox.withText(smile + QStringLiteral("ok!")); }, kStepMs));

    // ---- A right click opens the row's menu; Escape closes it and only it.
    {
        MessageBubble* own = bubbleOf(page, ownID);
        ASSERT_TRUE(own);
        clickThroughWindow(own->bubbleContent(), Qt::RightButton);
        ASSERT_TRUE(waitUntil([&] { return !shownMenuEntries().isEmpty(); }, kStepMs));
        pressKey(page, Qt::Key_Escape);
        ASSERT_TRUE(waitUntil([&] { return shownMenuEntries().isEmpty(); }, kStepMs));
        EXPECT_TRUE(chatStays(page));
        typeKeys(page, QStringLiteral("after the menu"));
        EXPECT_EQ(barText(page), QStringLiteral("after the menu"));
        clearBar(page);
    }

    // ---- "引用" on the friend's question, typed and sent at once.
    ASSERT_NO_FATAL_FAILURE(friendSends(QStringLiteral("which pier tonight?"), me));
    ASSERT_NO_FATAL_FAILURE(
        quoteAndReply(page, QStringLiteral("which pier tonight?"), QStringLiteral("the north one"), inbox));

    // ---- Revoked: "重新编辑" puts the text back in the bar; the ⓧ removes the line.
    ASSERT_NO_FATAL_FAILURE(sendAndRevoke(page, QStringLiteral("sent too soon"), inbox));
    QString revokedID;
    for (const ChatMessage& m : client->container()->read(chatProvider, chat)->state().messages)
        if (m.text() == QStringLiteral("sent too soon")) revokedID = m.msgId();
    ASSERT_FALSE(revokedID.isEmpty());
    RevokedMessage* revoked = nullptr;
    ASSERT_TRUE(waitUntil([&] {
        QWidget* row = page->messageList()->messageRow(revokedID);
        revoked = row ? row->findChild<RevokedMessage*>() : nullptr;
        return revoked && revoked->isVisible() && revoked->reeditButton() && revoked->reeditButton()->isVisible();
    }, kStepMs));
    snapshot(QStringLiteral("chat-keys-2-revoked"));
    clickOn(revoked->reeditButton());
    ASSERT_TRUE(waitUntil([&] { return barText(page) == QStringLiteral("sent too soon"); }, kStepMs))
        << barText(page).toStdString();
    EXPECT_TRUE(editorHasFocus(page)) << focusHolder();
    clearBar(page);
    ASSERT_TRUE(waitUntil([&] {
        QWidget* row = page->messageList()->messageRow(revokedID);
        revoked = row ? row->findChild<RevokedMessage*>() : nullptr;
        return revoked && revoked->isVisible();
    }, kStepMs));
    clickOn(revoked->deleteButton());
    ASSERT_TRUE(waitUntil([&] {
        for (const ChatMessage& m : client->container()->read(chatProvider, chat)->state().messages)
            if (m.msgId() == revokedID) return false;
        return !page->messageList()->messageRow(revokedID);
    }, kStepMs));

    // ---- Part of the friend's text dragged over with the mouse, "复制": only that part.
    ASSERT_NO_FATAL_FAILURE(friendSends(QStringLiteral("harbour lights tonight"), me));
    const QString friendMessage = sentMessageWithText(chat, QStringLiteral("harbour lights tonight"));
    ASSERT_FALSE(friendMessage.isEmpty());
    MessageBubble* theirs = bubbleOf(page, friendMessage);
    ASSERT_TRUE(theirs);
    auto* textBubble = theirs->findChild<TextMessage*>();
    ASSERT_TRUE(textBubble);
    QWidget* window = client->engine()->window();
    const QString part = dragOverTheFirstHalf(textBubble->textView());
    ASSERT_FALSE(part.isEmpty());
    ASSERT_LT(part.size(), QStringLiteral("harbour lights tonight").size());
    EXPECT_TRUE(QStringLiteral("harbour lights tonight").startsWith(part)) << part.toStdString();
    QGuiApplication::clipboard()->clear();
    ASSERT_NO_FATAL_FAILURE(pickFromMessageMenu(page, friendMessage, QStringLiteral("复制")));
    ASSERT_TRUE(waitUntil([&] { return QGuiApplication::clipboard()->text() == part; }, kStepMs))
        << "copied: " << QGuiApplication::clipboard()->text().toStdString();
    EXPECT_TRUE(chatStays(page));
    EXPECT_TRUE(editorHasFocus(page)) << "after the menu: " << focusHolder();

    // ---- A click on the friend's avatar opens the friend's profile; back
    //      with Escape, a click on one's own opens one's own.
    ASSERT_TRUE(openProfileFromAvatar(page, friendMessage, friendId));
    snapshot(QStringLiteral("chat-keys-3-friend-profile"));
    pressKey(window, Qt::Key_Escape);
    ASSERT_TRUE(waitUntil([&] {
        page = client->engine()->window()->findChild<DesktopChatPage*>();
        return client->router()->currentPath() == QStringLiteral("/chat") && page && page->isVisible();
    }, kStepMs)) << client->location().toStdString();
    // ---- The friend's picture opens in the preview with the conversation:
    //      Left on its only item asks the main window for older media.
    {
        QImage image(64, 48, QImage::Format_RGB32);
        image.fill(Qt::darkCyan);
        QByteArray bytes;
        QBuffer buffer(&bytes);
        buffer.open(QIODevice::WriteOnly);
        image.save(&buffer, "PNG");
        const Answer sent = control(QStringLiteral("/messages"),
                                    {{QStringLiteral("sender"), friendId},
                                     {QStringLiteral("receiver"), me},
                                     {QStringLiteral("elemType"), SDK_ELEM_TYPE_IMAGE},
                                     {QStringLiteral("element"), QJsonObject()},
                                     {QStringLiteral("media"), QString::fromLatin1(bytes.toBase64())},
                                     {QStringLiteral("mediaType"), QStringLiteral("image/png")}});
        ASSERT_TRUE(sent.ok()) << sent.msg().toStdString();
        const QString pictureID = SdkMessage::fromJson(sent.object()).msgID;
        MessageBubble* picture = bubbleOf(page, pictureID);
        ASSERT_TRUE(picture);
        DesktopMediaPreviewPage* preview = nullptr;
        // A click once the picture has come in.
        ASSERT_TRUE(waitUntil([&] {
            Engine* engine = secondaryWindow(WindowType::mediaPreview);
            preview = engine && engine->isVisible() ? engine->window()->findChild<DesktopMediaPreviewPage*>() : nullptr;
            if (preview && preview->isVisible()) return true;
            if ((picture = bubbleOf(page, pictureID))) clickThroughWindow(picture->bubbleContent());
            return false;
        }, kStepMs));
        EXPECT_EQ(preview->model().items().size(), 1);
        const int mark = toasts->shown().size();
        pressKey(preview, Qt::Key_Left);
        ASSERT_TRUE(awaitToast(QStringLiteral("没有更多了"), mark));
        pressKey(preview, Qt::Key_Escape);
        ASSERT_TRUE(waitUntil([&] { return !DesktopWindowManager::instance().isOpen(WindowType::mediaPreview); },
                              kStepMs));
    }

    EXPECT_TRUE(openProfileFromAvatar(page, ownID, me));
}

// PageUp and PageDown move the messages a view at a time, with the caret in
// the input box (whose text and keys stay as they are) and after a click
// between two rows of the list.
TEST_F(ChatKeysE2E, e2ePageKeysScrollTheMessagesFromTheInputAndAfterAClickIntoTheList) {
    const DemoChat d = demoChat();
    UserStorage::instance().setHasPromptedNotificationPermission();
    ASSERT_NO_FATAL_FAILURE(signInAsFirstDemoAccount());
    for (int i = 0; i < 40; ++i)
        ASSERT_NO_FATAL_FAILURE(sendTextThroughControl(d.friendId, d.me, QStringLiteral("line %1 of the log").arg(i)));
    DesktopChatPage* page = openFromList(d.chat);
    ASSERT_TRUE(page);
    ASSERT_TRUE(waitUntil([&] {
        return client->container()->read(chatProvider, d.chat)->state().messages.size() >= 40 &&
               newestRowInView(page) == 0 && page->messageList()->isAtBottom();
    }, kStepMs));
    ASSERT_TRUE(editorHasFocus(page)) << focusHolder();

    // ---- The caret in the box, half a reply typed.
    typeKeys(page, QStringLiteral("half a reply"));
    ASSERT_NO_FATAL_FAILURE(pageMoves(page, Qt::Key_PageUp));
    ASSERT_NO_FATAL_FAILURE(pageMoves(page, Qt::Key_PageUp));
    EXPECT_FALSE(page->messageList()->isAtBottom());
    ASSERT_NO_FATAL_FAILURE(pageMoves(page, Qt::Key_PageDown));
    EXPECT_EQ(barText(page), QStringLiteral("half a reply"));
    EXPECT_TRUE(editorHasFocus(page)) << focusHolder();
    typeKeys(page, QStringLiteral("!"));
    EXPECT_EQ(barText(page), QStringLiteral("half a reply!"));

    // ---- A click between two rows of the list, where the client leaves the focus.
    PositionedList* list = page->messageList()->list();
    QWidget* row = nullptr;
    for (const PositionedList::RowPosition& r : list->visibleRows())
        if (r.leading > 0.2 && r.trailing < 0.8 && (row = list->rowWidget(r.row))) break;
    ASSERT_TRUE(row);
    auto* bubble = row->findChild<MessageBubble*>();
    ASSERT_TRUE(bubble);
    const QPoint gap(row->width() / 2, (bubble->geometry().bottom() + row->height()) / 2);
    ASSERT_EQ(row->childAt(gap), nullptr) << "no gap below the bubble";
    clickThroughWindow(row, Qt::LeftButton, gap);
    EXPECT_FALSE(editorHasFocus(page));
    ASSERT_NO_FATAL_FAILURE(pageMoves(page, Qt::Key_PageUp));
    ASSERT_NO_FATAL_FAILURE(pageMoves(page, Qt::Key_PageDown));
    for (int i = 0; i < 10 && newestRowInView(page) > 0; ++i) ASSERT_NO_FATAL_FAILURE(pageMoves(page, Qt::Key_PageDown));
    EXPECT_TRUE(waitUntil([&] { return page->messageList()->isAtBottom(); }, kStepMs));
    EXPECT_EQ(barText(page), QStringLiteral("half a reply!"));
}

// Ctrl+F takes the keys to the list's search field wherever they are: from
// the input box right after the chat opens, and after a click on a message
// has handed them back to the box. The letters typed next search, the reply
// stays as it was, and Escape ends the search (its panel goes) and leaves
// the field.
TEST_F(ChatKeysE2E, e2eControlFFromTheInputBoxTypesIntoTheSearchField) {
    const DemoChat d = demoChat();
    UserStorage::instance().setHasPromptedNotificationPermission();
    ASSERT_NO_FATAL_FAILURE(signInAsFirstDemoAccount());
    ASSERT_NO_FATAL_FAILURE(sendTextThroughControl(d.friendId, d.me, QStringLiteral("a line to click on")));
    DesktopChatPage* page = openFromList(d.chat);
    ASSERT_TRUE(page);
    ASSERT_TRUE(editorHasFocus(page)) << focusHolder();
    const QString line = sentMessageWithText(d.chat, QStringLiteral("a line to click on"));
    ASSERT_FALSE(line.isEmpty());
    QWidget* window = client->engine()->window();
    auto* bar = window->findChild<DesktopSearchBar*>();
    ASSERT_TRUE(bar);
    QLineEdit* field = bar->field();

    // Ctrl+F, the letters, Escape, as a person does with the caret in the box.
    const auto searchFromTheBox = [&](const QString& typed) {
        pressOnWindow(Qt::Key_F, Qt::ControlModifier);
        ASSERT_TRUE(waitUntil([&] { return window->focusWidget() == field; }, kStepMs))
            << "Ctrl+F left the keys with " << focusHolder();
        typeKeys(window, typed);
        EXPECT_EQ(field->text(), typed);
        EXPECT_EQ(barText(page), QString());
        const auto panelShown = [&] {
            auto* overlay = window->findChild<DesktopSearchResultsOverlay*>();
            return overlay && overlay->isVisible() ? overlay->model()->searchState().keyword : QString();
        };
        EXPECT_TRUE(waitUntil([&] { return panelShown() == typed; }, kStepMs)) << "no search for the letters typed";
        pressOnWindow(Qt::Key_Escape);
        EXPECT_TRUE(waitUntil([&] { return panelShown().isEmpty() && window->focusWidget() != field; }, kStepMs))
            << "the panel shows \"" << panelShown().toStdString() << "\", the keys with " << focusHolder();
        EXPECT_TRUE(chatStays(page));
    };

    // ---- Right after the chat opened.
    ASSERT_NO_FATAL_FAILURE(searchFromTheBox(QStringLiteral("quay")));

    // ---- A click on a message gives the keys back to the box; Ctrl+F again.
    MessageBubble* bubble = bubbleOf(page, line);
    ASSERT_TRUE(bubble);
    clickThroughWindow(bubble->bubbleContent());
    ASSERT_TRUE(waitUntil([&] { return editorHasFocus(page); }, kStepMs)) << focusHolder();
    ASSERT_NO_FATAL_FAILURE(searchFromTheBox(QStringLiteral("pier")));
}

// A dialog over the window keeps the keys: Ctrl+F pressed in its field, then
// letters, and the letters are the field's. The list's search field behind
// the dim takes no focus and no letter, and no search panel shows over the
// dialog. Both the chat's history (from the contact sidebar) and the
// add-friend form (from the "+" menu's add-friend page) are tried.
TEST_F(ChatKeysE2E, e2eControlFOverADialogLeavesTheKeysInTheDialog) {
    const DemoChat d = demoChat();
    UserStorage::instance().setHasPromptedNotificationPermission();
    const QString phone = QStringLiteral("13900000081");
    QString newcomer;
    ASSERT_NO_FATAL_FAILURE(newAccountOnOtherDevice(phone, newcomer));
    ASSERT_NO_FATAL_FAILURE(signInAsFirstDemoAccount());
    ASSERT_NO_FATAL_FAILURE(sendTextThroughControl(d.friendId, d.me, QStringLiteral("a line in the history")));
    QWidget* window = client->engine()->window();

    const auto searchPanelShown = [&] {
        for (auto* panel : window->findChildren<DesktopSearchResultsOverlay*>())
            if (panel->isVisible()) return true;
        return false;
    };
    // A click into the dialog's field, Ctrl+F, letters typed before and
    // after the frame in which the shell would move the keys.
    const auto keysStayIn = [&](QLineEdit* field, const char* shot) {
        auto* listField = qobject_cast<QLineEdit*>(shell()->searchFocus()->field());
        ASSERT_TRUE(listField && listField->isVisible()) << "no list search field behind the dialog";
        clickThroughWindow(field);
        ASSERT_TRUE(waitUntil([&] { return window->focusWidget() == field; }, kStepMs)) << focusHolder();
        const QString before = field->text();
        pressOnWindow(Qt::Key_F, Qt::ControlModifier);
        typeKeys(window, QStringLiteral("ab"));
        EXPECT_TRUE(waitUntil([&] { return field->text() == before + QStringLiteral("ab"); }, kStepMs))
            << "the dialog's field holds \"" << field->text().toStdString() << "\", the keys are with " << focusHolder();
        ASSERT_NO_FATAL_FAILURE(awaitQueuedCalls());
        typeKeys(window, QStringLiteral("c"));
        EXPECT_EQ(field->text().toStdString(), QString(before + QStringLiteral("abc")).toStdString());
        EXPECT_EQ(window->focusWidget(), field) << focusHolder();
        EXPECT_EQ(listField->text().toStdString(), "");
        EXPECT_FALSE(listField->hasFocus());
        EXPECT_FALSE(searchPanelShown());
        snapshot(QString::fromLatin1(shot));
    };

    // ---- The chat's history, from the contact sidebar.
    DesktopChatPage* page = openFromList(d.chat);
    ASSERT_TRUE(page);
    DesktopChatHistoryPage* history = openChatHistoryFromSidebar(page);
    ASSERT_TRUE(history);
    ASSERT_NO_FATAL_FAILURE(keysStayIn(history->searchField(), "chat-keys-5-history-ctrl-f"));
    EXPECT_TRUE(WindowCard::openIn<DesktopChatHistoryPage>(window));
    clickOn(buttonNamed(history, QStringLiteral("dialogClose")));
    ASSERT_TRUE(waitUntil([&] { return !WindowCard::openIn<DesktopChatHistoryPage>(window); }, kStepMs));

    // ---- The add-friend form: "+", "添加好友", the newcomer's number, "添加".
    ASSERT_NO_FATAL_FAILURE(chooseFromAddMenu(listPage(), QStringLiteral("添加好友")));
    auto* addPage = qobject_cast<DesktopAddFriendPage*>(awaitPage(QStringLiteral("/add_friend")));
    ASSERT_TRUE(addPage);
    AddFriendDialog* form = addFriendFormFor(addPage, phone, newcomer);
    ASSERT_TRUE(form);
    ASSERT_NO_FATAL_FAILURE(keysStayIn(form->greetingEdit(), "chat-keys-6-add-friend-ctrl-f"));
    EXPECT_TRUE(AddFriendDialog::openDialog(addPage));
}

}  // namespace
}  // namespace velora::test
