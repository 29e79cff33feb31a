/*
 * Runs the actions of a chat message and of the input bar against a real chat notifier: copying,
 * re-editing, quoting, deleting, picking and sending files or images, and starting calls. Copying
 * ends in one of two places, the Qt clipboard for plain text or the main window's clipboard
 * channel for images and rich text, and the fixture records the second. Picks come from a queue
 * the test fills, and toasts are read from one page widget. An action that waits for a dialog is
 * started first, answered while it is pending, and only then run to its end.
 */
#include "../conversation_state/chat_sending_fixture.h"
#include "chat_core_harness.h"
#include "test_util.h"

#include "app/windows/image_editor_app.h"
#include "app/windows/main_window_methods.h"
#include "core/config/app_config.h"
#include "core/storage/owner_files.h"
#include "devserver/core/friend_store.h"
#include "features/auth/presentation/providers/auth_provider.h"
#include "domain/chat/im_codes.h"
#include "features/chat/presentation/utils/chat_actions_handler.h"
#include "features/chat/presentation/utils/clipboard_markers.h"
#include "features/chat/presentation/widgets/shared_widgets/text_selection_record.h"
#include "platform/windows/engine.h"
#include "platform/windows/multi_window.h"
#include "shared/media/media_storage_service.h"
#include "shared/media/upload_limit_config.h"
#include "shared/services/desktop_window_manager.h"
#include "shared/services/host_clipboard.h"
#include "shared/services/window_controller_extention.h"
#include "shared/utils/dialog_util.h"
#include "shared/utils/toast_utils.h"
#include "shared/widgets/image_editor/image_editor.h"

#include <QAbstractButton>
#include <QClipboard>
#include <QDir>
#include <QFileDialog>
#include <QFile>
#include <QGuiApplication>
#include <QImage>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QPushButton>
#include <QTemporaryDir>
#include <QWidget>

#include <functional>
#include <memory>

// Records below are built with designated initialisers; the fields left out keep their defaults.
#pragma GCC diagnostic ignored "-Wmissing-field-initializers"

namespace velora::test {
namespace {

using Handler = ChatActionsHandler;

// A message with the given fields filled in by `fill`.
ChatMessage message(const QString& id, int type, const std::function<void(ChatMessageFields&)>& fill) {
    // The common fields are set before fill runs, so a test can override any of them. The fixed
    // timestamp also decides which dated folder the media cache is searched in.
    ChatMessageFields f;
    f.msgId = id;
    f.conversationID = QStringLiteral("c2c_bob");
    f.type = type;
    f.timestamp = 1'700'000'000;
    f.status = MessageStatus::sent;
    fill(f);
    return ChatMessage(std::move(f));
}

// One flag sets both fields, as the tests need only two kinds: sent from here, or come from
// elsewhere. It decides whether a local path in an image piece may be read.
ChatMessage richMessage(const QString& id, QList<RichTextPiece> pieces, bool fromThisDevice) {
    return message(id, MessageType::custom, [&](ChatMessageFields& f) {
        f.richTextPieces = std::move(pieces);
        f.isSelf = fromThisDevice;
        f.isFromThisDevice = fromThisDevice;
    });
}

QString clipboardText() { return QGuiApplication::clipboard()->text(); }

// Alice's chats with a main window whose host clipboard channel records its
// calls, a page to show toasts and dialogs on, and a file dialog that answers
// what the test says.
class ChatActionsTest : public ChatSendingTest {
protected:
    void SetUp() override {
        ChatSendingTest::SetUp();
        // A fatal failure in the base SetUp returns only from that function, so it has to be
        // checked before its members are used.
        if (HasFatalFailure()) return;
        AppConfig config = AppConfig::instance();
        config.fileBaseUrl = api_.base();  // answers without an upload URL
        AppConfig::replace(config);
        // Drops limits cached by an earlier test, so that the configuration set here is the one
        // applied.
        UploadLimitConfig::resetCache();
        ASSERT_TRUE(dir_.isValid());
        main_ = MultiWindow::instance().createMainWindow();
        ASSERT_TRUE(main_);
        ASSERT_TRUE(WindowControllerExtension::doCustomInitialize(WindowController::of(*main_)));
        // The host clipboard calls are expected at the main window, so the manager has to know
        // which window that is before the handler is of use.
        DesktopWindowManager::instance().setMainWindowId(main_->id());
        main_->setChannelHandler(QString::fromLatin1(HostClipboard::kChannel), [this](MethodCall call) {
            return answerClipboard(std::move(call));
        });
        // Stands in for the file dialog and notes which kind was asked for. An empty queue answers
        // like a cancelled dialog.
        Handler::setFilePicker([this](QWidget*, Handler::PickKind kind) -> QCoro::Task<std::optional<QString>> {
            pickedKinds_.append(kind);
            co_return picks_.isEmpty() ? std::nullopt : picks_.takeFirst();
        });
        page_ = std::make_unique<QWidget>();
        page_->resize(600, 500);
        page_->show();
        // A known text, so that a test can tell an untouched clipboard from a written one.
        QGuiApplication::clipboard()->setText(QStringLiteral("before"));
    }

