/*
 * Draws a grid of emoji and hosts it in a layer laid over a window. The grid copies the emoji
 * table once into a flat list whose index gives row and column; painting, hit testing and the
 * group tabs all rest on that mapping. A choice passes from the grid's callback through the
 * overlay's to whoever set it, so no text is edited here. The overlay shows itself and takes the
 * focus while being constructed, and close() ends it by reporting once and scheduling its
 * deletion.
 */
#include "features/chat/presentation/widgets/input_bar/emoji_picker.h"

#include "features/chat/presentation/widgets/input_bar/emoji_table.h"

#include <QEvent>
#include <QFont>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QScrollArea>
#include <QScrollBar>
#include <QToolButton>
#include <QVBoxLayout>

namespace velora {

namespace {
QFont emojiFont(int pixelSize) {
    QFont font(QStringLiteral("Noto Color Emoji"));
    font.setPixelSize(pixelSize);
    return font;
}
}  // namespace

EmojiGrid::EmojiGrid(QWidget* parent) : QWidget(parent) {
    setMouseTracking(true);
    setCursor(Qt::PointingHandCursor);
    int group = -1;
    for (const EmojiEntry& entry : emojiEntries()) {
        // A group begins where the number changes, so a group's entries must be adjacent in the
        // table; one that came back later would get a second start row and a second tab.
        if (entry.group != group) {
            group = entry.group;
            // Each group starts on a row of its own.
            while (emoji_.size() % kColumns != 0) emoji_.append(QString());
            // The padding makes this division exact: 23 emoji in the first group are filled up to
            // 30 entries, and the second group starts at row 3.
            groupRows_.append(static_cast<int>(emoji_.size() / kColumns));
        }
        emoji_.append(QString::fromUtf16(entry.text));
    }
    // Must follow the loop, because sizeHint() counts the filled list.
    setFixedSize(sizeHint());
}

QSize EmojiGrid::sizeHint() const {
    // Rounds up to cover a partly filled last row: 31 entries give (31 + 9) / 10 = 4 rows, 152
    // pixels high.
    const int rows = static_cast<int>((emoji_.size() + kColumns - 1) / kColumns);
    return {kColumns * kCell, rows * kCell};
}

QRect EmojiGrid::cellRect(int index) const {
    return {(index % kColumns) * kCell, (index / kColumns) * kCell, kCell, kCell};
}

int EmojiGrid::indexAt(QPoint pos) const {
    // Without the right-hand bound, x = 380 would count as column 10, which is the first cell of
    // the next row.
    if (pos.x() < 0 || pos.y() < 0 || pos.x() >= kColumns * kCell) return -1;
    const int index = (pos.y() / kCell) * kColumns + pos.x() / kCell;
    if (index >= emoji_.size() || emoji_.at(index).isEmpty()) return -1;
    return index;
}

void EmojiGrid::paintEvent(QPaintEvent* event) {
    QPainter painter(this);
    painter.setFont(emojiFont(kEmojiPixelSize));
    const QRect area = event->rect();
    const int firstRow = area.top() / kCell;
    const int lastRow = area.bottom() / kCell;
    for (int row = firstRow; row <= lastRow; ++row) {
        for (int column = 0; column < kColumns; ++column) {
            const int index = row * kColumns + column;
            // Indexes only grow from here on, so nothing is left to draw.
            if (index >= emoji_.size()) return;
            if (emoji_.at(index).isEmpty()) continue;
            const QRect cell = cellRect(index);
            if (index == hovered_) {
                QPainterPath path;
                path.addRoundedRect(cell.adjusted(2, 2, -2, -2), 6, 6);
                painter.fillPath(path, QColor(0xF0, 0xF0, 0xF0));
            }
            painter.drawText(cell, Qt::AlignCenter, emoji_.at(index));
        }
    }
}

void EmojiGrid::mouseMoveEvent(QMouseEvent* event) {
    const int index = indexAt(event->position().toPoint());
    if (index == hovered_) return;
    // The old cell is repainted without its highlight, then the new one with it; moves within one
    // cell repaint nothing.
    if (hovered_ >= 0) update(cellRect(hovered_));
    hovered_ = index;
    if (hovered_ >= 0) update(cellRect(hovered_));
}

void EmojiGrid::leaveEvent(QEvent*) {
    if (hovered_ >= 0) update(cellRect(hovered_));
    hovered_ = -1;
}

void EmojiGrid::mouseReleaseEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton) return;
    const int index = indexAt(event->position().toPoint());
    // The cell under the pointer at release decides, and padding cells choose nothing.
    if (index >= 0 && onChosen) onChosen(emoji_.at(index));
}

