#pragma once

#include "domain/chat/group_tips_message_data.h"
#include "domain/chat/local_message_data.h"
#include "domain/chat/merger_message.h"
#include "domain/chat/quote_message.h"
#include "domain/chat/rich_text_message.h"

#include <QJsonObject>
#include <QList>
#include <QMetaType>
#include <QSet>
#include <QString>
#include <QStringList>

#include <memory>
#include <optional>

namespace velora {

struct SdkMessage;

// The fields of a ChatMessage, in the record's order.
struct ChatMessageFields {
    QString msgId;
    QString conversationID;
    int type = 0;
    std::optional<QString> text;
    std::optional<QString> senderID;
    std::optional<QString> senderNickname;
    std::optional<QString> senderFaceUrl;
    bool isSelf = false;
    int status = 0;
    qint64 timestamp = 0;  // seconds
    std::optional<QString> imageUrl;
    std::optional<int> imageWidth;
    std::optional<int> imageHeight;
    std::optional<QString> audioUrl;
    std::optional<int> audioDuration;
    std::optional<QString> videoUrl;
    std::optional<int> videoDuration;
    std::optional<QString> videoCoverUrl;
    std::optional<QString> fileUrl;
    std::optional<QString> fileName;
    std::optional<qint64> fileSize;
    // SDK messages: the custom element under "custom_elem_data",
    // "custom_elem_desc", "custom_elem_ext" and "elem_type" (empty without
    // one). Local custom messages: the payload itself.
    std::optional<QJsonObject> customData;
    std::optional<QuoteMessage> quoteMessage;
    std::optional<MergerMessage> mergerMessage;
    std::optional<QStringList> atUserList;
    std::optional<GroupTipsMessageData> groupTipsData;
    std::optional<QList<RichTextPiece>> richTextPieces;
    std::optional<int> readCount;
    std::optional<int> unreadCount;
    std::optional<bool> isPeerRead;
    int localCustomInt = 0;
    std::optional<QString> localCustomData;
    std::optional<QString> seq;
    qint64 seqNumber = 0;
    std::optional<QString> revokerID;
    std::optional<QString> revokerNickname;
    // The user's own message, created on this device. Image, video, file and
    // audio locations of a message are honoured as local paths only then;
    // anywhere else they are data from another device or user.
    bool isFromThisDevice = false;
    // The sender asked for a read receipt (a group tip never does).
    bool needReadReceipt = false;
    // The stand-alone copy of the image or video at this position among the
    // pieces of the rich text `msgId` (see expandRichTextMedia); none for a
    // message itself. Set on this device only, never read from a message.
    std::optional<int> richTextPiece;
};

// Texts that repeat from message to message of a chat (its id, its senders'
// ids, names and pictures), held once for a run of messages built together.
class SharedTexts {
public:
    // The copy kept of an equal text, else this one, kept from now on.
    QString share(const QString& text);

private:
    QSet<QString> texts_;
};

// One chat message as every view sees it. Immutable; copies share one record
// and equality is identity (two records with equal fields are not equal).
class ChatMessage {
public:
    struct TextArgs {
        QString conversationID = {};
        QString msgId = {};
        QString senderFaceUrl = {};
        QString senderID = {};
        QString senderNickname = {};
        int status = 0;
        QString text = {};
        qint64 timestamp = 0;
        std::optional<QuoteMessage> quoteMessage = {};
    };
    struct ImageArgs {
        QString conversationID = {};
        std::optional<int> height = {};
        QString imageUrl = {};
        bool isSelf = false;
        QString msgId = {};
        std::optional<QString> senderFaceUrl = {};
        std::optional<QString> senderID = {};
        std::optional<QString> senderNickname = {};
        int status = 0;
        qint64 timestamp = 0;
        std::optional<int> width = {};
    };
    struct CustomArgs {
        QString conversationID = {};
        QJsonObject customData = {};
        QString msgId = {};
        QString senderFaceUrl = {};
        QString senderID = {};
        QString senderNickname = {};
        qint64 timestamp = 0;
    };
    // A value given replaces its field; an absent one keeps it.
    struct Changes {
        std::optional<QStringList> atUserList = {};
        std::optional<QString> fileName = {};
        std::optional<qint64> fileSize = {};
        std::optional<QString> fileUrl = {};
        std::optional<bool> isPeerRead = {};
        std::optional<QString> localCustomData = {};
        std::optional<int> localCustomInt = {};
        std::optional<QuoteMessage> quoteMessage = {};
        std::optional<int> readCount = {};
        std::optional<QString> revokerID = {};
        std::optional<QString> revokerNickname = {};
        std::optional<QList<RichTextPiece>> richTextPieces = {};
        std::optional<int> status = {};
        std::optional<int> unreadCount = {};
        std::optional<QString> videoCoverUrl = {};
        std::optional<int> videoDuration = {};
        std::optional<QString> videoUrl = {};
        // Lets the chat logic carry the mark of its optimistic copy over to
        // the message the SDK returns for it.
        std::optional<bool> isFromThisDevice = {};
    };

