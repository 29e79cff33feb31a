// Screenshots of the chat page on a real display: a one-to-one chat, a group
// chat with its member count and the sidebar open, a custom background and
// the all-muted notice. Not a test: run it under Xvfb and look at the pictures.
//
//   VELORA_SHOTS_DIR=<out-dir> QT_QPA_PLATFORM=xcb \
//     xvfb-run -s "-screen 0 1280x800x24" <build>/tests/chat_page/chat_page_screenshots
#include "chat_page_fixture.h"

#include "features/chat/presentation/pages/desktop/at_member_dialog.h"
#include "features/chat/presentation/pages/desktop/forward_pickers.h"
#include "features/chat/presentation/pages/desktop/chat_banners.h"
#include "features/chat/presentation/pages/desktop/chat_message_menu.h"
#include "features/contacts/presentation/providers/group_detail_provider.h"
#include "features/chat/presentation/widgets/input_bar/desktop_chat_input_bar.h"
#include "features/chat/presentation/pages/desktop/desktop_message_list.h"
#include "features/chat/presentation/providers/chat_provider.h"
#include "features/contacts/presentation/providers/contacts_provider.h"
#include "features/contacts/presentation/providers/group_members_provider.h"
#include "platform/clock/clock.h"
#include "shared/widgets/positioned_list/positioned_list.h"
#include "shared/preferences/chat_background_provider.h"

#include <QDir>
#include <QDragEnterEvent>
#include <QFile>
#include <QJsonArray>
#include <QJsonObject>
#include <QMimeData>
#include <QUrl>
#include <QImage>
#include <QPushButton>
#include <QLinearGradient>
#include <QLineEdit>
#include <QPainter>
#include <QTest>

#include <cstdio>

