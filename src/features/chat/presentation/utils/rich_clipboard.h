#pragma once

#include "features/chat/data/domain/chat_message.h"
#include "features/chat/presentation/utils/clipboard_markers.h"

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
    };

    static QCoro::Task<Result> copy(ChatMessage message, QPointer<QWidget> context);

    // The usable pieces of a rich-text message, in order. An image is read
    // from the message's own file (sent from this device), else its cached
    // copy, else a download of its remote URL.
    static QCoro::Task<QList<RichCopyEntry>> entriesFor(ChatMessage message);

    // The HTML body of the entries: texts escaped with line breaks as <br>,
    // readable images inline as data URLs, "[图片]" for the others, and <br>
    // between two entries.
    static QString htmlBody(const QList<RichCopyEntry>& entries);
    static QString escapeHtml(const QString& text);
    // "image/jpeg" for a .jpg or .jpeg path (any case), else "image/png".
    static QString imageMimeType(const QString& path);
    // The images of `paths` stacked top to bottom, left-aligned, 4 pixels
    // apart, as a new PNG in the private temporary folder. A single readable
    // image is answered as itself; none when no image can be read.
    static std::optional<QString> compositeImage(const QStringList& paths);

    static constexpr int kCompositeGap = 4;
};

}  // namespace velora
