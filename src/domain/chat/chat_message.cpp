/*
 * Builds, copies and reads chat messages as immutable shared records. The constructor splits the
 * flat ChatMessageFields into a Record, a media part and an extras part, and fields() joins them
 * again. The factories fill the flat fields, while payload parsing and quote marking describe
 * their results as Changes and leave the copying to copyWith. Since equality means the same
 * record, handing back the message itself is how these functions report that nothing changed, and
 * the list function at the end relies on that.
 */
#include "domain/chat/chat_message.h"

#include "domain/chat/im_codes.h"
#include "domain/chat/payload_json.h"
#include "platform/logging/log_util.h"

namespace velora {

// Swaps the two common empty forms for one shared instance each and allocates only for other
// content. Both forms are needed because an absent location and an empty one compare unequal. The
// defaulted comparison covers each field of Media, so a field added there is taken into account
// without a change here.
std::shared_ptr<const ChatMessage::Media> ChatMessage::keepMedia(Media media) {
    static const std::shared_ptr<const Media> none = std::make_shared<const Media>();
    // As a message read from the service has it: empty image and video locations.
    static const std::shared_ptr<const Media> read = std::make_shared<const Media>(
        Media{.imageUrl = QString(), .imageWidth = 0, .imageHeight = 0, .audioUrl = std::nullopt,
              .audioDuration = std::nullopt, .videoUrl = QString(), .videoDuration = std::nullopt,
              .videoCoverUrl = QString(), .fileUrl = std::nullopt, .fileName = std::nullopt, .fileSize = std::nullopt,
              .richTextPiece = std::nullopt});
    if (media == *none) return none;
    if (media == *read) return read;
    return std::make_shared<const Media>(std::move(media));
}

std::shared_ptr<const ChatMessage::Extras> ChatMessage::keepExtras(Extras extras) {
    static const std::shared_ptr<const Extras> none = std::make_shared<const Extras>();
    static const std::shared_ptr<const Extras> noMention =
        std::make_shared<const Extras>(Extras{.quoteMessage = std::nullopt, .mergerMessage = std::nullopt,
                                              .atUserList = QStringList(), .groupTipsData = std::nullopt,
                                              .richTextPieces = std::nullopt, .revokerID = std::nullopt,
                                              .revokerNickname = std::nullopt});
    // Extras has no comparison of its own, so the fields are tested by hand. A field added to
    // Extras must join this test; otherwise a message carrying only that field would be given a
    // shared empty form and lose it.
    const bool onlyMentions = !extras.quoteMessage && !extras.mergerMessage && !extras.groupTipsData &&
                              !extras.richTextPieces && !extras.revokerID && !extras.revokerNickname;
    // An absent mention list and an empty one are kept apart, so that fields() gives back what was
    // put in.
    if (onlyMentions && !extras.atUserList) return none;
    if (onlyMentions && extras.atUserList->isEmpty()) return noMention;
    return std::make_shared<const Extras>(std::move(extras));
}

ChatMessage::ChatMessage() : ChatMessage(ChatMessageFields()) {}

ChatMessage::ChatMessage(ChatMessageFields f) {
    auto r = std::make_shared<Record>();
    r->msgId = std::move(f.msgId);
    r->conversationID = std::move(f.conversationID);
    r->text = std::move(f.text);
    r->senderID = std::move(f.senderID);
    r->senderNickname = std::move(f.senderNickname);
    r->senderFaceUrl = std::move(f.senderFaceUrl);
    r->localCustomData = std::move(f.localCustomData);
    r->seq = std::move(f.seq);
    r->customData = std::move(f.customData);
    r->timestamp = f.timestamp;
    r->seqNumber = f.seqNumber;
    r->type = f.type;
    r->status = f.status;
    r->localCustomInt = f.localCustomInt;
    r->readCount = f.readCount;
    r->unreadCount = f.unreadCount;
    r->isPeerRead = f.isPeerRead;
    r->isSelf = f.isSelf;
    r->isFromThisDevice = f.isFromThisDevice;
    r->needReadReceipt = f.needReadReceipt;
    // Both parts go through the keep functions, so a plain text without media, quote or mentions
    // allocates nothing beyond its Record.
    r->media = keepMedia(Media{.imageUrl = std::move(f.imageUrl),
                               .imageWidth = f.imageWidth,
                               .imageHeight = f.imageHeight,
                               .audioUrl = std::move(f.audioUrl),
                               .audioDuration = f.audioDuration,
                               .videoUrl = std::move(f.videoUrl),
                               .videoDuration = f.videoDuration,
                               .videoCoverUrl = std::move(f.videoCoverUrl),
                               .fileUrl = std::move(f.fileUrl),
                               .fileName = std::move(f.fileName),
                               .fileSize = f.fileSize,
                               .richTextPiece = f.richTextPiece});
    r->extras = keepExtras(Extras{.quoteMessage = std::move(f.quoteMessage),
                                  .mergerMessage = std::move(f.mergerMessage),
                                  .atUserList = std::move(f.atUserList),
                                  .groupTipsData = std::move(f.groupTipsData),
                                  .richTextPieces = std::move(f.richTextPieces),
                                  .revokerID = std::move(f.revokerID),
                                  .revokerNickname = std::move(f.revokerNickname)});
    // From here on the record is reachable only as const; a later change has to make a new one.
    d_ = std::move(r);
}

// Relies on d_ and its two parts being set, which holds for a constructed message but not for one
// that has been moved from.
ChatMessageFields ChatMessage::fields() const {
    const Record& r = *d_;
    const Media& m = *r.media;
    const Extras& e = *r.extras;
    // Designated initialisers must follow the declaration order of ChatMessageFields. A field left
    // out here would compile and quietly come back as its default.
    return ChatMessageFields{.msgId = r.msgId,
                             .conversationID = r.conversationID,
                             .type = r.type,
                             .text = r.text,
                             .senderID = r.senderID,
                             .senderNickname = r.senderNickname,
                             .senderFaceUrl = r.senderFaceUrl,
                             .isSelf = r.isSelf,
                             .status = r.status,
                             .timestamp = r.timestamp,
                             .imageUrl = m.imageUrl,
                             .imageWidth = m.imageWidth,
                             .imageHeight = m.imageHeight,
                             .audioUrl = m.audioUrl,
                             .audioDuration = m.audioDuration,
                             .videoUrl = m.videoUrl,
                             .videoDuration = m.videoDuration,
                             .videoCoverUrl = m.videoCoverUrl,
                             .fileUrl = m.fileUrl,
                             .fileName = m.fileName,
                             .fileSize = m.fileSize,
                             .customData = r.customData,
                             .quoteMessage = e.quoteMessage,
                             .mergerMessage = e.mergerMessage,
                             .atUserList = e.atUserList,
                             .groupTipsData = e.groupTipsData,
                             .richTextPieces = e.richTextPieces,
                             .readCount = r.readCount,
                             .unreadCount = r.unreadCount,
                             .isPeerRead = r.isPeerRead,
                             .localCustomInt = r.localCustomInt,
                             .localCustomData = r.localCustomData,
                             .seq = r.seq,
                             .seqNumber = r.seqNumber,
                             .revokerID = e.revokerID,
                             .revokerNickname = e.revokerNickname,
                             .isFromThisDevice = r.isFromThisDevice,
                             .needReadReceipt = r.needReadReceipt,
                             .richTextPiece = m.richTextPiece};
}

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
    // An explicit false, which differs from the absent value that the field has by default.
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
    // Someone else's image is not marked as created here, so its location is not taken for a local
    // path.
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
    f.status = MessageStatus::sending;
    f.timestamp = args.timestamp;
    f.customData = args.customData;
    f.isPeerRead = false;
    f.isFromThisDevice = true;
    const ChatMessage message(std::move(f));
    // The payload is parsed from a finished message because parseCustomData works by copying one.
    // The raw payload survives in the result, as Changes has no field for it, and an unreadable
    // payload still leaves a usable message.
    return message.parseCustomData(message.customData());
}

