/*
 * Drives the chat page's input bar through its file, picture, video and call actions and checks
 * what reaches the chat. The fixture swaps the file picker for a coroutine that stays suspended on
 * a shared record until the test fills in an answer, and swaps the image editor for a handler that
 * only notes the path it was given. A test clicks, drains events, answers the dialog by its index,
 * then waits for the messages, toasts or editors that follow. Dialogs, pick kinds and editor paths
 * accumulate over a test, so indexes and counts carry on from step to step.
 */
#include "chat_page_fixture.h"
#include "test_server.h"

#include "core/config/app_config.h"
#include "devserver/core/friend_store.h"
#include "domain/chat/im_codes.h"
#include "features/chat/presentation/utils/chat_actions_handler.h"
#include "features/chat/presentation/widgets/input_bar/desktop_chat_input_bar.h"
#include "platform/windows/engine.h"
#include "platform/windows/multi_window.h"
#include "platform/windows/window_controller.h"
#include "shared/services/window_controller_extention.h"
#include "app/windows/image_editor_app.h"
#include "app/windows/main_window_methods.h"
#include "shared/widgets/image_editor/image_editor.h"
#include "shared/media/upload_limit_config.h"
#include "shared/services/desktop_window_manager.h"
#include "shared/utils/toast_utils.h"

#include <QAbstractButton>
#include <QCoroSignal>
#include <QFile>
#include <QImage>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QToolButton>

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>

namespace velora::test {
namespace {

using Handler = ChatActionsHandler;

// The fixed id and text let a test recognise this message as the quote on a sent photo. It is
// never added to a chat's message list.
ChatMessage textMessage(const QString& id, const QString& text) {
    ChatMessageFields m;
    m.msgId = id;
    m.type = 1;
    m.text = text;
    m.senderNickname = QStringLiteral("Bob");
    return ChatMessage(std::move(m));
}

// The chat page with a file dialog that stays open until the test answers it,
// and an image editor that opens nothing: the test gives its answer.
class ChatMorePanelTest : public ChatPageTest {
protected:
    void SetUp() override {
        ChatPageTest::SetUp();
        // A fatal assertion in the base set-up returns only from that function, so without this
        // check the code below would run on a half-built fixture.
        if (HasFatalFailure()) return;
        ASSERT_TRUE(dir_.isValid());
        // A file server that hands out no upload address: an upload fails at once.
        AppConfig config = savedConfig_;
        config.apiBaseUrl = api_.base();
        config.fileBaseUrl = api_.base();
        AppConfig::replace(config);
        // The limits are dropped after the config is replaced, so none cached under the earlier
        // config carry over into the test.
        UploadLimitConfig::resetCache();
        // The picker holds a pointer to this fixture, so it must be removed before the fixture
        // dies. The lists are filled before the first suspension. After it the body uses only
        // locals, because a lambda's captures belong to the lambda object and not to the coroutine
        // frame.
        Handler::setFilePicker([this](QWidget*, Handler::PickKind kind) -> QCoro::Task<std::optional<QString>> {
            kinds_.append(kind);
            // The list and the suspended coroutine share ownership, so the test can write the
            // answer and later read the taken flag whichever of them lets go first.
            Pending pending = std::make_shared<Dialog>();
            dialogs_.append(pending);
            std::function<bool()> answered = [pending] { return pending->answer.has_value(); };
            auto waiting = waitFor(std::move(answered));
            co_await std::move(waiting);
            // This marks the answer as read, not as handled: the page's own code runs after the
            // return. Callers that need its effects must still drain events or wait.
            pending->taken = true;
            co_return *pending->answer;
        });
        // Returning true without a root widget makes the launch count as done while nothing is
        // shown. The path is read from the window's JSON arguments, and a missing key would be
        // recorded as an empty string.
        DesktopWindowManager::registerWindowKind(WindowType::imageEditor, [this](Engine* e) -> QCoro::Task<bool> {
            editorPaths_.append(QJsonDocument::fromJson(e->arguments().toUtf8())
                                    .object()
                                    .value(QStringLiteral("imagePath"))
                                    .toString());
            co_return true;
        });
    }
    void TearDown() override {
        // Every dialog still open is cancelled and its pick runs to its end.
        for (const Pending& dialog : dialogs_)
            if (!dialog->answer) dialog->answer = std::optional<QString>();
        // A non-fatal check is used so that a stuck pick still lets the resets below run;
        // otherwise the process-wide picker, windows and config would leak into the next test.
        EXPECT_TRUE(waitUntil([this] {
            return std::all_of(dialogs_.cbegin(), dialogs_.cend(), [](const Pending& d) { return d->taken; });
        }));
        drainEvents();
        Handler::setFilePicker(nullptr);
        DesktopWindowManager::instance().resetForTest();
        MultiWindow::instance().resetForTest();
        AppConfig::replace(savedConfig_);
        UploadLimitConfig::resetCache();
        ChatPageTest::TearDown();
    }