    void TearDown() override {
        // The page goes first, then the handlers and windows that refer to this fixture. The
        // picker captures this and must not stay installed, and the call flag is static, so it
        // would carry over into the next test.
        page_.reset();
        Handler::setFilePicker(nullptr);
        DesktopWindowManager::instance().resetForTest();
        MultiWindow::instance().resetForTest();
        AuthNotifier::isCallActive = false;
        drainEvents();
        ChatSendingTest::TearDown();
    }

    QCoro::Task<MethodReply> answerClipboard(MethodCall call) {
        // Recorded before the failure is decided, so refused writes are counted as well.
        clipboardCalls_.append(call);
        if (failClipboard_) co_return MethodReply::failure(QStringLiteral("WRITE_FAILED"), QStringLiteral("no"));
        co_return MethodReply::success();
    }

    // Writes into the temporary folder, which is removed along with the fixture. The default
    // single byte is enough where only the name matters.
    QString file(const QString& name, const QByteArray& bytes = QByteArray("x")) {
        const QString path = dir_.filePath(name);
        QFile f(path);
        EXPECT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(bytes);
        return path;
    }

    // Saves a real, decodable picture in the format its extension names, for the tests in which
    // the bytes are looked at.
    QString picture(const QString& name, int w = 64, int h = 48) {
        QImage image(w, h, QImage::Format_RGB32);
        image.fill(Qt::green);
        const QString path = dir_.filePath(name);
        EXPECT_TRUE(image.save(path));
        return path;
    }

    void copy(const ChatMessage& m) { run(Handler::handleCopy(m, page_.get())); }
    QString toast() const { return ToastUtils::currentText(page_.get()); }

