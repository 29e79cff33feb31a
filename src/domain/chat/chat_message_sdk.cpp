// Building a ChatMessage from the SDK's message record.
#include "domain/chat/chat_message.h"

#include "domain/chat/conversation_id.h"
#include "domain/chat/im_codes.h"
#include "domain/chat/media_item.h"
#include "domain/chat/payload_json.h"
#include "platform/chat_sdk/sdk_message.h"

namespace velora {

namespace {
// Whether an own SDK message was created on this device. The SDK record has
// no such mark; what only this device can hold of a message is a send that
// has not reached the service (sending, failed) and the device-local values.
bool createdOnThisDevice(const SdkMessage& m) {
    if (!m.isSelf) return false;
    return m.status == MessageStatus::sending || m.status == MessageStatus::failed || m.localCustomInt != 0
        || !m.localCustomData.isEmpty();
}

// A location that names a file rather than a web address.
bool isPath(const std::optional<QString>& location) { return location && !location->isEmpty() && !isWebUrl(*location); }

// What content written elsewhere names of a file: never a file of this
// device. An own message created here may carry such content too (a copy
// forwarded from a peer), so its locations are taken only as addresses.
ChatMessage withoutForeignPaths(const ChatMessage& message) {
    ChatMessage::Changes changes;
    bool changed = false;
    const auto keepWeb = [&changed](const std::optional<QString>& location, std::optional<QString>& into) {
        if (!isPath(location)) return;
        into = QString();
        changed = true;
    };
    keepWeb(message.fileUrl(), changes.fileUrl);
    keepWeb(message.videoUrl(), changes.videoUrl);
    keepWeb(message.videoCoverUrl(), changes.videoCoverUrl);
    if (const std::optional<QList<RichTextPiece>>& pieces = message.richTextPieces()) {
        QList<RichTextPiece> kept = *pieces;
        bool piecesChanged = false;
        for (RichTextPiece& piece : kept)
            for (std::optional<QString>* location :
                 {&piece.imageUrl, &piece.videoUrl, &piece.videoCoverUrl, &piece.fileUrl}) {
                if (!isPath(*location)) continue;
                *location = QString();
                piecesChanged = true;
            }
        if (piecesChanged) {
            changes.richTextPieces = kept;
            changed = true;
        }
    }
    return changed ? message.copyWith(changes) : message;
}

QString conversationIdOf(const SdkMessage& m) {
    if (!m.groupID.isEmpty()) return groupConversationId(m.groupID);
    if (!m.userID.isEmpty()) return c2cConversationId(m.userID);
    return QString();
}
}  // namespace

QString SharedTexts::share(const QString& text) {
    if (text.isEmpty()) return text;
    const auto kept = texts_.constFind(text);
    if (kept != texts_.constEnd()) return *kept;
    texts_.insert(text);
    return text;
}

ChatMessage ChatMessage::fromSdkMessage(const SdkMessage& m, SharedTexts* shared) {
    const auto once = [shared](const QString& text) { return shared ? shared->share(text) : text; };
    ChatMessageFields f;
    f.msgId = m.msgID;
    f.conversationID = once(conversationIdOf(m));
    f.type = m.elemType;
    if (m.textElem) f.text = m.textElem->text;
    f.senderID = once(m.sender);
    f.senderNickname = once(m.nickName);
    f.senderFaceUrl = once(m.faceUrl);
    f.isSelf = m.isSelf;
    f.status = m.status;
    f.timestamp = m.timestamp;

    f.imageUrl = QString();
    f.imageWidth = 0;
    f.imageHeight = 0;
    if (m.imageElem && !m.imageElem->imageList.isEmpty()) {
        const SdkImage& first = m.imageElem->imageList.first();
        f.imageUrl = first.url;
        f.imageWidth = first.width;
        f.imageHeight = first.height;
    } else if (m.imageElem && createdOnThisDevice(m)) {
        // An image the service never took shows from its file here.
        f.imageUrl = m.imageElem->path;
    }
    if (m.soundElem) {
        f.audioUrl = m.soundElem->path;
        f.audioDuration = m.soundElem->duration;
    }
    f.videoUrl = QString();
    f.videoCoverUrl = QString();
    if (m.videoElem) {
        f.videoUrl = m.videoElem->videoUrl;
        f.videoDuration = m.videoElem->duration;
        f.videoCoverUrl = m.videoElem->snapshotUrl;
    }
    if (m.fileElem) {
        f.fileUrl = m.fileElem->url;
        f.fileName = m.fileElem->fileName;
        f.fileSize = m.fileElem->fileSize;
    }

    QJsonObject custom;
    if (m.customElem) {
        custom.insert(QStringView(customElemDataKey), m.customElem->data);
        custom.insert(QStringView(customElemDescKey), m.customElem->desc);
        custom.insert(QStringView(customElemExtKey), m.customElem->extension);
        custom.insert(QStringView(customElemTypeKey), MessageType::custom);
    }
    f.customData = custom;

    f.quoteMessage = QuoteMessage::fromCloudCustomData(m.cloudCustomData);
    if (m.mergerElem) f.mergerMessage = MergerMessage::fromSdkMergerElem(*m.mergerElem);
    f.atUserList = m.groupAtUserList;
    if (m.groupTipsElem) f.groupTipsData = GroupTipsMessageData::fromSdkGroupTipsElem(*m.groupTipsElem);
    f.readCount = 0;
    f.isPeerRead = m.isPeerRead;
    f.localCustomInt = m.localCustomInt;
    f.localCustomData = m.localCustomData;
    f.seq = m.seq;
    bool isNumber = false;
    const qint64 seqNumber = m.seq.toLongLong(&isNumber);
    f.seqNumber = isNumber ? seqNumber : 0;
    if (m.revokerInfo) {
        f.revokerID = m.revokerInfo->userID;
        f.revokerNickname = m.revokerInfo->nickName;
    }
    f.isFromThisDevice = createdOnThisDevice(m);
    f.needReadReceipt = m.needReadReceipt && !m.groupTipsElem;

    const ChatMessage message(std::move(f));
    const ChatMessage parsed = message.parseCustomData(message.customData());
    return parsed.isFromThisDevice() ? withoutForeignPaths(parsed) : parsed;
}

}  // namespace velora
