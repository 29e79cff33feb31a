/*
 * Carries out the chat page's message and attachment actions as coroutines that pick, check, send,
 * copy, delete or call, and report through toasts. Widgets, notifiers and the provider container
 * are held as QPointers across waits, because they can be destroyed while a dialog, download or
 * send is pending; the code tests them again before further use. Picture, video and file sending
 * share one path: pickFile, then the size limit, then the chat's notifier. Voice and video calls
 * both run through startCall, which also sets the shared call-active flag.
 */
#include "features/chat/presentation/utils/chat_actions_handler.h"

#include "im/im_managers/friendship_manager.h"
#include "features/auth/presentation/providers/auth_provider.h"
#include "features/call/application/call_peer_heartbeat.h"
#include "features/call/application/desktop_call_page_config.h"
#include "features/call/application/desktop_call_window_launcher.h"
#include "domain/chat/im_codes.h"
#include "domain/chat/local_message_data.h"
#include "domain/chat/media_item.h"
#include "features/chat/presentation/providers/chat_provider.h"
#include "features/chat/presentation/utils/clipboard_markers.h"
#include "features/chat/presentation/utils/rich_clipboard.h"
#include "features/chat/presentation/widgets/shared_widgets/text_selection_record.h"
#include "platform/logging/log_util.h"
#include "platform/state/provider_container.h"
#include "shared/media/file_upload_util.h"
#include "shared/media/media_storage_service.h"
#include "shared/media/upload_limit_config.h"
#include "shared/services/desktop_window_manager.h"
#include "shared/services/global_audio_player.h"
#include "shared/services/host_clipboard.h"
#include "shared/utils/file_picker.h"
#include "shared/utils/dialog_util.h"
#include "shared/utils/toast_utils.h"

#include <QFileInfo>
#include <QUrl>


