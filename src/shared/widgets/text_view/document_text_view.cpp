#include "shared/widgets/text_view/document_text_view.h"

#include <QAbstractTextDocumentLayout>
#include <QGuiApplication>
#include <QMouseEvent>
#include <QPainter>
#include <QPalette>
#include <QStyleHints>
#include <QTextBlock>
#include <QTextDocument>
#include <QTextLayout>
#include <QTextObjectInterface>

#include <cmath>

namespace velora {

DocumentTextView::DocumentTextView(QWidget* parent) : QWidget(parent), document_(new QTextDocument(this)) {
    document_->setDocumentMargin(0);
    document_->setUndoRedoEnabled(false);
    cursor_ = QTextCursor(document_);
    setContextMenuPolicy(Qt::NoContextMenu);
    setMouseTracking(true);
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    QSizePolicy policy = sizePolicy();
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
    setCursor(Qt::IBeamCursor);
    connect(document_, &QTextDocument::contentsChanged, this, [this] { forgetMeasures(); });
}

void DocumentTextView::registerObjectHandler(int objectType, QTextObjectInterface* handler) {
    document_->documentLayout()->registerHandler(objectType, dynamic_cast<QObject*>(handler));
}

void DocumentTextView::setSelectable(bool selectable) {
    selectable_ = selectable;
    if (!selectable) clearSelection();
    setCursor(selectable ? Qt::IBeamCursor : Qt::ArrowCursor);
}

QString DocumentTextView::selectedText() const {
    QString text = cursor_.selectedText();
    text.replace(QChar::ParagraphSeparator, QLatin1Char('\n'));
    text.replace(QChar::LineSeparator, QLatin1Char('\n'));
    return text;
}

void DocumentTextView::selectAll() {
    QTextCursor c(document_);
    c.select(QTextCursor::Document);
    setCursorSelection(c);
}

void DocumentTextView::clearSelection() {
    QTextCursor c(document_);
    c.setPosition(cursor_.position());
    setCursorSelection(c);
}

void DocumentTextView::select(int start, int end) {
    const int last = document_->characterCount() - 1;
    QTextCursor c(document_);
    c.setPosition(qBound(0, start, last));
    c.setPosition(qBound(0, end, last), QTextCursor::KeepAnchor);
    setCursorSelection(c);
}

void DocumentTextView::setCursorSelection(const QTextCursor& cursor) {
    const bool changed = cursor.selectionStart() != cursor_.selectionStart() ||
                         cursor.selectionEnd() != cursor_.selectionEnd() ||
                         cursor.hasSelection() != cursor_.hasSelection();
    cursor_ = cursor;
    if (!changed) return;
    update();
    Q_EMIT selectionChanged();
}

QString DocumentTextView::anchorAt(const QPoint& pos) const {
    layoutForWidth(width());
    layoutForWidth(width());
    return document_->documentLayout()->anchorAt(QPointF(pos));
}

QRectF DocumentTextView::lineRect(int position) const {
    const QTextBlock block = document_->findBlock(position);
    if (!block.isValid()) return {};
    layoutForWidth(width());
    // Lays the document out as far as the block, should it not be yet.
    const QRectF blockBox = document_->documentLayout()->blockBoundingRect(block);
    const QTextLayout* layout = block.layout();
    const QTextLine line = layout->lineForTextPosition(position - block.position());
    return line.isValid() ? line.rect().translated(layout->position()) : blockBox;
}

void DocumentTextView::forgetMeasures() const {
    heights_.clear();
    idealWidth_ = -1;
}

void DocumentTextView::documentChanged() {
    forgetMeasures();
    cursor_ = QTextCursor(document_);
    updateGeometry();
    update();
}

void DocumentTextView::layoutForWidth(int width) const {
    if (!qFuzzyCompare(document_->textWidth(), qreal(width))) document_->setTextWidth(width);
}

// Each width laid out costs a layout of the whole document: a measure leaves
// the document at the width it measured (painting and hit testing lay it out
// at the view's own width again when that differs).
int DocumentTextView::heightForWidth(int width) const {
    for (const QPair<int, int>& known : std::as_const(heights_))
        if (known.first == width) return known.second;
    layoutForWidth(width);
    const int height = int(std::ceil(document_->size().height()));
    constexpr qsizetype kKeptWidths = 4;
    if (heights_.size() >= kKeptWidths) heights_.removeFirst();
    heights_.append({width, height});
    return height;
}

QSize DocumentTextView::sizeHint() const {
    if (idealWidth_ < 0) {
        // Laid out no wider than any screen shows: a long text is not laid
        // out as one endless line. Its widest line at that width breaks no
        // differently at its own width, so the height holds for both.
        layoutForWidth(kWidestIdealWidth);
        idealWidth_ = int(std::ceil(document_->idealWidth()));
        heights_.append({idealWidth_, int(std::ceil(document_->size().height()))});
    }
    return {idealWidth_, heightForWidth(idealWidth_)};
}

QSize DocumentTextView::minimumSizeHint() const { return {0, 0}; }

int DocumentTextView::hitTest(const QPoint& pos) const {
    layoutForWidth(width());
    return document_->documentLayout()->hitTest(QPointF(pos), Qt::FuzzyHit);
}

void DocumentTextView::paintEvent(QPaintEvent* event) {
    layoutForWidth(width());
    QPainter p(this);
    p.setClipRect(event->rect());
    QAbstractTextDocumentLayout::PaintContext ctx;
    ctx.clip = QRectF(event->rect());
    ctx.palette = palette();
    if (cursor_.hasSelection()) {
        QAbstractTextDocumentLayout::Selection sel;
        sel.cursor = cursor_;
        sel.format.setBackground(palette().brush(QPalette::Highlight));
        sel.format.setForeground(palette().brush(QPalette::HighlightedText));
        ctx.selections.append(sel);
    }
    document_->documentLayout()->draw(&p, ctx);
}

void DocumentTextView::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    layoutForWidth(width());
}

