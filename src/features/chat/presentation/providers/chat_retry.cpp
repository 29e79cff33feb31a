// Sending failed messages again: texts and images the service knows are
// resent in place; everything else goes out anew and the failed bubble
// leaves once the new send answered.
#include "features/chat/presentation/providers/chat_provider.h"

#include "im/im_managers/message_manager.h"
#include "domain/chat/file_message_payload.h"
#include "domain/chat/payload_json.h"
#include "domain/chat/rich_text_message.h"
#include "domain/chat/upload_payload_keys.h"
#include "domain/chat/im_codes.h"
#include "domain/chat/temp_message_id.h"
#include "features/chat/presentation/providers/chat_message_rules.h"
#include "platform/async/liveness.h"
#include "platform/chat_sdk/sdk_codes.h"
#include "platform/logging/log_util.h"

#include <QFileInfo>

#include <algorithm>

namespace velora {

namespace {

// Failed messages go out again along a path chosen by their id. Under a service id, the SDK
// resends the message it stored, and a message whose media was still to come goes on to its
// upload. Under a temporary id, or when the SDK holds no failed record, the ordinary send methods
// make a new message and the old bubble is dropped afterwards. The coroutines take their arguments
// by value because these must outlive the waits, and after a send they check a CallGuard before
// they use the notifier again.
const QString kLog = QStringLiteral("[Chat] ");

bool isBlank(const std::optional<QString>& text) { return !text || text->isEmpty(); }

// A download URL, not a file of this device.
bool isRemote(const QString& location) { return location.startsWith(QLatin1String("http")); }

// A placeholder whose media its sender has still to upload (file, video, rich text).
bool isUploadPlaceholder(const SdkMessage& sdk) {
    const ChatMessage message = ChatMessage::fromSdkMessage(sdk);
    if (!message.customData()) return false;
    const std::optional<QString> kind = parseCustomSubType(message.customData());
    const std::optional<QJsonObject> payload = customPayload(*message.customData());
    // Custom data without a sub-type or a readable payload cannot say that an upload is due, so
    // the message counts as an ordinary one.
    if (!kind || !payload) return false;
    // The sub-type alone is not enough: the mark must be set too. A missing or non-boolean value
    // reads as false. Rich text carries its mark under another key than files and videos do.
    if (*kind == QLatin1String("richText")) return payload->value(QStringView(pendingKey)).toBool(false);
    if (*kind == QLatin1String("file") || *kind == QLatin1String("video"))
        return payload->value(QStringView(uploadingKey)).toBool(false);
    return false;
}

}  // namespace

// Returns a copy, not a pointer into the list, so callers can keep it across a wait while the list
// is replaced under them.
std::optional<ChatMessage> ChatNotifier::listedMessage(const QString& msgID) const {
    const QList<ChatMessage>& listed = state().messages;
    const auto it = std::find_if(listed.cbegin(), listed.cend(), [&msgID](const ChatMessage& m) { return m.msgId() == msgID; });
    if (it == listed.cend()) return std::nullopt;
    return *it;
}

void ChatNotifier::removeMessageById(const QString& msgID) {
    if (msgID.isEmpty()) return;
    QList<ChatMessage> messages = state().messages;
    // removeIf returns how many messages it took out; with none, the state is not set again for an
    // unchanged list.
    if (messages.removeIf([&msgID](const ChatMessage& m) { return m.msgId() == msgID; }) == 0) return;
    setState(state().copyWith({.messages = messages}));
}

// An id that is not listed gives an empty result. Name and size are filled in whoever sent the
// message, but the path only for a message from this device, so callers have to test the path
// before they upload.
ChatNotifier::LocalFile ChatNotifier::getLocalFilePath(const QString& msgID, LocalFileKind kind) const {
    const std::optional<ChatMessage> message = listedMessage(msgID);
    if (!message) return {};
    LocalFile found{message->fileName(), std::nullopt, message->fileSize()};
    // Binding a reference is fine here: the message is a local copy that lives to the end of the
    // method.
    const std::optional<QString>& location = kind == LocalFileKind::file ? message->fileUrl() : message->videoUrl();
    // Only the user's own message names a file of this device; a peer's
    // payload never picks a file to upload.
    if (message->isFromThisDevice() && !isBlank(location) && !isRemote(*location)) found.path = location;
    // A placeholder sent from here names no location: its path lives in this
    // device's local data.
    if (!found.path && message->isFromThisDevice()) found.path = localFilePathOf(message->localCustomData());
    return found;
}

// Resends under the same id, so the bubble stays where it is and no replaced attempt has to be
// dropped. The result is empty when nothing was sent or the notifier went away during a wait.
QCoro::Task<std::optional<ChatMessage>> ChatNotifier::retryNativeMessage(QString msgID) {
    if (msgID.isEmpty()) {
        Log::w(kLog + QStringLiteral("nothing to retry: no message id"));
        co_return std::nullopt;
    }
    if (isTempMessageId(msgID)) {
        std::optional<ChatMessage> sent = co_await retryTempNativeMessage(msgID);
        co_return sent;
    }
    const CallGuard guard(this);
    // Looked up before the bubble changes to sending: a message the SDK does not know keeps the
    // status it has.
    const std::optional<SdkMessage> found = co_await MessageManager::findSdkMessageById(msgID);
    if (!guard) co_return std::nullopt;
    if (!found) {
        Log::w(kLog + QStringLiteral("retry of ") + msgID + QStringLiteral(": not found in the SDK"));
        co_return std::nullopt;
    }
    updateMessageStatusAndProgress(msgID, MessageStatus::sending);
    const SdkResult<SdkMessage> resent = co_await MessageManager::reSendMessage(msgID);
    if (!guard) co_return std::nullopt;
    // Code 0 without a message counts as a failure too, since there is no record to show. In that
    // case localCustomInt stays unset, so a code of 0 is never stored as the reason of a failure.
    if (resent.code != 0 || !resent.data) {
        ImMessageStatusUpdate failed;
        failed.status = MessageStatus::failed;
        if (resent.code != 0) failed.localCustomInt = resent.code;
        failed.trueId = msgID;
        updateMessageStatus(msgID, failed);
        Log::w(kLog + QStringLiteral("retry of ") + msgID + QStringLiteral(" failed: code=") +
               QString::number(resent.code) + QLatin1Char(' ') + resent.desc);
        co_return std::nullopt;
    }
    // For a placeholder, a successful resend has only brought the record to the service; its media
    // is still on this device. Marking it sent here would end the retry before the upload.
    if (isUploadPlaceholder(*resent.data)) {
        std::optional<ChatMessage> sent = co_await continuePlaceholder(*resent.data);
        co_return sent;
    }
    ImMessageStatusUpdate sent;
    sent.newMsg = ChatMessage::fromSdkMessage(*resent.data);
    updateMessageStatus(msgID, sent);
    co_return sent.newMsg;
}

// Takes a placeholder that was just resent and uploads what its local data still names. The
// notifier is not used after the waits in here, so no CallGuard is needed.
QCoro::Task<std::optional<ChatMessage>> ChatNotifier::continuePlaceholder(SdkMessage placeholder) {
    const QString id = placeholder.msgID;
    const ChatMessage listed = ChatMessage::fromSdkMessage(placeholder);
    ImMessageStatusUpdate placed;
    // The resent record comes back from a successful send, but the bubble has to show sending
    // until the upload is through, hence the changed status.
    placed.newMsg = listed.copyWith({.status = MessageStatus::sending});
    updateMessageStatus(id, placed);
    // The id is entered as an active upload, and its progress set to 0, before the first wait, so
    // both are in place when the upload starts.
    activeCosUploads().insert(id);
    locallyInitiatedMsgIds().insert(id);
    setUploadProgress(id, 0);
    const std::optional<QString> kind = parseCustomSubType(listed.customData());
    const std::optional<QString> localPath = localFilePathOf(placeholder.localCustomData);
    std::optional<ChatMessage> sent;
    if (kind == QLatin1String("file") && localPath) {
        // Without a name in the payload, the last part of the path serves: "/docs/a/report.pdf"
        // gives "report.pdf". An unknown size goes on as 0.
        const QString name = listed.fileName().value_or(localPath->section(QLatin1Char('/'), -1));
        const QString path = *localPath;
        sent = co_await uploadFilePlaceholder(placeholder, name, path, listed.fileSize().value_or(0));
    } else if (kind == QLatin1String("video") && localPath) {
        const QString path = *localPath;
        const std::optional<QString> noCover;
        sent = co_await uploadVideoPlaceholder(placeholder, path, noCover);
    } else if (const std::optional<RichTextMessage> rich = localRichTextOf(placeholder.localCustomData);
               kind == QLatin1String("richText") && rich) {
        const RichTextMessage composed = *rich;
        sent = co_await uploadRichTextPlaceholder(placeholder, composed);
    } else {
        // Reached for an unknown kind, and also for a file or video without a local path or a rich
        // text whose local copy cannot be read. The bubble was set to sending above, so it has to
        // be marked failed here.
        Log::w(kLog + QStringLiteral("retry of ") + id + QStringLiteral(": nothing of its media is kept here"));
        co_await markMessageCosUploadFailed(id);
    }
    co_return sent;
}

// Nothing is stored in the SDK under a temporary id, so the listed bubble is the only source of
// what to send. It is copied first, because the list may change during the send.
QCoro::Task<std::optional<ChatMessage>> ChatNotifier::retryTempNativeMessage(QString tempID) {
    const std::optional<ChatMessage> old = listedMessage(tempID);
    if (!old) {
        Log::w(kLog + QStringLiteral("retry of ") + tempID + QStringLiteral(": not listed"));
        co_return std::nullopt;
    }
    updateMessageStatusAndProgress(tempID, MessageStatus::sending);
    // Sent anew as plain text or a plain image: mentions and quotes stay behind.
    const CallGuard guard(this);
    std::optional<ChatMessage> sent;
    // Tells a send that failed from one that was never made. After a failed send the old bubble is
    // dropped, as the new one shows the failure; without a send the old bubble is all there is and
    // must stay.
    bool attempted = true;
    if (old->type() == MessageType::text && !isBlank(old->text())) {
        const QString text = *old->text();
        sent = co_await sendTextMessage(text);
    } else if (old->type() == MessageType::image && !isBlank(old->imageUrl())) {
        const QString path = *old->imageUrl();
        const std::optional<QuoteMessage> noQuote;
        sent = co_await sendImageMessage(path, noQuote);
    } else {
        attempted = false;
    }
    if (!guard) co_return std::nullopt;
    // The new attempt shows its own bubble, sent or failed.
    if (attempted) co_await dropReplacedAttempt(tempID);
    if (sent) co_return sent;
    // Takes back the sending status set above. With attempted false no wait took place since then,
    // so the notifier is still there.
    if (!attempted) updateMessageStatusAndProgress(tempID, MessageStatus::failed);
    Log::w(kLog + QStringLiteral("retry of ") + tempID + QStringLiteral(" (type ") + QString::number(old->type()) +
           QStringLiteral(") sent nothing"));
    co_return std::nullopt;
}

QCoro::Task<std::optional<ChatMessage>> ChatNotifier::retryVideoMessage(QString msgID) {
    std::optional<ChatMessage> sent = co_await retryUploadMessage(std::move(msgID), LocalFileKind::video);
    co_return sent;
}

QCoro::Task<std::optional<ChatMessage>> ChatNotifier::retryFileMessage(QString msgID) {
    std::optional<ChatMessage> sent = co_await retryUploadMessage(std::move(msgID), LocalFileKind::file);
    co_return sent;
}

// Tries the sources in order: a temporary id is sent anew from its bubble; a message the SDK holds
// as failed is resent in place; for what remains, such as a message that was sent but whose upload
// broke off, the local file goes out as a new message.
QCoro::Task<std::optional<ChatMessage>> ChatNotifier::retryUploadMessage(QString msgID, LocalFileKind kind) {
    const bool video = kind == LocalFileKind::video;
    if (msgID.isEmpty()) {
        Log::w(kLog + QStringLiteral("nothing to retry: no message id"));
        co_return std::nullopt;
    }
    if (isTempMessageId(msgID) && video) {
        std::optional<ChatMessage> sent = co_await retryTempVideoMessage(msgID);
        co_return sent;
    }
    if (isTempMessageId(msgID)) {
        std::optional<ChatMessage> sent = co_await retryTempFileMessage(msgID);
        co_return sent;
    }
    const CallGuard guard(this);
    const bool keptUnsent = co_await isKeptUnsent(msgID);
    if (!guard) co_return std::nullopt;
    if (keptUnsent) {
        std::optional<ChatMessage> sent = co_await retryNativeMessage(msgID);
        co_return sent;
    }
    const LocalFile local = getLocalFilePath(msgID, kind);
    // A video needs only its path, while a file also needs the name it is shown under.
    if (!local.path || (!video && !local.fileName)) {
        Log::w(kLog + QStringLiteral("retry of ") + (video ? QStringLiteral("video ") : QStringLiteral("file ")) + msgID +
               QStringLiteral(": no local file"));
        co_return std::nullopt;
    }
    // An empty name is how resendFromFile tells a video from a file, so a video's name must not be
    // passed on even if it has one.
    const std::optional<QString> fileName = video ? std::nullopt : local.fileName;
    const std::optional<qint64> fileSize = video ? std::nullopt : local.fileSize;
    std::optional<ChatMessage> sent = co_await resendFromFile(msgID, fileName, *local.path, fileSize);
    co_return sent;
}

// Sends a file when fileName is set and a video otherwise. The old message is dropped only after
// the send has answered, whether or not it succeeded.
QCoro::Task<std::optional<ChatMessage>> ChatNotifier::resendFromFile(QString oldID, std::optional<QString> fileName,
                                                                     QString path, std::optional<qint64> fileSize) {
    const CallGuard guard(this);
    // Checked before the send: a missing path or a directory would otherwise cost the old bubble
    // for an attempt that cannot work.
    if (!QFileInfo(path).isFile()) {
        // Cannot be sent again: it stays failed, and so does its marking.
        Log::w(kLog + QStringLiteral("retry of ") + oldID + QStringLiteral(": its file is gone"));
        co_await markMessageCosUploadFailed(oldID);
        co_return std::nullopt;
    }
    std::optional<ChatMessage> sent;
    if (fileName) {
        const QString name = *fileName;
        sent = co_await sendFileMessage(name, path, fileSize.value_or(0));
    } else {
        const std::optional<QString> noCover;
        sent = co_await sendVideoMessage(path, noCover);
    }
    // The send may have gone through all the same; the empty result only says that nobody is left
    // to show it.
    if (!guard) co_return std::nullopt;
    co_await dropReplacedAttempt(oldID);
    co_return sent;
}

QCoro::Task<std::optional<ChatMessage>> ChatNotifier::retryTempVideoMessage(QString tempID) {
    const std::optional<ChatMessage> old = listedMessage(tempID);
    // The path comes from the bubble itself. Without one the method returns early and the bubble
    // stays, still open to another retry.
    if (!old || isBlank(old->videoUrl())) {
        Log::w(kLog + QStringLiteral("retry of ") + tempID + QStringLiteral(": no video to send"));
        co_return std::nullopt;
    }
    const CallGuard guard(this);
    const QString path = *old->videoUrl();
    const std::optional<QString> noCover;
    std::optional<ChatMessage> sent = co_await sendVideoMessage(path, noCover);
    if (!guard) co_return std::nullopt;
    co_await dropReplacedAttempt(tempID);
    if (!sent) Log::w(kLog + QStringLiteral("retry of ") + tempID + QStringLiteral(" failed"));
    co_return sent;
}

QCoro::Task<std::optional<ChatMessage>> ChatNotifier::retryTempFileMessage(QString tempID) {
    const std::optional<ChatMessage> old = listedMessage(tempID);
    if (!old || !old->fileName() || isBlank(old->fileUrl())) {
        Log::w(kLog + QStringLiteral("retry of ") + tempID + QStringLiteral(": no file to send"));
        co_return std::nullopt;
    }
    const CallGuard guard(this);
    const QString name = *old->fileName();
    const QString path = *old->fileUrl();
    std::optional<ChatMessage> sent = co_await sendFileMessage(name, path, old->fileSize().value_or(0));
    if (!guard) co_return std::nullopt;
    co_await dropReplacedAttempt(tempID);
    if (!sent) Log::w(kLog + QStringLiteral("retry of ") + tempID + QStringLiteral(" failed"));
    co_return sent;
}

// A message the SDK does not find gives false, which leads the caller to the local file instead of
// a resend.
QCoro::Task<bool> ChatNotifier::isKeptUnsent(QString msgID) {
    const std::optional<SdkMessage> found = co_await MessageManager::findSdkMessageById(msgID);
    co_return found && found->status == SDK_MSG_STATUS_SEND_FAIL;
}

QCoro::Task<> ChatNotifier::dropReplacedAttempt(QString msgID) {
    // The new attempt shows its own bubble, sent or failed: the old one goes,
    // from this device too, so that it does not come back with the history.
    const QStringList ids{msgID};
    const bool dropped = co_await deleteMessages(ids);
    // A refused delete leaves the list untouched, so the bubble is taken out here; otherwise the
    // old attempt would stand beside the new one.
    if (!dropped) removeMessageById(msgID);
}

}  // namespace velora
