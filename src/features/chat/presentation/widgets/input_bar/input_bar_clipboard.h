#pragma once

#include "features/chat/presentation/widgets/input_bar/input_bar_content.h"

#include <QList>
#include <QMenu>
#include <QObject>
#include <QPoint>
#include <QPointer>
#include <QString>

#include <QCoroTask>

#include <optional>
#include <utility>

class QTextEdit;

namespace velora {

class DesktopChatInputBar;
struct DesktopChatInputClipboard;

// The selection of the text box as a range [start, end), each end clamped to
// the document (its final line break excluded).
std::pair<int, int> normalSelectionRange(const QTextEdit& editor);
// Deletes a non-empty selection and leaves the cursor collapsed at its start.
void deleteDesktopChatInputSelection(QTextEdit& editor);
// Puts `text` in place of the selection, the cursor after it.
void replaceDesktopChatInputSelectionWithText(QTextEdit& editor, const QString& text);
// The parts of `pieces` (a document read as pieces) inside [start, end): the
// cut text of each run, each image whose offset lies inside, each line break
// inside.
QList<ContentPiece> piecesInRange(const QList<ContentPiece>& pieces, int start, int end);

// The input bar's clipboard: copy and cut of a selection (a selection holding
// images goes as a content marker), the paste of markers, of the host's
// images and files, and of plain text, and the right-click menu. Markers are
// taken only when this process wrote them; any other marker text is pasted
// as text. Lives as a child of its bar.
class InputBarClipboard : public QObject {
    Q_OBJECT

public:
    // From the start of the last paste that did something: a content marker
    // is dropped within kMarkerGuardMs, the host's images and files are read
    // only after it, and plain text only after kTextGuardMs.
    static constexpr qint64 kMarkerGuardMs = 300;
    static constexpr qint64 kTextGuardMs = 150;

    explicit InputBarClipboard(DesktopChatInputBar* bar);

    // The bar's clipboard seam served by this object.
    DesktopChatInputClipboard seam();

    QList<ContentPiece> getSelectionPieces(int start, int end) const;
    bool selectionContainsImage() const;

    void handleCopy();
    void handleCut();
    QCoro::Task<> handlePaste();
    // The menu with "复制" (with a selection) and "粘贴" (with text or an
    // image to paste) at `globalPos`; none when it would be empty.
    QCoro::Task<> showContextMenu(QPoint globalPos);

    QMenu* contextMenu() const { return menu_; }
    std::optional<qint64> lastPasteTime() const { return lastPasteTime_; }

    // "video" for a name with a video extension (any case), else "file".
    static QString pastedFileType(const QString& name);

private:
    bool pasteFileMarker(const QString& text);
    // Whether the marker went in whole.
    bool pasteContentMarker(const QString& text);
    bool passed(qint64 now, qint64 guardMs) const;

    DesktopChatInputBar* bar_;
    std::optional<qint64> lastPasteTime_;
    QPointer<QMenu> menu_;
};

}  // namespace velora
