#include "features/conversation/presentation/widgets/conversation_list_view.h"

#include <algorithm>

namespace velora {

ConversationListView::ConversationListView(QWidget* parent) : QListView(parent) { setUniformItemSizes(true); }

void ConversationListView::dataChanged(const QModelIndex& topLeft, const QModelIndex& bottomRight,
                                       const QList<int>& roles) {
    if (!topLeft.isValid() || !bottomRight.isValid() || topLeft.parent() != rootIndex()) {
        QAbstractItemView::dataChanged(topLeft, bottomRight, roles);
        return;
    }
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
