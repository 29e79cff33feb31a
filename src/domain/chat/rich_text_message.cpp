/*
 * Converts a rich text between its pieces and JSON, and derives the forms other code needs from
 * it. Reading goes from RichTextMessage::fromJson to RichTextPiece::fromJson for each entry, and
 * one unreadable piece makes the whole message unreadable. Writing mirrors that path.
 * withoutLocalFiles gives a copy whose addresses are all web addresses or empty, and the last two
 * functions wrap the message in, and recover it from, a message's local custom data.
 */
#include "domain/chat/rich_text_message.h"

#include "domain/chat/payload_json.h"
#include "domain/chat/upload_payload_keys.h"

#include <QJsonArray>
#include <QUrl>

namespace velora {

// Sets no type, so the piece keeps the member's default.
RichTextPiece RichTextPiece::textPiece(const QString& text) {
    RichTextPiece piece;
    piece.text = text;
    return piece;
}

RichTextPiece RichTextPiece::imagePiece(const QString& imageUrl) {
    RichTextPiece piece;
    piece.type = QStringLiteral("image");
    piece.imageUrl = imageUrl;
    return piece;
}

// A piece without a "type" is read as text. A fraction or an overflow in a size fails the piece;
// fileSize alone is read as 64 bits, so a file may exceed 2 GiB.
std::optional<RichTextPiece> RichTextPiece::fromJson(const QJsonObject& json, QString* error) {
    PayloadFields f(json);
    RichTextPiece piece;
    piece.type = f.text(QStringLiteral("type")).value_or(QStringLiteral("text"));
    piece.text = f.text(QStringLiteral("text"));
    piece.imageUrl = f.text(QStringLiteral("imageUrl"));
    piece.imageWidth = f.integer32(QStringLiteral("imageWidth"));
    piece.imageHeight = f.integer32(QStringLiteral("imageHeight"));
    piece.videoUrl = f.text(QStringLiteral("videoUrl"));
    piece.videoCoverUrl = f.text(QStringLiteral("videoCoverUrl"));
    piece.videoDuration = f.integer32(QStringLiteral("videoDuration"));
    piece.fileUrl = f.text(QStringLiteral("fileUrl"));
    piece.fileName = f.text(QStringLiteral("fileName"));
    piece.fileSize = f.integer(QStringLiteral("fileSize"));
    if (!f.ok()) {
        if (error) *error = f.error();
        return std::nullopt;
    }
    return piece;
}

// Absent members are left out but empty ones are written, so an address blanked by
// withoutLocalFiles still appears as an empty text.
OrderedJsonObject RichTextPiece::toJson() const {
    OrderedJsonObject json;
    json.insert(u"type", type);
    if (text) json.insert(u"text", *text);
    if (imageUrl) json.insert(u"imageUrl", *imageUrl);
    if (imageWidth) json.insert(u"imageWidth", *imageWidth);
    if (imageHeight) json.insert(u"imageHeight", *imageHeight);
    if (videoUrl) json.insert(u"videoUrl", *videoUrl);
    if (videoCoverUrl) json.insert(u"videoCoverUrl", *videoCoverUrl);
    if (videoDuration) json.insert(u"videoDuration", *videoDuration);
    if (fileUrl) json.insert(u"fileUrl", *fileUrl);
    if (fileName) json.insert(u"fileName", *fileName);
    if (fileSize) json.insert(u"fileSize", *fileSize);
    return json;
}

QString RichTextPiece::displayText() const {
    if (type == QLatin1String("text")) return text.value_or(QString());
    if (type == QLatin1String("image")) return QStringLiteral("[图片]");
    if (type == QLatin1String("video")) return QStringLiteral("[视频]");
    if (type == QLatin1String("file")) return QStringLiteral("[文件] ") + fileName.value_or(QString());
    // An unknown type adds nothing to the message's display text.
    return QString();
}

std::optional<RichTextMessage> RichTextMessage::fromJson(const QJsonObject& json, QString* error) {
    const auto fail = [error](const QString& reason) {
        if (error) *error = reason;
        return std::nullopt;
    };
    RichTextMessage message;
    const QJsonValue pieces = json.value(QLatin1String("pieces"));
    // Missing or null pieces give a message without pieces, not an error; localRichTextOf has to
    // test for that itself.
    if (!pieces.isUndefined() && !pieces.isNull()) {
        if (!pieces.isArray()) return fail(QStringLiteral("pieces: not a list"));
        const QJsonArray list = pieces.toArray();
        message.pieces.reserve(list.size());
        for (const QJsonValue& entry : list) {
            if (!entry.isObject()) return fail(QStringLiteral("pieces: an entry is not an object"));
            QString pieceError;
            std::optional<RichTextPiece> piece = RichTextPiece::fromJson(entry.toObject(), &pieceError);
            // The prefixes add up to a path to the fault, such as "pieces: imageWidth: not an
            // integer".
            if (!piece) return fail(QStringLiteral("pieces: ") + pieceError);
            message.pieces.append(std::move(*piece));
        }
    }
    const QJsonValue mentions = json.value(QLatin1String("atUserList"));
    // A value that is not a list is passed over as if absent, yet a list holding anything but
    // texts fails the message.
    if (mentions.isArray()) {
        QStringList ids;
        for (const QJsonValue& entry : mentions.toArray()) {
            if (!entry.isString()) return fail(QStringLiteral("atUserList: an entry is not a text"));
            ids.append(entry.toString());
        }
        message.atUserList = ids;
    }
    return message;
}

OrderedJsonObject RichTextMessage::toJson(bool pending) const {
    OrderedJsonArray list;
    for (const RichTextPiece& piece : pieces) list.append(piece.toJson());
    OrderedJsonObject json;
    json.insert(u"type", "richText");
    json.insert(u"pieces", list);
    // An empty list is not written, so it reads back as no list at all.
    if (atUserList && !atUserList->isEmpty()) json.insert(u"atUserList", *atUserList);
    // The key is present only while pending; it is never written as false.
    if (pending) json.insert(pendingKey, true);
    return json;
}

RichTextMessage RichTextMessage::withoutLocalFiles() const {
    const auto keepRemote = [](std::optional<QString>& location) {
        // Absent and empty addresses stay as they are, which keeps the difference between them in
        // the JSON.
        if (!location || location->isEmpty()) return;
        const QString scheme = QUrl(*location).scheme().toLower();
        // A path such as "C:/a.png" parses with the scheme "c" and "/home/a.png" with none, so
        // both are blanked. The address becomes empty but stays present, and the piece keeps its
        // type, name and sizes.
        if (scheme != QLatin1String("http") && scheme != QLatin1String("https")) location = QString();
    };
    // Works on a copy, so this message keeps its local paths.
    RichTextMessage shared = *this;
    for (RichTextPiece& piece : shared.pieces) {
        keepRemote(piece.imageUrl);
        keepRemote(piece.videoUrl);
        keepRemote(piece.videoCoverUrl);
        keepRemote(piece.fileUrl);
    }
    return shared;
}

QString RichTextMessage::toDisplayText() const {
    QString out;
    for (const RichTextPiece& piece : pieces) out += piece.displayText();
    return out;
}

// The message sits under its own key, where localRichTextOf looks for it.
QString localRichTextData(const RichTextMessage& message) {
    return OrderedJsonObject().insert(localRichTextKey, message.toJson()).toJsonString();
}

std::optional<RichTextMessage> localRichTextOf(const std::optional<QString>& localCustomData) {
    if (!localCustomData || localCustomData->isEmpty()) return std::nullopt;
    const std::optional<QJsonObject> data = decodeJsonObject(*localCustomData);
    if (!data || !data->value(QStringView(localRichTextKey)).isObject()) return std::nullopt;
    std::optional<RichTextMessage> message = RichTextMessage::fromJson(data->value(QStringView(localRichTextKey)).toObject());
    // A copy without pieces has nothing to show and counts as no copy.
    if (!message || message->pieces.isEmpty()) return std::nullopt;
    return message;
}

}  // namespace velora
