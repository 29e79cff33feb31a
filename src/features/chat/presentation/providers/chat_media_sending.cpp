// Sending media: images the SDK carries itself; videos, files and rich text
// through an upload placeholder; and the failure marking of those placeholders.
#include "features/chat/presentation/providers/chat_provider.h"

#include "im/im_managers/im_sdk.h"
#include "im/im_managers/message_manager.h"
#include "core/storage/user_storage.h"
#include "domain/chat/file_message_payload.h"
#include "domain/chat/im_codes.h"
#include "domain/chat/media_item.h"
#include "domain/chat/payload_json.h"
#include "domain/chat/pending_file_upload.h"
#include "domain/chat/rich_text_message.h"
#include "domain/chat/temp_message_id.h"
#include "domain/chat/upload_payload_keys.h"
#include "domain/chat/video_message_payload.h"
#include "platform/async/liveness.h"
#include "platform/chat_sdk/chat_sdk.h"
#include "platform/clock/clock.h"
#include "platform/logging/log_util.h"
#include "shared/media/file_upload_util.h"
#include "shared/media/file_uploader.h"
#include "shared/media/media_storage_service.h"
#include "shared/media/video_thumbnailer.h"
#include "shared/utils/ordered_json.h"

#include <QFile>
#include <QFileInfo>
#include <QPointer>

#include <algorithm>