void DocumentTextView::mousePressEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton) {
        event->ignore();
        return;
    }
    const QPoint pos = event->position().toPoint();
    pressPos_ = pos;
    pressedAnchor_ = anchorAt(pos);
    pressClearedSelection_ = cursor_.hasSelection();
    moved_ = false;
    dragging_ = selectable_;
    if (selectable_) {
        const int at = hitTest(pos);
        QTextCursor c(document_);
        if (at >= 0) c.setPosition(at);
        setCursorSelection(c);
    }
    event->accept();
}

// A second press within the double-click time arrives as a double click; it
// starts a selection like any press and selects no word of its own.
void DocumentTextView::mouseDoubleClickEvent(QMouseEvent* event) { mousePressEvent(event); }

void DocumentTextView::mouseMoveEvent(QMouseEvent* event) {
    const QPoint pos = event->position().toPoint();
    if (!(event->buttons() & Qt::LeftButton)) {
        const bool overLink = !anchorAt(pos).isEmpty();
        setCursor(overLink ? Qt::PointingHandCursor : (selectable_ ? Qt::IBeamCursor : Qt::ArrowCursor));
        return;
    }
    if ((pos - pressPos_).manhattanLength() >= QGuiApplication::styleHints()->startDragDistance()) {
        pressedAnchor_.clear();
        moved_ = true;
    }
    if (!dragging_) return;
    const int at = hitTest(pos);
    if (at < 0) return;
    QTextCursor c = cursor_;
    c.setPosition(at, QTextCursor::KeepAnchor);
    setCursorSelection(c);
}

void DocumentTextView::mouseReleaseEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton) {
        event->ignore();
        return;
    }
    dragging_ = false;
    const QString anchor = anchorAt(event->position().toPoint());
    const QString pressed = pressedAnchor_;
    pressedAnchor_.clear();
    if (!pressed.isEmpty() && anchor == pressed && !cursor_.hasSelection()) {
        Q_EMIT linkActivated(anchor);
        return;
    }
    // A plain click, which neither selected nor cleared a selection and met
    // no link, belongs to what holds the text, as a click beside it does.
    if (pressed.isEmpty() && !moved_ && !pressClearedSelection_ && !cursor_.hasSelection()) event->ignore();
}

}  // namespace velora
