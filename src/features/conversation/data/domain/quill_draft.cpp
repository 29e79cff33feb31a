#include "features/conversation/data/domain/quill_draft.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QJsonParseError>
#include <QJsonValue>

namespace velora {

namespace {

const QString kImagePreview = QStringLiteral("[图片]");
// The separator the chat logic writes between a body and its files tail.
const QString kFilesTail = QStringLiteral("\n[DROPFILES]\n");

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

QString QuillDraft::toDisplayText(const QString& draft) {
    QString body = stripQuotePrefix(draft);
    // The files tail is not part of the preview. A rich body's JSON holds no raw
    // line break, so the first separator is the one the tail's writer put there.
    const qsizetype tail = body.indexOf(kFilesTail);
    if (tail >= 0) body.truncate(tail);
    return isQuillDraft(body) ? piecesToDisplay(decode(body)) : body;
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
