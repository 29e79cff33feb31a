#pragma once

#include "domain/conversation/quill_draft.h"

#include <QList>
#include <QSet>
#include <QString>
#include <QTextCharFormat>
#include <QTextFormat>

#include <optional>
#include <variant>

class QTextDocument;

namespace velora {

// The input bar's content as the chat page reads it: runs of text (a line
// break between lines is a run of its own, "\n") and inline images (the
// image's absolute local path).
struct TextPiece {
    QString content;
    bool operator==(const TextPiece&) const = default;
};
struct ImagePiece {
    QString content;
    bool operator==(const ImagePiece&) const = default;
};
using ContentPiece = std::variant<TextPiece, ImagePiece>;

inline bool isImagePiece(const ContentPiece& piece) { return std::holds_alternative<ImagePiece>(piece); }
inline const QString& pieceContent(const ContentPiece& piece) {
    return std::visit([](const auto& p) -> const QString& { return p.content; }, piece);
}
// Length of a piece in document units: a text's UTF-16 length, 1 for an image.
inline int pieceLength(const ContentPiece& piece) {
    return isImagePiece(piece) ? 1 : static_cast<int>(pieceContent(piece).size());
}

// An inline image in the document: one U+FFFC whose character format has this
// object type and the image's path.
inline constexpr int kInlineImageObjectType = QTextFormat::UserObject + 1;
inline constexpr int kInlineImagePathProperty = QTextFormat::UserProperty + 1;
QTextCharFormat inlineImageFormat(const QString& path);
std::optional<QString> inlineImagePathOf(const QTextCharFormat& format);

inline constexpr QChar kObjectReplacement = QChar(0xFFFC);
inline constexpr QChar kImageSpacer = QChar(0x00A0);

// Inserts plain text (in the blank format) or one inline image at `offset`.
void insertTextAt(QTextDocument& document, int offset, const QString& text);
void insertInlineImageAt(QTextDocument& document, int offset, const QString& path);

// The character that follows an inserted image (U+00A0), or the zero-width
// space some input paths leave there instead.
bool isInlineImageSpacer(QChar c);
QString stripInlineImageSpacers(const QString& text);

// Document offsets of the image pieces.
QSet<int> imagePieceOffsets(const QList<ContentPiece>& pieces);

// An image of `previous` that an input method turned into text: its offset,
// the length of the text standing in for it (1 for U+FFFC, 3 for "obj") and
// its path.
struct ReplacedImageMarker {
    int offset = 0;
    int length = 0;
    QString path;
    bool operator==(const ReplacedImageMarker&) const = default;
};
std::optional<ReplacedImageMarker> firstReplacedImageMarker(const QString& text, const QList<ContentPiece>& pieces,
                                                            const QList<ContentPiece>& previous);

// A stray U+FFFC right after an image (past its spacer, if any): the ranges
// (offset, length) to delete, in document order.
QList<std::pair<int, int>> findInlineImageImeArtifactRanges(const QList<ContentPiece>& pieces);

// The document of the input bar read as pieces: per line its text runs and
// inline images, "\n" between lines. Nothing merged, nothing trimmed.
QList<ContentPiece> contentPiecesOf(const QTextDocument& document);
// The document's text with images as U+FFFC and line breaks as "\n",
// including the final line break.
QString rawTextOf(const QTextDocument& document);

// The draft body of the pieces: one piece of the joined, trimmed text when
// there is no image (none when that is empty), else the pieces with spacers
// removed.
QList<QuillDraftPiece> draftPiecesOf(const QList<ContentPiece>& pieces);

// Whether Backspace at `offset` should take an image together with its spacer.
bool isImageAndSpacerBefore(const QList<ContentPiece>& pieces, int offset);

}  // namespace velora
