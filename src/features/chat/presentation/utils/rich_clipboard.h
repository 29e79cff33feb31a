#pragma once

#include "domain/chat/chat_message.h"
#include "domain/chat/rich_text_message.h"
#include "features/chat/presentation/utils/clipboard_markers.h"
#include "shared/media/raster_picture.h"
#include "shared/widgets/network_image_cache.h"

#include <QList>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <QWidget>

#include <QCoroTask>

#include <optional>

namespace velora {

// One entry of a copied rich-text message: its clipboard piece and, for an
// image, the local file this device may read for it (none when the image is
// known only by a URL, or by a path from another device or user).
struct RichCopyEntry {
    ClipboardPiece piece;
    std::optional<QString> file;
};

// The copy of a rich-text message: the content marker as plain text, with an
// HTML body and one image stacking the message's images beside it, through
// the host's rich clipboard; only plain text when the message has no image.
// Shared by the message menu's copy and the rich-text bubble's own.
class RichClipboard {
public:
    // What a copy did.
    enum class Result {
        nothingToCopy,  // no usable piece
        plainText,      // texts only, joined by "\n"
        rich,           // marker, HTML and composite image
        markerOnly,     // the rich write failed; the marker went as plain text
        superseded,     // a newer copy started meanwhile; this one wrote nothing
    };

    // Where one piece lies in the document of a rich-text bubble: the
    // positions [start, end) of its text as drawn (its line breaks and a cut
    // mark included), or of the one placeholder character of an image, video
    // or file card; empty for a piece that draws nothing.
    struct PieceSpan {
        int start = 0;
        int end = 0;
        bool operator==(const PieceSpan&) const = default;
    };

    // Copies the pieces of `onlyPieces` (indices, in order), or every piece.
    // Only the newest copy started in this process writes the clipboard.
    static QCoro::Task<Result> copy(ChatMessage message, QPointer<QWidget> context,
                                    std::optional<QList<int>> onlyPieces = std::nullopt);

    // The usable pieces of a rich-text message (of `onlyPieces` when given),
    // in order. An image is read from the message's own file (sent from this
    // device), else its cached copy, else a download of its remote URL.
    static QCoro::Task<QList<RichCopyEntry>> entriesFor(ChatMessage message,
                                                        std::optional<QList<int>> onlyPieces = std::nullopt);

    // Whether a piece of this type stands in the flowing text as one
    // placeholder character.
    static bool isInlineObject(const RichTextPiece& piece);
    // The pieces (indices into `spans`) whose span a selection between
    // document positions `start` and `end` touches, each whole.
    static QList<int> selectedPieces(const QList<PieceSpan>& spans, int start, int end);

    // The HTML body of the entries: texts escaped with line breaks as <br>,
    // readable pictures inline as data URLs of the kind their bytes are,
    // "[图片]" for the others, and <br> between two entries.
    static QString htmlBody(const QList<RichCopyEntry>& entries);
    static QString escapeHtml(const QString& text);
    // The images of `paths` stacked top to bottom, left-aligned, 4 pixels
    // apart, as a new PNG in the private temporary folder. A single readable
    // picture is answered as itself; none when no picture can be read.
    static std::optional<QString> compositeImage(const QStringList& paths);
    // The header of the picture at `path` when it is readable here and in the
    // HTML: a raster picture (PNG, JPEG or GIF by its bytes; a peer's picture
    // is decoded as nothing else) within kMaxImagePixels whose whole decode
    // is affordable; none else.
    static std::optional<RasterHeader> readablePicture(const QString& path);

    static constexpr int kCompositeGap = 4;
    static constexpr qint64 kMaxImagePixels = NetworkImageCache::kMaxSourcePixels;
};

}  // namespace velora
