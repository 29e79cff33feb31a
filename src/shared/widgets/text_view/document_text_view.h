#pragma once

#include <QList>
#include <QPair>
#include <QPoint>
#include <QRectF>
#include <QString>
#include <QTextCursor>
#include <QWidget>

class QTextDocument;
class QTextObjectInterface;

namespace velora {

// Read-only text over one QTextDocument, for rows that a list builds while it
// scrolls (no QLabel or text browser per row). The owner fills document()
// with plain runs and character formats; a run whose format is an anchor is
// a link. Height follows the width, the mouse selects, and there is no
// context menu of its own. A plain click that selects nothing, clears no
// selection and meets no link goes on to the widgets under the view.
class DocumentTextView : public QWidget {
    Q_OBJECT
public:
    explicit DocumentTextView(QWidget* parent = nullptr);

    QTextDocument* document() const { return document_; }
    // Lets the owner draw inline objects of `objectType` (QTextFormat::UserObject
    // and above) placed in the document with QChar::ObjectReplacementCharacter.
    void registerObjectHandler(int objectType, QTextObjectInterface* handler);

    void setSelectable(bool selectable);
    bool isSelectable() const { return selectable_; }
    // The selected text with paragraph breaks as "\n"; empty without a selection.
    QString selectedText() const;
    bool hasSelectedText() const { return cursor_.hasSelection(); }
    // The selected range [start, end) in document positions; equal without one.
    int selectionStart() const { return cursor_.selectionStart(); }
    int selectionEnd() const { return cursor_.selectionEnd(); }
    void selectAll();
    void clearSelection();
    // Selects the UTF-16 range [start, end) of the document's plain text.
    void select(int start, int end);

    // Where the line holding document position `position` is drawn, in this
    // view's coordinates; empty for a position outside the document.
    QRectF lineRect(int position) const;
    // The link target at a point in this view's coordinates; empty off a link.
    QString anchorAt(const QPoint& pos) const;
    // Re-measures after the owner changed the document (its text, formats,
    // default font or options).
    void documentChanged();

    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

Q_SIGNALS:
    void selectionChanged();
    // A press and release on the same link, without a drag in between.
    void linkActivated(const QString& href);

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;

private:
    int hitTest(const QPoint& pos) const;
    void setCursorSelection(const QTextCursor& cursor);
    void layoutForWidth(int width) const;
    void forgetMeasures() const;

    QTextDocument* document_;
    QTextCursor cursor_;
    bool selectable_ = true;
    bool dragging_ = false;
    QString pressedAnchor_;
    QPoint pressPos_;
    bool pressClearedSelection_ = false;  // the press took a selection away
    bool moved_ = false;                  // the mouse went beyond a click since the press
    // Each measure lays the whole document out, and layouts ask for the same
    // few widths many times: the answers are kept until the document changes.
    mutable QList<QPair<int, int>> heights_;  // width, height
    // The widest a text is laid out to find its ideal width.
    static constexpr int kWidestIdealWidth = 4096;
    mutable int idealWidth_ = -1;
};

}  // namespace velora
