/*
 * Moves content between the text box and the system clipboard, and offers the same actions in a
 * right-click menu. Selections are offsets into the document, and the bar's pieces are cut by
 * those offsets to decide whether a copy goes out as plain text or as a marker that keeps the
 * images. A paste tries its sources in a fixed order: own markers, host images, host files, then
 * plain text. The time of the last paste that took effect is shared by these routes and holds back
 * quick repeats. Reading the host's images and files suspends, so state is checked again
 * afterwards.
 */
#include "features/chat/presentation/widgets/input_bar/input_bar_clipboard.h"

#include "features/chat/presentation/utils/clipboard_markers.h"
#include "features/chat/presentation/widgets/input_bar/chat_input_editor.h"
#include "features/chat/presentation/widgets/input_bar/desktop_chat_input_bar.h"
#include "platform/async/liveness.h"
#include "platform/clock/clock.h"
#include "platform/logging/log_util.h"
#include "shared/services/host_clipboard.h"

#include <QAction>
#include <QClipboard>
#include <QFileInfo>
#include <QGuiApplication>
#include <QMenu>
#include <QRegularExpression>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextEdit>

#include <algorithm>

namespace velora {

// ---- Selection ----------------------------------------------------------

std::pair<int, int> normalSelectionRange(const QTextEdit& editor) {
    const QTextCursor cursor = editor.textCursor();
    // characterCount() includes the final paragraph separator: "abc" counts 4, so the last offset
    // is 3, and an empty document counts 1, so it is 0.
    const int last = std::max(editor.document()->characterCount() - 1, 0);
    return {std::clamp(cursor.selectionStart(), 0, last), std::clamp(cursor.selectionEnd(), 0, last)};
}

namespace {
// Works through a cursor of its own, so callers place the visible one afterwards. Both offsets
// must lie inside the document.
void removeRange(QTextEdit& editor, int start, int end) {
    QTextCursor range(editor.document());
    range.setPosition(start);
    range.setPosition(end, QTextCursor::KeepAnchor);
    range.removeSelectedText();
}

void placeCursor(QTextEdit& editor, int offset) {
    QTextCursor cursor(editor.document());
    cursor.setPosition(std::clamp(offset, 0, editor.document()->characterCount() - 1));
    editor.setTextCursor(cursor);
}
}  // namespace

void deleteDesktopChatInputSelection(QTextEdit& editor) {
    const auto [start, end] = normalSelectionRange(editor);
    if (start == end) return;
    removeRange(editor, start, end);
    placeCursor(editor, start);
}

// With "abcdef", the selection [2, 4) and the text "XY", the result is "abXYef" with the cursor at
// 2 + 2 = 4. With nothing selected the text goes in at the cursor.
void replaceDesktopChatInputSelectionWithText(QTextEdit& editor, const QString& text) {
    const auto [start, end] = normalSelectionRange(editor);
    if (start != end) removeRange(editor, start, end);
    insertTextAt(*editor.document(), start, text);
    placeCursor(editor, start + static_cast<int>(text.size()));
}

// Walks the pieces with a running document offset. For "ab", an image and "cd", which start at 0,
// 2 and 3, the range [1, 4) gives "b", the image and "c". An image has length 1, so it is taken
// whole or not at all.
QList<ContentPiece> piecesInRange(const QList<ContentPiece>& pieces, int start, int end) {
    QList<ContentPiece> out;
    int offset = 0;
    for (const ContentPiece& piece : pieces) {
        const int length = pieceLength(piece);
        if (isImagePiece(piece)) {
            if (offset >= start && offset < end) out.append(piece);
        } else {
            const int from = std::max(start, offset);
            const int to = std::min(end, offset + length);
            if (from < to) out.append(TextPiece{pieceContent(piece).mid(from - offset, to - from)});
        }
        offset += length;
    }
    return out;
}

// ---- Clipboard ----------------------------------------------------------

InputBarClipboard::InputBarClipboard(DesktopChatInputBar* bar) : QObject(bar), bar_(bar) {}

DesktopChatInputClipboard InputBarClipboard::seam() {
    // The callbacks may be held longer than this object lives; through the guarded pointer they
    // then do nothing. Paste and the menu are coroutines whose tasks are dropped here, so the
    // caller does not wait for them.
    const QPointer<InputBarClipboard> self(this);
    DesktopChatInputClipboard seam;
    seam.copyWithImages = [self]() {
        if (self) self->handleCopy();
    };
    seam.cut = [self]() {
        if (self) self->handleCut();
    };
    seam.paste = [self]() {
        if (self) self->handlePaste();
    };
    seam.contextMenu = [self](QPoint globalPos) {
        if (self) self->showContextMenu(globalPos);
    };
    return seam;
}

QList<ContentPiece> InputBarClipboard::getSelectionPieces(int start, int end) const {
    return piecesInRange(bar_->getContentPieces(), start, end);
}

bool InputBarClipboard::selectionContainsImage() const {
    const auto [start, end] = normalSelectionRange(*bar_->editor());
    if (start == end) return false;
    const QList<ContentPiece> pieces = getSelectionPieces(start, end);
    return std::any_of(pieces.cbegin(), pieces.cend(), isImagePiece);
}

// An empty selection returns before the ticket is taken, so it disturbs neither the clipboard nor
// a message copy in progress. The marker keeps the pieces in order with the image paths, which
// plain text could not carry.
void InputBarClipboard::handleCopy() {
    const auto [start, end] = normalSelectionRange(*bar_->editor());
    if (start == end) return;
    const QList<ContentPiece> pieces = getSelectionPieces(start, end);
    // A message copy still preparing its images must not overwrite this one.
    ClipboardMarkers::takeCopyTicket();
    if (std::any_of(pieces.cbegin(), pieces.cend(), isImagePiece)) {
        QList<ClipboardPiece> marker;
        for (const ContentPiece& piece : pieces)
            marker.append(isImagePiece(piece) ? ClipboardPiece::image(pieceContent(piece))
                                              : ClipboardPiece::text(pieceContent(piece)));
        ClipboardMarkers::writeMarker(ClipboardMarkers::encodeContent(marker));
        return;
    }
    QString text;
    for (const ContentPiece& piece : pieces) text += pieceContent(piece);
    ClipboardMarkers::writePlainText(text);
}

void InputBarClipboard::handleCut() {
    const auto [start, end] = normalSelectionRange(*bar_->editor());
    if (start == end) return;
    // Copying comes first because handleCopy reads the live selection, which the deletion removes.
    handleCopy();
    bar_->applyEdit([this]() { deleteDesktopChatInputSelection(*bar_->editor()); });
}

// True before the first paste. With a paste at 1000, a call at 1200 has 200 ms behind it: enough
// for the text guard of 150, not for the marker guard of 300.
bool InputBarClipboard::passed(qint64 now, qint64 guardMs) const {
    return !lastPasteTime_ || now - *lastPasteTime_ >= guardMs;
}

// False, for a marker that cannot be decoded or a path that is no longer a file, lets handlePaste
// go on to its other sources. True means the marker was used up, even when the bar has no
// onPasteFile callback.
bool InputBarClipboard::pasteFileMarker(const QString& text) {
    QString error;
    const std::optional<ClipboardMarkers::FileMarker> marker = ClipboardMarkers::decodeFile(text, &error);
    if (!marker) {
        if (!error.isEmpty()) Log::w(QStringLiteral("Paste file marker error: ") + error);
        return false;
    }
    const QFileInfo file(marker->path);
    if (!file.isFile()) return false;
    // The size is the file's own, whatever the marker says.
    if (const auto& onPasteFile = bar_->params().onPasteFile)
        onPasteFile(marker->path, marker->name, file.size(), marker->type, marker->thumb);
    return true;
}

// An error without pieces leaves the document and the selection untouched. An error with some
// pieces still puts those in, but returns false, so the caller does not count it as a finished
// paste.
bool InputBarClipboard::pasteContentMarker(const QString& text) {
    const ClipboardMarkers::ContentReading reading = ClipboardMarkers::decodeContent(text);
    if (reading.error && reading.pieces.isEmpty()) {
        Log::w(QStringLiteral("Paste structured content error: ") + *reading.error);
        return false;
    }
    bar_->applyEdit([this, &reading]() {
        QTextEdit& editor = *bar_->editor();
        deleteDesktopChatInputSelection(editor);
        QTextDocument& document = *editor.document();
        // Read after the deletion, which leaves the cursor at the start of the old selection.
        int offset = editor.textCursor().position();
        for (const ClipboardPiece& piece : reading.pieces) {
            if (piece.isImage()) {
                insertInlineImageAt(document, offset, piece.content);
                // An image takes two units, itself and its spacer. With "hi" and an image pasted
                // at 5, the text fills 5 and 6, the image is at 7, the spacer at 8, and the cursor
                // ends at 9.
                insertTextAt(document, offset + 1, QString(kImageSpacer));
                offset += 2;
            } else {
                insertTextAt(document, offset, piece.content);
                offset += static_cast<int>(piece.content.size());
            }
        }
        placeCursor(editor, offset);
    });
    if (reading.error) {
        Log::w(QStringLiteral("Paste structured content error: ") + *reading.error);
        return false;
    }
    return true;
}

QCoro::Task<> InputBarClipboard::handlePaste() {
    // Time and text are taken once, before any suspension, so the guards measure from the start of
    // this paste and the text is the one the clipboard held then.
    const qint64 now = Clock::instance().nowMs();
    const QClipboard* system = QGuiApplication::clipboard();
    const QString text = system ? system->text() : QString();
    // A marker counts only when this process wrote it: one put there by
    // another program (a web page) could name any local file.
    const bool ownMarker = ClipboardMarkers::wasWrittenHere(text);

    if (ownMarker && ClipboardMarkers::isFileMarker(text) && pasteFileMarker(text)) {
        lastPasteTime_ = now;
        co_return;
    }
    if (ownMarker && ClipboardMarkers::isContentMarker(text)) {
        // Ends the whole paste instead of falling through, since the later text route would put
        // the raw marker into the box.
        if (!passed(now, kMarkerGuardMs)) co_return;
        if (pasteContentMarker(text)) {
            lastPasteTime_ = now;
            co_return;
        }
    }

    // This object may be destroyed while a read is suspended, so the guard is tested after each
    // co_await before a member is touched.
    const CallGuard guard(this);
    const HostClipboard host = HostClipboard::of(bar_);
    if (passed(now, kMarkerGuardMs)) {
        auto reading = host.readAllImages();
        const HostClipboard::Answer<QStringList> images = co_await reading;
        if (!guard) co_return;
        if (!images.ok) {
            Log::w(QStringLiteral("Clipboard image error: ") + images.error);
        } else if (!images.value.isEmpty()) {
            lastPasteTime_ = now;
            for (const QString& path : images.value) bar_->insertImage(path);
            co_return;
        }
    }
    // Asked again because another paste may have finished during the wait. If this one started at
    // 1000 and that one at 1100, then 1000 - 1100 = -100, and this one reads no files and inserts
    // no text.
    if (passed(now, kMarkerGuardMs)) {
        auto reading = host.readAllFiles();
        const HostClipboard::Answer<QStringList> files = co_await reading;
        if (!guard) co_return;
        if (!files.ok) {
            Log::w(QStringLiteral("Clipboard file error: ") + files.error);
        } else if (!files.value.isEmpty()) {
            // Set as soon as the host names a path: even if none turns out to be a regular file,
            // the paste ends here and the text is not tried.
            lastPasteTime_ = now;
            const auto& onPasteFile = bar_->params().onPasteFile;
            for (const QString& path : files.value) {
                const QFileInfo file(path);
                if (!file.isFile()) continue;
                // Splits on both separators, so "C:\a\b.mp4" and "/a/b.mp4" both give "b.mp4".
                const QString name = path.split(QRegularExpression(QStringLiteral("[/\\\\]"))).last();
                if (onPasteFile) onPasteFile(path, name, file.size(), pastedFileType(name), std::nullopt);
            }
            co_return;
        }
    }
    // The shorter guard lets text in 200 ms after the last paste, when images and files are still
    // skipped.
    if (!text.isEmpty() && passed(now, kTextGuardMs)) {
        bar_->applyEdit([this, &text]() { replaceDesktopChatInputSelectionWithText(*bar_->editor(), text); });
        lastPasteTime_ = now;
    }
}

// Only the part after the last dot counts: "clip.MP4" is a video, while "a.mp4.zip", "name." and a
// name without a dot are files.
QString InputBarClipboard::pastedFileType(const QString& name) {
    const qsizetype dot = name.lastIndexOf(QLatin1Char('.'));
    if (dot < 0) return QStringLiteral("file");
    static const QStringList videos{QStringLiteral("mp4"), QStringLiteral("mov"), QStringLiteral("avi"),
                                    QStringLiteral("mkv"), QStringLiteral("wmv"), QStringLiteral("flv"),
                                    QStringLiteral("webm")};
    return videos.contains(name.mid(dot + 1).toLower()) ? QStringLiteral("video") : QStringLiteral("file");
}

QCoro::Task<> InputBarClipboard::showContextMenu(QPoint globalPos) {
    const auto [start, end] = normalSelectionRange(*bar_->editor());
    const bool hasSelection = start != end;
    const QClipboard* system = QGuiApplication::clipboard();
    bool canPaste = system && !system->text().isEmpty();
    // The host is asked for an image only when there is no text, so with text the menu opens
    // without waiting.
    if (!canPaste) {
        const CallGuard guard(this);
        auto reading = HostClipboard::of(bar_).readImage();
        const HostClipboard::Answer<std::optional<QString>> image = co_await reading;
        if (!guard) co_return;
        canPaste = image.ok && image.value.has_value();
    }
    if (!hasSelection && !canPaste) co_return;

    // Keeps one menu at a time. The menu deletes itself on closing, and menu_ is a guarded pointer
    // that then becomes null.
    if (menu_) menu_->close();
    auto* menu = new QMenu(bar_);
    menu->setObjectName(QStringLiteral("inputBarContextMenu"));
    menu->setAttribute(Qt::WA_DeleteOnClose);
    menu->setStyleSheet(QStringLiteral(
        "QMenu { background: white; border: 1px solid #E0E0E0; border-radius: 8px; padding: 4px 0; }"
        "QMenu::item { padding: 6px 24px; color: #333333; font-size: 13px; }"
        "QMenu::item:selected { background: #F0F0F0; }"));
    // Each item closes the menu before it runs.
    using AddItem = std::function<void(const QString&, void (*)(InputBarClipboard&))>;
    // With `this` as the context object, the connection ends when this object is destroyed.
    const AddItem item = [this, menu](const QString& text, void (*run)(InputBarClipboard&)) {
        const QPointer<QMenu> owner(menu);
        connect(menu->addAction(text), &QAction::triggered, this, [this, owner, run]() {
            if (owner) owner->close();
            run(*this);
        });
    };
    // The items read the selection or the clipboard anew when clicked, so they act on the state at
    // that moment.
    if (hasSelection) item(QStringLiteral("复制"), [](InputBarClipboard& self) { self.handleCopy(); });
    if (canPaste) item(QStringLiteral("粘贴"), [](InputBarClipboard& self) { self.handlePaste(); });
    menu_ = menu;
    menu->popup(globalPos);
}

}  // namespace velora
