#include "features/chat/presentation/widgets/input_bar/chat_input_editor.h"

#include "features/chat/presentation/widgets/input_bar/input_bar_content.h"

#include <QContextMenuEvent>
#include <QGuiApplication>
#include <QInputMethod>
#include <QInputMethodEvent>
#include <QKeyEvent>
#include <QMimeData>
#include <QMouseEvent>
#include <QScrollBar>
#include <QTextCursor>
#include <QTextDocumentFragment>

namespace velora {

ChatInputEditor::ChatInputEditor(QWidget* parent) : QTextEdit(parent) {
    setAcceptRichText(false);
    setAcceptDrops(false);  // dropped files reach the chat page
    setFrameStyle(QFrame::NoFrame);
    document()->setDocumentMargin(0);
    viewport()->setCursor(Qt::IBeamCursor);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // Text typed right after an image must not take the image's format.
    connect(this, &QTextEdit::currentCharFormatChanged, this, [this](const QTextCharFormat& format) {
        if (format.objectType() != QTextFormat::NoObject) setCurrentCharFormat(QTextCharFormat());
    });
}

bool ChatInputEditor::event(QEvent* event) {
    if (event->type() == QEvent::ShortcutOverride) {
        auto* key = static_cast<QKeyEvent*>(event);
        // Ctrl+F starts nothing in the box (no search of its own, no shortcut
        // of the page behind it); the main window's key handler sees the key
        // before any view and takes it to the list's search field.
        if (key->key() == Qt::Key_F && (key->modifiers() & (Qt::ControlModifier | Qt::MetaModifier))) {
            event->accept();
            return true;
        }
    }
    return QTextEdit::event(event);
}

void ChatInputEditor::keyPressEvent(QKeyEvent* event) {
    if (keyHook && keyHook(event)) {
        event->accept();
        return;
    }
    QTextEdit::keyPressEvent(event);
}

void ChatInputEditor::inputMethodEvent(QInputMethodEvent* event) {
    QTextEdit::inputMethodEvent(event);
    preedit_ = event->preeditString();
    setComposing(!preedit_.isEmpty());
}

void ChatInputEditor::setComposing(bool composing) {
    if (composing == composing_) return;
    composing_ = composing;
    Q_EMIT composingChanged(composing);
}

void ChatInputEditor::commitComposition() {
    if (!composing_) return;
    QGuiApplication::inputMethod()->commit();
    if (!composing_) return;
    // The input method did not answer: its text goes in as it stands.
    QInputMethodEvent commit;
    commit.setCommitString(preedit_);
    inputMethodEvent(&commit);
}

void ChatInputEditor::contextMenuEvent(QContextMenuEvent* event) {
    // Only the secondary mouse button opens the menu, not the menu key.
    if (contextMenuHook && event->reason() == QContextMenuEvent::Mouse) contextMenuHook(event->globalPos());
    event->accept();
}

void ChatInputEditor::mouseReleaseEvent(QMouseEvent* event) {
    QTextEdit::mouseReleaseEvent(event);
    if (event->button() != Qt::LeftButton || !clickHook) return;
    const QPointF point = event->position() + QPointF(horizontalScrollBar()->value(), verticalScrollBar()->value());
    clickHook(point);
}

void ChatInputEditor::paintEvent(QPaintEvent* event) {
    if (beforePaint) beforePaint();
    QTextEdit::paintEvent(event);
}

bool ChatInputEditor::canInsertFromMimeData(const QMimeData*) const { return false; }

void ChatInputEditor::insertFromMimeData(const QMimeData*) {}

QMimeData* ChatInputEditor::createMimeDataFromSelection() const {
    auto* data = new QMimeData;
    QString text = textCursor().selection().toRawText();
    text.replace(QChar::ParagraphSeparator, QLatin1Char('\n'));
    text.remove(kObjectReplacement);
    data->setText(stripInlineImageSpacers(text));
    return data;
}

}  // namespace velora
