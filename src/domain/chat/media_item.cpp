/*
 * Works out which addresses of a message may leave for the preview window and under which keys its
 * files are cached. mediaItem passes each address through location(), which depends on whether the
 * message was made on this device. The key functions combine message id, place in a rich text and
 * address, and take their view of what is a video from isVideoMessage. mediaKeysOf gathers the
 * keys for one message and has to agree with mediaKeyOf about videos that have no web address yet.
 */
#include "domain/chat/media_item.h"

#include "domain/chat/chat_message.h"
#include "domain/chat/im_codes.h"

#include <QUrl>

namespace velora {

bool isWebUrl(const QString& url) {
    const QString scheme = QUrl(url).scheme().toLower();
    return scheme == QLatin1String("http") || scheme == QLatin1String("https");
}

namespace {
// Stricter than isWebUrl in that QUrl must also find the address valid, but it ignores white space
// around the text.
bool isWebAddress(const QString& text) {
    const QUrl url(text.trimmed());
    const QString scheme = url.scheme().toLower();
    return url.isValid() && (scheme == QLatin1String("http") || scheme == QLatin1String("https"));
}

QJsonValue location(const std::optional<QString>& text, bool fromThisDevice) {
    if (!text) return QJsonValue();
    if (!fromThisDevice && !text->isEmpty() && !isWebAddress(*text)) return QJsonValue();
    return *text;
}
}  // namespace

QJsonObject mediaItem(const ChatMessage& message) {
    const bool local = message.isFromThisDevice();
    return QJsonObject{
        {QStringLiteral("msgId"), message.msgId()},
        {QStringLiteral("conversationID"), message.conversationID()},
        {QStringLiteral("type"), message.type()},
        {QStringLiteral("timestamp"), message.timestamp()},
        {QStringLiteral("imageUrl"), location(message.imageUrl(), local)},
        {QStringLiteral("videoUrl"), location(message.videoUrl(), local)},
        {QStringLiteral("videoCoverUrl"), location(message.videoCoverUrl(), local)},
        {QStringLiteral("richTextPiece"), message.richTextPiece() ? QJsonValue(*message.richTextPiece()) : QJsonValue()},
        {QStringLiteral("fileSize"), message.fileSize() ? QJsonValue(*message.fileSize()) : QJsonValue()},
    };
}

bool isVideoMessage(const ChatMessage& message) {
    if (message.type() == MessageType::video) return true;
    // The rich text test comes first because such a message shows its videos through its pieces,
    // whatever its own videoUrl holds.
    return !message.richTextPieces() && !message.videoUrl().value_or(QString()).isEmpty();
}

MediaKey mediaKeyOf(const ChatMessage& message) {
    if (isVideoMessage(message)) {
        // A video sent from here names its own file until it is uploaded;
        // meanwhile its copy is kept under the id alone.
        const QString address = message.videoUrl().value_or(QString());
        // A local path is replaced by an empty address, the form that mediaKeysOf looks for to
        // list the copy kept under the id.
        return MediaKey(message.msgId(), message.richTextPiece(), isWebUrl(address) ? address : QString());
    }
    return MediaKey(message.msgId(), message.richTextPiece(), message.imageUrl().value_or(QString()));
}

MediaKey coverKeyOf(const ChatMessage& message) {
    return MediaKey(message.msgId(), message.richTextPiece(), message.videoCoverUrl().value_or(QString()));
}

MediaKey fileKeyOf(const ChatMessage& message) {
    return MediaKey(message.msgId(), std::nullopt, message.fileUrl().value_or(QString()));
}

QList<MediaKey> mediaKeysOf(const ChatMessage& message) {
    QList<MediaKey> keys;
    for (const std::optional<QString>& address :
         {message.imageUrl(), message.videoUrl(), message.videoCoverUrl(), message.fileUrl()})
        if (address && !address->isEmpty()) keys.append(MediaKey(message.msgId(), std::nullopt, *address));
    // A voice message's sound is fetched from an address asked for each time.
    if (message.type() == MessageType::sound) keys.append(MediaKey(message.msgId()));
    // The loop above has already listed a local path by its address; this adds the key without
    // one, under which mediaKeyOf looks up the same video.
    if (isVideoMessage(message) && !message.richTextPiece()) {
        const MediaKey video = mediaKeyOf(message);
        if (video.source.isEmpty()) keys.append(video);
    }
    const std::optional<QList<RichTextPiece>>& pieces = message.richTextPieces();
    if (!pieces) return keys;
    for (int i = 0; i < pieces->size(); ++i) {
        const RichTextPiece& piece = pieces->at(i);
        // A piece's key carries its position i, so two pieces with the same address get different
        // keys. Unlike the message's own addresses, an empty one still adds a key here.
        for (const std::optional<QString>& address :
             {piece.imageUrl, piece.videoUrl, piece.videoCoverUrl, piece.fileUrl})
            if (address) keys.append(MediaKey(message.msgId(), i, *address));
    }
    return keys;
}

}  // namespace velora
