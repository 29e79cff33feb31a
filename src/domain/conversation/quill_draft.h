#pragma once

#include "shared/utils/ordered_json.h"

#include <QJsonObject>
#include <QList>
#include <QString>

#include <optional>

namespace velora {

// One piece of a rich draft: "text" with the typed text, or "image" with the
// image's local path (empty in the copy other devices read).
struct QuillDraftPiece {
    QString type;
    QString content;

    bool operator==(const QuillDraftPiece&) const = default;
};

// A file waiting in a draft, as the draft stores it; the path is empty in the
// copy other devices read.
struct QuillDraftFile {
    QString path;
    QString name;
    qint64 size = 0;
    QString type;

    bool operator==(const QuillDraftFile&) const = default;
};

// A stored draft read back: the quote block's object, the body's pieces and
// the waiting files, each kept apart from the others.
struct StoredDraft {
    std::optional<QJsonObject> quote;
    QList<QuillDraftPiece> pieces;
    QList<QuillDraftFile> files;

    bool operator==(const StoredDraft&) const = default;
};

// Codec of a conversation's stored draft text. Drafts are written as
//   "[DRAFTV2]" {"quote": {...}, "pieces": [{"type", "content"}, ...],
//                "files": [{"path", "name", "size", "type"}, ...]}
// where every text the user typed is a JSON string: no typed or pasted text
// can pass for structure. A file without "path" and an image piece with empty
// content stand for what waits on the device that wrote the draft. Drafts written before read as
//   ["[QUOTEDRAFT]" quote-JSON "[/QUOTEDRAFT]"] body ["\n[DROPFILES]\n" file lines]
// where the body is plain text or "[RICHTEXT]" + a JSON list of pieces.
// Nothing here fails: what does not decode as structure comes back as plain
// text.
class QuillDraft {
public:
    static inline const QString richTextPrefix = QStringLiteral("[RICHTEXT]");
    static inline const QString quoteStart = QStringLiteral("[QUOTEDRAFT]");
    static inline const QString quoteEnd = QStringLiteral("[/QUOTEDRAFT]");
    static inline const QString storedPrefix = QStringLiteral("[DRAFTV2]");
    static inline const QString filesMarker = QStringLiteral("[DROPFILES]");
    static inline const QString filesOnlyBody = QStringLiteral("[文件]");

    // The stored draft of `pieces`, `files` and `quote` (keys kept in their
    // order); empty when all three are.
    static QString encodeStored(const QList<QuillDraftPiece>& pieces, const QList<QuillDraftFile>& files,
                                const std::optional<OrderedJsonObject>& quote);
    // Any stored draft, in either format.
    static StoredDraft decodeStored(const QString& text);

    static bool isQuillDraft(const QString& text);
    static QString encode(const QList<QuillDraftPiece>& pieces);
    static QList<QuillDraftPiece> decode(const QString& text);

    static QString encodeWithQuote(const QString& draft, const QJsonObject& quote);
    // The same with the quote's keys kept in the order they were inserted.
    static QString encodeWithQuote(const QString& draft, const OrderedJsonObject& quote);
    static std::optional<QJsonObject> decodeQuote(const QString& text);
    static QString stripQuotePrefix(const QString& text);

    // The preview line of a draft in either format: the body's text with
    // "[图片]" for images, or "[文件]" when only files wait.
    static QString toDisplayText(const QString& draft);
    static QString piecesToDisplay(const QList<QuillDraftPiece>& pieces);
};

}  // namespace velora
