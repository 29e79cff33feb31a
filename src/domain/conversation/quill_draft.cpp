#include "domain/conversation/quill_draft.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QJsonParseError>
#include <QJsonValue>
#include <QStringList>

#include <algorithm>

namespace velora {

namespace {

const QString kImagePreview = QStringLiteral("[图片]");

// A JSON string literal, quotes included, written by Qt's own writer (which
// keeps even an unpaired surrogate, as a \u escape).
QByteArray jsonString(const QString& s) {
    const QByteArray list = QJsonDocument(QJsonArray{QJsonValue(s)}).toJson(QJsonDocument::Compact);
    return list.mid(1, list.size() - 2);
}

QString withQuoteBlock(const QString& draft, QByteArray quoteJson) {
    // A closing marker can only occur inside a JSON string here; "\/" is the
    // same character to any JSON reader and keeps the block's end unambiguous.
    quoteJson.replace("[/QUOTEDRAFT]", "[\\/QUOTEDRAFT]");
    return QuillDraft::quoteStart + QString::fromUtf8(quoteJson) + QuillDraft::quoteEnd + draft;
}

// A piece field: absent or null reads as empty, any other non-text value makes
// the whole body unreadable.
std::optional<QString> textField(const QJsonObject& o, const QString& key) {
    const QJsonValue v = o.value(key);
    if (v.isUndefined() || v.isNull()) return QString();
    if (!v.isString()) return std::nullopt;
    return v.toString();
}

std::optional<QList<QuillDraftPiece>> decodePieces(const QString& json) {
    QJsonParseError err;
    const QJsonDocument doc = QJsonDocument::fromJson(json.toUtf8(), &err);
    if (err.error != QJsonParseError::NoError || !doc.isArray()) return std::nullopt;
    QList<QuillDraftPiece> pieces;
    for (const QJsonValue& e : doc.array()) {
        if (!e.isObject()) return std::nullopt;
        const QJsonObject o = e.toObject();
        const std::optional<QString> type = textField(o, QStringLiteral("type"));
        const std::optional<QString> content = textField(o, QStringLiteral("content"));
        if (!type || !content) return std::nullopt;
        if (content->isEmpty()) continue;
        pieces.append(QuillDraftPiece{*type, *content});
    }
    return pieces;
}

// File sizes as stored: whole numbers of bytes a JSON number holds exactly,
// else 0 (the size shown is read from the disk again anyway).
constexpr qint64 kLargestSize = qint64(1) << 53;

qint64 sizeField(const QJsonValue& v) {
    if (!v.isDouble()) return 0;
    const double d = v.toDouble();
    if (!(d >= 0 && d <= static_cast<double>(kLargestSize)) || d != static_cast<double>(static_cast<qint64>(d))) return 0;
    return static_cast<qint64>(d);
}

std::optional<StoredDraft> decodeCurrent(const QString& text) {
    if (!text.startsWith(QuillDraft::storedPrefix)) return std::nullopt;
    QJsonParseError err;
    const QJsonDocument doc = QJsonDocument::fromJson(text.mid(QuillDraft::storedPrefix.size()).toUtf8(), &err);
    if (err.error != QJsonParseError::NoError || !doc.isObject()) return std::nullopt;
    const QJsonObject o = doc.object();
    StoredDraft draft;
    const QJsonValue quote = o.value(QStringLiteral("quote"));
    if (quote.isObject()) draft.quote = quote.toObject();
    else if (!quote.isUndefined() && !quote.isNull()) return std::nullopt;
    const QJsonValue pieces = o.value(QStringLiteral("pieces"));
    if (!pieces.isArray()) return std::nullopt;
    for (const QJsonValue& e : pieces.toArray()) {
        if (!e.isObject()) return std::nullopt;
        const std::optional<QString> type = textField(e.toObject(), QStringLiteral("type"));
        const std::optional<QString> content = textField(e.toObject(), QStringLiteral("content"));
        if (!type || !content) return std::nullopt;
        // A picture kept only on the device that wrote the draft has no path
        // here: it still counts for the preview.
        if (!content->isEmpty() || *type == QLatin1String("image")) draft.pieces.append(QuillDraftPiece{*type, *content});
    }
    const QJsonValue files = o.value(QStringLiteral("files"));
    if (!files.isUndefined() && !files.isNull() && !files.isArray()) return std::nullopt;
    for (const QJsonValue& e : files.toArray()) {
        if (!e.isObject()) return std::nullopt;
        const QJsonObject f = e.toObject();
        const std::optional<QString> path = textField(f, QStringLiteral("path"));
        const std::optional<QString> name = textField(f, QStringLiteral("name"));
        const std::optional<QString> type = textField(f, QStringLiteral("type"));
        if (!path || !name || !type) return std::nullopt;
        // Without a path when the file is known only to the device that wrote it.
        draft.files.append(QuillDraftFile{*path, *name, sizeField(f.value(QStringLiteral("size"))), *type});
    }
    return draft;
}

// The files tail of a draft written before: split at "[DROPFILES]"; the body
// before it trimmed ("[文件]" reads as empty); one file per line of
// path|name|size|type, a line of fewer parts skipped, an unreadable size 0.
QString takeFilesTail(const QString& body, QList<QuillDraftFile>& files) {
    const qsizetype at = body.indexOf(QuillDraft::filesMarker);
    if (at < 0) return body;
    QString text = body.left(at).trimmed();
    if (text == QuillDraft::filesOnlyBody) text.clear();
    const QString block = body.mid(at + QuillDraft::filesMarker.size()).trimmed();
    if (block.isEmpty()) return text;
    for (const QString& line : block.split(QLatin1Char('\n'))) {
        const QStringList parts = line.split(QLatin1Char('|'));
        if (parts.size() < 4 || parts[0].isEmpty()) continue;
        bool ok = false;
        const qint64 size = parts[2].toLongLong(&ok);
        files.append(QuillDraftFile{parts[0], parts[1], ok && size >= 0 && size <= kLargestSize ? size : 0, parts[3]});
    }
    return text;
}

// Where the closing marker of a leading quote block starts, or -1.
qsizetype quoteEndIndex(const QString& text) {
    if (!text.startsWith(QuillDraft::quoteStart)) return -1;
    return text.indexOf(QuillDraft::quoteEnd, QuillDraft::quoteStart.size());
}

}  // namespace

bool QuillDraft::isQuillDraft(const QString& text) { return text.startsWith(richTextPrefix); }

QString QuillDraft::encode(const QList<QuillDraftPiece>& pieces) {
    // Written by hand so that every piece reads {"type", "content"} in that order.
    QByteArray json = "[";
    for (qsizetype i = 0; i < pieces.size(); ++i) {
        if (i > 0) json += ',';
        json += "{\"type\":" + jsonString(pieces[i].type) + ",\"content\":" + jsonString(pieces[i].content) + '}';
    }
    json += ']';
    return richTextPrefix + QString::fromUtf8(json);
}

QList<QuillDraftPiece> QuillDraft::decode(const QString& text) {
    if (text.isEmpty()) return {};
    if (!isQuillDraft(text)) return {QuillDraftPiece{QStringLiteral("text"), text}};
    if (auto pieces = decodePieces(text.mid(richTextPrefix.size()))) return *pieces;
    return {QuillDraftPiece{QStringLiteral("text"), text}};
}

QString QuillDraft::encodeWithQuote(const QString& draft, const QJsonObject& quote) {
    return withQuoteBlock(draft, QJsonDocument(quote).toJson(QJsonDocument::Compact));
}

QString QuillDraft::encodeWithQuote(const QString& draft, const OrderedJsonObject& quote) {
    return withQuoteBlock(draft, quote.toJson());
}

std::optional<QJsonObject> QuillDraft::decodeQuote(const QString& text) {
    const qsizetype end = quoteEndIndex(text);
    if (end < 0) return std::nullopt;
    const QString json = text.mid(quoteStart.size(), end - quoteStart.size());
    QJsonParseError err;
    const QJsonDocument doc = QJsonDocument::fromJson(json.toUtf8(), &err);
    if (err.error != QJsonParseError::NoError || !doc.isObject()) return std::nullopt;
    return doc.object();
}

QString QuillDraft::stripQuotePrefix(const QString& text) {
    const qsizetype end = quoteEndIndex(text);
    return end < 0 ? text : text.mid(end + quoteEnd.size());
}

QString QuillDraft::encodeStored(const QList<QuillDraftPiece>& pieces, const QList<QuillDraftFile>& files,
                                const std::optional<OrderedJsonObject>& quote) {
    if (pieces.isEmpty() && files.isEmpty() && !quote) return {};
    // Written by hand so that the keys keep their order; every text goes
    // through Qt's own string writer.
    QByteArray json = "{";
    if (quote) json += "\"quote\":" + quote->toJson() + ',';
    json += "\"pieces\":[";
    for (qsizetype i = 0; i < pieces.size(); ++i) {
        if (i > 0) json += ',';
        json += "{\"type\":" + jsonString(pieces[i].type) + ",\"content\":" + jsonString(pieces[i].content) + '}';
    }
    json += ']';
    if (!files.isEmpty()) {
        json += ",\"files\":[";
        for (qsizetype i = 0; i < files.size(); ++i) {
            const QuillDraftFile& f = files[i];
            if (i > 0) json += ',';
            json += '{';
            if (!f.path.isEmpty()) json += "\"path\":" + jsonString(f.path) + ',';
            json += "\"name\":" + jsonString(f.name) +
                    ",\"size\":" + QByteArray::number(f.size >= 0 && f.size <= kLargestSize ? f.size : 0) + ",\"type\":" + jsonString(f.type) + '}';
        }
        json += ']';
    }
    json += '}';
    return storedPrefix + QString::fromUtf8(json);
}

StoredDraft QuillDraft::decodeStored(const QString& text) {
    if (std::optional<StoredDraft> current = decodeCurrent(text)) return *current;
    StoredDraft draft;
    draft.quote = decodeQuote(text);
    const QString body = takeFilesTail(stripQuotePrefix(text), draft.files);
    draft.pieces = decode(body);
    return draft;
}

QString QuillDraft::toDisplayText(const QString& draft) {
    const StoredDraft stored = decodeStored(draft);
    const QString text = piecesToDisplay(stored.pieces);
    return text.isEmpty() && !stored.files.isEmpty() ? filesOnlyBody : text;
}

QString QuillDraft::piecesToDisplay(const QList<QuillDraftPiece>& pieces) {
    QString out;
    for (const QuillDraftPiece& p : pieces) {
        if (p.type == QLatin1String("text"))
            out += p.content;
        else if (p.type == QLatin1String("image"))
            out += kImagePreview;
    }
    return out.trimmed();
}

}  // namespace velora