namespace velora::test {
namespace {

// Adds two helpers to the chat page fixture for taking pictures. Pages run against the fixture's
// dev server, and where a shot needs a particular state a test writes it straight into a notifier
// with setState. The usual order is to open a chat, wait with settled() until its setup has ended,
// change something on the page and call shoot(). The checks cover whether a state was reached and
// the file was written; how a picture looks is left to the person viewing it.
class ChatPageShots : public ChatPageTest {
protected:
    // Shows the window, lets it settle and saves what it draws as a PNG called after `name`. A
    // name used twice in one directory overwrites the earlier picture, so the tests here use
    // distinct names.
    void shoot(const QString& name) {
        QWidget* view = router_->view();
        view->show();
        view->raise();
        // Ten rounds of draining events and waiting 50 ms give timers, animations and queued
        // redraws about half a second of real time. After a single drain the grab could catch them
        // half way.
        for (int i = 0; i < 10; ++i) {
            drainEvents();
            QTest::qWait(50);
        }
        // Without VELORA_SHOTS_DIR the pictures go to the system's temporary directory. mkpath
        // also makes missing parent directories and accepts one that is already there.
        const QString dir = qEnvironmentVariable("VELORA_SHOTS_DIR", QDir::tempPath());
        QDir().mkpath(dir);
        const QString file = QDir(dir).filePath(name + QStringLiteral(".png"));
        const bool ok = view->grab().save(file);
        std::printf("%s %s\n", ok ? "saved" : "FAILED", qPrintable(file));
        // EXPECT rather than ASSERT: a picture that can't be written fails the test, but the shots
        // after it are still taken.
        EXPECT_TRUE(ok);
    }
    // Waits until the group's member state holds alice's own entry, which what the page shows may
    // depend on, as with the muted notice. The function returns void because ASSERT_TRUE needs
    // that.
    void waitForMembers(const QString& groupID) {
        ASSERT_TRUE(waitUntil([&]() {
            return container_->read(groupMembersProvider, groupID)->state().myMemberInfo.has_value();
        }));
    }
};

TEST_F(ChatPageShots, Screenshots) {
    // settled() listens from the moment it is called, so it has to follow open() while the setup
    // is still under way. A setupFinished sent before that would be missed and the wait would run
    // out.
    ASSERT_TRUE(settled(open(QStringLiteral("c2c_bob"))));
    shoot(QStringLiteral("chat_one_to_one"));

    // As the owner, alice sees the group with the role that has the widest rights. addGroup also
    // sends a message from bob, so the conversation exists before it is opened.
    DesktopChatPage* group = open(addGroup(QStringLiteral("g1"), SDK_GROUP_MEMBER_ROLE_SUPER));
    ASSERT_TRUE(group && settled(group));
    waitForMembers(QStringLiteral("g1"));
    group->showMoreOptions();
    shoot(QStringLiteral("chat_group_sidebar_open"));

    const QString picture = QDir(QDir::tempPath()).filePath(QStringLiteral("chat_page_custom_bg.png"));
    QImage image(640, 480, QImage::Format_RGB32);
    QPainter painter(&image);
    QLinearGradient gradient(0, 0, 640, 480);
    gradient.setColorAt(0, QColor(0xBF, 0xE3, 0xF5));
    gradient.setColorAt(1, QColor(0xF8, 0xD7, 0xE8));
    painter.fillRect(image.rect(), gradient);
    // Painting is ended before the image is written, so that the file holds the finished gradient.
    painter.end();
    ASSERT_TRUE(image.save(picture));
    // The background is set before carol's chat is opened, so the new page is built with it. The
    // path has to point at a file on disk, which is why the picture was saved first.
    ChatBackgroundState custom;
    custom.type = ChatBackgroundType::custom;
    custom.path = picture;
    container_->read(chatBackgroundProvider)->setState(custom);
    ASSERT_TRUE(settled(open(QStringLiteral("c2c_carol"))));
    shoot(QStringLiteral("chat_custom_background"));
    // Puts the default background back; the provider belongs to the container, not to the page, so
    // the muted group's shot below would otherwise carry the gradient too.
    container_->read(chatBackgroundProvider)->setState(ChatBackgroundState{});

    // The notice replaces the input for an ordinary member, not for an owner or admin, hence the
    // MEMBER role here. A second group ID keeps this apart from g1, whose state is already loaded.
    DesktopChatPage* muted = open(addGroup(QStringLiteral("g2"), SDK_GROUP_MEMBER_ROLE_MEMBER, true));
    ASSERT_TRUE(muted && settled(muted));
    waitForMembers(QStringLiteral("g2"));
    shoot(QStringLiteral("chat_all_muted"));
}

// Goes through what can stand in or over the input area: a quote, files waiting to be sent, the
// drag overlay, the dialog for a text that is too long and the picker for mentions. The steps
// share one page up to the picker, so what one leaves behind can be seen in the next.
TEST_F(ChatPageShots, ComposeScreenshots) {
    DesktopChatPage* p = open(QStringLiteral("c2c_bob"));
    ASSERT_TRUE(p && settled(p));
    ChatMessageFields quoted;
    quoted.msgId = QStringLiteral("m1");
    quoted.type = 1;
    quoted.senderNickname = QStringLiteral("Bob");
    quoted.text = QStringLiteral("Shall we move the review to Thursday afternoon? The build farm is busy until then, "
                                 "and the release notes still need a second pair of eyes before we send them out.");
    // The quoted message is made by hand and is not part of the loaded history. Its long text
    // shows how the preview deals with more than fits on a line.
    p->setQuoteMessage(ChatMessage(std::move(quoted)));
    p->inputBar()->setText(QStringLiteral("Thursday works for me"));
    shoot(QStringLiteral("chat_quote_preview"));

    const QString dir = QDir::tempPath();
    const QString picture = QDir(dir).filePath(QStringLiteral("shot_beach.png"));
    QImage image(200, 140, QImage::Format_RGB32);
    QPainter painter(&image);
    QLinearGradient gradient(0, 0, 200, 140);
    gradient.setColorAt(0, QColor(0x4F, 0xA3, 0xE0));
    gradient.setColorAt(1, QColor(0xF5, 0xD0, 0x8A));
    painter.fillRect(image.rect(), gradient);
    painter.end();
    ASSERT_TRUE(image.save(picture));
    // Writes a file of the given size and returns its full path. The QFile closes when the lambda
    // returns, so the bytes are flushed and the size is right before the page looks at the file.
    // The content is filler; a name and a size are what the shot needs.
    const auto fileOf = [&dir](const QString& name, int bytes) {
        QFile f(QDir(dir).filePath(name));
        EXPECT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(QByteArray(bytes, 'x'));
        return f.fileName();
    };
    // run() waits for the page to take in all three paths: a picture, 3,500,000 bytes with a
    // video's extension and 1,536 bytes (1.5 KiB) of text. Shooting without the wait could miss
    // some of them.
    run(p->addDroppedPaths({picture, fileOf(QStringLiteral("trip.webm"), 3'500'000),
                            fileOf(QStringLiteral("quarterly-report-final.txt"), 1536)}));
    shoot(QStringLiteral("chat_waiting_files"));

    QMimeData mime;
    mime.setUrls({QUrl::fromLocalFile(picture)});
    // A drag can't be made by hand here, so the event is built and sent straight to the page. It
    // keeps a pointer to `mime`, which therefore has to outlive it.
    QDragEnterEvent enter(QPoint(200, 200), Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(p, &enter);
    shoot(QStringLiteral("chat_drag_overlay"));
    // Tells the page that the drag has gone, so the overlay is not left over the next shot.
    QDragLeaveEvent leave;
    QCoreApplication::sendEvent(p, &leave);

    // 1001 characters are put in the bar and sent by the same text the bar gives back, so that the
    // page answers with the dialog instead of a sent message.
    p->inputBar()->setText(QString(1001, QLatin1Char('x')));
    run(p->handleSendMessage(p->inputBar()->getText()));
    shoot(QStringLiteral("chat_too_long_dialog"));

    DesktopChatPage* group = open(addGroup(QStringLiteral("g1"), SDK_GROUP_MEMBER_ROLE_SUPER));
    ASSERT_TRUE(group && settled(group));
    waitForMembers(QStringLiteral("g1"));
    group->handleAtInput();
    // The picker is looked for from the top-level window, because a dialog laid over the page need
    // not be a child of it. It may come up later than the call, hence the wait.
    ASSERT_TRUE(waitUntil([&]() { return group->window()->findChild<AtMemberDialog*>() != nullptr; }));
    shoot(QStringLiteral("chat_at_picker"));
}

// Fills the list with messages made by hand and shoots it in turn with the unread divider, with
// messages arriving while scrolled away, after a jump to a quoted message and with a failed load.
// The order matters: later steps build on the scroll position and messages left by earlier ones.
TEST_F(ChatPageShots, MessageList) {
    DesktopChatPage* chat = open(QStringLiteral("c2c_bob"));
    ASSERT_TRUE(chat && settled(chat));
    DesktopMessageList* list = chat->messageList();
    const qint64 t0 = 1'700'000'000;
    QList<ChatMessage> messages;
    for (int i = 0; i < 30; ++i) {
        ChatMessageFields f;
        f.msgId = QStringLiteral("m%1").arg(i);
        f.conversationID = QStringLiteral("c2c_bob");
        f.isSelf = i % 3 == 0;
        f.senderID = f.isSelf ? QStringLiteral("alice") : QStringLiteral("bob");
        f.senderNickname = f.isSelf ? QStringLiteral("Alice") : QStringLiteral("Bob");
        f.status = 2;
        // Messages are two minutes apart, and every fifth is moved on by ten minutes times its
        // index, which makes wide gaps: m4 is at t0 + 480, m5 at t0 + 600 + 3000 = t0 + 3600.
        f.timestamp = t0 + 120 * i + (i % 5 == 0 ? 600 * i : 0);
        // The index picks the content: 1, 5, 9 and so on carry a file, 2, 6, 10 a text long enough
        // to wrap, the rest a short text. Neighbouring rows thus differ in height.
        switch (i % 4) {
        case 1:
            f.type = 6;
            f.fileName = QStringLiteral("report-%1.pdf").arg(i);
            f.fileSize = 1024 * 300 + i;
            f.fileUrl = QStringLiteral("https://files.example/report.pdf");
            break;
        default:
            f.type = 1;
            f.text = i % 4 == 2 ? QStringLiteral("A longer message that wraps over more than one line of the bubble, "
                                                 "number %1, with some more words to show the wrap.")
                                      .arg(i)
                                : QStringLiteral("message %1").arg(i);
            break;
        }
        // m26 mentions alice. It lies among the unread messages set up below, so the jump queue
        // has a mention to find.
        if (i == 26) f.atUserList = QStringList{QStringLiteral("alice")};
        messages.append(ChatMessage(std::move(f)));
    }
    ChatState s = container_->read(chatProvider, QStringLiteral("c2c_bob"))->state();
    s.messages = messages;
    s.hasMore = false;
    s.error.reset();
    // The two values have to agree: with 30 messages, m24 to m29 are the last six.
    s.unreadCount = 6;
    s.firstUnreadMessageId = QStringLiteral("m24");
    ChatNotifier* notifier = container_->read(chatProvider, QStringLiteral("c2c_bob"));
    notifier->setState(s);
    drainEvents();
    // The queue is built after the state is set and the events are drained, so that it works on
    // the new messages and not on those the page loaded itself.
    list->buildJumpQueue();
    list->list()->jumpTo(5, 0.9);
    shoot(QStringLiteral("message_list_mixed_divider_jump_chip"));

    // Moves the list away from its newest end before anything arrives. The next shot is about
    // messages that come in while the reader is further up.
    list->list()->jumpTo(15, 0.5);
    drainEvents();
    QList<ChatMessage> more = notifier->state().messages;
    for (int i = 30; i < 33; ++i) {
        ChatMessageFields f;
        f.msgId = QStringLiteral("m%1").arg(i);
        f.conversationID = QStringLiteral("c2c_bob");
        f.type = 1;
        f.senderID = QStringLiteral("bob");
        f.text = QStringLiteral("arrived %1").arg(i);
        f.status = 2;
        // The latest time above is m25's, t0 + 3000 + 15000 = t0 + 18000, so t0 + 30030 to t0 +
        // 30032 put the three arrivals after everything already shown.
        f.timestamp = t0 + 30000 + i;
        more.append(ChatMessage(std::move(f)));
    }
    notifier->setState(notifier->state().copyWith({.messages = more}));
    shoot(QStringLiteral("message_list_bottom_chip_held_back"));

    list->bottomChip()->click();
    drainEvents();
    // Acts as if a quote in m28 had been followed back to m4. Both are among the messages held, so
    // nothing has to be loaded to reach the target.
    notifier->setState(notifier->state().copyWith({.targetMessageId = QStringLiteral("m4"),
                                                   .originMessageId = QStringLiteral("m28"),
                                                   .highlightTime = Clock::instance().nowSecs()}));
    shoot(QStringLiteral("message_list_quote_return_chip"));

    // A fresh state has no messages, so the error stands by itself in the list. The conversation
    // ID has to be filled in, since the whole state is replaced.
    ChatState failed;
    failed.conversationID = QStringLiteral("c2c_bob");
    failed.error = QStringLiteral("加载消息失败");
    notifier->setState(failed);
    shoot(QStringLiteral("message_list_error_view"));
}

// Shows a voice message with its transcript, a merged message and an own message with read counts,
// then the panel of who has read the latter.
TEST_F(ChatPageShots, BubbleCallbacks) {
    const QString conv = addGroup(QStringLiteral("g1"), SDK_GROUP_MEMBER_ROLE_MEMBER);
    // Gives the dev server an answer for the read-members request. It has to be in place before
    // the panel asks. Readers are bob and carol, and the other filter gives dave.
    core_->ops().add(QStringLiteral("message.getReadMembers"), [](devserver::OpContext&, const QJsonObject& args) {
        const bool read = args.value(QLatin1String("filter")).toInt() == SDK_GROUP_MESSAGE_READ_MEMBERS_FILTER_READ;
        QJsonArray members;
        for (const char* id : read ? std::initializer_list<const char*>{"bob", "carol"}
                                   : std::initializer_list<const char*>{"dave"})
            members.append(QJsonObject{{QStringLiteral("userID"), QString::fromLatin1(id)},
                                       {QStringLiteral("nickName"), QString::fromLatin1(id)}});
        // The readers' answer is marked as unfinished, with 20 as the next position; the other is
        // complete. The panel is thus shown with one list that could go on and one that could not.
        return devserver::OpResult::ok(QJsonObject{{QStringLiteral("memberInfoList"), members},
                                                   {QStringLiteral("nextSeq"), read ? 20 : 0},
                                                   {QStringLiteral("isFinished"), !read}});
    });
    Contact bob;
    bob.userID = QStringLiteral("bob");
    bob.nickName = QStringLiteral("Bob");
    bob.remark = QStringLiteral("老鲍");
    // Bob gets a remark that differs from his nickname, set before the page opens, so the picture
    // tells which of the two names a row uses.
    container_->read(contactsProvider)->setState(ContactsState({bob}, false, QString()));
    DesktopChatPage* p = open(conv);
    ASSERT_TRUE(settled(p));
    waitForMembers(QStringLiteral("g1"));

    const qint64 t0 = Clock::instance().nowSecs() - 600;
    // Fills in what the three rows have in common; the caller adds what belongs to its type.
    // Sender, nickname and isSelf all follow from `mine`, so they can't disagree.
    auto base = [&](const QString& id, int type, bool mine, qint64 at) {
        ChatMessageFields f;
        f.msgId = id;
        f.conversationID = conv;
        f.type = type;
        f.senderID = mine ? QStringLiteral("alice") : QStringLiteral("bob");
        f.senderNickname = mine ? QStringLiteral("Alice") : QStringLiteral("Bob");
        f.isSelf = mine;
        f.status = 2;
        f.timestamp = at;
        return f;
    };
    ChatMessageFields voice = base(QStringLiteral("v1"), 4, false, t0);
    voice.localCustomData = QStringLiteral(R"({"isAudioPlayed":true,"voiceText":"明天上午十点开会"})");
    ChatMessageFields merged = base(QStringLiteral("r1"), 10, false, t0 + 60);
    merged.mergerMessage = MergerMessage{QString(), {QStringLiteral("Bob: 方案一"), QStringLiteral("Carol: 同意")}};
    ChatMessageFields mine = base(QStringLiteral("t1"), 1, true, t0 + 120);
    mine.text = QStringLiteral("收到，我准备一下");
    // Two readers and one who has not read match the names the server gives above: bob and carol
    // against dave.
    mine.readCount = 2;
    mine.unreadCount = 1;
    ChatState s = container_->read(chatProvider, conv)->state();
    // Replaces the group's loaded message, so the picture holds just these three, oldest first.
    s.messages = {ChatMessage(std::move(voice)), ChatMessage(std::move(merged)), ChatMessage(std::move(mine))};
    s.hasMore = false;
    container_->read(chatProvider, conv)->setState(s);
    shoot(QStringLiteral("bubble_callbacks_rows"));

    // last() is t1, alice's own message and the one row given read counts. `s` is still usable
    // because setState was passed it without a move.
    run(p->showReadMembersPanel(s.messages.last()));
    shoot(QStringLiteral("bubble_callbacks_read_members"));
}

TEST_F(ChatPageShots, SelectionAndForwardPickers) {
    DesktopChatPage* chat = open(QStringLiteral("c2c_bob"));
    ASSERT_TRUE(chat && settled(chat));
    ChatNotifier* notifier = container_->read(chatProvider, QStringLiteral("c2c_bob"));
    // Both texts really go through the server, so selection works on messages with the IDs it gave
    // them.
    ASSERT_TRUE(run(notifier->sendTextMessage(QStringLiteral("see you at six"))));
    ASSERT_TRUE(run(notifier->sendTextMessage(QStringLiteral("bring the slides"))));
    const QList<ChatMessage> messages = notifier->state().messages;
    chat->handleMultiSelect(messages.first());
    chat->toggleMessageSelection(messages.last().msgId());
    shoot(QStringLiteral("chat_selection_toolbar"));

    addGroup(QStringLiteral("g_shots"), SDK_GROUP_MEMBER_ROLE_SUPER);
    // A QCoro task starts at once and runs until it has to wait, so the destination page is
    // already open on the next line. The task stays pending until that page closes, which is why
    // it is kept and not run here.
    QCoro::Task<std::optional<QStringList>> picking = chat->pickForwardDestinations();
    auto* dest = WindowCard::openIn<ForwardDestinationPage>(chat);
    ASSERT_TRUE(dest);
    dest->replaceKind(QStringLiteral("c2c_"), {QStringLiteral("bob"), QStringLiteral("carol")});
    dest->replaceKind(QStringLiteral("group_"), {QStringLiteral("g_shots")});
    shoot(QStringLiteral("forward_destination_page"));

    // Running this task now would block, since it ends when the picker is answered. So the picker
    // is shot first, then confirmed by a click, and the task is run to its end afterwards. The
    // groups picker below follows the same order.
    QCoro::Task<> contactsOpen = dest->navigateToContacts();
    auto* contacts = WindowCard::openIn<ContactsSelectionPage>(chat);
    ASSERT_TRUE(contacts);
    shoot(QStringLiteral("forward_contacts_picker"));
    // The text fits carol and not bob, so the filter has something to leave out.
    contacts->searchEdit()->setText(QStringLiteral("car"));
    shoot(QStringLiteral("forward_contacts_picker_search"));
    contacts->confirmButton()->click();
    run(std::move(contactsOpen));

    QCoro::Task<> groupsOpen = dest->navigateToGroups();
    auto* groups = WindowCard::openIn<GroupsSelectionPage>(chat);
    ASSERT_TRUE(groups);
    shoot(QStringLiteral("forward_groups_picker"));
    groups->confirmButton()->click();
    run(std::move(groupsOpen));
    // Closing the page answers the pending pick. Running `picking` after it lets the coroutine
    // finish while the chat page is still there.
    dest->close();
    run(std::move(picking));
}

TEST_F(ChatPageShots, MorePanel) {
    // One-to-one: picture, video and file on the left, the two calls on the right.
    DesktopChatPage* p = open(QStringLiteral("c2c_bob"));
    ASSERT_TRUE(settled(p));
    ChatMessageFields quoted;
    quoted.msgId = QStringLiteral("q1");
    quoted.type = 1;
    quoted.text = QStringLiteral("hi from bob");
    quoted.senderNickname = QStringLiteral("Bob");
    p->setQuoteMessage(ChatMessage(std::move(quoted)));
    shoot(QStringLiteral("more_panel_one_to_one"));

    // A group offers no calls; a call asked for anyway only says so.
    const QString group = addGroup(QStringLiteral("g1"), SDK_GROUP_MEMBER_ROLE_MEMBER);
    p = open(group);
    ASSERT_TRUE(settled(p));
    // The action is chosen by its Chinese label, so this text has to match the panel's exactly.
    p->handleMorePanelAction(QStringLiteral("语音通话"));
    shoot(QStringLiteral("more_panel_group_call_toast"));
}

// Shows the notice and pin banners, the message menus and the three dialogs as a group admin sees
// them.
TEST_F(ChatPageShots, MenusBannersAndPinnedDialogs) {
    DesktopChatPage* chat = open(addGroup(QStringLiteral("g1"), SDK_GROUP_MEMBER_ROLE_ADMIN));
    ASSERT_TRUE(chat && settled(chat));
    waitForMembers(QStringLiteral("g1"));
    // The code below reads the group out of its optional without a check, so the detail has to be
    // loaded first.
    ASSERT_TRUE(waitUntil([&]() { return container_->read(groupDetailProvider, QStringLiteral("g1"))->state().group.has_value(); }));
    const QString conversation = QStringLiteral("group_g1");
    const qint64 now = Clock::instance().nowSecs();
    QList<ChatMessage> messages;
    for (int i = 0; i < 6; ++i) {
        ChatMessageFields f;
        f.msgId = QStringLiteral("m%1").arg(i);
        f.conversationID = conversation;
        f.isSelf = i % 2 == 0;
        f.senderID = f.isSelf ? QStringLiteral("alice") : QStringLiteral("bob");
        f.senderNickname = f.isSelf ? QStringLiteral("Alice") : QStringLiteral("Bob");
        f.status = 2;
        // From six minutes ago for m0 to one minute ago for m5, in rising order.
        f.timestamp = now - 60 * (6 - i);
        if (i == 5) {
            f.type = 4;
            f.audioUrl = QStringLiteral("https://files.example/voice.m4a");
            f.audioDuration = 7;
        } else {
            f.type = 1;
            f.text = QStringLiteral("message %1").arg(i);
        }
        messages.append(ChatMessage(std::move(f)));
    }
    ChatNotifier* notifier = container_->read(chatProvider, conversation);
    notifier->setState(notifier->state().copyWith({.messages = messages, .hasMore = false}));
    GroupDetailNotifier* detail = container_->read(groupDetailProvider, QStringLiteral("g1"));
    // m1 is among the loaded messages, p2 is not and is known just by its saved text.
    const QList<PinnedMessage> pinned{{QStringLiteral("m1"), QStringLiteral("message 1")},
                                      {QStringLiteral("p2"), pinnedPreviewText(QStringLiteral(
                                                                 "下周一上午十点在三楼会议室讨论新版本的发布计划和分工"))}};
    // Works on a copy of the custom info, so entries other than the pins are kept when the group
    // is updated.
    Group::CustomInfo info = detail->state().group->customInfo;
    info.insert(QStringLiteral("pinned_message"), PinnedMessage::listToJsonString(pinned));
    detail->updateGroup(detail->state().group->copyWith(
        {.customInfo = info, .notification = QStringLiteral("本群请勿发布广告，违者移出群聊。周五下午例会照常进行。")}));
    shoot(QStringLiteral("chat_banners_notice_and_pins"));

    // Opens a row's menu as a long press on its middle would. handleLongPress gets the point in
    // window coordinates, hence the mapping. The row has to be built already, or the lambda ends
    // at its first check.
    const auto openMenu = [&](const QString& id) {
        QWidget* row = chat->messageList()->messageRow(id);
        ASSERT_TRUE(row);
        auto* menu = row->findChild<MessageActionMenu*>();
        ASSERT_TRUE(menu);
        const QPoint centre = menu->mapTo(menu->window(), menu->rect().center());
        menu->handleLongPress(QPointF(centre));
    };
    openMenu(QStringLiteral("m4"));
    shoot(QStringLiteral("chat_menu_own_text"));
    MessageMenuManager::of(chat)->closeCurrentMenu();
    // The clock is moved on by 600 ms by hand and the close is asked for again before the next
    // menu opens. The voice menu below gets its close after the same step.
    clock_->advance(std::chrono::milliseconds(600));
    MessageMenuManager::of(chat)->closeCurrentMenu();
    openMenu(QStringLiteral("m5"));
    shoot(QStringLiteral("chat_menu_voice"));
    clock_->advance(std::chrono::milliseconds(600));
    MessageMenuManager::of(chat)->closeCurrentMenu();

    chat->showPinnedMessagesDialog(pinned);
    shoot(QStringLiteral("chat_pinned_dialog_admin"));
    // Finishes the dialog before the next one is shown, so they don't lie on top of each other in
    // the pictures.
    WindowCard::openIn<PinnedMessagesDialog>(chat)->finish(false);
    chat->showNotificationDialog(detail->state().group->notification);
    shoot(QStringLiteral("chat_notice_dialog"));
    WindowCard::openIn<GroupNoticeDialog>(chat)->finish(false);
    chat->showMessageDetailDialog(QStringLiteral("这条置顶消息已无法定位，这里显示它置顶时保存的文字。"));
    shoot(QStringLiteral("chat_message_detail_dialog"));
}

}  // namespace
}  // namespace velora::test