    // Polls on the event loop until `ready` holds.
    static QCoro::Task<> waitFor(std::function<bool()> ready) {
        // The condition is tested before the first wait, so one that already holds costs no turn.
        // It is taken by value because coroutine parameters live in the frame, where it survives
        // each suspension.
        while (!ready()) {
            auto turn = nextTurn();
            co_await std::move(turn);
        }
    }
    static QCoro::Task<> nextTurn() {
        QTimer timer;
        timer.setSingleShot(true);
        // The timer lives in the coroutine frame until it fires. Starting it before the wait is
        // set up loses nothing, since the timeout is delivered only once control is back in the
        // event loop.
        timer.start(5);
        auto fired = qCoro(&timer, &QTimer::timeout);
        co_await std::move(fired);
    }

    // Answers the `index`th file dialog with `path` (none: cancelled).
    void answer(int index, std::optional<QString> path) {
        // A fatal failure here ends only this helper; the calling test goes on unless it checks
        // for it.
        ASSERT_LT(index, dialogs_.size());
        const Pending dialog = dialogs_[index];
        dialog->answer = std::move(path);
        // The flag shows that the picker resumed, and the drain after it gives the page a chance
        // to act on the path.
        ASSERT_TRUE(waitUntil([dialog] { return dialog->taken; }));
        drainEvents();
    }
    QString picture(const QString& name) {
        // A real image file is written, in the format that the name's suffix selects, so an editor
        // can load it. It lasts as long as the temporary directory.
        QImage image(40, 30, QImage::Format_RGB32);
        image.fill(Qt::blue);
        const QString path = dir_.filePath(name);
        EXPECT_TRUE(image.save(path));
        return path;
    }
    QString textFile(const QString& name) {
        const QString path = dir_.filePath(name);
        QFile f(path);
        EXPECT_TRUE(f.open(QIODevice::WriteOnly));
        // The content is the same 200 bytes whatever the name, so a refusal of one of these files
        // comes down to its name.
        f.write(QByteArray(200, 'n'));
        return path;
    }
    void click(DesktopChatPage* p, const char* button) {
        auto* b = p->inputBar()->findChild<QToolButton*>(QString::fromLatin1(button));
        ASSERT_TRUE(b) << button;
        // This emits the click directly, without mouse events, and does nothing on a disabled
        // button.
        b->click();
    }