    QTemporaryDir dir_;
    Engine* main_ = nullptr;
    std::unique_ptr<QWidget> page_;
    QList<MethodCall> clipboardCalls_;
    bool failClipboard_ = false;
    // Answers for the picker, taken from the front; a nullopt entry is a cancelled pick.
    QList<std::optional<QString>> picks_;
    QList<Handler::PickKind> pickedKinds_;
};

// ---- copy ----

TEST_F(ChatActionsTest, TextCopiesTheBubbleSelectionElseTheWholeText) {
    const ChatMessage hello = message(QStringLiteral("m1"), MessageType::text,
                                      [](ChatMessageFields& f) { f.text = QStringLiteral("hello world"); });
    // A selection is stored with the id of the message it was made in, and only that message's
    // copy uses it.
    TextSelectionRecord::of(page_.get())->setRegion(QStringLiteral("lo wo"), QStringLiteral("m1"));
    copy(hello);
    EXPECT_EQ(clipboardText(), QStringLiteral("lo wo"));
    EXPECT_EQ(toast(), QStringLiteral("已复制"));

    // Another bubble's selection is not this message's.
    TextSelectionRecord::of(page_.get())->setRegion(QStringLiteral("other"), QStringLiteral("m9"));
    copy(hello);
    EXPECT_EQ(clipboardText(), QStringLiteral("hello world"));
    // Plain text goes through Qt's clipboard, so the host channel must not have been asked.
    EXPECT_TRUE(clipboardCalls_.isEmpty());
}

TEST_F(ChatActionsTest, VoiceCopiesItsTranscriptButNotTheLoadingMarker) {
    auto voice = [](const QString& id, const QString& transcript) {
        return message(id, MessageType::sound, [&](ChatMessageFields& f) {
            // The transcript is not a field of its own: it sits under voiceText in the message's
            // local custom data.
            f.localCustomData = QString::fromUtf8(
                QJsonDocument(QJsonObject{{"isAudioPlayed", true}, {"voiceText", transcript}}).toJson(QJsonDocument::Compact));
        });
    };
    copy(voice(QStringLiteral("v1"), QStringLiteral("明天见")));
    EXPECT_EQ(clipboardText(), QStringLiteral("明天见"));
    EXPECT_EQ(toast(), QStringLiteral("已复制"));

    // Puts the known text back, so that the next check shows the clipboard was left alone and not
    // written with the marker.
    QGuiApplication::clipboard()->setText(QStringLiteral("before"));
    copy(voice(QStringLiteral("v2"), QStringLiteral("__voice_text_loading__")));
    EXPECT_EQ(clipboardText(), QStringLiteral("before"));
    EXPECT_EQ(toast(), QStringLiteral("无法复制此消息"));
}

TEST_F(ChatActionsTest, RichTextOfTextsOnlyIsPlainTextJoinedByLineBreaks) {
    // The empty piece in the middle is dropped before joining; otherwise there would be two line
    // breaks between the words.
    copy(richMessage(QStringLiteral("r1"),
                     {RichTextPiece::textPiece(QStringLiteral("first")), RichTextPiece::textPiece(QString()),
                      RichTextPiece::textPiece(QStringLiteral("second"))},
                     true));
    EXPECT_EQ(clipboardText(), QStringLiteral("first\nsecond"));
    EXPECT_TRUE(clipboardCalls_.isEmpty());  // no HTML
    EXPECT_EQ(toast(), QStringLiteral("已复制"));

    // With only an empty text nothing is left to copy, and the user is told so.
    copy(richMessage(QStringLiteral("r2"), {RichTextPiece::textPiece(QString())}, true));
    EXPECT_EQ(toast(), QStringLiteral("无法复制此消息"));
}

TEST_F(ChatActionsTest, OwnRichTextWritesHtmlMarkerAndItsImageAsComposite) {
    const QString image = picture(QStringLiteral("own.png"));
    const ChatMessage rich = richMessage(
        QStringLiteral("r1"), {RichTextPiece::textPiece(QStringLiteral("see")), RichTextPiece::imagePiece(image)}, true);
    // Three forms go out in one host call: HTML for other programs, a marker that describes the
    // pieces for pasting back here, and the path of the image.
    copy(rich);
    ASSERT_EQ(clipboardCalls_.size(), 1);
    EXPECT_EQ(clipboardCalls_.first().method, QStringLiteral("writeRichClipboard"));
    const QJsonArray args = clipboardCalls_.first().arguments.toArray();
    ASSERT_EQ(args.size(), 3);
    const QString html = args[0].toString();
    EXPECT_EQ(html.count(QStringLiteral("<img ")), 1);
    EXPECT_EQ(html.count(QStringLiteral("<br>")), 1);
    // The picture is embedded as data and not linked by its path, so the HTML does not depend on
    // the file.
    EXPECT_TRUE(html.startsWith(QStringLiteral("see<br><img src=\"data:image/png;base64,")));
    // Rebuilt from the same pieces to compare with: the marker carries the image's local path, in
    // the order of the message.
    const QString marker = ClipboardMarkers::encodeContent({ClipboardPiece::text(QStringLiteral("see")),
                                                            ClipboardPiece::image(image)});
    EXPECT_EQ(args[1].toString(), marker);
    EXPECT_EQ(args[2].toString(), image);
    EXPECT_TRUE(ClipboardMarkers::wasWrittenHere(marker));
    EXPECT_EQ(toast(), QStringLiteral("已复制"));

    // A failing host write leaves the marker as plain text.
    failClipboard_ = true;
    // The user still sees success, because the marker on the clipboard can be pasted here.
    copy(rich);
    EXPECT_EQ(clipboardText(), marker);
    EXPECT_EQ(toast(), QStringLiteral("已复制"));
}

TEST_F(ChatActionsTest, APeersRichTextNamingALocalFileDoesNotReadIt) {
    const QString secret = picture(QStringLiteral("secret.png"));
    // The flag is false, so the path in the image piece is only something the sender wrote and
    // gives no right to open the file.
    copy(richMessage(QStringLiteral("r1"),
                     {RichTextPiece::textPiece(QStringLiteral("look")), RichTextPiece::imagePiece(secret)}, false));
    ASSERT_EQ(clipboardCalls_.size(), 1);
    const QJsonArray args = clipboardCalls_.first().arguments.toArray();
    // The picture turns into a placeholder in the HTML, its path stays out of the marker, and no
    // image is handed to the host.
    EXPECT_EQ(args[0].toString(), QStringLiteral("look<br>[图片]"));
    EXPECT_FALSE(args[1].toString().contains(secret));
    EXPECT_EQ(args[2].toString(), QString());
    // The key names the second piece, index 1. Nothing found under it means the file was not
    // brought into the cache on the side either.
    EXPECT_FALSE(MediaStorageService::getImagePath(MediaKey(QStringLiteral("r1"), 1, secret), 1'700'000'000));
}

TEST_F(ChatActionsTest, RichImagesComeFromTheCacheWhenNotFromThisDevice) {
    const std::optional<QString> root = MediaStorageService::getStorageDir();
    ASSERT_TRUE(root);
    // Pictures are cached in a folder per day, so the date must come from the same timestamp that
    // message() gives each message.
    const QString folder = *root + QStringLiteral("/images/") + MediaStorageService::timestampToDate(1'700'000'000);
    ASSERT_TRUE(QDir().mkpath(folder));
    const QString address = QStringLiteral("https://cdn.example/a.png");
    // The cached name joins the message id, the index of the piece and a digest of its address,
    // here r5, 0 and the digest. If one of them differs, the copy does not find the file.
    const QString cached = folder + QStringLiteral("/r5~0~") + textDigest(address) + QStringLiteral(".jpg");
    ASSERT_TRUE(QFile::copy(picture(QStringLiteral("c.png")), cached));
    copy(richMessage(QStringLiteral("r5"), {RichTextPiece::imagePiece(address)}, false));
    ASSERT_EQ(clipboardCalls_.size(), 1);
    const QJsonArray args = clipboardCalls_.first().arguments.toArray();
    // A PNG kept under the cache's ".jpg" name: labelled by its bytes.
    EXPECT_TRUE(args[0].toString().startsWith(QStringLiteral("<img src=\"data:image/png;base64,")));
    // Marker and image argument name the cached file and not the web address.
    EXPECT_EQ(args[1].toString(), ClipboardMarkers::encodeContent({ClipboardPiece::image(cached)}));
    EXPECT_EQ(args[2].toString(), cached);
    // The storage folder is not the fixture's temporary one, so the file has to be removed by
    // hand.
    QFile::remove(cached);
}

TEST_F(ChatActionsTest, ImageCopyNeedsAFileItMayRead) {
    auto image = [](const QString& id, const QString& url, bool fromThisDevice) {
        return message(id, MessageType::image, [&](ChatMessageFields& f) {
            f.imageUrl = url;
            f.isSelf = fromThisDevice;
            f.isFromThisDevice = fromThisDevice;
        });
    };
    // No cache, a download that fails, no own file.
    copy(image(QStringLiteral("i1"), QStringLiteral("http://127.0.0.1:1/none.png"), false));
    EXPECT_EQ(toast(), QStringLiteral("图片不存在"));
    // A peer's message naming a file of this machine.
    const QString own = picture(QStringLiteral("sent.png"));
    // The file exists and is readable, yet the message did not come from this device, so the
    // answer is the same as for a missing picture.
    copy(image(QStringLiteral("i2"), own, false));
    EXPECT_EQ(toast(), QStringLiteral("图片不存在"));
    EXPECT_TRUE(clipboardCalls_.isEmpty());

    // Same path, now in a message sent from here: a single image goes out as a bare path through
    // writeImage, without HTML or marker.
    copy(image(QStringLiteral("i3"), own, true));
    ASSERT_EQ(clipboardCalls_.size(), 1);
    EXPECT_EQ(clipboardCalls_.first().method, QStringLiteral("writeImage"));
    EXPECT_EQ(clipboardCalls_.first().arguments.toString(), own);
    EXPECT_EQ(toast(), QStringLiteral("已复制图片"));

    failClipboard_ = true;
    // Unlike rich text, a picture has no text to fall back on, so the failure is shown.
    copy(image(QStringLiteral("i3"), own, true));
    EXPECT_EQ(toast(), QStringLiteral("复制图片失败"));
}

// ---- re-edit, quote, delete ----

TEST_F(ChatActionsTest, ReeditCallsBackOnlyForATextWithText) {
    int calls = 0;
    auto count = [&calls] { ++calls; };
    Handler::handleReedit(message(QStringLiteral("t"), MessageType::text, [](ChatMessageFields& f) { f.text = "x"; }),
                          count, page_.get());
    EXPECT_EQ(calls, 1);
    // A text message without text has nothing to put back into the input, so the callback must not
    // run.
    Handler::handleReedit(message(QStringLiteral("e"), MessageType::text, [](ChatMessageFields&) {}), count, page_.get());
    EXPECT_EQ(toast(), QStringLiteral("无法获取消息内容"));
    Handler::handleReedit(message(QStringLiteral("i"), MessageType::image, [](ChatMessageFields&) {}), count, page_.get());
    EXPECT_EQ(toast(), QStringLiteral("只能重新编辑文本消息"));
    EXPECT_EQ(calls, 1);
    // Quoting has no such condition: even a message without text calls back.
    Handler::handleQuote(message(QStringLiteral("q"), MessageType::text, [](ChatMessageFields&) {}), count);
    EXPECT_EQ(calls, 2);
}

TEST_F(ChatActionsTest, DeleteAsksFirstAndSaysHowItWent) {
    ChatNotifier* c = chat();
    const std::optional<ChatMessage> first = run(c->sendTextMessage(QStringLiteral("one")));
    const std::optional<ChatMessage> second = run(c->sendTextMessage(QStringLiteral("two")));
    ASSERT_TRUE(first && second);

    // Cancelled: nothing happens.
    auto cancelled = Handler::handleDelete(*first, c, page_.get(), true);
    ASSERT_TRUE(waitUntil([&] { return DialogUtil::openDialog(page_.get()) != nullptr; }));
    ConfirmDialog* dialog = DialogUtil::openDialog(page_.get());
    EXPECT_EQ(dialog->confirmButton()->text(), QStringLiteral("删除"));
    dialog->cancelButton()->click();
    run(std::move(cancelled));
    // Both messages are still there in their order, so cancelling changed nothing.
    EXPECT_EQ(idsOf(c->state().messages), (QStringList{first->msgId(), second->msgId()}));
    EXPECT_TRUE(toast().isEmpty());

    auto confirmed = Handler::handleDelete(*first, c, page_.get(), true);
    ASSERT_TRUE(waitUntil([&] { return DialogUtil::openDialog(page_.get()) != nullptr; }));
    DialogUtil::openDialog(page_.get())->confirmButton()->click();
    run(std::move(confirmed));
    EXPECT_EQ(idsOf(c->state().messages), QStringList{second->msgId()});
    EXPECT_EQ(toast(), QStringLiteral("删除成功"));

    // Without confirmation: no dialog, no toast.
    ToastUtils::currentToast(page_.get())->deleteLater();
    drainEvents();
    run(Handler::handleDelete(*second, c, page_.get(), false));
    EXPECT_TRUE(c->state().messages.isEmpty());
    EXPECT_FALSE(DialogUtil::openDialog(page_.get()));
    EXPECT_TRUE(toast().isEmpty());
}

TEST_F(ChatActionsTest, AQuoteTapLocatesTheQuotedMessage) {
    ChatNotifier* c = chat();
    const std::optional<ChatMessage> quoted = run(c->sendTextMessage(QStringLiteral("one")));
    ASSERT_TRUE(quoted);
    const ChatMessage reply = message(QStringLiteral("r"), MessageType::text, [&](ChatMessageFields& f) {
        f.quoteMessage = QuoteMessage{quoted->msgId(), QStringLiteral("one"), QStringLiteral("Alice"), 1, false};
    });
    // A message without a quote has nothing to locate; the tap is simply ignored.
    Handler::handleQuoteTap(message(QStringLiteral("plain"), MessageType::text, [](ChatMessageFields&) {}), c,
                            page_.get());
    Handler::handleQuoteTap(reply, c, page_.get());
    // The id kept is that of the reply and not of the quoted message: it is where the jump started
    // from.
    ASSERT_TRUE(waitUntil([&] { return c->state().originMessageId == QStringLiteral("r"); }));
}

// ---- picking and sending ----

TEST_F(ChatActionsTest, ThePickerIsAFileDialogOpenedWithoutANestedLoop) {
    // Removes the fixture's picker, which brings back the real file dialog.
    Handler::setFilePicker(nullptr);
    const QString path = file(QStringLiteral("X.BAT"));
    // Started without running it to the end, so that the test can operate the dialog meanwhile.
    // Both callbacks are left empty, which the handler has to put up with.
    auto sending = Handler::handleSendFile(page_.get(), chat(), {}, {});
    QFileDialog* dialog = nullptr;
    // The dialog is found as a child of the page, so it has to be created with the page as its
    // parent.
    ASSERT_TRUE(waitUntil([&] { return (dialog = page_->findChild<QFileDialog*>()) && dialog->isVisible(); }));
    EXPECT_EQ(dialog->fileMode(), QFileDialog::ExistingFile);
    EXPECT_EQ(dialog->windowModality(), Qt::WindowModal);
    dialog->selectFile(path);
    // Called by name because accept is protected in QFileDialog.
    QMetaObject::invokeMethod(dialog, "accept");
    run(std::move(sending));
    // The refusal names the extension of the chosen file, which shows that the pick got from the
    // dialog to the handler.
    EXPECT_EQ(toast(), QStringLiteral("不支持的文件类型: bat"));
    EXPECT_TRUE(Handler::nameFilter(Handler::PickKind::image).contains(QStringLiteral("*.jpg")));
    EXPECT_TRUE(Handler::nameFilter(Handler::PickKind::video).contains(QStringLiteral("*.mp4")));
}

TEST_F(ChatActionsTest, AFileOfABlockedTypeIsRefusedByItsLowerCaseExtension) {
    picks_ = {file(QStringLiteral("X.BAT"))};
    int started = 0;
    run(Handler::handleSendFile(page_.get(), chat(), [&] { ++started; }, {}));
    EXPECT_EQ(toast(), QStringLiteral("不支持的文件类型: bat"));
    // The type is checked before the start callback, so a refused file never counts as a started
    // send.
    EXPECT_EQ(started, 0);
    EXPECT_TRUE(chat()->state().messages.isEmpty());
    EXPECT_EQ(pickedKinds_, QList<Handler::PickKind>{Handler::PickKind::file});
    // A name without a dot gets a text of its own, and of several extensions only the last counts,
    // in lower case: "a.tar.GZ" gives "gz".
    EXPECT_EQ(Handler::refusedExtension(QStringLiteral("noext")), QStringLiteral("无扩展名"));
    EXPECT_EQ(Handler::refusedExtension(QStringLiteral("a.tar.GZ")), QStringLiteral("gz"));

    // Nothing picked: nothing happens.
    run(Handler::handleSendFile(page_.get(), chat(), [&] { ++started; }, {}));
    EXPECT_EQ(started, 0);
}

TEST_F(ChatActionsTest, AFileSendReleasesThePickerAsSoonAsItStarted) {
    picks_ = {file(QStringLiteral("notes.txt"), QByteArray(300, 'n'))};
    ChatNotifier* c = chat();
    QStringList order;
    // Counts the upload requests the test server has seen so far, so the start callback can note
    // how many there were when it ran.
    auto uploadRequests = [this] {
        int n = 0;
        for (const auto& request : api_.seen()) n += request.url.path().startsWith(QStringLiteral("/api/files"));
        return n;
    };
    auto sending = Handler::handleSendFile(
        page_.get(), c, [&] { order << QStringLiteral("started:") + QString::number(uploadRequests()); },
        [&] { order << QStringLiteral("scrolled"); });
    run(std::move(sending));
    // The page got its picker back before the upload was asked for, and the
    // scroll came after the send.
    EXPECT_EQ(order, (QStringList{QStringLiteral("started:0"), QStringLiteral("scrolled")}));
    // Shows that the zero noted at the start means "not yet": an upload was in fact requested
    // afterwards.
    EXPECT_GE(uploadRequests(), 1);
    ASSERT_EQ(c->state().messages.size(), 1);
    EXPECT_EQ(c->state().messages.first().fileName(), QStringLiteral("notes.txt"));
}

TEST_F(ChatActionsTest, ATooLargeImageOpensNoEditorAndAnEmptyAnswerSendsNothing) {
    QList<QString> editorArgs;
    // Opens no real editor: it keeps the arguments and reports success, so the window counts as
    // open until a result is delivered.
    DesktopWindowManager::registerWindowKind(WindowType::imageEditor, [&editorArgs](Engine* e) -> QCoro::Task<bool> {
        editorArgs.append(e->arguments());
        co_return true;
    });
    AppConfig config = AppConfig::instance();
    config.defaultUploadLimit = 1000;
    AppConfig::replace(config);
    // One byte over the limit of 1000. The content is no real picture, so the refusal has to come
    // from the size alone.
    const QString big = file(QStringLiteral("big.png"), QByteArray(1001, 'b'));
    picks_ = {big};
    int afterSend = 0;
    run(Handler::pickAndSendImage(page_.get(), QStringLiteral("c2c_bob"), [&] { ++afterSend; }, {}, std::nullopt,
                                  container_.get()));
    EXPECT_TRUE(DesktopWindowManager::instance().openImageEditors().isEmpty());
    EXPECT_TRUE(toast().startsWith(QStringLiteral("文件大小超过限制")));

    // A small plain picture stays below the limit and goes on to the editor.
    picks_ = {picture(QStringLiteral("small.png"))};
    run(Handler::pickAndSendImage(page_.get(), QStringLiteral("c2c_bob"), [&] { ++afterSend; }, {}, std::nullopt,
                                  container_.get()));
    // The call above has already returned while the editor is still open, so sending hangs on the
    // editor's later result and not on this call.
    ASSERT_TRUE(waitUntil([&] { return editorArgs.size() == 1; }));
    EXPECT_EQ(QJsonDocument::fromJson(editorArgs.first().toUtf8()).object().value("imagePath").toString(),
              dir_.filePath(QStringLiteral("small.png")));
    const QStringList editors = DesktopWindowManager::instance().openImageEditors();
    ASSERT_EQ(editors.size(), 1);
    // No result means the editor was closed without finishing: it is taken off the list, and
    // neither a message nor the after-send callback follows.
    EXPECT_TRUE(DesktopWindowManager::instance().deliverImageEditorResult(editors.first(), std::nullopt));
    drainEvents();
    EXPECT_TRUE(DesktopWindowManager::instance().openImageEditors().isEmpty());
    EXPECT_EQ(afterSend, 0);
    EXPECT_TRUE(chat()->state().messages.isEmpty());
}

TEST_F(ChatActionsTest, TheEditorsDoneSendsTheEditedImageWithTheQuote) {
    // The result now travels from the editor's window to the main window by itself, so the main
    // window needs its own method handler instead of a delivery by hand.
    DesktopWindowManager::setCustomMethodHandler(main_, mainWindowMethodHandler(*container_));
    // Turns null when the editor is deleted, which the last check of this test relies on.
    QPointer<ImageEditorApp> app;
    DesktopWindowManager::registerWindowKind(WindowType::imageEditor, [&app](Engine* e) -> QCoro::Task<bool> {
        WindowControllerExtension::doCustomInitialize(WindowController::of(*e));
        app = new ImageEditorApp(
            QJsonDocument::fromJson(e->arguments().toUtf8()).object().value(QStringLiteral("imagePath")).toString());
        e->setRoot(app);
        e->show();
        co_return true;
    });
    const QuoteMessage quote{QStringLiteral("q1"), QStringLiteral("look"), QStringLiteral("Bob"), 1, false};
    picks_ = {picture(QStringLiteral("photo.png"), 120, 80)};
    int afterSend = 0;
    int scrolled = 0;
    run(Handler::pickAndSendImage(page_.get(), QStringLiteral("c2c_bob"), [&] { ++afterSend; }, [&] { ++scrolled; },
                                  quote, container_.get()));
    EXPECT_EQ(pickedKinds_, QList<Handler::PickKind>{Handler::PickKind::image});
    // The picture loads in the background, so the button is pressed only once the editor has it.
    ASSERT_TRUE(waitUntil([&] { return app && app->editor() && app->editor()->isLoaded(); }, 20000));
    auto* done = app->findChild<QAbstractButton*>(QStringLiteral("editorDone"));
    ASSERT_TRUE(done);
    EXPECT_EQ(done->text(), QStringLiteral("完成"));
    done->click();

    ChatNotifier* c = chat();
    // Waits for the status and not just for the message, which can be in the list before its
    // upload is done.
    ASSERT_TRUE(waitUntil([&] {
        return !c->state().messages.isEmpty() && c->state().messages.last().status() == MessageStatus::sent;
    }, 20000));
    const ChatMessage sent = c->state().messages.last();
    EXPECT_EQ(sent.type(), MessageType::image);
    ASSERT_TRUE(sent.quoteMessage());
    // The quote was given when picking, and has to survive the detour through the editor's window.
    EXPECT_EQ(sent.quoteMessage()->messageID, QStringLiteral("q1"));
    // Each callback ran exactly once for the one picture sent.
    EXPECT_EQ(afterSend, 1);
    EXPECT_EQ(scrolled, 1);
    EXPECT_TRUE(DesktopWindowManager::instance().openImageEditors().isEmpty());
    EXPECT_TRUE(waitUntil([&] { return !app; })) << "the finished editor's window ends with it";
}

// ---- calls ----

TEST_F(ChatActionsTest, ACallNeedsATwoWayFriendship) {
    devserver::FriendStore friends(*core_);
    ASSERT_TRUE(friends.add(QStringLiteral("alice"), QStringLiteral("dave")));  // dave does not list alice
    ChatNotifier* dave = chat(QStringLiteral("c2c_dave"));
    // The friendship goes only one way, so no call is tried: a custom message appears in the chat
    // instead, without a toast.
    run(Handler::handleVoiceCall(page_.get(), dave, QStringLiteral("dave")));
    ASSERT_EQ(dave->state().messages.size(), 1);
    EXPECT_EQ(dave->state().messages.first().type(), MessageType::custom);
    EXPECT_TRUE(toast().isEmpty());
    EXPECT_FALSE(AuthNotifier::isCallActive);

    for (bool video : {false, true}) {
        // Replaces the toast first; otherwise the second round could pass on the text left by the
        // first.
        ToastUtils::showCenterToast(page_.get(), QStringLiteral("-"));
        run(video ? Handler::handleVideoCall(page_.get(), chat(), QStringLiteral("bob"))
                  : Handler::handleVoiceCall(page_.get(), chat(), QStringLiteral("bob")));
        EXPECT_EQ(toast(), QStringLiteral("暂不支持音视频通话")) << video;
        EXPECT_FALSE(AuthNotifier::isCallActive);
    }
    // With bob the friendship check passes and the launcher refuses, so there is only the toast
    // and no message in the chat.
    EXPECT_TRUE(chat()->state().messages.isEmpty());
}

}  // namespace
}  // namespace velora::test