    ChatMessage();
    explicit ChatMessage(ChatMessageFields fields);

    // `shared`, when given, holds the texts that repeat across the messages
    // built with it, so that they share one copy.
    static ChatMessage fromSdkMessage(const SdkMessage& message, SharedTexts* shared = nullptr);
    // The optimistic copy of a text, mention or reply send (type 1, own).
    static ChatMessage text(const TextArgs& args);
    // An image message (type 3).
    static ChatMessage image(const ImageArgs& args);
    // An own custom message (type 2, sending) holding its payload directly.
    static ChatMessage custom(const CustomArgs& args);

    // A copy with the fields of the custom payload filled in; the message
    // itself when there is no payload or it names no kind read here. A
    // damaged payload leaves the message as it is (one fatal-level log line).
    ChatMessage parseCustomData(const std::optional<QJsonObject>& customData) const;
    ChatMessage copyWith(const Changes& changes) const;
    // The images and videos of a rich-text message as stand-alone messages:
    // each keeps the message's id and names its position in richTextPiece.
    QList<ChatMessage> expandRichTextMedia() const;
    // The stand-alone copy of `piece`, at `position` among this message's
    // rich-text pieces; none unless it is an image or video with a location.
    std::optional<ChatMessage> pieceMedia(int position, const RichTextPiece& piece) const;

    bool hasAtAll() const;
    bool isAtUser(const std::optional<QString>& userID) const;
    LocalMessageData localMessageData() const;
    bool isAudioPlayed() const { return localMessageData().isAudioPlayed; }
    bool richTextHasImage() const;
    bool isRevoked() const;

    // The record's fields, as one value.
    ChatMessageFields fields() const;
    const QString& msgId() const { return d_->msgId; }
    const QString& conversationID() const { return d_->conversationID; }
    int type() const { return d_->type; }
    const std::optional<QString>& text() const { return d_->text; }
    const std::optional<QString>& senderID() const { return d_->senderID; }
    const std::optional<QString>& senderNickname() const { return d_->senderNickname; }
    const std::optional<QString>& senderFaceUrl() const { return d_->senderFaceUrl; }
    bool isSelf() const { return d_->isSelf; }
    int status() const { return d_->status; }
    qint64 timestamp() const { return d_->timestamp; }
    const std::optional<QString>& imageUrl() const { return d_->media->imageUrl; }
    const std::optional<int>& imageWidth() const { return d_->media->imageWidth; }
    const std::optional<int>& imageHeight() const { return d_->media->imageHeight; }
    const std::optional<QString>& audioUrl() const { return d_->media->audioUrl; }
    const std::optional<int>& audioDuration() const { return d_->media->audioDuration; }
    const std::optional<QString>& videoUrl() const { return d_->media->videoUrl; }
    const std::optional<int>& videoDuration() const { return d_->media->videoDuration; }
    const std::optional<QString>& videoCoverUrl() const { return d_->media->videoCoverUrl; }
    const std::optional<QString>& fileUrl() const { return d_->media->fileUrl; }
    const std::optional<QString>& fileName() const { return d_->media->fileName; }
    const std::optional<qint64>& fileSize() const { return d_->media->fileSize; }
    const std::optional<int>& richTextPiece() const { return d_->media->richTextPiece; }
    // Whether the two are the same message, or the same piece of one.
    bool isSameMedia(const ChatMessage& other) const {
        return msgId() == other.msgId() && richTextPiece() == other.richTextPiece();
    }
    const std::optional<QJsonObject>& customData() const { return d_->customData; }
    const std::optional<QuoteMessage>& quoteMessage() const { return d_->extras->quoteMessage; }
    const std::optional<MergerMessage>& mergerMessage() const { return d_->extras->mergerMessage; }
    const std::optional<QStringList>& atUserList() const { return d_->extras->atUserList; }
    const std::optional<GroupTipsMessageData>& groupTipsData() const { return d_->extras->groupTipsData; }
    const std::optional<QList<RichTextPiece>>& richTextPieces() const { return d_->extras->richTextPieces; }
    const std::optional<int>& readCount() const { return d_->readCount; }
    const std::optional<int>& unreadCount() const { return d_->unreadCount; }
    const std::optional<bool>& isPeerRead() const { return d_->isPeerRead; }
    int localCustomInt() const { return d_->localCustomInt; }
    const std::optional<QString>& localCustomData() const { return d_->localCustomData; }
    const std::optional<QString>& seq() const { return d_->seq; }
    qint64 seqNumber() const { return d_->seqNumber; }
    const std::optional<QString>& revokerID() const { return d_->extras->revokerID; }
    const std::optional<QString>& revokerNickname() const { return d_->extras->revokerNickname; }
    bool isFromThisDevice() const { return d_->isFromThisDevice; }
    bool needReadReceipt() const { return d_->needReadReceipt; }