namespace velora {

namespace {

// Puts a bubble with a temporary ID into the list before the message goes out, then swaps it for
// what the SDK returns. An image is finished in that one send. For the other kinds a custom
// message without addresses is sent first, adoptPlaceholder moves the bubble to its ID and enters
// that in the shared set of active uploads, the files are uploaded, and finishUploadPlaceholder
// rewrites the message with their addresses. A failed main upload or rewrite ends in
// markMessageCosUploadFailed, while a CallGuard that no longer holds ends the coroutine without
// further changes.
const QString kLog = QStringLiteral("[Chat] ");

// Awaited calls take named values only: g++ 12 destroys temporaries of a
// co_await expression twice.
const std::optional<QString> noOverride;

// A quote travels only in the cloud custom data; none without one.
QString quoteCloudData(const std::optional<QuoteMessage>& quote) {
    if (!quote) return QString();
    return QuoteMessage::createCloudCustomData({.messageID = quote->messageID,
                                                .messageType = quote->messageType,
                                                .senderNickname = quote->senderNickname,
                                                .text = quote->text});
}

// The file's length; none (logged) when it cannot be read.
std::optional<qint64> readFileSize(const QString& path) {
    // A missing path and a directory both count as unreadable. The video send goes on without a
    // length in that case, and its payloads are built with none.
    const QFileInfo info(path);
    if (info.isFile()) return info.size();
    Log::w(kLog + QStringLiteral("length of ") + path + QStringLiteral(" not readable"));
    return std::nullopt;
}

// The cover of a video sent from here: the given image when it exists, else
// a thumbnail of the video; none when that cannot be made.
QCoro::Task<std::optional<QString>> videoCover(QString videoPath, std::optional<QString> coverImagePath) {
    // A given path with no file behind it is not an error; it falls through to the thumbnail as if
    // no cover had been given.
    if (coverImagePath && QFileInfo(*coverImagePath).isFile()) co_return coverImagePath;
    std::optional<QString> made = co_await VideoThumbnailer::instance().thumbnail(videoPath);
    co_return made;
}

const QString kGenericUpload = QStringLiteral("generic");

// Copies the video sent from `videoPath` into the media cache under the key
// `sent` names it by, so that the sender plays it without downloading it:
// by its address once the message names one, else by its id alone.
std::optional<QString> cacheSentVideo(const ChatMessage& sent, const QString& videoPath) {
    return MediaStorageService::saveLocalVideo(videoPath, mediaKeyOf(sent), sent.timestamp());
}

}  // namespace

// Maps the 0 to 100 of one upload onto a part of the bubble's progress: with base 90 and share
// 0.1, a cover at 50 percent shows 90 + 5 = 95. The QPointer matters because an upload can outlive
// this notifier; reports that arrive later find it null and are dropped.
FileUploadUtil::ProgressCallback ChatNotifier::uploadProgressTo(const QString& msgID, int base, double share) {
    const QPointer<ChatNotifier> self(this);
    return [self, msgID, base, share](int percent) {
        if (self) self->setUploadProgress(msgID, base + qRound(percent * share));
    };
}

// On false the temporary bubble has already been settled as failed, and the caller just leaves. On
// true the ID is in the set of active uploads, and it is finishUploadPlaceholder or
// markMessageCosUploadFailed that takes it out again, so the upload has to be carried on to one of
// them.
bool ChatNotifier::adoptPlaceholder(const QString& tempID, const CustomMessageSendResult& placed,
                                    const QString& localData) {
    if (placed.code != 0 || !placed.message || !placed.sdkMessage) {
        // Code 0 without a message or without the SDK's copy is no success either, since there
        // would be nothing to rewrite later. It is passed on as -1, so that it is not taken for a
        // sent message.
        handleMessageSendResult(tempID, MessageSendResult{placed.message, placed.code != 0 ? placed.code : -1});
        clearUploadProgress(tempID);  // a failed bubble shows no upload
        // The refused copy the SDK keeps knows where its files are, to be
        // sent again from them, also after a restart.
        if (placed.message && !isTempMessageId(placed.message->msgId())) {
            auto keeping = updateLocalCustomData(placed.message->msgId(), localData);  // runs on by itself
            Q_UNUSED(keeping);
        }
        return false;
    }
    const QString placeholderID = placed.message->msgId();
    const std::optional<int> keepStatus;
    // From here on the bubble goes by the placeholder's ID. Progress, status and local data are
    // kept under that one, and the temporary ID must not be used for them any more.
    replaceTempMessage(tempID, *placed.message, keepStatus, keepStatus);
    activeCosUploads().insert(placeholderID);
    locallyInitiatedMsgIds().insert(placeholderID);
    return true;
}

// Needs no placeholder, since the upload is part of the SDK's send. Until finishSend settles the
// bubble, its image address is simply the local path.
QCoro::Task<std::optional<ChatMessage>> ChatNotifier::sendImageMessage(QString imagePath,
                                                                       std::optional<QuoteMessage> quoteMessage) {
    clearHighlight();
    const OwnProfile me = ownProfile();
    const QString tempID = nextTempMessageId(TempMessageKind::image);
    const ChatMessage optimistic = ChatMessage::image({.conversationID = conversationID_,
                                                       .imageUrl = imagePath,
                                                       .isSelf = true,
                                                       .msgId = tempID,
                                                       .senderFaceUrl = me.faceUrl,
                                                       .senderID = me.userID,
                                                       .senderNickname = me.nickname,
                                                       .status = MessageStatus::sending,
                                                       .timestamp = Clock::instance().nowSecs()});
    appendOptimistic(optimistic);

    // Read before the first wait, so that the message goes to the receiver or group as it stood
    // when the send began. The one that does not apply becomes an empty string.
    const QString receiver = getReceiver().value_or(QString());
    const QString groupID = getGroupID().value_or(QString());
    const QString nickname = me.nickname.value_or(QString());
    const QString cloudCustomData = quoteCloudData(quoteMessage);
    // Stands before the first co_await and is asked after each one: once it no longer holds,
    // members of this notifier must not be used, so the method leaves without settling the bubble.
    const CallGuard guard(this);
    const QString senderName = co_await getOfflinePushSenderName(me.nickname, me.userID, noOverride, noOverride);
    if (!guard) co_return std::nullopt;
    const MessageSendResult result =
        co_await MessageManager::sendImageMessage(cloudCustomData, groupID, imagePath, receiver, senderName, nickname);
    if (!guard) co_return std::nullopt;
    co_return finishSend(tempID, result);
}

// The payload may name paths of this device, because this message exists in the own list only.
// What peers receive is built separately by each send method.
void ChatNotifier::appendOptimisticCustom(const OwnProfile& me, const QString& tempID, const QJsonObject& payload) {
    const ChatMessage optimistic = ChatMessage::custom({.conversationID = conversationID_,
                                                        .customData = payload,
                                                        .msgId = tempID,
                                                        .senderFaceUrl = me.faceUrl.value_or(QString()),
                                                        .senderID = me.userID,
                                                        .senderNickname = me.nickname.value_or(QString()),
                                                        .timestamp = Clock::instance().nowSecs()});
    appendOptimistic(optimistic);
}

// Gives back the message with its address, or nothing when a step failed or the notifier went away
// meanwhile. The reason for a failure is not returned: it shows in the status of the bubble and in
// the log.
QCoro::Task<std::optional<ChatMessage>> ChatNotifier::sendVideoMessage(QString videoPath,
                                                                       std::optional<QString> coverImagePath) {
    clearHighlight();
    const OwnProfile me = ownProfile();
    // The part behind the last slash: /a/b/clip.mp4 gives clip.mp4, and a path without a slash is
    // taken whole.
    const QString fileName = videoPath.section(QLatin1Char('/'), -1);
    const QString tempID = nextTempMessageId(TempMessageKind::plain);
    appendOptimisticCustom(me, tempID, VideoMessagePayload::localCopy(videoPath).toJsonObject());
    setUploadProgress(tempID, 0);
    const std::optional<qint64> fileSize = readFileSize(videoPath);

    const QString receiver = getReceiver().value_or(QString());
    const QString groupID = getGroupID().value_or(QString());
    const QString nickname = me.nickname.value_or(QString());
    const CallGuard guard(this);
    const QString senderName = co_await getOfflinePushSenderName(me.nickname, me.userID, noOverride, noOverride);
    if (!guard) co_return std::nullopt;

    const QJsonObject placeholder = VideoMessagePayload::placeholder(fileName, fileSize).toJsonObject();
    const QString description = VideoMessagePayload::description();
    const CustomMessageSendResult placed =
        co_await MessageManager::sendCustomMessage(placeholder, description, groupID, receiver, senderName, nickname);
    if (!guard) co_return std::nullopt;
    // The local path is handed along for the refused case only. When the placeholder is accepted,
    // uploadVideoPlaceholder stores it with the message.
    if (!adoptPlaceholder(tempID, placed, localFilePathData(videoPath))) co_return std::nullopt;
    // May be dereferenced without a check, as adoptPlaceholder returns true only when the SDK's
    // copy is there.
    const SdkMessage sdkPlaceholder = *placed.sdkMessage;
    std::optional<ChatMessage> sent = co_await uploadVideoPlaceholder(sdkPlaceholder, videoPath, coverImagePath);
    co_return sent;
}

// Expects a placeholder the service already has, and works out name and length from the path
// again, so it needs nothing else from the send. The video fills the progress from 0 to 90 and the
// cover the rest. The message is rewritten last, in one step, when both addresses are known.
QCoro::Task<std::optional<ChatMessage>> ChatNotifier::uploadVideoPlaceholder(SdkMessage placeholder,
                                                                             QString videoPath,
                                                                             std::optional<QString> coverImagePath) {
    const QString placeholderID = placeholder.msgID;
    const QString fileName = videoPath.section(QLatin1Char('/'), -1);
    const std::optional<qint64> fileSize = readFileSize(videoPath);
    const CallGuard guard(this);
    // Made while the video uploads.
    QCoro::Task<std::optional<QString>> cover = videoCover(videoPath, coverImagePath);
    const QString localData = localFilePathData(videoPath);
    // Stored before the upload begins, so that the message knows its file on this device even if
    // the upload does not come to an end.
    co_await updateLocalCustomData(placeholderID, localData);
    if (!guard) co_return std::nullopt;
    // The placeholder names no address yet.
    const ChatMessage placed = ChatMessage::fromSdkMessage(placeholder);
    const std::optional<QString> earlyCopy = cacheSentVideo(placed, videoPath);
    // Lets the sender play the video from the cache while it is still uploading. When no copy
    // could be made, the upload goes on all the same.
    if (earlyCopy) markVideoDownloaded(placeholderID, *earlyCopy);

    const FileUploadUtil::ProgressCallback onVideoProgress = uploadProgressTo(placeholderID, 0, 0.9);
    const QString videoKind = QStringLiteral("video");
    const FileUploadResult uploaded =
        co_await FileUploader::instance().upload(fileName, videoPath, onVideoProgress, videoKind);
    if (!guard) co_return std::nullopt;
    // An upload that succeeds without an address counts as failed, since the message would have
    // nothing to point to. The order of the test matters: the address is read only after ok() has
    // held.
    if (!uploaded.ok() || uploaded.url->isEmpty()) {
        Log::e(kLog + QStringLiteral("video upload of ") + placeholderID + QStringLiteral(" failed: ") +
               (uploaded.ok() ? QStringLiteral("no download URL") : uploaded.error));
        co_await markMessageCosUploadFailed(placeholderID);
        co_return std::nullopt;
    }

    // QCoro tasks start when they are called, so the cover has been in the making since before the
    // upload and may be done by now. videoCover takes its paths by value and so does not depend on
    // this frame. The task is moved into the wait because it cannot be copied.
    const std::optional<QString> coverPath = co_await std::move(cover);
    if (!guard) co_return std::nullopt;
    // Stays empty when there is no cover file or its upload fails. The video is sent without a
    // cover then, and the failure is only logged.
    QString coverUrl;
    if (coverPath && QFileInfo(*coverPath).isFile()) {
        const FileUploadUtil::ProgressCallback onCoverProgress = uploadProgressTo(placeholderID, 90, 0.1);
        const QString coverName = coverPath->section(QLatin1Char('/'), -1);
        const QString imageKind = QStringLiteral("image");
        const FileUploadResult coverUploaded =
            co_await FileUploader::instance().upload(coverName, *coverPath, onCoverProgress, imageKind);
        if (!guard) co_return std::nullopt;
        if (coverUploaded.ok())
            coverUrl = *coverUploaded.url;
        else
            Log::w(kLog + QStringLiteral("cover of ") + placeholderID + QStringLiteral(" not uploaded: ") +
                   coverUploaded.error);
    }

    const QJsonObject finalPayload =
        VideoMessagePayload::uploaded(fileName, fileSize, *uploaded.url, coverUrl).toJsonObject();
    // The copy named by the address is in place before the message names it:
    // the bubble built for the message finds it at once.
    const std::optional<QString> sentCopy = cacheSentVideo(placed.parseCustomData(finalPayload), videoPath);
    std::optional<ChatMessage> modified = co_await finishUploadPlaceholder(placeholderID, placeholder, finalPayload);
    if (!guard) co_return std::nullopt;
    // finishUploadPlaceholder has already marked the message failed, so only the cached file is
    // left to clear up. The early copy stays, as the failed bubble still goes by its ID alone.
    if (!modified) {
        // No message names that address.
        if (sentCopy) QFile::remove(*sentCopy);
        co_return std::nullopt;
    }
    // One copy of the video: the one named by its address replaces the one
    // made while it had none.
    if (sentCopy) markVideoDownloaded(placeholderID, *sentCopy);
    // Both calls may have given the same path; then it is one file, and it must stay.
    if (earlyCopy && earlyCopy != sentCopy) QFile::remove(*earlyCopy);
    // Written a second time because the rewritten message may have replaced the local data stored
    // before the upload.
    co_await updateLocalCustomData(placeholderID, localData);
    co_return modified;
}

// Runs the same two stages as a video, with name and length given by the caller instead of read
// from the path. The file name also serves as the description of the placeholder.
QCoro::Task<std::optional<ChatMessage>> ChatNotifier::sendFileMessage(QString fileName, QString filePath,
                                                                      qint64 fileSize) {
    clearHighlight();
    const OwnProfile me = ownProfile();
    const QString receiver = getReceiver().value_or(QString());
    const QString groupID = getGroupID().value_or(QString());
    const QString nickname = me.nickname.value_or(QString());
    const CallGuard guard(this);
    // The bubble is added only after this wait, unlike for images and videos, so nothing is left
    // in the list when the guard fails here.
    const QString senderName = co_await getOfflinePushSenderName(me.nickname, me.userID, noOverride, noOverride);
    if (!guard) co_return std::nullopt;

    const QString tempID = nextTempMessageId(TempMessageKind::file);
    appendOptimisticCustom(me, tempID, FileMessagePayload::localCopy(fileName, fileSize, filePath).toJsonObject());
    setUploadProgress(tempID, 0);

    // Carries name and length but not the path. The payload with the path, made by localCopy, went
    // into the own list only.
    const QJsonObject placeholder = FileMessagePayload::placeholder(fileName, fileSize).toJsonObject();
    const CustomMessageSendResult placed =
        co_await MessageManager::sendCustomMessage(placeholder, fileName, groupID, receiver, senderName, nickname);
    if (!guard) co_return std::nullopt;
    if (!adoptPlaceholder(tempID, placed, localFilePathData(filePath))) co_return std::nullopt;
    const SdkMessage sdkPlaceholder = *placed.sdkMessage;
    std::optional<ChatMessage> sent = co_await uploadFilePlaceholder(sdkPlaceholder, fileName, filePath, fileSize);
    co_return sent;
}

// The pending record frames the whole upload: written first, dropped on success at the end or by
// markMessageCosUploadFailed on failure. A coroutine that ends on its guard leaves it in place,
// and that is what the next sign-in goes by.
QCoro::Task<std::optional<ChatMessage>> ChatNotifier::uploadFilePlaceholder(SdkMessage placeholder, QString fileName,
                                                                            QString filePath, qint64 fileSize) {
    const QString placeholderID = placeholder.msgID;
    // Recorded before any further wait, so that a sign-out from here on
    // leaves the placeholder to be marked failed at the next sign-in.
    const PendingFileUpload pending{placeholderID, conversationID_, fileName, filePath, fileSize,
                                    Clock::instance().nowMs()};
    // A record that cannot be saved does not stop the upload. It is only logged, and an
    // interruption then leaves nothing to mark the message failed by.
    if (!UserStorage::instance().savePendingFileUpload(pending.toJson().toJsonObject()))
        Log::w(kLog + QStringLiteral("pending upload not recorded: ") + pending.toString());
    const CallGuard guard(this);
    const QString localData = localFilePathData(filePath);
    co_await updateLocalCustomData(placeholderID, localData);
    if (!guard) co_return std::nullopt;

    // There is no second upload to leave room for, so base 0 and share 1.0 show the percentage as
    // it is: 37 stays 37.
    const FileUploadUtil::ProgressCallback onProgress = uploadProgressTo(placeholderID, 0, 1.0);
    const FileUploadResult uploaded =
        co_await FileUploader::instance().upload(fileName, filePath, onProgress, kGenericUpload);
    if (!guard) co_return std::nullopt;  // the pending record marks it failed at the next sign-in
    if (!uploaded.ok() || uploaded.url->isEmpty()) {
        Log::e(kLog + QStringLiteral("file upload of ") + placeholderID + QStringLiteral(" failed: ") +
               (uploaded.ok() ? QStringLiteral("no download URL") : uploaded.error));
        co_await markMessageCosUploadFailed(placeholderID);
        co_return std::nullopt;
    }

    const QJsonObject finalPayload = FileMessagePayload::uploaded(fileName, fileSize, *uploaded.url).toJsonObject();
    std::optional<ChatMessage> modified = co_await finishUploadPlaceholder(placeholderID, placeholder, finalPayload);
    if (!guard || !modified) co_return std::nullopt;
    // Has to wait until the rewrite has gone through. Dropped after the upload alone, the record
    // would be missing if the coroutine ended while the message still had no address.
    UserStorage::instance().removePendingFileUpload(placeholderID);
    co_await updateLocalCustomData(placeholderID, localData);
    co_return modified;
}

// Three versions of the content are in play: the own bubble shows `rich` with its local paths,
// peers first get it without them, and uploadRichTextPlaceholder later puts in the addresses.
// Nothing is returned when the input comes down to no pieces.
QCoro::Task<std::optional<ChatMessage>> ChatNotifier::sendRichTextMessage(QList<RichTextInputPiece> input,
                                                                          QStringList atUserList,
                                                                          std::optional<QuoteMessage> quoteMessage) {
    clearHighlight();
    const OwnProfile me = ownProfile();
    RichTextMessage rich;
    // Keeps the order of the input, so text and images alternate as they were written. An image
    // piece holds its local path for now.
    for (const RichTextInputPiece& piece : input) {
        if (piece.kind == RichTextInputPiece::Kind::image) {
            rich.pieces.append(RichTextPiece::imagePiece(piece.value));
            continue;
        }
        QString text = piece.value;
        // U+00A0 is the no-break space and U+200B the zero-width space. Both go before the trim,
        // so a piece made of nothing but these and blanks ends up empty and is left out.
        text.remove(QChar(0x00A0)).remove(QChar(0x200B));
        text = text.trimmed();
        if (!text.isEmpty()) rich.pieces.append(RichTextPiece::textPiece(text));
    }
    // Leaves before anything is shown or sent, so blank input leaves no bubble behind that would
    // have to be settled.
    if (rich.pieces.isEmpty()) co_return std::nullopt;
    if (!atUserList.isEmpty()) rich.atUserList = atUserList;

    const QString receiver = getReceiver().value_or(QString());
    const QString groupID = getGroupID().value_or(QString());
    const QString nickname = me.nickname.value_or(QString());
    // The quote goes out with the placeholder and is not part of the payload, so the later
    // rewrite, which builds its payload from the pieces, does not carry it again.
    const QString cloudCustomData = quoteCloudData(quoteMessage);
    const CallGuard guard(this);
    const QString senderName = co_await getOfflinePushSenderName(me.nickname, me.userID, noOverride, noOverride);
    if (!guard) co_return std::nullopt;

    const QString tempID = nextTempMessageId(TempMessageKind::richText);
    appendOptimisticCustom(me, tempID, rich.toJson().toJsonObject());
    // Peers see the images once they are uploaded, never a path of this device.
    const QJsonObject placeholder = rich.withoutLocalFiles().toJson(true).toJsonObject();
    const QString description = QStringLiteral("[混合消息]");
    const CustomMessageSendResult placed = co_await MessageManager::sendCustomMessage(
        placeholder, description, groupID, receiver, senderName, nickname, cloudCustomData);
    if (!guard) co_return std::nullopt;
    if (!adoptPlaceholder(tempID, placed, localRichTextData(rich))) co_return std::nullopt;
    const SdkMessage sdkPlaceholder = *placed.sdkMessage;
    // Gets `rich` itself and not the version sent to peers: without the local paths it could not
    // find the files to upload.
    std::optional<ChatMessage> sent = co_await uploadRichTextPlaceholder(sdkPlaceholder, rich);
    co_return sent;
}

// Uploads the images one after another and puts each address into its own copy of the pieces. The
// message is rewritten once, after the last image, so peers do not see some of the images early.
// One failed upload fails the whole message, also when earlier images had gone through.
QCoro::Task<std::optional<ChatMessage>> ChatNotifier::uploadRichTextPlaceholder(SdkMessage placeholder,
                                                                                RichTextMessage rich) {
    const QString placeholderID = placeholder.msgID;
    const CallGuard guard(this);
    for (RichTextPiece& piece : rich.pieces) {
        if (piece.type != QLatin1String("image") || !piece.imageUrl) continue;
        const QString path = *piece.imageUrl;
        if (!QFileInfo(path).isFile()) continue;  // kept, without a location of this device
        const QString fileName = path.section(QLatin1Char('/'), -1);
        // An empty callback, so the bubble of a rich-text message gets no progress from these
        // uploads.
        const FileUploadUtil::ProgressCallback noProgress;
        const FileUploadResult uploaded = co_await FileUploader::instance().upload(fileName, path, noProgress, kGenericUpload);
        if (!guard) co_return std::nullopt;
        if (!uploaded.ok()) {
            Log::e(kLog + QStringLiteral("rich-text image of ") + placeholderID + QStringLiteral(" not uploaded: ") +
                   uploaded.error);
            co_await markMessageCosUploadFailed(placeholderID);
            co_return std::nullopt;
        }
        if (!uploaded.url->isEmpty()) piece = RichTextPiece::imagePiece(*uploaded.url);
    }

    // Stripped here as well, since an image passed over in the loop may still hold a path of this
    // device that has no file behind it.
    const QJsonObject finalPayload = rich.withoutLocalFiles().toJson().toJsonObject();
    std::optional<ChatMessage> modified = co_await finishUploadPlaceholder(placeholderID, placeholder, finalPayload);
    if (!guard || !modified) co_return std::nullopt;
    co_return modified;
}

// The last step shared by video, file and rich text. It marks a failure itself, so a caller that
// gets nothing back must not mark it again and has only its own leftovers to clear up.
QCoro::Task<std::optional<ChatMessage>> ChatNotifier::finishUploadPlaceholder(QString placeholderID,
                                                                              SdkMessage placeholder,
                                                                              QJsonObject finalPayload) {
    const CallGuard guard(this);
    const MessageSendResult modified = co_await MessageManager::modifyCustomMessage(placeholder, finalPayload);
    if (!guard) co_return std::nullopt;
    // Code 0 without a message is a failure too, as there would be nothing to put into the bubble.
    if (modified.code != 0 || !modified.message) {
        Log::e(kLog + QStringLiteral("placeholder ") + placeholderID + QStringLiteral(" not changed: code=") +
               QString::number(modified.code));
        co_await markMessageCosUploadFailed(placeholderID);
        co_return std::nullopt;
    }
    ImMessageStatusUpdate done;
    done.newMsg = modified.message;
    updateMessageStatus(placeholderID, done);
    // Comes after the bubble has its final message, so the ID counts as an active upload for as
    // long as the message shown has no address.
    activeCosUploads().remove(placeholderID);
    co_return modified.message;
}

// Settles the bubble, the shared sets and the pending record first, without a wait, so the failure
// shows even if the SDK calls after it do not succeed. Each of those calls is logged on failure
// and does not stop the next. No CallGuard is needed, because nothing behind the first wait
// touches a member of this notifier; keep it that way or add one.
QCoro::Task<> ChatNotifier::markMessageCosUploadFailed(QString msgID) {
    updateMessageStatusAndProgress(msgID, MessageStatus::failed);
    activeCosUploads().remove(msgID);
    interruptedHandled().insert(msgID);
    UserStorage::instance().removePendingFileUpload(msgID);
    if (msgID.isEmpty() || isTempMessageId(msgID)) co_return;  // the service never had it

    // The payload change below may replace the message's local data.
    const QList<ChatMessage>& listed = state().messages;
    // Done before the first wait, while `listed` still refers to the current list; a reference
    // into the state must not be used across a co_await. A message that is not listed gives an
    // empty string, and then nothing is written back at the end.
    const auto it = std::find_if(listed.cbegin(), listed.cend(), [&msgID](const ChatMessage& m) { return m.msgId() == msgID; });
    const QString localData = it != listed.cend() ? it->localCustomData().value_or(QString()) : QString();

    const int mark = localUploadFailedMark;
    // The mark on this device is set before the peers are told, so it stands even when the service
    // cannot be reached.
    const SdkCode written = co_await imSdk().messages().setLocalCustomInt(msgID, mark);
    if (!written.ok())
        Log::w(kLog + QStringLiteral("failure mark of ") + msgID + QStringLiteral(" not kept: ") + written.desc);
    const std::pair<bool, int> told = co_await MessageManager::markCustomMessageFailedById(msgID);
    if (!told.first)
        Log::w(kLog + QStringLiteral("peers not told of the failed upload ") + msgID + QStringLiteral(": code=") +
               QString::number(told.second));
    // Writing back comes last, because the payload change above could replace the local data
    // again. With nothing saved the step is skipped, so an empty string does not overwrite what
    // the store holds.
    if (localData.isEmpty()) co_return;
    const SdkCode kept = co_await imSdk().messages().setLocalCustomData(msgID, localData);
    if (!kept.ok()) Log::w(kLog + QStringLiteral("local data of ") + msgID + QStringLiteral(" not kept: ") + kept.desc);
}

}  // namespace velora
