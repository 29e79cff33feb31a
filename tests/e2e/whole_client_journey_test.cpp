// One sitting with the whole client, as a user would spend it: the first demo
// account signs in and finds the demo chats; writes to the second account a
// text, an edited picture and a file; quotes his question, forwards the two
// to the demo group as one record and revokes a message; is mentioned in the
// demo group and sees the badge, the notification and the "有人@我" chip;
// opens the group from the notification; searches a word and opens the hit;
// mentions the friend from his avatar, gives him a remark from his profile
// and writes to him from there; makes a group
// with him and writes in it; changes the font size and the chat background in
// the settings window; sets a lock password, locks and unlocks; signs out.
#include "e2e_fixture.h"

#include "app/lock/lock_password_dialog.h"
#include "app/lock/lock_provider.h"
#include "app/lock/lock_screen.h"
#include "app/lock/set_lock_password_manager.h"
#include "app/root/my_app.h"
#include "app/windows/image_editor_app.h"
#include "core/storage/user_storage.h"
#include "features/chat/presentation/pages/desktop/desktop_message_list.h"
#include "features/chat/presentation/providers/chat_provider.h"
#include "features/chat/presentation/utils/chat_actions_handler.h"
#include "features/chat/presentation/widgets/shared_widgets/bubble_content/text_message.h"
#include "shared/widgets/text_view/document_text_view.h"
#include "features/contacts/presentation/user_pages/desktop_user_detail_page.h"
#include "features/conversation/presentation/providers/conversation_provider.h"
#include "features/search/presentation/pages/search_messages_page.h"
#include "features/search/presentation/pages/search_page_parts.h"
#include "features/search/presentation/providers/search_provider.h"
#include "features/search/presentation/widgets/desktop_search_bar.h"
#include "features/search/presentation/widgets/desktop_search_results_overlay.h"
#include "features/settings/presentation/pages/chat_background_pane.h"
#include "features/settings/presentation/pages/desktop_shortcut_settings_content.h"
#include "features/settings/presentation/pages/font_size_page.h"
#include "shared/preferences/chat_background_provider.h"
#include "shared/preferences/font_size_provider.h"
#include "features/settings/presentation/widgets/font_size_slider.h"
#include "platform/chat_sdk/sdk_codes.h"
#include "platform/router/router.h"
#include "shared/notifications/notification_util.h"
#include "shared/services/desktop_window_manager.h"
#include "shared/widgets/image_editor/image_editor.h"

#include "../support/log_capture.h"
#include "../support/notify_fakes.h"

#include <QDateTime>
#include <QFile>
#include <QJsonObject>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTextCursor>
#include <QTextDocument>

#include <functional>
#include <memory>