    // Identity: the same record.
    bool operator==(const ChatMessage& other) const { return d_ == other.d_; }

private:
    // The record as kept: the fields every message has inline; the media
    // fields and the rarer structured ones in parts of their own, shared
    // between the copies of a record and, for the usual empty forms, between
    // all messages. A loaded chat holds thousands of records.
    struct Media {
        std::optional<QString> imageUrl;
        std::optional<int> imageWidth;
        std::optional<int> imageHeight;
        std::optional<QString> audioUrl;
        std::optional<int> audioDuration;
        std::optional<QString> videoUrl;
        std::optional<int> videoDuration;
        std::optional<QString> videoCoverUrl;
        std::optional<QString> fileUrl;
        std::optional<QString> fileName;
        std::optional<qint64> fileSize;
        std::optional<int> richTextPiece;
        bool operator==(const Media&) const = default;
    };
    struct Extras {
        std::optional<QuoteMessage> quoteMessage;
        std::optional<MergerMessage> mergerMessage;
        std::optional<QStringList> atUserList;
        std::optional<GroupTipsMessageData> groupTipsData;
        std::optional<QList<RichTextPiece>> richTextPieces;
        std::optional<QString> revokerID;
        std::optional<QString> revokerNickname;
    };
    struct Record {
        QString msgId;
        QString conversationID;
        std::optional<QString> text;
        std::optional<QString> senderID;
        std::optional<QString> senderNickname;
        std::optional<QString> senderFaceUrl;
        std::optional<QString> localCustomData;
        std::optional<QString> seq;
        std::optional<QJsonObject> customData;
        qint64 timestamp = 0;
        qint64 seqNumber = 0;
        int type = 0;
        int status = 0;
        int localCustomInt = 0;
        std::optional<int> readCount;
        std::optional<int> unreadCount;
        std::optional<bool> isPeerRead;
        bool isSelf = false;
        bool isFromThisDevice = false;
        bool needReadReceipt = false;
        std::shared_ptr<const Media> media;
        std::shared_ptr<const Extras> extras;
    };
    static std::shared_ptr<const Media> keepMedia(Media media);
    static std::shared_ptr<const Extras> keepExtras(Extras extras);

    explicit ChatMessage(std::shared_ptr<const Record> record) : d_(std::move(record)) {}

    std::shared_ptr<const Record> d_;
};

// Marks the quotes of revoked messages: the revoked set is
// `revokedMessageIds` plus the ids of the messages of status 5 or 6. Returns
// the very list passed in (sharing its data, see QList::isSharedWith) when no
// message changed.
QList<ChatMessage> syncRevokedQuoteMessages(const QList<ChatMessage>& messages,
                                            const QSet<QString>& revokedMessageIds = {});
// The message with its quote marked revoked when it quotes one of `revoked`;
// else the message itself.
ChatMessage withRevokedQuoteMarked(const ChatMessage& message, const QSet<QString>& revoked);

}  // namespace velora

// Lists of messages travel as a navigation's extra data.
Q_DECLARE_METATYPE(velora::ChatMessage)