ChatMessage ChatMessage::parseCustomData(const std::optional<QJsonObject>& customData) const {
    if (!customData) return *this;
    // Logs the reason and returns a copy that shares this record, so the caller gets a message
    // equal to the one it had.
    const auto unreadable = [this](const QString& reason) {
        Log::f(QStringLiteral("解析自定义消息失败: ") + msgId() + QStringLiteral(": ") + reason);
        return *this;
    };
    QString error;
    const std::optional<QJsonObject> payload = customPayload(*customData, &error);
    if (!payload) return unreadable(error);
    PayloadFields f(*payload);
    // A payload without a type is no error: the empty optional matches none of the branches and
    // the message is returned as it is.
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
        // A missing location turns into an empty text, which copyWith stores. A missing duration,
        // name or size stays absent and leaves the present value alone.
        changes.videoUrl = f.text(QStringLiteral("videoUrl")).value_or(QString());
        changes.videoDuration = f.toInteger32(QStringLiteral("videoDuration"));
        changes.videoCoverUrl = f.text(QStringLiteral("videoCoverUrl")).value_or(QString());
        changes.fileName = f.text(QStringLiteral("fileName"));
        changes.fileSize = f.toInteger(QStringLiteral("fileSize"));
        // Checked once after all the fields are read. One unreadable field discards the collected
        // changes, so no half-filled video results.
        if (!f.ok()) return unreadable(f.error());
        return copyWith(changes);
    }
    if (type == QLatin1String("file")) {
        Changes changes;
        changes.fileUrl = f.text(QStringLiteral("fileUrl")).value_or(QString());
        // Unlike for a video, a missing file name is stored as an empty text here.
        changes.fileName = f.text(QStringLiteral("fileName")).value_or(QString());
        changes.fileSize = f.toInteger(QStringLiteral("fileSize"));
        if (!f.ok()) return unreadable(f.error());
        return copyWith(changes);
    }
    return *this;
}