namespace velora::test {
namespace {

using MenuItemType = DesktopSettingsPage::MenuItemType;
using Handler = ChatActionsHandler;

class WholeClientJourneyE2E : public RecordedNotificationsE2ETest {
protected:
    ConversationNotifier* conversations() { return client->container()->read(conversationProvider); }
    // The friend's device sends a text to `me` or into `groupID`, mentioning `at`.
    void friendSends(const QString& text, const QString& me, const QString& groupID = QString(),
                     const QStringList& at = {}) {
        auto created = at.isEmpty() ? run(other->sdk()->messages().createTextMessage(text))
                                    : run(other->sdk()->messages().createTextAtMessage(text, at));
        ASSERT_TRUE(created.hasData());
        ASSERT_EQ(run(other->sdk()->messages().sendMessage(*created.data, groupID.isEmpty() ? me : QString(),
                                                           groupID))
                      .code,
                  0);
    }
    bool chatHolds(const QString& conversationID, const QString& text) {
        for (const ChatMessage& m : client->container()->read(chatProvider, conversationID)->state().messages)
            if (m.text() == text) return true;
        return false;
    }

};

TEST_F(WholeClientJourneyE2E, e2eOneSittingFromSignInToSignOut) {
    LogCapture log;
    const QString me = imUserOf(QStringLiteral("13800000001"));
    const QString friendId = imUserOf(QStringLiteral("13800000002"));
    ASSERT_FALSE(me.isEmpty());
    ASSERT_FALSE(friendId.isEmpty());
    const QString chat = QStringLiteral("c2c_") + friendId;
    UserStorage::instance().setHasPromptedNotificationPermission();

    // ---- Sign-in: the list shows the demo chat and the demo group.
    ASSERT_NO_FATAL_FAILURE(signInAsFirstDemoAccount());
    const qint64 signedInAt = QDateTime::currentSecsSinceEpoch();
    const QString demoGroup = listedDemoGroup();
    ASSERT_FALSE(demoGroup.isEmpty());
    ASSERT_TRUE(waitUntil([&] { return conversations()->findById(chat).has_value(); }, kStepMs));
    ASSERT_NO_FATAL_FAILURE(secondDemoAccountOnOtherDevice(friendId));
    Inbox inbox;
    const auto listening = listenOnOtherDevice(inbox);
    snapshot(QStringLiteral("journey-01-signed-in"));

    // ---- A look into the demo group, then the friend's chat: a text.
    DesktopChatPage* page = openFromList(demoGroup);
    ASSERT_TRUE(page);
    ASSERT_TRUE(waitUntil([&] { return conversations()->findById(demoGroup)->unreadCount == 0; }, kStepMs));
    page = openFromList(chat);
    ASSERT_TRUE(page);
    typeAndSend(page, QStringLiteral("journey starts here"));
    ASSERT_TRUE(waitUntil([&] { return inbox.withText(QStringLiteral("journey starts here")); }, kStepMs));

    // ---- A picture through the image editor's "完成".
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString picked = dir.filePath(QStringLiteral("harbour.png"));
    QImage picture(320, 200, QImage::Format_RGB32);
    picture.fill(QColor(30, 140, 90));
    ASSERT_TRUE(picture.save(picked));
    Handler::setFilePicker([picked](QWidget*, Handler::PickKind) -> QCoro::Task<std::optional<QString>> {
        co_return picked;
    });
    clickOn(buttonNamed(page, QStringLiteral("inputBarPicture")));
    ImageEditorApp* editorApp = nullptr;
    ASSERT_TRUE(waitUntil([&] {
        Engine* engine = secondaryWindow(WindowType::imageEditor);
        editorApp = engine && engine->window() ? engine->window()->findChild<ImageEditorApp*>() : nullptr;
        return editorApp && editorApp->editor() && editorApp->editor()->isLoaded();
    }, kStepMs));
    Handler::setFilePicker(nullptr);
    clickOn(editorApp->editor()->findChild<QAbstractButton*>(QStringLiteral("editorDone")));
    ASSERT_TRUE(waitUntil([&] {
        for (const SdkMessage& m : inbox.received)
            if (m.elemType == SDK_ELEM_TYPE_IMAGE) return true;
        return false;
    }, kStepMs));

    // ---- A file, waiting in the bar until Enter.
    const QString notes = dir.filePath(QStringLiteral("minutes.txt"));
    {
        QFile f(notes);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("the minutes of the meeting\n");
    }
    dropFiles(page->messageArea(), {notes});
    ASSERT_TRUE(waitUntil([&] { return page->droppedFiles().size() == 1; }, kStepMs));
    EXPECT_TRUE(editorHasFocus(page)) << focusHolder();
    pressKey(page, Qt::Key_Return);
    // A file goes as the chat's own file record, which names it.
    ASSERT_TRUE(waitUntil([&] {
        for (const SdkMessage& m : inbox.received)
            if (m.customElem && m.customElem->data.contains(QStringLiteral("minutes.txt"))) return true;
        return false;
    }, kStepMs));
    EXPECT_TRUE(page->droppedFiles().isEmpty());
    snapshot(QStringLiteral("journey-02-sent"));

    // ---- The friend asks; a quoted answer, the two forwarded to the demo
    //      group as one merged record, and a message sent too soon revoked.
    ASSERT_NO_FATAL_FAILURE(friendSends(QStringLiteral("did the minutes arrive?"), me));
    ASSERT_NO_FATAL_FAILURE(quoteAndReply(page, QStringLiteral("did the minutes arrive?"),
                                          QStringLiteral("yes, all of them"), inbox));
    ASSERT_NO_FATAL_FAILURE(forwardMergedToGroup(page, QStringLiteral("did the minutes arrive?"),
                                                 QStringLiteral("yes, all of them"), demoGroup, inbox));
    ASSERT_NO_FATAL_FAILURE(sendAndRevoke(page, QStringLiteral("wrong window, sorry"), inbox));

    // ---- The friend mentions me in the demo group, and the talk goes on:
    //      the group's badge, a notification, and the "有人@我" chip.
    const QString groupID = demoGroup.mid(QStringLiteral("group_").size());
    // Messages stamped in the second the client came online count as caught
    // up and are not announced: the mention comes in a later second.
    ASSERT_TRUE(waitUntil([&] { return QDateTime::currentSecsSinceEpoch() > signedInAt + 1; }, kStepMs));
    const int postedBefore = int(notifications->posted.size());
    ASSERT_NO_FATAL_FAILURE(friendSends(QStringLiteral("@演示用户A could you check the minutes?"), me, groupID, {me}));
    for (int i = 0; i < 24; ++i) ASSERT_NO_FATAL_FAILURE(friendSends(QStringLiteral("note %1").arg(i), me, groupID));
    ASSERT_TRUE(waitUntil([&] {
        const auto c = conversations()->findById(demoGroup);
        return c && c->unreadCount >= 25;
    }, kStepMs));
    ASSERT_TRUE(waitUntil([&] { return notifications->posted.size() > postedBefore; }, kStepMs));
    // A click on the notification, as the desktop reports it: the group's
    // chat, with the keys in its bar.
    EXPECT_EQ(notifications->posted.constLast().payload, demoGroup);
    ASSERT_TRUE(notifications->click);
    notifications->click(notifications->posted.constLast().payload);
    ASSERT_TRUE(waitUntil([&] {
        page = client->engine()->window()->findChild<DesktopChatPage*>();
        return page && page->conversationID() == demoGroup && page->isVisible();
    }, kStepMs)) << client->location().toStdString();
    EXPECT_TRUE(waitUntil([&] { return editorHasFocus(page); }, kStepMs)) << focusHolder();
    DesktopMessageList* list = page->messageList();
    // The chip tells the unread count while the older pages are read, then
    // leads to the mention first.
    ASSERT_TRUE(waitUntil([&] {
        return list->jumpChip()->isVisible() && list->jumpChip()->text().contains(DesktopMessageList::kSomeoneAtMe);
    }, kStepMs)) << "jump queue of " << list->jumpQueue().size() << ", chip "
                 << list->jumpChip()->text().toStdString();
    snapshot(QStringLiteral("journey-03-mentioned"));
    clickOn(list->jumpChip());
    ASSERT_TRUE(waitUntil([&] { return !list->jumpChip()->isVisible() || !list->jumpChip()->text().contains(DesktopMessageList::kSomeoneAtMe); }, kStepMs));

    // ---- Search a word from the list's search bar; the hit opens the chat located.
    pressOnWindow(Qt::Key_F, Qt::ControlModifier);
    auto* bar = client->engine()->window()->findChild<DesktopSearchBar*>();
    ASSERT_TRUE(bar);
    typeInto(bar->field(), QStringLiteral("note"));
    DesktopSearchResultsOverlay* overlay = nullptr;
    int conversationRow = -1;
    ASSERT_TRUE(waitUntil([&] {
        overlay = client->engine()->window()->findChild<DesktopSearchResultsOverlay*>();
        if (!overlay || !overlay->isVisible()) return false;
        if (client->container()->read(searchProvider)->state().isSearching) return false;
        for (int row = 0; row < overlay->model()->rowCount(); ++row)
            if (overlay->model()->rowAt(row)->kind == SearchResultsModel::Kind::conversation) conversationRow = row;
        return conversationRow >= 0;
    }, kStepMs));
    QListView* hitsList = overlay->list();
    QTest::mouseClick(hitsList->viewport(), Qt::LeftButton, {},
                      hitsList->visualRect(overlay->model()->index(conversationRow)).center());
    SearchMessagesPage* hits = nullptr;
    ASSERT_TRUE(waitUntil([&] { return (hits = qobject_cast<SearchMessagesPage*>(client->page())) && hits->isVisible(); },
                          kStepMs));
    ASSERT_FALSE(hits->messageRows().isEmpty());
    QTest::mouseClick(static_cast<QWidget*>(hits->messageRows().first()), Qt::LeftButton);
    ASSERT_TRUE(waitUntil([&] { return client->router()->currentPath() == QStringLiteral("/chat"); }, kStepMs));
    EXPECT_TRUE(client->router()->currentQuery().contains(QStringLiteral("locateMessageId")));
    snapshot(QStringLiteral("journey-04-search-hit"));

    // ---- In the group, the friend's avatar: a secondary click mentions him
    //      in the bar, and the mention goes with the message.
    page = client->engine()->window()->findChild<DesktopChatPage*>();
    ASSERT_TRUE(page && page->conversationID() == demoGroup && page->locateMessageId());
    MessageBubble* noted = bubbleOf(page, *page->locateMessageId());
    ASSERT_TRUE(noted && noted->avatar());
    const QWidget* under = client->engine()->window()->childAt(
        noted->avatar()->mapTo(client->engine()->window(), noted->avatar()->rect().center()));
    const std::string met = under ? under->metaObject()->className() : "nothing";
    clickThroughWindow(noted->avatar(), Qt::RightButton);
    ASSERT_TRUE(waitUntil([&] { return page->inputBar()->getText().trimmed() == QStringLiteral("@演示用户B"); }, kStepMs))
        << "the bar holds \"" << page->inputBar()->getText().toStdString() << "\"; the click met "
        << met;
    typeAndSend(page, QStringLiteral("the minutes are in"));
    ASSERT_TRUE(waitUntil([&] { return inbox.withText(QStringLiteral("@演示用户B the minutes are in")); }, kStepMs));
    EXPECT_EQ(inbox.withText(QStringLiteral("@演示用户B the minutes are in"))->groupAtUserList, QStringList{friendId});

    // ---- A click on his avatar: his detail page, and a remark.
    // (The send brought the newest messages into view.)
    const QString lastNote = sentMessageWithText(demoGroup, QStringLiteral("note 23"));
    ASSERT_FALSE(lastNote.isEmpty());
    DesktopUserDetailPage* detail = openProfileFromAvatar(page, lastNote, friendId);
    ASSERT_TRUE(detail);
    QAbstractButton* remarkRow = nullptr;
    ASSERT_TRUE(waitUntil([&] { return (remarkRow = buttonNamed(detail, QStringLiteral("userDetailRemarkRow"))); },
                          kStepMs));
    clickOn(remarkRow);
    ASSERT_TRUE(waitUntil([&] { return detail->remarkEdit() != nullptr; }, kStepMs));
    clickThroughWindow(detail->remarkEdit());
    pressKey(detail, Qt::Key_A, Qt::ControlModifier);
    typeKeys(detail, QStringLiteral("Harbour pilot"));
    int mark = toasts->shown().size();
    pressKey(detail, Qt::Key_Return);
    ASSERT_TRUE(awaitToast(QStringLiteral("备注修改成功"), mark));
    ASSERT_TRUE(waitUntil([&] {
        const auto c = conversations()->findById(chat);
        return c && c->showName == QStringLiteral("Harbour pilot");
    }, kStepMs));
    // "发消息": his chat, and what is typed at once goes to him.
    QAbstractButton* message = nullptr;
    ASSERT_TRUE(waitUntil([&] { return (message = buttonNamed(detail, QStringLiteral("userDetailMessage"))); }, kStepMs));
    clickOn(message);
    ASSERT_TRUE(waitUntil([&] {
        page = client->engine()->window()->findChild<DesktopChatPage*>();
        return client->router()->currentPath() == QStringLiteral("/chat") && page && page->conversationID() == chat &&
               page->isVisible();
    }, kStepMs)) << client->location().toStdString();
    ASSERT_TRUE(waitUntil([&] { return editorHasFocus(page); }, kStepMs)) << focusHolder();
    typeAndSend(page, QStringLiteral("a remark for you"));
    ASSERT_TRUE(waitUntil([&] { return inbox.withText(QStringLiteral("a remark for you")); }, kStepMs));

    // ---- A group with the friend from the member picker, and a message in it.
    DesktopChatPage* groupChat = nullptr;
    ASSERT_NO_FATAL_FAILURE(createGroupFromList({friendId}, QStringLiteral("journey-05-new-group"), groupChat));
    ASSERT_TRUE(waitUntil([&] { return editorHasFocus(groupChat); }, kStepMs)) << focusHolder();
    typeAndSend(groupChat, QStringLiteral("welcome to our own group"));
    ASSERT_TRUE(waitUntil([&] {
        const SdkMessage* m = inbox.withText(QStringLiteral("welcome to our own group"));
        return m && QStringLiteral("group_") + m->groupID == groupChat->conversationID();
    }, kStepMs));
    const QString welcomeID = sentMessageWithText(groupChat->conversationID(), QStringLiteral("welcome to our own group"));
    ASSERT_FALSE(welcomeID.isEmpty());
    // The pixel size of a shown message's text in the open chat.
    const auto textPixels = [&](const QString& msgID) {
        QWidget* row = groupChat->messageList()->messageRow(msgID);
        auto* text = row ? row->findChild<TextMessage*>() : nullptr;
        if (!text) return 0;
        QTextCursor cursor(text->textView()->document());
        cursor.movePosition(QTextCursor::NextCharacter);
        return cursor.charFormat().font().pixelSize();
    };
    int pixelsBefore = 0;
    ASSERT_TRUE(waitUntil([&] { return (pixelsBefore = textPixels(welcomeID)) > 0; }, kStepMs));

    // ---- Settings window: font size and chat background reach the main window.
    DesktopSettingsPage* settings = openSettingsFromMoreMenu();
    ASSERT_TRUE(settings);
    const QPointer<Engine> settingsWindow = secondaryWindow(WindowType::settings);
    auto* backgrounds = selectPane<ChatBackgroundPane>(settings, MenuItemType::appearance);
    ASSERT_TRUE(backgrounds);
    QWidget* lake = backgrounds->card(ChatBackgroundType::chatBg2);
    ASSERT_TRUE(lake);
    QTest::mouseClick(lake, Qt::LeftButton, Qt::NoModifier, lake->rect().center());
    ChatBackgroundNotifier* background = client->container()->read(chatBackgroundProvider);
    ASSERT_TRUE(waitUntil([&] { return background->state().type == ChatBackgroundType::chatBg2; }, kStepMs));
    auto* fonts = selectPane<FontSizePage>(settings, MenuItemType::fontSize);
    ASSERT_TRUE(fonts);
    FontSizeSlider* slider = fonts->slider();
    QTest::mouseClick(slider, Qt::LeftButton, Qt::NoModifier, QPoint(slider->xAt(1.0), slider->height() / 2));
    FontSizeNotifier* scale = client->container()->read(fontSizeProvider);
    ASSERT_TRUE(waitUntil([&] { return scale->state() > 1.5; }, kStepMs)) << scale->state();
    // The open chat's text grows with the step while the chat stays open.
    ASSERT_TRUE(waitUntil([&] { return textPixels(welcomeID) > pixelsBefore; }, kStepMs))
        << pixelsBefore << " → " << textPixels(welcomeID);
    // The list column has widened with the step, and the chat beside it has moved over.
    const QWidget* column = client->engine()->window()->findChild<QWidget*>(QStringLiteral("desktopListColumn"));
    const QWidget* pane = client->engine()->window()->findChild<QWidget*>(QStringLiteral("desktopContentPane"));
    ASSERT_TRUE(column && pane);
    ASSERT_TRUE(waitUntil([&] { return pane->x() == column->geometry().right() + 1; }, kStepMs))
        << "list column ends at " << column->geometry().right() << ", the chat starts at " << pane->x();
    snapshot(QStringLiteral("journey-05b-largest-font"));
    snapshot(QStringLiteral("journey-05c-largest-font-list"), listPage());

    // ---- A lock password, then the lock hot key's path, and the password unlocks.
    auto* shortcuts = selectPane<DesktopShortcutSettingsContent>(settings, MenuItemType::shortcut);
    ASSERT_TRUE(shortcuts);
    clickOn(shortcuts->lockPasswordRow());
    ASSERT_TRUE(waitUntil([] { return SetLockPasswordManager::current() != nullptr; }, kStepMs));
    LockPasswordDialog* lockDialog = SetLockPasswordManager::current();
    typeInto(lockDialog->passwordField(), QStringLiteral("2468"));
    typeInto(lockDialog->confirmField(), QStringLiteral("2468"));
    clickOn(lockDialog->confirmButton());
    ASSERT_TRUE(waitUntil([] { return SetLockPasswordManager::current() == nullptr; }, 60000))
        << "the dialog is " << (lockDialog->isSaving() ? "still saving" : "idle") << ", its fields hold \""
        << lockDialog->passwordField()->text().toStdString() << "\" and \""
        << lockDialog->confirmField()->text().toStdString() << "\"; last toast: "
        << (toasts->shown().isEmpty() ? std::string("none") : toasts->shown().constLast().text.toStdString());
    ASSERT_TRUE(waitUntil([] { return UserStorage::instance().hasLockPassword(); }, kStepMs));
    run(client->app()->lockApp());
    LockNotifier* lock = client->container()->read(lockProvider);
    ASSERT_TRUE(waitUntil([&] { return lock->isLocked(); }, kStepMs));
    EXPECT_FALSE(settingsWindow && settingsWindow->isVisible()) << "locking closes the other windows";
    LockScreen* lockScreen = nullptr;
    ASSERT_TRUE(waitUntil([&] {
        lockScreen = client->engine()->window()->findChild<LockScreen*>();
        return lockScreen && lockScreen->isVisible();
    }, kStepMs));
    snapshot(QStringLiteral("journey-06-locked"));
    // The password typed into the window lands in the lock screen's field; Enter unlocks.
    ASSERT_TRUE(waitUntil([&] { return lockScreen->window()->focusWidget() == lockScreen->input(); }, kStepMs));
    typeKeys(lockScreen, QStringLiteral("2468"));
    EXPECT_EQ(lockScreen->input()->text(), QStringLiteral("2468"));
    pressKey(lockScreen, Qt::Key_Return);
    ASSERT_TRUE(waitUntil([&] { return !lock->isLocked(); }, 60000));

    // ---- Sign-out.
    const MethodReply signedOut =
        run(MultiWindow::instance().invokeMethod(client->engine()->id(), QStringLiteral("logout")));
    EXPECT_TRUE(signedOut.ok()) << signedOut.describe().toStdString();
    ASSERT_TRUE(awaitPage(QStringLiteral("/welcome")));
    EXPECT_FALSE(auth()->state().isLoggedIn);

    // ---- Nothing on the way reached an interface that no part of the client provides.
    const QString written = log.finish();
    EXPECT_TRUE(written.contains(QStringLiteral("上传成功"))) << "the log was not captured";
    for (const QString& waiting : {QStringLiteral("状态持有者未注册"), QStringLiteral("未接入"), QStringLiteral("尚未提供")})
        EXPECT_FALSE(written.contains(waiting)) << waiting.toStdString();
}

}  // namespace
}  // namespace velora::test