    struct Dialog {
        // Three states: outer empty means the dialog is still open, outer set with inner empty
        // means cancelled, and both set means a path was picked.
        std::optional<std::optional<QString>> answer;
        bool taken = false;
    };
    using Pending = std::shared_ptr<Dialog>;
    // Copied while the fixture is constructed, before SetUp replaces the config, so tear-down can
    // put the earlier one back.
    AppConfig savedConfig_ = AppConfig::instance();
    TestServer api_;
    QTemporaryDir dir_;
    // Entries are never removed, so index n stays the nth dialog opened in the test, even after it
    // was answered.
    QList<Pending> dialogs_;
    QList<Handler::PickKind> kinds_;
    QStringList editorPaths_;
};

// The guard allows one pick at a time. The test takes it through a cancelled pick, a refused file
// and a started send, then checks that an older pick which ends late does not release the guard of
// a newer one.
TEST_F(ChatMorePanelTest, TwoQuickFileClicksOpenOneDialogAndTheGuardReopensWhateverTheOutcome) {
    DesktopChatPage* p = open(QStringLiteral("c2c_bob"));
    ASSERT_TRUE(settled(p));
    click(p, "inputBarFile");
    // No events run between the two clicks, so the guard must already be set when the first click
    // returns; otherwise two dialogs would be counted.
    click(p, "inputBarFile");
    drainEvents();
    EXPECT_EQ(dialogs_.size(), 1);
    EXPECT_TRUE(p->isPickingFile());

    // Cancelled: the guard opens again.
    answer(0, std::nullopt);
    EXPECT_FALSE(p->isPickingFile());
    // Refused (a blocked type): open again too.
    click(p, "inputBarFile");
    drainEvents();
    ASSERT_EQ(dialogs_.size(), 2);
    answer(1, textFile(QStringLiteral("run.BAT")));
    // The suffix is compared and shown in lower case: "run.BAT" is refused as "bat".
    EXPECT_EQ(ToastUtils::currentText(p), QStringLiteral("不支持的文件类型: bat"));
    EXPECT_FALSE(p->isPickingFile());

    // A file on its way releases the guard as soon as its send started; a
    // newer pick keeps its guard when the older one ends later.
    click(p, "inputBarFile");
    drainEvents();
    ASSERT_EQ(dialogs_.size(), 3);
    // The answer is written directly instead of through the helper, which would also drain events;
    // here the test goes on as soon as the guard is released.
    dialogs_[2]->answer = textFile(QStringLiteral("notes.txt"));
    ChatNotifier* bob = chat();
    ASSERT_TRUE(waitUntil([&] { return !p->isPickingFile(); }));
    // Gives no value while the file has no message yet, false while its message has not failed,
    // and true once it has. Comparing with true therefore keeps waiting in the first two cases.
    const auto uploadFailed = [bob]() -> std::optional<bool> {
        for (const ChatMessage& m : bob->state().messages)
            if (m.fileName() == QStringLiteral("notes.txt")) return m.status() == MessageStatus::failed;
        return std::nullopt;
    };
    ASSERT_TRUE(waitUntil([&] { return uploadFailed().has_value(); }));
    click(p, "inputBarFile");
    drainEvents();
    ASSERT_EQ(dialogs_.size(), 4);
    // The older pick ends (its upload fails) while the newer dialog is open.
    ASSERT_TRUE(waitUntil([&] { return uploadFailed() == true; }, 20000));
    drainEvents();
    EXPECT_TRUE(p->isPickingFile());
    click(p, "inputBarFile");
    drainEvents();
    // The fourth dialog is still unanswered, so this click must be swallowed. Tear-down cancels
    // that dialog.
    EXPECT_EQ(dialogs_.size(), 4);
    // Six clicks were made but only four reached the picker; the two blocked ones left no entry.
    EXPECT_EQ(kinds_, QList<Handler::PickKind>(4, Handler::PickKind::file));
}

// The quote is fixed when the picture is picked, not when the editor answers. After the send the
// page drops its quote only if it is still the one that was sent.
TEST_F(ChatMorePanelTest, APhotoTakesTheQuoteOfItsPickAndClearsItOnlyWhileUnchanged) {
    const ChatMessage a = textMessage(QStringLiteral("mA"), QStringLiteral("first"));
    const ChatMessage b = textMessage(QStringLiteral("mB"), QStringLiteral("second"));
    struct Case {
        const char* name;
        bool quoteBMeanwhile;
        std::optional<QString> quotedAfter;
    };
    const QList<Case> cases{{"quote B chosen before the editor answered", true, QStringLiteral("mB")},
                            {"quote unchanged", false, std::nullopt}};
    DesktopChatPage* p = open(QStringLiteral("c2c_bob"));
    ASSERT_TRUE(settled(p));
    ChatNotifier* bob = chat();
    int round = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const qsizetype before = bob->state().messages.size();
        // Set anew in each round, because the first round ends with mB still quoted.
        p->setQuoteMessage(a);
        click(p, "inputBarPicture");
        drainEvents();
        // Each round opens one dialog: round 0 expects one in total, round 1 expects two.
        ASSERT_EQ(dialogs_.size(), round + 1);
        const QString photo = picture(QStringLiteral("photo%1.png").arg(round));
        answer(round, photo);
        ASSERT_TRUE(waitUntil([&] { return editorPaths_.size() == round + 1; }));
        EXPECT_EQ(editorPaths_.last(), photo) << "the picture goes through the editor";
        const QStringList editors = DesktopWindowManager::instance().openImageEditors();
        // Exactly one also in the second round, so delivering a result must take the earlier
        // editor off the open list.
        ASSERT_EQ(editors.size(), 1);
        // Stands in for the editor window: the result is delivered under the id of the open
        // editor, which the lambda keeps as its own copy.
        const auto editorAnswer = [id = editors.first()](const QString& path) {
            DesktopWindowManager::instance().deliverImageEditorResult(id, path);
        };
        EXPECT_EQ(bob->state().messages.size(), before) << "nothing sent before the editor answers";
        if (c.quoteBMeanwhile) p->setQuoteMessage(b);

        editorAnswer(photo);
        // There is no wait before this check: the message must be in the list by the time the
        // delivery returns, even though sending it goes on afterwards.
        ASSERT_EQ(bob->state().messages.size(), before + 1);
        ASSERT_TRUE(waitUntil([&] { return bob->state().messages.last().status() == MessageStatus::sent; }, 20000));
        const ChatMessage sent = bob->state().messages.last();
        EXPECT_EQ(sent.type(), MessageType::image);
        ASSERT_TRUE(sent.quoteMessage());
        EXPECT_EQ(sent.quoteMessage()->messageID, QStringLiteral("mA"));
        EXPECT_EQ(sent.quoteMessage()->text, QStringLiteral("first"));
        // Round 0 sends mA while the page keeps mB. In round 1 the quote is still mA, so it is
        // cleared and the comparison is between two empty values.
        EXPECT_EQ(p->quoteMessage() ? std::optional<QString>(p->quoteMessage()->msgId()) : std::nullopt,
                  c.quotedAfter);
        ++round;
    }
    EXPECT_EQ(kinds_, QList<Handler::PickKind>(2, Handler::PickKind::image));

