/*
 * Shows the rows of an item model as child widgets of the viewport, with widgets only for rows
 * within the overscan of the view and rows that are kept. Model signals, setters, scroll bar moves
 * and resizes change rows_ or the anchor (anchorRow_, anchorDistance_) and end in relayout. That
 * pass sums offsets_ from the row heights, derives offset_ from the anchor, builds and measures
 * the range, drops what left it, then places the widgets and syncs the scroll bar. offsets_ is
 * derived state: whatever changes a height or the set of rows has to call markStale before
 * relayout.
 */
#include "shared/widgets/positioned_list/positioned_list.h"

#include "shared/widgets/keep_alive.h"

#include <QAbstractItemModel>
#include <QCoreApplication>
#include <QEvent>
#include <QMouseEvent>
#include <QResizeEvent>
#include <QScrollBar>
#include <QWidget>

#include <algorithm>
#include <utility>

namespace velora {

namespace {
// Measured heights replace estimates and so shift which rows fall in range; this bounds how often
// one try goes round.
constexpr int kMaxMeasurePasses = 4;
// Tries of a layout pass whose row builds keep changing the rows.
constexpr int kMaxLayoutAttempts = 8;
}

PositionedList::PositionedList(QWidget* parent) : QAbstractScrollArea(parent) {
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setFrameShape(QFrame::NoFrame);
    verticalScrollBar()->setSingleStep(20);
    // Lets eventFilter see the KeepAliveEvent that is sent to the viewport.
    viewport()->installEventFilter(this);
}

PositionedList::~PositionedList() {
    // A model that is this list's child goes with the widget's children, after
    // this body: it must not call back into a list half torn down.
    for (const QMetaObject::Connection& c : modelConnections_) disconnect(c);
}

void PositionedList::setModel(QAbstractItemModel* model) {
    for (const QMetaObject::Connection& c : modelConnections_) disconnect(c);
    modelConnections_.clear();
    model_ = model;
    if (model) {
        modelConnections_ << connect(model, &QAbstractItemModel::rowsInserted, this,
                                     [this](const QModelIndex& parent, int first, int last) {
                                         // Only top-level rows are list rows; changes below a
                                         // parent index are ignored.
                                         if (!parent.isValid()) onRowsInserted(first, last);
                                     });
        modelConnections_ << connect(model, &QAbstractItemModel::rowsRemoved, this,
                                     [this](const QModelIndex& parent, int first, int last) {
                                         if (!parent.isValid()) onRowsRemoved(first, last);
                                     });
        modelConnections_ << connect(model, &QAbstractItemModel::dataChanged, this,
                                     [this](const QModelIndex& topLeft, const QModelIndex& bottomRight) {
                                         onDataChanged(topLeft.row(), bottomRight.row());
                                     });
        modelConnections_ << connect(model, &QAbstractItemModel::modelReset, this, &PositionedList::resetRows);
        modelConnections_ << connect(model, &QAbstractItemModel::layoutChanged, this, &PositionedList::resetRows);
        modelConnections_ << connect(model, &QAbstractItemModel::rowsMoved, this, &PositionedList::resetRows);
        modelConnections_ << connect(model, &QObject::destroyed, this, [this] {
            // Cleared before the reset, so that resetRows and keyOf do not call into a model being
            // destroyed.
            model_ = nullptr;
            resetRows();
        });
    }
    anchorRow_ = 0;
    anchorDistance_ = 0;
    resetRows();
}

void PositionedList::setRowFactory(RowFactory factory) {
    factory_ = std::move(factory);
    rebuildRows();
}

void PositionedList::setRowKey(RowKey key) {
    key_ = std::move(key);
    resetRows();
}

void PositionedList::setEstimatedHeight(EstimatedHeight estimate) {
    estimate_ = std::move(estimate);
    // Only the per-row copy is forgotten. heights_ stays, so rows measured before get their real
    // height back and just the unmeasured ones ask the new estimate.
    for (Row& row : rows_) row.height = -1;
    markStale(0);
    relayout();
}

// Offsets run from the leading edge in both modes, so no sum goes stale; only placeWidgets and
// syncScrollBar mirror them.
void PositionedList::setReversed(bool reversed) {
    if (reversed_ == reversed) return;
    reversed_ = reversed;
    relayout();
}

void PositionedList::setOverscan(int pixels) {
    overscan_ = std::max(0, pixels);
    relayout();
}

void PositionedList::jumpTo(int row, double alignment) {
    if (rows_.empty()) return;
    anchorRow_ = std::clamp(row, 0, int(rows_.size()) - 1);
    // With a 600 pixel viewport and alignment 0.5 the distance is 300; a row whose edge is at 1000
    // then gives offset_ 700, which layoutRange clamps to the content.
    anchorDistance_ = qint64(alignment * viewportHeight());
    relayout();
}

void PositionedList::startFillAt(int row, double alignment) {
    fillRow_ = row;
    fillAlignment_ = alignment;
}

bool PositionedList::takeFillAnchor() {
    // The request is used up even when its row turns out to be out of range.
    const int row = std::exchange(fillRow_, -1);
    if (row < 0 || row >= int(rows_.size())) return false;
    anchorRow_ = row;
    anchorDistance_ = qint64(fillAlignment_ * viewportHeight());
    return true;
}

QWidget* PositionedList::rowWidget(int row) const {
    if (row < 0 || row >= int(rows_.size())) return nullptr;
    return rows_[size_t(row)].widget;
}

int PositionedList::liveRowCount() const {
    return int(std::count_if(rows_.begin(), rows_.end(), [](const Row& r) { return r.widget != nullptr; }));
}

int PositionedList::rowHeight(int row) const { return heightOf(row); }

// Pinning builds nothing: it only stops a row that has a widget from being dropped when it leaves
// the range. Unpinning needs a relayout so that such a row can go.
void PositionedList::pin(const QString& key) { pinned_.insert(key); }

void PositionedList::unpin(const QString& key) {
    if (pinned_.remove(key)) relayout();
}

bool PositionedList::isPinned(const QString& key) const { return pinned_.contains(key) || keptByRows_.contains(key); }

void PositionedList::rebuildRows() {
    rowsChanged();
    forgetHeights();
    for (Row& row : rows_) dropWidget(row);
    relayout();
}

// ---- model changes ----

QString PositionedList::keyOf(int row) const {
    if (key_) return key_(row);
    const QVariant value = model_ ? model_->data(model_->index(row, 0), Qt::UserRole) : QVariant();
    return value.isValid() ? value.toString() : QString::number(row);
}

void PositionedList::resetRows() {
    // At the leading edge the list stays there (a chat at its newest message
    // shows the newest of the new rows, not the spinner row that stood there
    // alone); scrolled away, it keeps its anchor row by key.
    const bool atEdge = offset_ == 0;
    const QString anchorKey =
        !atEdge && anchorRow_ < int(rows_.size()) ? rows_[size_t(anchorRow_)].key : QString();
    // Counted before any widget is dropped, so a layoutRange waiting on the factory sees that its
    // row numbers no longer hold.
    rowsChanged();
    for (Row& row : rows_) dropWidget(row);
    // heights_ is left alone: a key that comes back after the reset starts from its measured
    // height.
    rows_.clear();
    const int count = model_ ? model_->rowCount() : 0;
    rows_.resize(size_t(count));
    int anchor = -1;
    for (int r = 0; r < count; ++r) {
        rows_[size_t(r)].key = keyOf(r);
        // With equal keys the first match wins.
        if (anchor < 0 && !anchorKey.isEmpty() && rows_[size_t(r)].key == anchorKey) anchor = r;
    }
    if (takeFillAnchor()) {
        // Where the owner asked the new rows to start.
    } else if (anchor < 0) {
        anchorRow_ = 0;
        anchorDistance_ = 0;
    } else {
        // anchorDistance_ is unchanged, so the row found again lands where it stood in the
        // viewport.
        anchorRow_ = anchor;
    }
    markStale(0);
    relayout();
}

void PositionedList::onRowsInserted(int first, int last) {
    rowsChanged();
    const bool wasEmpty = rows_.empty();
    const int n = last - first + 1;
    rows_.insert(rows_.begin() + first, size_t(n), Row{});
    for (int r = first; r <= last; ++r) rows_[size_t(r)].key = keyOf(r);
    if (wasEmpty) {
        if (!takeFillAnchor()) {
            anchorRow_ = 0;
            anchorDistance_ = 0;
        }
    } else if (first <= anchorRow_) {
        // Rows inserted at the anchor go in front of it: with anchor 5, three rows inserted at 5
        // make it row 8, and the view stays put. This holds at the leading edge too, where the new
        // rows end up before the view.
        anchorRow_ += n;
    }
    fillRow_ = -1;
    markStale(first);
    relayout();
}

void PositionedList::onRowsRemoved(int first, int last) {
    rowsChanged();
    fillRow_ = -1;
    const int n = last - first + 1;
    for (int r = first; r <= last && r < int(rows_.size()); ++r) dropWidget(rows_[size_t(r)]);
    rows_.erase(rows_.begin() + first, rows_.begin() + std::min(int(rows_.size()), last + 1));
    if (anchorRow_ > last) anchorRow_ -= n;
    else if (anchorRow_ >= first) anchorRow_ = first;
    // Needed when the tail was removed: of 10 rows with anchor 8, removing 7 to 9 gives first = 7,
    // but the last row left is 6.
    anchorRow_ = std::clamp(anchorRow_, 0, std::max(0, int(rows_.size()) - 1));
    markStale(first);
    relayout();
}

void PositionedList::onDataChanged(int first, int last) {
    rowsChanged();
    first = std::max(first, 0);
    last = std::min(last, int(rows_.size()) - 1);
    for (int r = first; r <= last; ++r) {
        Row& row = rows_[size_t(r)];
        // Read before the cached height goes, as it is what tells below whether later rows move.
        const int old = heightOf(r);
        const bool built = row.widget != nullptr;
        const QString key = keyOf(r);
        heights_.remove(row.key);
        // Has to come before row.key is replaced, because dropWidget clears the keep request under
        // the old key.
        dropWidget(row);
        // A built row keeps its height until it is built and measured
        // again; the others fall back to their estimate.
        const bool sameKey = key == row.key;
        row.key = key;
        // The key is now missing from heights_, which makes layoutRange measure the rebuilt
        // widget; setMeasured marks rows stale only if the height differs.
        if (built && sameKey) continue;
        row.height = -1;
        if (heightOf(r) != old) markStale(r);
    }
    relayout();
}

void PositionedList::dropWidget(Row& row) {
    if (!row.widget) return;
    // A keep request belongs to the widget and ends with it, while a pin belongs to the key and
    // outlives it.
    keptByRows_.remove(row.key);
    QWidget* widget = row.widget;
    row.widget = nullptr;
    widget->removeEventFilter(this);
    // Deletion waits for the event loop, so the widget must stop showing at once.
    widget->hide();
    // A row may be the sender of what changed the model.
    widget->deleteLater();
}

bool PositionedList::isKept(const Row& row) const { return pinned_.contains(row.key) || keptByRows_.contains(row.key); }

// ---- geometry ----

int PositionedList::viewportHeight() const { return viewport()->height(); }

// Works the height out on first use and stores it in the row: the measured height for the key
// first, then the estimate with negatives raised to 0, then the default. The row must exist.
int PositionedList::heightOf(int row) const {
    const Row& r = rows_[size_t(row)];
    if (r.height >= 0) return r.height;
    const auto it = heights_.constFind(r.key);
    r.height = it != heights_.constEnd() ? *it : estimate_ ? std::max(0, estimate_(row)) : kDefaultEstimatedHeight;
    return r.height;
}

bool PositionedList::setMeasured(int row, int height) {
    Row& r = rows_[size_t(row)];
    // Stored even when the height is the same, since an entry here is what marks the row as
    // measured for layoutRange.
    heights_.insert(r.key, height);
    if (r.height == height) return false;
    r.height = height;
    markStale(row);
    return true;
}

void PositionedList::forgetHeights() {
    heights_.clear();
    for (Row& row : rows_) row.height = -1;
    markStale(0);
}

// Brings offsets_ up to date with rows_. Heights 60, 80, 60 give 0, 60, 140, 200; if row 1 grows
// to 100, summing resumes at its edge 60 and gives 160 and 220, visiting two rows.
void PositionedList::recomputeOffsets() {
    const int n = int(rows_.size());
    if (staleFrom_ == kClean && offsets_.size() == size_t(n) + 1) return;
    // Rows before the first stale one kept their heights, so their
    // positions and the stale row's own leading edge still hold.
    const int from = std::min(staleFrom_, std::min(n, int(offsets_.size()) - 1));
    offsets_.resize(size_t(n) + 1);
    qint64 at = from > 0 ? offsets_[size_t(from)] : 0;
    for (int r = std::max(from, 0); r < n; ++r) {
        offsets_[size_t(r)] = at;
        at += heightOf(r);
    }
    offsets_[size_t(n)] = at;
    summedRows_ += n - std::max(from, 0);
    staleFrom_ = kClean;
}

qint64 PositionedList::contentHeight() const { return offsets_.empty() ? 0 : offsets_.back(); }

// Zero when the content is shorter than the viewport. Like contentHeight it reads the last sums,
// so recomputeOffsets has to run first after a change.
qint64 PositionedList::maxOffset() const { return std::max<qint64>(0, contentHeight() - viewportHeight()); }

int PositionedList::rowAt(qint64 offset) const {
    if (rows_.empty()) return 0;
    const auto end = offsets_.begin() + qint64(rows_.size());
    // The row is the one before the first edge beyond the offset: with edges 0, 60, 140, offset 59
    // gives row 0 and 60 gives row 1. Offsets before the start or past the end clamp to the first
    // or last row.
    const auto it = std::upper_bound(offsets_.begin(), end, offset);
    return std::clamp(int(it - offsets_.begin()) - 1, 0, int(rows_.size()) - 1);
}

int PositionedList::measure(QWidget* widget) const {
    int h = widget->hasHeightForWidth() ? widget->heightForWidth(width_) : -1;
    if (h < 0) h = widget->sizeHint().height();
    // Covers widgets without a usable size hint, whose height is -1, and honours a set minimum
    // height.
    return std::max({h, widget->minimumHeight(), 0});
}

void PositionedList::relayout() {
    if (inLayout_) {
        // Asked from inside the pass (a row being built changed the rows or
        // moved the anchor): the pass starts again once that build returns.
        layoutAgain_ = true;
        return;
    }
    inLayout_ = true;
    const qint64 before = offset_;
    int first = 0;
    int last = -1;
    // A build that changes the rows every time must not hold the pass: after
    // a few tries the rows are placed as they are, the missing ones unbuilt.
    for (int attempt = 0;; ++attempt) {
        layoutAgain_ = false;
        const bool build = attempt < kMaxLayoutAttempts;
        layoutRange(build, first, last);
        // Attempts 0 to 7 may build; attempt 8 does not, and ends the loop whatever was asked.
        if (!layoutAgain_ || !build) break;
    }
    layoutAgain_ = false;
    if (rows_.empty()) {
        offsets_.assign(1, 0);
        offset_ = 0;
    }
    // Drop what left the range, keeping pinned rows.
    for (int r = 0; r < int(rows_.size()); ++r) {
        Row& row = rows_[size_t(r)];
        if (row.widget && (r < first || r > last) && !isKept(row)) dropWidget(row);
    }
    // The anchor follows what is in view now (a jump past the end was clamped).
    if (!rows_.empty()) {
        anchorRow_ = rowAt(offset_);
        anchorDistance_ = offsets_[size_t(anchorRow_)] - offset_;
    }
    placeWidgets();
    syncScrollBar();
    // Cleared before the signals, so a slot that jumps or changes rows gets a real layout instead
    // of a request nobody would pick up.
    inLayout_ = false;
    if (offset_ != before) Q_EMIT scrolled();
    reportVisible();
}

void PositionedList::layoutRange(bool build, int& first, int& last) {
    const int width = viewport()->width();
    if (width != width_) {
        width_ = width;
        forgetHeights();
    }
    const int view = viewportHeight();
    first = 0;
    last = -1;
    // For example, estimates of 60 with a 600 pixel view and 300 overscan at offset 0 give rows 0
    // to 15. If each measures 150, the second pass narrows the range to rows 0 to 6, finds them
    // measured and stops; relayout drops the rest.
    for (int pass = 0; pass < kMaxMeasurePasses && !rows_.empty(); ++pass) {
        recomputeOffsets();
        anchorRow_ = std::clamp(anchorRow_, 0, int(rows_.size()) - 1);
        offset_ = std::clamp(offsets_[size_t(anchorRow_)] - anchorDistance_, qint64(0), maxOffset());
        first = rowAt(offset_ - overscan_);
        last = rowAt(offset_ + view + overscan_);
        bool changed = false;
        for (int r = first; r <= last; ++r) {
            if (build && !rows_[size_t(r)].widget && factory_) {
                // The factory may resize rows_, so no Row reference is held across the call and
                // this counter shows whether r still means the same row.
                const quint64 changes = rowChanges_;
                QWidget* widget = factory_(r);
                if (rowChanges_ != changes) {
                    // Its build changed the rows: the widget may show a row
                    // that moved or went. The next try builds it again.
                    if (widget) {
                        widget->hide();
                        widget->deleteLater();
                    }
                    layoutAgain_ = true;
                    return;
                }
                // A row without a widget keeps its assumed height, and the factory is asked again
                // on a later pass.
                if (!widget) continue;
                rows_[size_t(r)].widget = widget;
                widget->setParent(viewport());
                widget->installEventFilter(this);
                // The width is set before the widget is shown and measured, because heights depend
                // on it.
                widget->resize(width_, widget->height());
                widget->show();
                // Rows changed from here on take the widget with its row.
                if (layoutAgain_ || r >= int(rows_.size())) return;
            }
            Row& row = rows_[size_t(r)];
            if (row.widget && !heights_.contains(row.key) && setMeasured(r, measure(row.widget))) changed = true;
        }
        if (!changed) break;
    }
    // The range as the rows stand now.
    recomputeOffsets();
    // The last measurements may have shortened the content, leaving offset_ past the new end.
    if (!rows_.empty()) offset_ = std::clamp(offset_, qint64(0), maxOffset());
}

// Places kept rows outside the range as well, not just those in view.
void PositionedList::placeWidgets() {
    const int view = viewportHeight();
    for (int r = 0; r < int(rows_.size()); ++r) {
        QWidget* widget = rows_[size_t(r)].widget;
        if (!widget) continue;
        const qint64 lead = offsets_[size_t(r)] - offset_;
        const int h = heightOf(r);
        // In reversed mode a row at lead 0 with height 80 in a 600 pixel view gets y = 520, so its
        // bottom edge touches the viewport's bottom.
        const qint64 y = reversed_ ? view - lead - h : lead;
        // The clamp keeps a kept row that lies very far away within int range.
        widget->setGeometry(0, int(std::clamp<qint64>(y, -(1 << 24), 1 << 24)), width_, h);
    }
}

void PositionedList::syncScrollBar() {
    // setRange and setValue can call scrollContentsBy, which would take the anchor back from the
    // bar; the flag stops that.
    syncing_ = true;
    QScrollBar* bar = verticalScrollBar();
    const int max = int(maxOffset());
    // The range goes first, as setValue clamps to the range in force.
    bar->setRange(0, max);
    bar->setPageStep(viewportHeight());
    bar->setValue(int(reversed_ ? max - offset_ : offset_));
    syncing_ = false;
}

void PositionedList::takeAnchorFromScrollBar() {
    if (rows_.empty()) return;
    const int value = verticalScrollBar()->value();
    // Inverts the mapping of syncScrollBar: reversed, with a maximum of 1000, value 900 means
    // offset 100. With edges 0, 60, 140 the anchor becomes row 1 at distance -40, and relayout
    // gets 60 + 40 = 100 back.
    const qint64 offset = reversed_ ? maxOffset() - value : value;
    anchorRow_ = rowAt(offset);
    anchorDistance_ = offsets_[size_t(anchorRow_)] - offset;
}

void PositionedList::reportVisible() {
    QList<RowPosition> now;
    const int view = viewportHeight();
    if (view > 0 && !rows_.empty()) {
        for (int r = rowAt(offset_); r < int(rows_.size()); ++r) {
            const qint64 lead = offsets_[size_t(r)] - offset_;
            if (lead >= view) break;
            const qint64 trail = lead + heightOf(r);
            // Skips rows of no height that end right at the leading edge.
            if (trail <= 0) continue;
            // With a 400 pixel view at offset 100, a row from 60 to 140 is reported as -0.1 to
            // 0.1.
            now.append({r, double(lead) / view, double(trail) / view});
        }
    }
    if (now == visible_) return;
    // Stored before the signal, so visibleRows already gives the new list inside a slot.
    visible_ = now;
    Q_EMIT visibleRowsChanged(visible_);
}

// ---- events ----

void PositionedList::scrollContentsBy(int, int) {
    // Moves made by syncScrollBar or during a pass are not the user's and must not replace the
    // anchor.
    if (syncing_ || inLayout_) return;
    takeAnchorFromScrollBar();
    relayout();
}

void PositionedList::resizeEvent(QResizeEvent* event) {
    QAbstractScrollArea::resizeEvent(event);
    // layoutRange compares the width itself and forgets the heights if it changed; a new height
    // alone moves only the range and the clamping.
    relayout();
}

void PositionedList::mousePressEvent(QMouseEvent* event) {
    event->accept();
    Q_EMIT emptyAreaClicked();
}

bool PositionedList::viewportEvent(QEvent* event) {
    // A row's size hint changed (a picture arrived, a text grew): measure the live rows again.
    if (event->type() == QEvent::LayoutRequest && !inLayout_) {
        bool changed = false;
        for (int r = 0; r < int(rows_.size()); ++r) {
            // Measures every live row, cached or not, unlike layoutRange, which skips rows already
            // in heights_.
            if (rows_[size_t(r)].widget && setMeasured(r, measure(rows_[size_t(r)].widget))) changed = true;
        }
        if (changed) relayout();
        return true;
    }
    return QAbstractScrollArea::viewportEvent(event);
}

bool PositionedList::eventFilter(QObject* watched, QEvent* event) {
    if (watched == viewport() && event->type() == KeepAliveEvent::eventType()) {
        auto* request = static_cast<KeepAliveEvent*>(event);
        // The request may come from deep inside a row, so the walk goes up to the viewport's
        // direct child, which is what rows_ stores. A widget already dropped is found in no row,
        // and its request stays unaccepted.
        QWidget* w = request->row();
        while (w && w->parentWidget() != viewport()) w = w->parentWidget();
        const auto it = std::find_if(rows_.begin(), rows_.end(), [w](const Row& r) { return w && r.widget == w; });
        if (it == rows_.end()) return false;
        if (request->keep()) {
            keptByRows_.insert(it->key);
        } else if (keptByRows_.remove(it->key)) {
            // The row may have been out of range and held only by this request, so it can go now.
            relayout();
        }
        request->accept();
        return true;
    }
    // A row's own layout grew or shrank it.
    if (event->type() == QEvent::LayoutRequest && watched != viewport() && !inLayout_) {
        // Posted rather than measured here, because the filter runs before the row has handled its
        // own request. viewportEvent does the measuring later.
        QCoreApplication::postEvent(viewport(), new QEvent(QEvent::LayoutRequest));
    }
    return QAbstractScrollArea::eventFilter(watched, event);
}

}  // namespace velora
