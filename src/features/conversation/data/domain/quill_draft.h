#pragma once

#include "shared/utils/ordered_json.h"

#include <QJsonObject>
#include <QList>
#include <QString>

#include <optional>

namespace velora {

// One piece of a rich draft: "text" with the typed text, or "image" with the
// image's local path.
struct QuillDraftPiece {
    QString type;
    QString content;

    bool operator==(const QuillDraftPiece&) const = default;
};

// Codec of a conversation's stored draft text:
//   ["[QUOTEDRAFT]" quote-JSON "[/QUOTEDRAFT]"] body ["\n[DROPFILES]\n" file lines]
// where the body is plain text or "[RICHTEXT]" + a JSON list of pieces. The
// files tail belongs to the chat logic; the codec only steps around it when it
// builds the preview line. Nothing here fails: what does not decode as
// structure comes back as plain text.
class QuillDraft {
public:
    static inline const QString richTextPrefix = QStringLiteral("[RICHTEXT]");
    static inline const QString quoteStart = QStringLiteral("[QUOTEDRAFT]");
    static inline const QString quoteEnd = QStringLiteral("[/QUOTEDRAFT]");

    static bool isQuillDraft(const QString& text);
    static QString encode(const QList<QuillDraftPiece>& pieces);
    static QList<QuillDraftPiece> decode(const QString& text);

    static QString encodeWithQuote(const QString& draft, const QJsonObject& quote);
    // The same with the quote's keys kept in the order they were inserted.
    static QString encodeWithQuote(const QString& draft, const OrderedJsonObject& quote);
    static std::optional<QJsonObject> decodeQuote(const QString& text);
    static QString stripQuotePrefix(const QString& text);

    // The preview line of a draft: quote block and files tail left out.
    static QString toDisplayText(const QString& draft);
    static QString piecesToDisplay(const QList<QuillDraftPiece>& pieces);
};

}  // namespace velora