    // A video goes without the quote, which stays.
    p->setQuoteMessage(b);
    click(p, "inputBarVideo");
    drainEvents();
    ASSERT_EQ(dialogs_.size(), 3);
    EXPECT_EQ(kinds_.last(), Handler::PickKind::video);
    // The pick is cancelled, so the check below covers the quote surviving a video pick that sends
    // nothing.
    answer(2, std::nullopt);
    ASSERT_TRUE(p->quoteMessage());
    EXPECT_EQ(p->quoteMessage()->msgId(), QStringLiteral("mB"));
}

// Two editors at once, one opened from each of two chats: "完成" in the first
// sends its picture to the first chat only, and the second editor still
// sends to the second chat. A finished editor's window is gone.
TEST_F(ChatMorePanelTest, EachImageEditorSendsToTheChatThatOpenedIt) {
    // The editors in this test are real windows, so a main window with its method handler and a
    // registered id must exist before the first one opens.
    Engine* main = MultiWindow::instance().createMainWindow();
    ASSERT_TRUE(main);
    ASSERT_TRUE(WindowControllerExtension::doCustomInitialize(WindowController::of(*main)));
    DesktopWindowManager::setCustomMethodHandler(main, mainWindowMethodHandler(*container_));
    DesktopWindowManager::instance().setMainWindowId(main->id());
    // Guarded pointers turn null when an editor is destroyed while their slots stay, so the test
    // can see a window end and still address the other by index.
    QList<QPointer<ImageEditorApp>> editors;
    // Takes the place of the recording handler from SetUp and mounts the actual editor widget.
    DesktopWindowManager::registerWindowKind(WindowType::imageEditor, [&editors](Engine* e) -> QCoro::Task<bool> {
        WindowControllerExtension::doCustomInitialize(WindowController::of(*e));
        auto* app = new ImageEditorApp(
            QJsonDocument::fromJson(e->arguments().toUtf8()).object().value(QStringLiteral("imagePath")).toString());
        editors.append(app);
        e->setRoot(app);
        e->show();
        co_return true;
    });
    // The images the chat lists; a chat left lists nothing until it opens again.
    const auto images = [this](const QString& id) {
        return std::count_if(chat(id)->state().messages.cbegin(), chat(id)->state().messages.cend(),
                             [](const ChatMessage& m) { return m.type() == MessageType::image; });
    };
    // The service took an image as the conversation's newest message.
    const auto imageSent = [this](const QString& id) {
        const SdkConversation c = sdkConversation(id);
        return c.lastMessage && c.lastMessage->elemType == SDK_ELEM_TYPE_IMAGE;
    };
    const auto editorOpenedFrom = [&](const QString& conversationID, int round) {
        DesktopChatPage* p = open(conversationID);
        ASSERT_TRUE(settled(p));
        auto* picture_ = p->inputBar()->findChild<QToolButton*>(QStringLiteral("inputBarPicture"));
        ASSERT_TRUE(picture_);
        QTest::mouseClick(picture_, Qt::LeftButton);
        drainEvents();
        ASSERT_EQ(dialogs_.size(), round + 1);
        answer(round, picture(QStringLiteral("pick%1.png").arg(round)));
        // The conditions run in order, so the null checks guard the calls after them. Waiting for
        // the load ensures that "完成" is not pressed on an editor without its picture.
        ASSERT_TRUE(waitUntil([&] {
            return editors.size() == round + 1 && editors.last() && editors.last()->editor() &&
                   editors.last()->editor()->isLoaded();
        }, 20000));
    };
    const auto pressDone = [](ImageEditorApp* app) {
        auto* done = app->findChild<QAbstractButton*>(QStringLiteral("editorDone"));
        ASSERT_TRUE(done);
        ASSERT_EQ(done->text(), QStringLiteral("完成"));
        QTest::mouseClick(done, Qt::LeftButton);
    };
    const QString a = QStringLiteral("c2c_bob");
    const QString b = QStringLiteral("c2c_carol");
    // Assertions inside a lambda leave only the lambda, so this wrapper is what stops the test
    // when a step fails.
    ASSERT_NO_FATAL_FAILURE(editorOpenedFrom(a, 0));
    ASSERT_NO_FATAL_FAILURE(editorOpenedFrom(b, 1));
    EXPECT_EQ(DesktopWindowManager::instance().openImageEditors().size(), 2);

    // The second chat is the one on screen now, so a picture sent to the current chat instead of
    // the opening one would be caught below.
    ASSERT_NO_FATAL_FAILURE(pressDone(editors[0]));
    ASSERT_TRUE(waitUntil([&] { return imageSent(a); }, 20000));
    ASSERT_TRUE(waitUntil([&] { return !editors[0]; })) << "the finished editor's window ends";
    drainEvents();
    EXPECT_EQ(images(b), 0) << "A's picture went to A only";
    EXPECT_FALSE(imageSent(b));
    ASSERT_TRUE(editors[1]);
    EXPECT_TRUE(editors[1]->isVisible());

    ASSERT_NO_FATAL_FAILURE(pressDone(editors[1]));
    ASSERT_TRUE(waitUntil([&] { return images(b) == 1; }, 20000));
    drainEvents();
    EXPECT_TRUE(DesktopWindowManager::instance().openImageEditors().isEmpty());
    EXPECT_EQ(MultiWindow::instance().windowIds(), QStringList{main->id()});
    // The first chat is opened again because its list is empty once it has been left.
    ASSERT_TRUE(settled(open(a)));
    EXPECT_EQ(images(a), 1) << "B's picture went to B only";
}

// For both kinds of chat a call action must end in a toast: no button is offered, and no message
// is added to the chat.
TEST_F(ChatMorePanelTest, CallsInAGroupOrTheSelfChatOnlyToast) {
    const QString group = addGroup(QStringLiteral("g1"), SDK_GROUP_MEMBER_ROLE_MEMBER);
    struct Case {
        QString conversationID;
        QString voiceToast;
        QString videoToast;
    };
    const QList<Case> cases{
        {group, QStringLiteral("群聊暂不支持语音通话"), QStringLiteral("群聊暂不支持视频通话")},
        {QStringLiteral("c2c_alice"), QStringLiteral("不能给自己发起语音通话"), QStringLiteral("不能给自己发起视频通话")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.conversationID.toStdString());
        QPointer<DesktopChatPage> p = open(c.conversationID);
        ASSERT_TRUE(p);
        ASSERT_EQ(p->conversationID(), c.conversationID);
        // The own chat has no conversation on the service yet: its setup does not reach its end.
        if (c.conversationID == group) {
            ASSERT_TRUE(settled(p));
        }
        // The bar offers no call buttons there.
        EXPECT_FALSE(p->inputBar()->findChild<QToolButton*>(QStringLiteral("inputBarVoiceCall")));
        EXPECT_FALSE(p->inputBar()->findChild<QToolButton*>(QStringLiteral("inputBarVideoCall")));
        const qsizetype before = chat(c.conversationID)->state().messages.size();
        // With no button to press, the action is invoked by its label. The toast is read straight
        // after each call, so it must be shown synchronously, and the second must replace the
        // first.
        p->handleMorePanelAction(QStringLiteral("语音通话"));
        EXPECT_EQ(ToastUtils::currentText(p), c.voiceToast);
        p->handleMorePanelAction(QStringLiteral("视频通话"));
        EXPECT_EQ(ToastUtils::currentText(p), c.videoToast);
        drainEvents();
        EXPECT_EQ(chat(c.conversationID)->state().messages.size(), before) << "no call-blocked notice";
    }
}

// Covers both outcomes of a call to one person: a notice in the chat when the friendship is
// one-sided, and a toast when the call is tried.
TEST_F(ChatMorePanelTest, AOneToOneCallGoesToTheCallLayer) {
    devserver::FriendStore friends(*core_);
    ASSERT_TRUE(friends.add(QStringLiteral("alice"), QStringLiteral("dave")));  // dave does not list alice
    // Without a two-way friendship the chat gets the call-blocked notice.
    DesktopChatPage* p = open(QStringLiteral("c2c_dave"));
    ASSERT_TRUE(settled(p));
    click(p, "inputBarVideoCall");
    // Exactly one message is expected, so the notice must be the only entry in this chat.
    ASSERT_TRUE(waitUntil([&] { return chat(QStringLiteral("c2c_dave"))->state().messages.size() == 1; }));
    EXPECT_EQ(chat(QStringLiteral("c2c_dave"))->state().messages.first().type(), MessageType::custom);

    // With one, the call is tried; no call engine takes it on this system.
    p = open(QStringLiteral("c2c_bob"));
    ASSERT_TRUE(settled(p));
    click(p, "inputBarVoiceCall");
    ASSERT_TRUE(waitUntil([&] { return !ToastUtils::currentText(p).isEmpty(); }));
    EXPECT_EQ(ToastUtils::currentText(p), QStringLiteral("暂不支持音视频通话"));

    // An unknown label does nothing.
    p->handleMorePanelAction(QStringLiteral("位置"));
    drainEvents();
    // The list covers the whole test, so this also shows that neither call opened a file dialog.
    EXPECT_TRUE(dialogs_.isEmpty());
}

}  // namespace
}  // namespace velora::test
