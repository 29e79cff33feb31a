#include "features/conversation/presentation/widgets/conversation_list_view.h"

#include "features/conversation/presentation/widgets/conversation_list_model.h"

#include <QScopedValueRollback>
#include <QScrollBar>

#include <algorithm>
#include <utility>

namespace velora {

ConversationListView::ConversationListView(QWidget* parent) : QListView(parent) { setUniformItemSizes(true); }

const ConversationListModel* ConversationListView::rows() const {
    return qobject_cast<const ConversationListModel*>(model());
}

int ConversationListView::rowHeight() const {
    if (!model() || model()->rowCount(rootIndex()) == 0) return 0;
    // Every row is as tall as the first; the rows follow each other without a gap.
    return sizeHintForIndex(model()->index(0, 0, rootIndex())).height() + spacing();
}

void ConversationListView::noteAnchor() {
    anchor_.reset();
    const int value = verticalScrollBar()->value();
    const ConversationListModel* list = rows();
    if (value <= 0 || !list) return;
    const int height = rowHeight();
    if (height <= 0) return;
    const int row = value / height;
    const Conversation* top = list->conversationAt(row);
    if (!top) return;
    Anchor anchor{row, value - row * height, QString(), top->conversationID, QString()};
    if (const Conversation* above = list->conversationAt(row - 1)) anchor.above = above->conversationID;
    if (const Conversation* below = list->conversationAt(row + 1)) anchor.below = below->conversationID;
    anchor_ = std::move(anchor);
}

void ConversationListView::keepAnchor() {
    const ConversationListModel* list = rows();
    const int height = anchor_ && list ? rowHeight() : 0;
    if (height <= 0) {
        noteAnchor();
        return;
    }
    const Anchor anchor = *anchor_;
    const auto holds = [list](int row, const QString& id) {
        const Conversation* c = list->conversationAt(row);
        return c && !id.isEmpty() && c->conversationID == id;
    };
    // Where a row went: a single change moves the rows around it by one at
    // most; only a larger one is looked for in the whole list.
    const auto near = [&holds](const QString& id, int was) {
        for (const int row : {was, was + 1, was - 1})
            if (holds(row, id)) return row;
        return -1;
    };
    const auto anywhere = [list, &near](const QString& id, int was) {
        const int row = near(id, was);
        return row >= 0 || id.isEmpty() ? row : list->rowOf(id);
    };
    // The top row counts while a neighbour is still beside it; a top row that
    // moved by itself (it went to the top) leaves the row below it in place.
    const auto inPlace = [&](int row) { return holds(row - 1, anchor.above) || holds(row + 1, anchor.below); };
    std::optional<int> shift;
    int top = near(anchor.top, anchor.row);
    if (top >= 0 && inPlace(top)) {
        shift = top - anchor.row;
    } else if (const int below = near(anchor.below, anchor.row + 1); below >= 0) {
        shift = below - (anchor.row + 1);
    } else if (top = anywhere(anchor.top, anchor.row); top >= 0 && inPlace(top)) {
        shift = top - anchor.row;
    } else if (const int further = anywhere(anchor.below, anchor.row + 1); further >= 0) {
        shift = further - (anchor.row + 1);
    }
    if (shift) {
        const QScopedValueRollback own(ownScroll_, true);
        verticalScrollBar()->setValue((anchor.row + *shift) * height + std::min(anchor.inset, height - 1));
    }
    noteAnchor();
}

void ConversationListView::doItemsLayout() {
    {
        // A new length of the list may cut the scroll position back meanwhile.
        const QScopedValueRollback own(ownScroll_, true);
        QListView::doItemsLayout();
    }
    keepAnchor();
}

void ConversationListView::scrollContentsBy(int dx, int dy) {
    QListView::scrollContentsBy(dx, dy);
    if (!ownScroll_) noteAnchor();
}

void ConversationListView::dataChanged(const QModelIndex& topLeft, const QModelIndex& bottomRight,
                                       const QList<int>& roles) {
    if (!topLeft.isValid() || !bottomRight.isValid() || topLeft.parent() != rootIndex()) {
        QAbstractItemView::dataChanged(topLeft, bottomRight, roles);
        return;
    }
    // A row that took the place of another (the model moves a row by new
    // content over the rows between): the rows in view stay where they were.
    if (anchor_ && topLeft.row() <= anchor_->row + 1) keepAnchor();
    // Rows out of view show their new content when they come into view.
    if (!isVisible()) return;
    const QModelIndex top = indexAt(QPoint(0, 0));
    if (!top.isValid()) return;
    const QModelIndex bottom = indexAt(QPoint(0, viewport()->height() - 1));
    const int last = bottom.isValid() ? bottom.row() : model()->rowCount(rootIndex()) - 1;
    const int from = std::max(topLeft.row(), top.row());
    const int to = std::min(bottomRight.row(), last);
    if (from > to) return;
    // The base view's repaint (and its notice to assistive tools) of the rows
    // in view, without QListView's layout.
    QAbstractItemView::dataChanged(model()->index(from, topLeft.column(), rootIndex()),
                                   model()->index(to, bottomRight.column(), rootIndex()), roles);
}

}  // namespace velora