namespace velora {

namespace {
// Holds the replacement picker in a function-local static. It starts as an empty std::function,
// which tests false, so pickFile shows the real dialog until one is set.
ChatActionsHandler::FilePicker& filePickerOverride() {
    static ChatActionsHandler::FilePicker picker;
    return picker;
}

// The QPointer turns null once its widget is destroyed, so a message that arrives after the page
// has closed is dropped and callers need no check of their own.
void toast(const QPointer<QWidget>& context, const QString& text) {
    if (context) ToastUtils::showCenterToast(context, text);
}

// The text a copy of a plain message takes: a voice transcript, else the
// text selected inside the bubble, else the whole text.
std::optional<QString> copyText(const ChatMessage& message, QWidget* context) {
    // A voice message whose transcript is missing, empty or still the loading marker falls through
    // to the selection and then to its text, so the marker itself is never copied as a transcript.
    if (message.type() == MessageType::sound) {
        const std::optional<QString> transcript = message.localMessageData().voiceText;
        if (transcript && !transcript->isEmpty() && *transcript != QStringView(voiceTextLoadingMarker))
            return transcript;
    }
    if (TextSelectionRecord* record = TextSelectionRecord::of(context)) {
        const std::optional<QString> selected = record->selectedTextFor(message.msgId());
        if (selected && !selected->isEmpty()) return selected;
    }
    return message.text();
}

}  // namespace

void ChatActionsHandler::setFilePicker(FilePicker picker) { filePickerOverride() = std::move(picker); }

QString ChatActionsHandler::nameFilter(PickKind kind) {
    switch (kind) {
    case PickKind::image:
        return QStringLiteral("图片 (*.png *.jpg *.jpeg *.gif)");
    case PickKind::video:
        return QStringLiteral("视频 (*.mp4 *.mov *.avi *.mkv *.wmv *.flv *.webm *.m4v)");
    case PickKind::file:
        break;
    }
    return {};
}

// "Report.PDF" gives "pdf" and "archive.tar.gz" gives "gz", since only the last dot counts.
// "README" has no dot and gets the fixed label, while "notes." gives an empty string.
QString ChatActionsHandler::refusedExtension(const QString& fileName) {
    const qsizetype dot = fileName.lastIndexOf(QLatin1Char('.'));
    return dot < 0 ? QStringLiteral("无扩展名") : fileName.mid(dot + 1).toLower();
}

// `context` is a raw pointer here, so the dialog path reads it only before the first wait. Code
// added after a co_await must not touch it.
QCoro::Task<std::optional<QString>> ChatActionsHandler::pickFile(QWidget* context, PickKind kind) {
    if (filePickerOverride()) {
        std::optional<QString> picked = co_await filePickerOverride()(context, kind);
        co_return picked;
    }
    const QString title = kind == PickKind::image   ? QStringLiteral("选择图片")
                          : kind == PickKind::video ? QStringLiteral("选择视频")
                                                    : QStringLiteral("选择文件");
    const QStringList chosen =
        co_await pickExistingFiles(context ? context->window() : nullptr, title, nameFilter(kind), false,
                                  kind == PickKind::image ? PickerFolder::pictures : PickerFolder::files);
    // A cancelled dialog arrives as an empty list and becomes nullopt, on which the senders end
    // without a toast.
    if (chosen.isEmpty()) co_return std::nullopt;
    co_return chosen.first();
}

// The message is taken by value because the coroutine can outlive the caller's copy. The order of
// the branches matters: a picture is handled first, then rich text, and only what remains is
// copied as plain text.
QCoro::Task<> ChatActionsHandler::handleCopy(ChatMessage message, QPointer<QWidget> context) {
    if (message.type() == MessageType::image) {
        co_await copyImage(message, context);
        co_return;
    }
    if (message.richTextPieces() && !message.richTextPieces()->isEmpty()) {
        const RichClipboard::Result result = co_await RichClipboard::copy(message, context);
        // A superseded copy ends silently. Of the other results only nothingToCopy is shown as a
        // refusal, so a value added to the enum would be announced as copied unless it is handled
        // here.
        if (result == RichClipboard::Result::superseded) co_return;
        toast(context, result == RichClipboard::Result::nothingToCopy ? QStringLiteral("无法复制此消息")
                                                                       : QStringLiteral("已复制"));
        co_return;
    }
    const std::optional<QString> text = copyText(message, context);
    if (!text || text->isEmpty()) {
        toast(context, QStringLiteral("无法复制此消息"));
        co_return;
    }
    ClipboardMarkers::writePlainText(*text);
    toast(context, QStringLiteral("已复制"));
}

QCoro::Task<> ChatActionsHandler::copyImage(ChatMessage message, QPointer<QWidget> context) {
    // Obtained before anything can suspend, while `context` is as the caller passed it; the
    // download below may outlast the widget.
    const HostClipboard clipboard = HostClipboard::of(context.data());
    const QString url = message.imageUrl().value_or(QString());
    // Sources are tried in order: the stored picture, a download, then the message's own path. A
    // later one is used only while `file` is still empty.
    std::optional<QString> file = MediaStorageService::getImagePath(mediaKeyOf(message), message.timestamp());
    if (!file && !url.isEmpty()) {
        const QString scheme = QUrl(url).scheme().toLower();
        // Only a remote address is fetched: a bare path is a local file,
        // which only a message of this device may name.
        if (scheme == QLatin1String("http") || scheme == QLatin1String("https"))
            file = co_await MediaStorageService::downloadImage(mediaKeyOf(message), message.timestamp(), url);
    }
    if (!file && message.isFromThisDevice() && !url.isEmpty() && QFileInfo(url).isFile()) file = url;
    // Checks the path whichever source gave it, so a stored or downloaded path with no file behind
    // it ends in the same toast as no path at all.
    if (!file || !QFileInfo(*file).isFile()) {
        toast(context, QStringLiteral("图片不存在"));
        co_return;
    }
    const Outcome written = co_await clipboard.writeImage(*file);
    if (!written.ok) {
        Log::e(QStringLiteral("复制图片失败: ") + written.message);
        toast(context, QStringLiteral("复制图片失败"));
        co_return;
    }
    toast(context, QStringLiteral("已复制图片"));
}

void ChatActionsHandler::handleQuote(const ChatMessage& message, const std::function<void()>& onQuote) {
    Log::i(QStringLiteral("引用消息: ") + message.msgId());
    if (onQuote) onQuote();
}

void ChatActionsHandler::handleReedit(const ChatMessage& message, const std::function<void()>& onReedit,
                                      QWidget* context) {
    Log::i(QStringLiteral("重新编辑消息: ") + message.msgId());
    if (message.type() != MessageType::text) {
        toast(context, QStringLiteral("只能重新编辑文本消息"));
        return;
    }
    // Absent text and empty text are treated alike, so the callback runs only when there is
    // something to put back.
    if (message.text().value_or(QString()).isEmpty()) {
        toast(context, QStringLiteral("无法获取消息内容"));
        return;
    }
    if (onReedit) onReedit();
}

QCoro::Task<> ChatActionsHandler::handleDelete(ChatMessage message, QPointer<ChatNotifier> notifier,
                                               QPointer<QWidget> context, bool needConfirm) {
    if (!notifier) co_return;
    // The silent path needs only the notifier: it works without a widget and ignores the result of
    // the deletion.
    if (!needConfirm) {
        co_await notifier->deleteMessage(message.msgId());
        co_return;
    }
    // With no widget to show the confirmation over, nothing is deleted.
    if (!context) co_return;
    const std::optional<bool> confirmed = co_await DialogUtil::showConfirmDialog(
        context, QStringLiteral("删除消息"), QStringLiteral("确定要删除这条消息吗？"), QStringLiteral("删除"), true);
    // A dialog closed without an answer counts as a refusal. Both pointers are tested again
    // because the page or the chat may have gone while the dialog was open.
    if (!confirmed.value_or(false) || !context || !notifier) co_return;
    const bool deleted = co_await notifier->deleteMessage(message.msgId());
    toast(context, deleted ? QStringLiteral("删除成功") : QStringLiteral("删除失败，请重试"));
}

void ChatActionsHandler::handleQuoteTap(const ChatMessage& message, ChatNotifier* notifier, QWidget* context) {
    if (!message.quoteMessage() || !notifier) return;
    // Copied out because `message` is a reference that may be gone by the time the lookup below
    // resumes.
    const QuoteMessage quote = *message.quoteMessage();
    Log::i(QStringLiteral("点击引用: quotedId=") + quote.messageID + QStringLiteral(", messageId=") + message.msgId());
    // The lambda captures nothing on purpose. Parameters are copied into the coroutine's frame,
    // whereas captures would live in the temporary lambda, which is destroyed at the end of this
    // statement while the coroutine may still be suspended. The returned task is not kept; a QCoro
    // task starts at once and runs on without its handle.
    [](QuoteMessage quote, QString originID, QPointer<ChatNotifier> notifier,
       QPointer<QWidget> context) -> QCoro::Task<> {
        const bool canLocate = co_await notifier->canStartQuoteLocate(quote);
        if (!canLocate || !context || !notifier) co_return;
        notifier->locateQuoteMessage(quote.messageID, originID);
    }(quote, message.msgId(), QPointer<ChatNotifier>(notifier), QPointer<QWidget>(context));
}

QCoro::Task<> ChatActionsHandler::pickAndSendImage(QPointer<QWidget> context, QString conversationID,
                                                   std::function<void()> afterSend,
                                                   std::function<void()> scrollToBottom,
                                                   std::optional<QuoteMessage> quote,
                                                   QPointer<ProviderContainer> container) {
    const std::optional<QString> path = co_await pickFile(context, PickKind::image);
    if (!path) co_return;
    // The limit is checked on the picked file, before the editor opens, so a refused picture never
    // reaches editing.
    const bool allowed = co_await UploadLimitConfig::validateFileSize(*path, QStringLiteral("image"), context);
    if (!allowed) co_return;

    // This editor's own destination: the chat, the quote and the send of this pick.
    DesktopWindowManager::ImageEditorResult onResult = [conversationID, afterSend, scrollToBottom, quote,
                                                        container](std::optional<QString> editedPath) {
        // No path or an empty one means there is nothing to send, and then neither callback runs.
        // The container is tested here because the answer may come long after the page that
        // started the pick has gone.
        if (!editedPath || editedPath->isEmpty() || !container) return;
        // The send runs on by itself; the bubble shows its outcome.
        container->read(chatProvider, conversationID)->sendImageMessage(*editedPath, quote);
        if (scrollToBottom) scrollToBottom();
        if (afterSend) afterSend();
    };
    auto opening = DesktopWindowManager::instance().openImageEditor(*path, std::move(onResult));
    co_await opening;
}

// Unlike the picture path, this one waits for the send, so `scrollToBottom` runs after it has
// finished, whatever its result.
QCoro::Task<> ChatActionsHandler::pickAndSendVideo(QPointer<QWidget> context, QString conversationID,
                                                   std::function<void()> scrollToBottom,
                                                   QPointer<ProviderContainer> container) {
    const std::optional<QString> path = co_await pickFile(context, PickKind::video);
    if (!path) co_return;
    const bool allowed = co_await UploadLimitConfig::validateFileSize(*path, QStringLiteral("video"), context);
    // The notifier is looked up only now, by conversation id, so no chat pointer has to survive
    // the picker and the size check.
    if (!allowed || !container) co_return;
    co_await container->read(chatProvider, conversationID)->sendVideoMessage(*path);
    if (scrollToBottom) scrollToBottom();
}

QCoro::Task<> ChatActionsHandler::handleSendFile(QPointer<QWidget> context, QPointer<ChatNotifier> notifier,
                                                 std::function<void()> onStarted,
                                                 std::function<void()> scrollToBottom) {
    const std::optional<QString> path = co_await pickFile(context, PickKind::file);
    if (!path) co_return;
    // A path that ends in a slash has an empty file name, which is refused here.
    const QString name = QFileInfo(*path).fileName();
    if (name.isEmpty()) {
        toast(context, QStringLiteral("文件选择无效"));
        co_return;
    }
    // The type is judged by name alone, before the size check, so a blocked file gets the type
    // toast even if it is also too large.
    if (FileUploadUtil::isFileTypeBlocked(name)) {
        toast(context, QStringLiteral("不支持的文件类型: ") + refusedExtension(name));
        co_return;
    }
    const bool allowed = co_await UploadLimitConfig::validateFileSize(*path, QStringLiteral("file"), context);
    if (!allowed) co_return;
    // Read after the last wait before sending, so the existence test and the size handed to the
    // notifier describe the file as it is now, not as it was when picked.
    const QFileInfo info(*path);
    if (!info.isFile()) {
        Log::e(QStringLiteral("发送文件失败: 文件不存在 ") + *path);
        toast(context, QStringLiteral("发送文件失败: ") + QStringLiteral("文件不存在"));
        co_return;
    }
    if (!context || !notifier) co_return;
    // The task starts on this call and is kept rather than awaited at once, which lets `onStarted`
    // run between the start of the send and its end.
    auto sending = notifier->sendFileMessage(name, *path, info.size());
    // The page may pick the next file while this one uploads.
    if (onStarted) onStarted();
    co_await std::move(sending);
    if (scrollToBottom) scrollToBottom();
}

// Not a coroutine itself: it hands its arguments on and returns startCall's task, so they live in
// that frame.
QCoro::Task<> ChatActionsHandler::handleVoiceCall(QPointer<QWidget> context, QPointer<ChatNotifier> notifier,
                                                  QString userID) {
    return startCall(std::move(context), std::move(notifier), std::move(userID), false);
}

QCoro::Task<> ChatActionsHandler::handleVideoCall(QPointer<QWidget> context, QPointer<ChatNotifier> notifier,
                                                  QString userID) {
    return startCall(std::move(context), std::move(notifier), std::move(userID), true);
}

// The friendship check comes before any side effect, so a refused call leaves the audio player and
// the call-active flag as they were.
QCoro::Task<> ChatActionsHandler::startCall(QPointer<QWidget> context, QPointer<ChatNotifier> notifier,
                                            QString userID, bool isVideo) {
    const QString kind = isVideo ? QStringLiteral("视频") : QStringLiteral("语音");
    Log::i(QStringLiteral("发起") + kind + QStringLiteral("通话: ") + userID);
    const bool mutual = co_await FriendshipManager::checkFriendship(userID, true);
    if (!mutual) {
        Log::i(QStringLiteral("非双向好友，发送通话受限提示: ") + userID);
        // The notifier is needed only for this notice; a call that is allowed goes ahead even if
        // the chat has closed meanwhile.
        if (notifier) co_await notifier->sendCallBlockedMessage(isVideo);
        co_return;
    }
    // Only a voice call stops playback at this point; a video call goes straight on to the launch.
    if (!isVideo) co_await GlobalAudioPlayer::stop();
    // Set before the launch is awaited, so code that runs during the wait already sees a call in
    // progress. A successful launch leaves it true on return; only the failure path below resets
    // it.
    AuthNotifier::isCallActive = true;
    const Outcome launched = co_await DesktopCallWindowLauncher::launchOutgoingCall(userID, isVideo);
    if (launched.ok) co_return;
    AuthNotifier::isCallActive = false;
    CallPeerHeartbeat::stop();
    // The log keeps the raw message, while the toast shows the text that toDisplayErrorMessage
    // makes of it.
    Log::e(QStringLiteral("发起") + kind + QStringLiteral("通话失败: ") + launched.message);
    toast(context, DesktopCallPageConfig::toDisplayErrorMessage(launched.message));
}

}  // namespace velora
