// Sending media: images the SDK carries itself, and the failure marking of
// the upload placeholders of videos, files and rich text.
#include "features/chat/presentation/providers/chat_provider.h"

#include "core/im/im_managers/im_sdk.h"
#include "core/im/im_managers/message_manager.h"
#include "core/storage/user_storage.h"
#include "features/chat/data/domain/im_codes.h"
#include "features/chat/data/domain/temp_message_id.h"
#include "platform/async/liveness.h"
#include "platform/chat_sdk/chat_sdk.h"
#include "platform/clock/clock.h"
#include "platform/logging/log_util.h"

#include <algorithm>

namespace velora {

namespace {

const QString kLog = QStringLiteral("[Chat] ");

}  // namespace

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
    setState(state().copyWith({.messages = state().messages + QList<ChatMessage>{optimistic}}));

    const QString receiver = getReceiver().value_or(QString());
    const QString groupID = getGroupID().value_or(QString());
    const QString nickname = me.nickname.value_or(QString());
    QString cloudCustomData;
    if (quoteMessage)
        cloudCustomData = QuoteMessage::createCloudCustomData({.messageID = quoteMessage->messageID,
                                                               .messageType = quoteMessage->messageType,
                                                               .senderNickname = quoteMessage->senderNickname,
                                                               .text = quoteMessage->text});
    const std::optional<QString> noOverride;
    const CallGuard guard(this);
    const QString senderName = co_await getOfflinePushSenderName(me.nickname, me.userID, noOverride, noOverride);
    if (!guard) co_return std::nullopt;
    const MessageSendResult result =
        co_await MessageManager::sendImageMessage(cloudCustomData, groupID, imagePath, receiver, senderName, nickname);
    if (!guard) co_return std::nullopt;
    co_return finishSend(tempID, result);
}

QCoro::Task<> ChatNotifier::markMessageCosUploadFailed(QString msgID) {
    updateMessageStatusAndProgress(msgID, MessageStatus::failed);
    activeCosUploads().remove(msgID);
    interruptedHandled().insert(msgID);
    UserStorage::instance().removePendingFileUpload(msgID);
    if (msgID.isEmpty() || isTempMessageId(msgID)) co_return;  // the service never had it

    // The payload change below may replace the message's local data.
    const QList<ChatMessage>& listed = state().messages;
    const auto it = std::find_if(listed.cbegin(), listed.cend(), [&msgID](const ChatMessage& m) { return m.msgId() == msgID; });
    const QString localData = it != listed.cend() ? it->localCustomData().value_or(QString()) : QString();

    const int mark = localUploadFailedMark;
    const SdkCode written = co_await imSdk().messages().setLocalCustomInt(msgID, mark);
    if (!written.ok())
        Log::w(kLog + QStringLiteral("failure mark of ") + msgID + QStringLiteral(" not kept: ") + written.desc);
    const std::pair<bool, int> told = co_await MessageManager::markCustomMessageFailedById(msgID);
    if (!told.first)
        Log::w(kLog + QStringLiteral("peers not told of the failed upload ") + msgID + QStringLiteral(": code=") +
               QString::number(told.second));
    if (localData.isEmpty()) co_return;
    const SdkCode kept = co_await imSdk().messages().setLocalCustomData(msgID, localData);
    if (!kept.ok()) Log::w(kLog + QStringLiteral("local data of ") + msgID + QStringLiteral(" not kept: ") + kept.desc);
}

}  // namespace velora