EmojiPickerOverlay::EmojiPickerOverlay(QWidget* window, QPoint panelTopLeft) : QWidget(window) {
    setObjectName(QStringLiteral("emojiPickerOverlay"));
    setGeometry(window->rect());
    window->installEventFilter(this);

    panel_ = new QWidget(this);
    panel_->setObjectName(QStringLiteral("emojiPickerPanel"));
    panel_->setAttribute(Qt::WA_StyledBackground);
    panel_->setStyleSheet(QStringLiteral("#emojiPickerPanel { background: white; border: 1px solid #E5E5E5;"
                                         " border-radius: 8px; }"));
    // The inner max keeps the upper bound from falling below 0, which std::clamp requires. In a
    // window 1000 wide, x = 700 becomes 580; in one narrower than the panel, x is 0.
    const int x = std::clamp(panelTopLeft.x(), 0, std::max(0, width() - kPanelWidth));
    const int y = std::clamp(panelTopLeft.y(), 0, std::max(0, height() - kPanelHeight));
    panel_->setGeometry(x, y, kPanelWidth, kPanelHeight);

    auto* column = new QVBoxLayout(panel_);
    column->setContentsMargins(10, 10, 10, 10);
    column->setSpacing(0);
    auto* picker = new QWidget(panel_);
    picker->setFixedHeight(kPickerHeight);
    column->addWidget(picker);
    auto* pickerColumn = new QVBoxLayout(picker);
    pickerColumn->setContentsMargins(0, 0, 0, 0);
    pickerColumn->setSpacing(4);

    grid_ = new EmojiGrid;
    // Reads the overlay's callback at click time, so it may be set after construction.
    grid_->onChosen = [this](const QString& emoji) {
        if (onChosen) onChosen(emoji);
    };

    // Group tabs: each shows the group's first emoji and scrolls to it.
    auto* tabs = new QHBoxLayout;
    tabs->setSpacing(2);
    const QStringList& all = grid_->emoji();
    for (int row : grid_->groupRows()) {
        auto* tab = new QToolButton(picker);
        tab->setAutoRaise(true);
        tab->setFont(emojiFont(18));
        tab->setText(all.value(row * EmojiGrid::kColumns));
        tab->setFixedSize(32, 28);
        // The tabs take no focus, so it stays on the overlay and Escape still reaches
        // keyPressEvent().
        tab->setFocusPolicy(Qt::NoFocus);
        connect(tab, &QToolButton::clicked, this, [this, row]() {
            // scroll_ is created further down; this is fine because the lambda reads the member
            // only on a click.
            scroll_->verticalScrollBar()->setValue(row * EmojiGrid::kCell);
        });
        tabs->addWidget(tab);
    }
    tabs->addStretch(1);
    auto* backspace = new QToolButton(picker);
    backspace->setObjectName(QStringLiteral("emojiBackspace"));
    backspace->setAutoRaise(true);
    backspace->setText(QStringLiteral("⌫"));
    backspace->setFixedSize(32, 28);
    backspace->setFocusPolicy(Qt::NoFocus);
    connect(backspace, &QToolButton::clicked, this, [this]() {
        if (onBackspace) onBackspace();
    });
    tabs->addWidget(backspace);
    pickerColumn->addLayout(tabs);

    scroll_ = new QScrollArea(picker);
    scroll_->setFrameShape(QFrame::NoFrame);
    scroll_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // The scroll area takes ownership of the grid, which was created without a parent.
    scroll_->setWidget(grid_);
    scroll_->setFocusPolicy(Qt::NoFocus);
    pickerColumn->addWidget(scroll_, 1);

    setFocusPolicy(Qt::StrongFocus);
    show();
    raise();
    setFocus(Qt::OtherFocusReason);
}

void EmojiPickerOverlay::close() {
    // Keeps onClosed to a single call, even if the callback itself calls close() again.
    if (closing_) return;
    closing_ = true;
    if (parentWidget()) parentWidget()->removeEventFilter(this);
    hide();
    if (onClosed) onClosed();
    // Deferred because close() also runs inside this object's own mouse and key handlers.
    deleteLater();
}

bool EmojiPickerOverlay::eventFilter(QObject* watched, QEvent* event) {
    // Only the layer follows the window's size; the panel keeps the position set at construction.
    if (watched == parentWidget() && event->type() == QEvent::Resize) setGeometry(parentWidget()->rect());
    return false;
}

void EmojiPickerOverlay::mousePressEvent(QMouseEvent* event) {
    // Accepting stops the press from passing on to the window underneath.
    event->accept();
    // Clicks inside the panel that no view took end here too.
    if (panel_->geometry().contains(event->position().toPoint())) return;
    close();
}

void EmojiPickerOverlay::keyPressEvent(QKeyEvent* event) {
    if (event->key() == Qt::Key_Escape) {
        close();
        return;
    }
    QWidget::keyPressEvent(event);
}

}  // namespace velora