ChatMessage ChatMessage::copyWith(const Changes& c) const {
    // The parts no change touches stay shared with this record.
    auto r = std::make_shared<Record>(*d_);
    // Fields that are optional in the record take the optional itself, the plain ones its value.
    // As an absent change means "keep", this method cannot set a field back to absent.
    if (c.isPeerRead) r->isPeerRead = c.isPeerRead;
    if (c.localCustomData) r->localCustomData = c.localCustomData;
    if (c.localCustomInt) r->localCustomInt = *c.localCustomInt;
    if (c.readCount) r->readCount = c.readCount;
    if (c.status) r->status = *c.status;
    if (c.unreadCount) r->unreadCount = c.unreadCount;
    if (c.isFromThisDevice) r->isFromThisDevice = *c.isFromThisDevice;
    if (c.fileName || c.fileSize || c.fileUrl || c.videoCoverUrl || c.videoDuration || c.videoUrl) {
        // The part may be shared with other messages, so it is copied, edited and passed through
        // keepMedia again, never altered in place. A change of status alone skips this block and
        // keeps the same media pointer.
        Media m = *r->media;
        if (c.fileName) m.fileName = c.fileName;
        if (c.fileSize) m.fileSize = c.fileSize;
        if (c.fileUrl) m.fileUrl = c.fileUrl;
        if (c.videoCoverUrl) m.videoCoverUrl = c.videoCoverUrl;
        if (c.videoDuration) m.videoDuration = c.videoDuration;
        if (c.videoUrl) m.videoUrl = c.videoUrl;
        r->media = keepMedia(std::move(m));
    }
    if (c.atUserList || c.quoteMessage || c.revokerID || c.revokerNickname || c.richTextPieces) {
        Extras e = *r->extras;
        if (c.atUserList) e.atUserList = c.atUserList;
        if (c.quoteMessage) e.quoteMessage = c.quoteMessage;
        if (c.revokerID) e.revokerID = c.revokerID;
        if (c.revokerNickname) e.revokerNickname = c.revokerNickname;
        if (c.richTextPieces) e.richTextPieces = c.richTextPieces;
        r->extras = keepExtras(std::move(e));
    }
    // The result is a new record even if no change was given, so it compares unequal to this
    // message. Callers that need identity to mean "unchanged" must not call copyWith without a
    // reason.
    return ChatMessage(std::shared_ptr<const Record>(std::move(r)));
}

// For the pieces text, image, video, the last two having locations, the result is two messages
// whose richTextPiece is 1 and 2. Positions count all pieces, so skipped ones leave gaps.
QList<ChatMessage> ChatMessage::expandRichTextMedia() const {
    QList<ChatMessage> media;
    if (!richTextPieces()) return media;
    const QList<RichTextPiece>& pieces = *richTextPieces();
    for (int i = 0; i < pieces.size(); ++i)
        if (std::optional<ChatMessage> piece = pieceMedia(i, pieces.at(i))) media.append(std::move(*piece));
    return media;
}

