/*
 * Translates between the text document and the list of pieces, and answers questions about images
 * by walking that list. The walks keep a running offset built from piece lengths; it matches
 * document positions because a line break and an image each take one unit. An image is one object
 * character with a special format, so a bare object character without that format reads as text.
 * The checks for input method damage rest on this difference.
 */
#include "features/chat/presentation/widgets/input_bar/input_bar_content.h"

#include "domain/conversation/quill_draft.h"

#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextFragment>

#include <algorithm>

namespace velora {

QTextCharFormat inlineImageFormat(const QString& path) {
    QTextCharFormat format;
    format.setObjectType(kInlineImageObjectType);
    format.setProperty(kInlineImagePathProperty, path);
    return format;
}

// A format with the object type but no path property gives an empty string, not nullopt.
std::optional<QString> inlineImagePathOf(const QTextCharFormat& format) {
    if (format.objectType() != kInlineImageObjectType) return std::nullopt;
    return format.property(kInlineImagePathProperty).toString();
}

void insertTextAt(QTextDocument& document, int offset, const QString& text) {
    QTextCursor cursor(&document);
    cursor.setPosition(offset);
    // The blank format is passed explicitly; otherwise text put in after an image would take over
    // its object type and path.
    cursor.insertText(text, QTextCharFormat());
}

void insertInlineImageAt(QTextDocument& document, int offset, const QString& path) {
    QTextCursor cursor(&document);
    cursor.setPosition(offset);
    cursor.insertText(QString(kObjectReplacement), inlineImageFormat(path));
}

bool isInlineImageSpacer(QChar c) { return c == QChar(0x00A0) || c == QChar(0x200B); }

// Drops these characters wherever they stand in the text, not just after an image.
QString stripInlineImageSpacers(const QString& text) {
    QString out;
    out.reserve(text.size());
    for (QChar c : text)
        if (!isInlineImageSpacer(c)) out.append(c);
    return out;
}

QSet<int> imagePieceOffsets(const QList<ContentPiece>& pieces) {
    QSet<int> offsets;
    int offset = 0;
    for (const ContentPiece& piece : pieces) {
        if (isImagePiece(piece)) offsets.insert(offset);
        offset += pieceLength(piece);
    }
    return offsets;
}

std::optional<ReplacedImageMarker> firstReplacedImageMarker(const QString& text, const QList<ContentPiece>& pieces,
                                                            const QList<ContentPiece>& previous) {
    const QSet<int> current = imagePieceOffsets(pieces);
    int k = 0;
    for (const ContentPiece& piece : previous) {
        if (isImagePiece(piece) && !current.contains(k)) {
            if (k < text.size() && text.at(k) == kObjectReplacement)
                return ReplacedImageMarker{k, 1, pieceContent(piece)};
            if (QStringView(text).mid(k, 3) == QLatin1String("obj"))
                return ReplacedImageMarker{k, 3, pieceContent(piece)};
        }
        k += pieceLength(piece);
    }
    return std::nullopt;
}

QList<std::pair<int, int>> findInlineImageImeArtifactRanges(const QList<ContentPiece>& pieces) {
    QList<std::pair<int, int>> ranges;
    int offset = 0;
    for (qsizetype i = 0; i < pieces.size(); ++i) {
        const ContentPiece& piece = pieces.at(i);
        if (!isImagePiece(piece) && i > 0 && isImagePiece(pieces.at(i - 1))) {
            const QString& text = pieceContent(piece);
            int at = 0;
            if (at < text.size() && isInlineImageSpacer(text.at(at))) ++at;
            // With an image at 0 and a text piece of spacer, U+FFFC and "a" starting at 1, `at` is
            // 1 and the range is (2, 1). Ranges refer to the undeleted document, so delete from
            // the last to the first.
            if (at < text.size() && text.at(at) == kObjectReplacement) ranges.append({offset + at, 1});
        }
        offset += pieceLength(piece);
    }
    return ranges;
}

QList<ContentPiece> contentPiecesOf(const QTextDocument& document) {
    QList<ContentPiece> pieces;
    for (QTextBlock block = document.begin(); block.isValid(); block = block.next()) {
        // A block boundary takes one document position, so this piece keeps the offsets aligned;
        // an empty line adds nothing else.
        if (block != document.begin()) pieces.append(TextPiece{QStringLiteral("\n")});
        for (auto it = block.begin(); !it.atEnd(); ++it) {
            const QTextFragment fragment = it.fragment();
            if (!fragment.isValid() || fragment.text().isEmpty()) continue;
            const QString text = fragment.text();
            const std::optional<QString> path = inlineImagePathOf(fragment.charFormat());
            if (!path) {
                pieces.append(TextPiece{text});
                continue;
            }
            // Equal formats share a fragment: two images in a row, or text typed
            // with the image's format, are split here.
            qsizetype start = 0;
            // Runs one step past the end to flush text after the last image. U+FFFC, "a", U+FFFC
            // gives an image, "a" and an image, both with the fragment's path.
            for (qsizetype i = 0; i <= text.size(); ++i) {
                if (i < text.size() && text.at(i) != kObjectReplacement) continue;
                if (i > start) pieces.append(TextPiece{text.mid(start, i - start)});
                if (i < text.size()) pieces.append(ImagePiece{*path});
                start = i + 1;
            }
        }
    }
    return pieces;
}

QString rawTextOf(const QTextDocument& document) {
    // The raw text keeps U+00A0, which toPlainText() would turn into an ordinary space, so spacers
    // can still be recognised.
    QString text = document.toRawText();
    text.replace(QChar::ParagraphSeparator, QLatin1Char('\n'));
    return text + QLatin1Char('\n');
}

QList<QuillDraftPiece> draftPiecesOf(const QList<ContentPiece>& pieces) {
    if (pieces.isEmpty()) return {};
    const bool hasImage = std::any_of(pieces.cbegin(), pieces.cend(), isImagePiece);
    // Trimming applies to the joined text, so line breaks inside it stay and those at the ends go.
    if (!hasImage) {
        QString joined;
        for (const ContentPiece& piece : pieces) joined += pieceContent(piece);
        joined = joined.trimmed();
        if (joined.isEmpty()) return {};
        return {QuillDraftPiece{QStringLiteral("text"), joined}};
    }
    QList<QuillDraftPiece> draft;
    for (const ContentPiece& piece : pieces) {
        if (isImagePiece(piece)) {
            draft.append({QStringLiteral("image"), pieceContent(piece)});
            continue;
        }
        const QString stripped = stripInlineImageSpacers(pieceContent(piece));
        // A piece holding just a spacer vanishes here. Nothing is trimmed on this path, so "\n"
        // pieces stay.
        if (!stripped.isEmpty()) draft.append({QStringLiteral("text"), stripped});
    }
    return draft;
}

bool isImageAndSpacerBefore(const QList<ContentPiece>& pieces, int offset) {
    // An image and its spacer need two units before the cursor.
    if (offset <= 1) return false;
    const int target = offset - 1;
    int start = 0;
    for (qsizetype i = 0; i < pieces.size(); ++i) {
        const ContentPiece& piece = pieces.at(i);
        const int length = pieceLength(piece);
        if (isImagePiece(piece)) {
            if (start == target) return false;
        } else if (target >= start && target < start + length) {
            // The spacer must be the first character of the piece right after an image. With an
            // image at 0 and a spacer and "a" from 1, offset 2 gives true; offset 3 targets "a"
            // and gives false.
            return target == start && isInlineImageSpacer(pieceContent(piece).at(0)) && i > 0 &&
                   isImagePiece(pieces.at(i - 1));
        }
        start += length;
    }
    return false;
}

}  // namespace velora
