/*
 * Builds chat message values and derives changed ones from them. A message holds a shared pointer
 * to const field data, so copies are cheap and a change means copying the fields, editing the copy
 * and wrapping it in a new message. Custom messages pass through parseCustomData, which reads the
 * JSON payload into typed fields and applies them with copyWith. The other functions answer
 * questions about those fields, split rich text into single media messages, or run over a whole
 * list to find quotes of revoked messages.
 */
#include "features/chat/data/domain/chat_message.h"

#include "features/chat/data/domain/im_codes.h"
#include "features/chat/data/domain/payload_json.h"
#include "features/chat/data/domain/temp_message_id.h"
#include "platform/logging/log_util.h"

namespace velora {

// Even an empty message gets a field set, because the methods below dereference d_ without a null
// check.
ChatMessage::ChatMessage() : d_(std::make_shared<const ChatMessageFields>()) {}

ChatMessage::ChatMessage(ChatMessageFields fields)
    : d_(std::make_shared<const ChatMessageFields>(std::move(fields))) {}

// Builds a text message of the current user sent from this device: isSelf and isFromThisDevice are
// fixed to true, so it does not suit received texts.
ChatMessage ChatMessage::text(const TextArgs& args) {
    ChatMessageFields f;
    f.msgId = args.msgId;
    f.conversationID = args.conversationID;
    f.type = MessageType::text;
    f.text = args.text;
    f.senderID = args.senderID;
    f.senderNickname = args.senderNickname;
    f.senderFaceUrl = args.senderFaceUrl;
    f.isSelf = true;
    f.status = args.status;
    f.timestamp = args.timestamp;
    f.quoteMessage = args.quoteMessage;
    f.isPeerRead = false;
    f.isFromThisDevice = true;
    return ChatMessage(std::move(f));
}

ChatMessage ChatMessage::image(const ImageArgs& args) {
    ChatMessageFields f;
    f.msgId = args.msgId;
    f.conversationID = args.conversationID;
    f.type = MessageType::image;
    f.senderID = args.senderID;
    f.senderNickname = args.senderNickname;
    f.senderFaceUrl = args.senderFaceUrl;
    f.isSelf = args.isSelf;
    f.status = args.status;
    f.timestamp = args.timestamp;
    f.imageUrl = args.imageUrl;
    f.imageWidth = args.width;
    f.imageHeight = args.height;
    f.isPeerRead = false;
    // Unlike text and custom messages, an image may belong to somebody else; it then counts as not
    // sent from this device.
    f.isFromThisDevice = args.isSelf;
    return ChatMessage(std::move(f));
}

ChatMessage ChatMessage::custom(const CustomArgs& args) {
    ChatMessageFields f;
    f.msgId = args.msgId;
    f.conversationID = args.conversationID;
    f.type = MessageType::custom;
    f.senderID = args.senderID;
    f.senderNickname = args.senderNickname;
    f.senderFaceUrl = args.senderFaceUrl;
    f.isSelf = true;
    // The status is fixed here rather than taken from the arguments, so each custom message starts
    // as sending.
    f.status = MessageStatus::sending;
    f.timestamp = args.timestamp;
    f.customData = args.customData;
    f.isPeerRead = false;
    f.isFromThisDevice = true;
    const ChatMessage message(std::move(f));
    // The fields were moved into `message` above, so the payload is read back from there and not
    // from `f`.
    return message.parseCustomData(message.customData());
}

// Returns a copy with the payload's fields filled in, or the message as it was when there is no
// payload, it cannot be read, or its type is not handled here. Changes are collected first and
// applied in one copyWith after the checks, so a failure halfway never leaves a half-filled
// message.
ChatMessage ChatMessage::parseCustomData(const std::optional<QJsonObject>& customData) const {
    if (!customData) return *this;
    // Common exit for unreadable payloads: logs the message id with the reason and hands back the
    // unchanged message, so one bad payload is not an error for the caller.
    const auto unreadable = [this](const QString& reason) {
        Log::f(QStringLiteral("解析自定义消息失败: ") + msgId() + QStringLiteral(": ") + reason);
        return *this;
    };
    QString error;
    const std::optional<QJsonObject> payload = customPayload(*customData, &error);
    if (!payload) return unreadable(error);
    PayloadFields f(*payload);
    // An absent type is not a failure by itself: an empty optional equals none of the names below,
    // so the message falls through to the final return.
    const std::optional<QString> type = f.text(QStringLiteral("type"));
    if (!f.ok()) return unreadable(f.error());

    if (type == QLatin1String("richText")) {
        std::optional<RichTextMessage> richText = RichTextMessage::fromJson(*payload, &error);
        if (!richText) return unreadable(error);
        Changes changes;
        changes.richTextPieces = std::move(richText->pieces);
        changes.atUserList = std::move(richText->atUserList);
        return copyWith(changes);
    }
    if (type == QLatin1String("video")) {
        Changes changes;
        // value_or makes the change present even when the payload has no URL, so copyWith writes
        // an empty string over the old value. fileName below stays optional, and an absent one
        // keeps what the message had.
        changes.videoUrl = f.text(QStringLiteral("videoUrl")).value_or(QString());
        changes.videoDuration = f.toInteger32(QStringLiteral("videoDuration"));
        changes.videoCoverUrl = f.text(QStringLiteral("videoCoverUrl")).value_or(QString());
        changes.fileName = f.text(QStringLiteral("fileName"));
        changes.fileSize = f.toInteger(QStringLiteral("fileSize"));
        if (!f.ok()) return unreadable(f.error());
        return copyWith(changes);
    }
    if (type == QLatin1String("file")) {
        Changes changes;
        changes.fileUrl = f.text(QStringLiteral("fileUrl")).value_or(QString());
        // Here an absent name becomes an empty string, whereas the video branch leaves the name
        // untouched.
        changes.fileName = f.text(QStringLiteral("fileName")).value_or(QString());
        changes.fileSize = f.toInteger(QStringLiteral("fileSize"));
        if (!f.ok()) return unreadable(f.error());
        return copyWith(changes);
    }
    return *this;
}

// Copies the fields and overwrites those set in `c`; an unset entry means "keep". An optional
// field can therefore be replaced but not emptied this way. A change holding only a status gives a
// message that differs in nothing but its status.
ChatMessage ChatMessage::copyWith(const Changes& c) const {
    ChatMessageFields f = *d_;
    if (c.atUserList) f.atUserList = c.atUserList;
    if (c.fileName) f.fileName = c.fileName;
    if (c.fileSize) f.fileSize = c.fileSize;
    if (c.fileUrl) f.fileUrl = c.fileUrl;
    if (c.isPeerRead) f.isPeerRead = c.isPeerRead;
    if (c.localCustomData) f.localCustomData = c.localCustomData;
    if (c.localCustomInt) f.localCustomInt = *c.localCustomInt;
    if (c.quoteMessage) f.quoteMessage = c.quoteMessage;
    if (c.readCount) f.readCount = c.readCount;
    if (c.revokerID) f.revokerID = c.revokerID;
    if (c.revokerNickname) f.revokerNickname = c.revokerNickname;
    if (c.richTextPieces) f.richTextPieces = c.richTextPieces;
    if (c.status) f.status = *c.status;
    if (c.unreadCount) f.unreadCount = c.unreadCount;
    if (c.videoCoverUrl) f.videoCoverUrl = c.videoCoverUrl;
    if (c.videoDuration) f.videoDuration = c.videoDuration;
    if (c.videoUrl) f.videoUrl = c.videoUrl;
    if (c.isFromThisDevice) f.isFromThisDevice = *c.isFromThisDevice;
    return ChatMessage(std::move(f));
}

// Gives one stand-alone message for each image or video piece that has a non-empty URL, in piece
// order. Sender, conversation and time come from the parent, and a message without pieces gives an
// empty list.
QList<ChatMessage> ChatMessage::expandRichTextMedia() const {
    QList<ChatMessage> media;
    if (!d_->richTextPieces) return media;
    const QList<RichTextPiece>& pieces = *d_->richTextPieces;
    for (int i = 0; i < pieces.size(); ++i) {
        const RichTextPiece& piece = pieces.at(i);
        ChatMessageFields f;
        f.conversationID = d_->conversationID;
        f.senderID = d_->senderID;
        f.senderNickname = d_->senderNickname;
        f.isSelf = d_->isSelf;
        f.timestamp = d_->timestamp;
        f.status = MessageStatus::none;
        f.isPeerRead = false;
        f.isFromThisDevice = d_->isFromThisDevice;
        if (piece.type == QLatin1String("image") && piece.imageUrl && !piece.imageUrl->isEmpty()) {
            // The id takes the position among all pieces, not among the media. For text, image,
            // video the two results use indexes 1 and 2, so inserting or dropping a text piece
            // shifts the ids.
            f.msgId = richTextImageId(d_->msgId, i);
            f.type = MessageType::image;
            f.imageUrl = piece.imageUrl;
            f.imageWidth = piece.imageWidth;
            f.imageHeight = piece.imageHeight;
        } else if (piece.type == QLatin1String("video") && piece.videoUrl && !piece.videoUrl->isEmpty()) {
            f.msgId = richTextVideoId(d_->msgId, i);
            f.type = MessageType::video;
            f.videoUrl = piece.videoUrl;
            f.videoDuration = piece.videoDuration;
            f.videoCoverUrl = piece.videoCoverUrl;
        } else {
            continue;
        }
        media.append(ChatMessage(std::move(f)));
    }
    return media;
}

bool ChatMessage::hasAtAll() const {
    if (!d_->atUserList) return false;
    for (const QString& entry : *d_->atUserList) {
        if (isAtAllEntry(entry)) return true;
    }
    return false;
}

// An at-all entry counts as addressing whoever is asked about, but an absent or empty user id
// answers false even then.
bool ChatMessage::isAtUser(const std::optional<QString>& userID) const {
    if (!userID || userID->isEmpty() || !d_->atUserList) return false;
    return d_->atUserList->contains(*userID) || hasAtAll();
}

LocalMessageData ChatMessage::localMessageData() const {
    return LocalMessageData::fromJsonString(d_->localCustomData.value_or(QString()));
}

// Looks only at the piece type, not at the URL, so it can be true while expandRichTextMedia yields
// no image.
bool ChatMessage::richTextHasImage() const {
    if (!d_->richTextPieces) return false;
    for (const RichTextPiece& piece : *d_->richTextPieces) {
        if (piece.type == QLatin1String("image")) return true;
    }
    return false;
}

bool ChatMessage::isRevoked() const {
    return MessageStatus::isRevoked(d_->status);
}

// Joins the given ids with those of messages in the list that are themselves revoked, then looks
// for quotes of any of them. When nothing matches, the input list is returned and no second one is
// built.
QList<ChatMessage> syncRevokedQuoteMessages(const QList<ChatMessage>& messages,
                                            const QSet<QString>& revokedMessageIds) {
    QSet<QString> revoked = revokedMessageIds;
    for (const ChatMessage& message : messages) {
        if (message.isRevoked()) revoked.insert(message.msgId());
    }
    if (revoked.isEmpty()) return messages;

    QList<ChatMessage> result;
    bool changed = false;
    for (int i = 0; i < messages.size(); ++i) {
        const ChatMessage& message = messages.at(i);
        const std::optional<QuoteMessage>& quote = message.quoteMessage();
        // A quote already flagged as revoked is passed over, so it does not cause a new list by
        // itself.
        if (quote && !quote->isRevoked && revoked.contains(quote->messageID)) {
            // The result is started at the first match only. With ten messages and the first match
            // at index 3, mid(0, 3) copies 0 to 2, then 3 to 9 are appended one by one, which
            // keeps length and order.
            if (!changed) {
                result.reserve(messages.size());
                result.append(messages.mid(0, i));
                changed = true;
            }
            ChatMessage::Changes changes;
            changes.quoteMessage = quote->copyWith();
            result.append(message.copyWith(changes));
        } else if (changed) {
            result.append(message);
        }
    }
    return changed ? result : messages;
}

}  // namespace velora
