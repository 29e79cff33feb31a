/*
 * Keeps a scroll area filled with row widgets built from the top of a model, stopping once they
 * reach far enough below the view. Scrolling, resizing and the model's signals lead to fill(),
 * which appends the next rows; a reset deletes what is built and fills again. rows_ holds the
 * built widgets in model order, so its size is also the index of the next row to build.
 */
#include "features/conversation/presentation/chat_history/pages/lazy_row_list.h"

#include <QResizeEvent>
#include <QScrollBar>
#include <QTimer>
#include <QVBoxLayout>

namespace velora {

LazyRowList::LazyRowList(QWidget* parent) : QScrollArea(parent) {
    setWidgetResizable(true);
    body_ = new QWidget(this);
    body_->setObjectName(QStringLiteral("lazyRowListBody"));
    column_ = new QVBoxLayout(body_);
    column_->setContentsMargins(0, 0, 0, 0);
    column_->setSpacing(0);
    // Stays the last layout item: rows go in at index rows_.size(), in front of it, so a short
    // list sits at the top.
    column_->addStretch(1);
    setWidget(body_);
    connect(verticalScrollBar(), &QScrollBar::valueChanged, this, [this] { fill(); });
}

void LazyRowList::setModel(QAbstractItemModel* model) {
    for (const auto& c : std::as_const(connections_)) disconnect(c);
    connections_.clear();
    model_ = model;
    if (model_) {
        connections_ << connect(model_, &QAbstractItemModel::modelReset, this, [this] { reset(); })
                     << connect(model_, &QAbstractItemModel::rowsInserted, this,
                                [this](const QModelIndex&, int first, int last) { onRowsInserted(first, last); })
                     << connect(model_, &QAbstractItemModel::rowsRemoved, this,
                                [this](const QModelIndex&, int first, int last) { onRowsRemoved(first, last); });
    }
    reset();
}

void LazyRowList::rebuildRows() {
    const int built = int(rows_.size());
    reset();
    // reset() builds only what the view needs; this goes on to the former count, capped by the
    // model's rows.
    while (rows_.size() < built && model_ && rows_.size() < model_->rowCount()) {
        QWidget* row = factory_ ? factory_(int(rows_.size())) : new QWidget;
        column_->insertWidget(int(rows_.size()), row);
        rows_.append(row);
    }
}

void LazyRowList::resizeEvent(QResizeEvent* event) {
    QScrollArea::resizeEvent(event);
    fill();
}

void LazyRowList::reset() {
    for (QWidget* row : std::as_const(rows_)) delete row;
    rows_.clear();
    fill();
}

void LazyRowList::onRowsInserted(int first, int) {
    // Rows after the built ones are built when they come near.
    if (first >= rows_.size()) {
        fill();
        return;
    }
    // A row landing among the built ones shifts the index that later widgets were built with.
    reset();
}

void LazyRowList::onRowsRemoved(int first, int last) {
    // Bottom up, so the indexes still to come stay right; with 10 rows built, removing 8 to 12
    // deletes 9 and 8.
    for (int row = qMin(last, int(rows_.size()) - 1); row >= first; --row) delete rows_.takeAt(row);
    fill();
}

void LazyRowList::fill() {
    if (!model_ || !factory_) return;
    const int total = model_->rowCount();
    const int wanted = verticalScrollBar()->value() + viewport()->height() + kOverscan;
    while (rows_.size() < total) {
        int builtBottom = 0;
        for (QWidget* row : std::as_const(rows_)) builtBottom += row->sizeHint().height();
        if (builtBottom >= wanted) break;
        QWidget* row = factory_(int(rows_.size()));
        column_->insertWidget(int(rows_.size()), row);
        rows_.append(row);
    }
}

}  // namespace velora