std::optional<ChatMessage> ChatMessage::pieceMedia(int position, const RichTextPiece& piece) const {
    ChatMessageFields f;
    f.msgId = msgId();
    // The copies carry the id of their rich text, so this position is what lets isSameMedia tell
    // two of them apart.
    f.richTextPiece = position;
    f.conversationID = conversationID();
    f.senderID = senderID();
    f.senderNickname = senderNickname();
    f.isSelf = isSelf();
    f.timestamp = timestamp();
    // The status of the rich text is not carried over to the copy.
    f.status = MessageStatus::none;
    f.isPeerRead = false;
    // Inherited, so that a piece's location counts as a local path only if the rich text itself
    // was created here.
    f.isFromThisDevice = isFromThisDevice();
    if (piece.type == QLatin1String("image") && piece.imageUrl && !piece.imageUrl->isEmpty()) {
        f.type = MessageType::image;
        f.imageUrl = piece.imageUrl;
        f.imageWidth = piece.imageWidth;
        f.imageHeight = piece.imageHeight;
    } else if (piece.type == QLatin1String("video") && piece.videoUrl && !piece.videoUrl->isEmpty()) {
        f.type = MessageType::video;
        f.videoUrl = piece.videoUrl;
        f.videoDuration = piece.videoDuration;
        f.videoCoverUrl = piece.videoCoverUrl;
    } else {
        // Text pieces end here, and so do images and videos whose location is absent or empty, as
        // there would be nothing to open.
        return std::nullopt;
    }
    return ChatMessage(std::move(f));
}

bool ChatMessage::hasAtAll() const {
    if (!atUserList()) return false;
    for (const QString& entry : *atUserList()) {
        if (isAtAllEntry(entry)) return true;
    }
    return false;
}

bool ChatMessage::isAtUser(const std::optional<QString>& userID) const {
    // Without a user id nobody is meant, not even by a mention of everyone.
    if (!userID || userID->isEmpty() || !atUserList()) return false;
    // Ids are compared in full. A mention of everyone counts for any given id, the sender's
    // included.
    return atUserList()->contains(*userID) || hasAtAll();
}

LocalMessageData ChatMessage::localMessageData() const {
    // Absent local data is read as an empty text. The text is parsed at each call and the result
    // is not kept in the message, so isAudioPlayed() pays for it each time as well.
    return LocalMessageData::fromJsonString(localCustomData().value_or(QString()));
}

bool ChatMessage::richTextHasImage() const {
    if (!richTextPieces()) return false;
    for (const RichTextPiece& piece : *richTextPieces()) {
        // The type alone decides, so an image without a location counts here although pieceMedia
        // would skip it.
        if (piece.type == QLatin1String("image")) return true;
    }
    return false;
}

bool ChatMessage::isRevoked() const {
    return MessageStatus::isRevoked(status());
}

QList<ChatMessage> syncRevokedQuoteMessages(const QList<ChatMessage>& messages,
                                            const QSet<QString>& revokedMessageIds) {
    // A copy, so the ids added below do not reach the caller's set.
    QSet<QString> revoked = revokedMessageIds;
    // Collected in a pass of its own, because a quoting message may stand in the list before the
    // revoked message it quotes.
    for (const ChatMessage& message : messages) {
        if (message.isRevoked()) revoked.insert(message.msgId());
    }
    if (revoked.isEmpty()) return messages;

    QList<ChatMessage> result;
    bool changed = false;
    for (int i = 0; i < messages.size(); ++i) {
        const ChatMessage& message = messages.at(i);
        const ChatMessage marked = withRevokedQuoteMarked(message, revoked);
        // Compares records, not contents. At the first changed message the untouched ones before
        // it are copied over, and from then on each message is appended. With five messages and
        // the first change at index 2, mid(0, 2) brings in 0 and 1, and the loop adds 2, 3 and 4.
        if (!changed && !(marked == message)) {
            result.reserve(messages.size());
            result.append(messages.mid(0, i));
            changed = true;
        }
        if (changed) result.append(marked);
    }
    return changed ? result : messages;
}

ChatMessage withRevokedQuoteMarked(const ChatMessage& message, const QSet<QString>& revoked) {
    const std::optional<QuoteMessage>& quote = message.quoteMessage();
    // A quote already marked counts as unchanged. Without that test, each further run over the
    // same list would make new records and report a change again.
    if (!quote || quote->isRevoked || !revoked.contains(quote->messageID)) return message;
    ChatMessage::Changes changes;
    changes.quoteMessage = quote->copyWith();
    return message.copyWith(changes);
}

}  // namespace velora
