#pragma once

// A vertical list of live row widgets over a QAbstractItemModel that builds
// widgets only for the rows in or near the viewport.
//
// - Rows come from a row factory; each row has a key (kept across inserts
//   and removals) and, until it has been built once, an estimated height.
//   Measured heights are cached per key at the current width; a width change
//   measures again, and a model dataChanged drops the heights of its rows (a
//   built row keeps its old height until it is measured again, so a change
//   that leaves the height as it was moves no other row).
// - Row positions are prefix sums of the heights, summed again only from the
//   first row whose height changed.
// - Positions run along the scroll axis from the list's leading edge: the
//   top, or the bottom in reversed mode (row 0 at the bottom, as a chat shows
//   its newest message). A row's leading and trailing edges are fractions of
//   the viewport's height measured from that edge.
// - The list keeps an anchor, the lowest row in view and its leading edge:
//   inserts, removals and re-measured rows move everything else, never the
//   anchor row. A model reset finds the anchor row again by key, unless the
//   list was at its leading edge: then it stays there.
// - A row is kept while it is pinned by key, or while a widget inside it
//   asks to be kept (requestKeepAlive of shared/widgets/keep_alive.h).
// - Building a row may change the rows under the layout pass (its widget
//   reads or writes what the model is fed from): the pass notices, drops the
//   widget it was given for a row that may have moved or gone, and lays out
//   again from the rows as they are now.

#include <QAbstractItemModel>
#include <QAbstractScrollArea>
#include <QHash>
#include <QList>
#include <QPointer>
#include <QSet>
#include <QString>

#include <algorithm>
#include <functional>
#include <limits>
#include <vector>



namespace velora {

class PositionedList : public QAbstractScrollArea {
    Q_OBJECT
public:
    // Builds the widget of a row; the list parents, sizes and places it.
    using RowFactory = std::function<QWidget*(int row)>;
    // A row's identity; by default the model's Qt::UserRole text, else the row number.
    using RowKey = std::function<QString(int row)>;
    // The height to assume for a row that was not built yet.
    using EstimatedHeight = std::function<int(int row)>;

    struct RowPosition {
        int row = 0;
        double leading = 0;   // fraction of the viewport from the leading edge
        double trailing = 0;  // the row's other edge, the same way
        bool operator==(const RowPosition&) const = default;
    };

    static constexpr int kDefaultOverscan = 300;      // pixels built beyond each end of the viewport
    static constexpr int kDefaultEstimatedHeight = 60;

    explicit PositionedList(QWidget* parent = nullptr);
    ~PositionedList() override;

    void setModel(QAbstractItemModel* model);
    QAbstractItemModel* model() const { return model_; }
    void setRowFactory(RowFactory factory);
    void setRowKey(RowKey key);
    void setEstimatedHeight(EstimatedHeight estimate);
    void setReversed(bool reversed);
    bool isReversed() const { return reversed_; }
    void setOverscan(int pixels);

    // Puts the row's leading edge at `alignment` × the viewport's height from
    // the leading edge (0: at the edge; 0.5: halfway), as far as the content
    // allows.
    void jumpTo(int row, double alignment = 0);
    // Where the next fill of an empty list (or a reset) puts its anchor: the
    // row placed as jumpTo(row, alignment) places it, so that the rows around
    // it are the first ones built. A negative row takes it back; the next
    // change of the rows takes it either way.
    void startFillAt(int row, double alignment = 0);

    // The rows in view, lowest row first.
    QList<RowPosition> visibleRows() const { return visible_; }
    // The live widget of a row, or null.
    QWidget* rowWidget(int row) const;
    // How many row widgets exist now.
    int liveRowCount() const;
    // The measured or estimated height of a row.
    int rowHeight(int row) const;

    void pin(const QString& key);
    void unpin(const QString& key);
    bool isPinned(const QString& key) const;

    // Builds every live row again and measures it (a look the rows read changed).
    void rebuildRows();

    // How many row positions were summed so far: a re-sum visits the rows
    // from the first changed height to the end.
    qint64 summedRowCount() const { return summedRows_; }

Q_SIGNALS:
    void visibleRowsChanged(const QList<velora::PositionedList::RowPosition>& rows);
    // The content moved under the viewport.
    void scrolled();
    // A press on the list that no row took.
    void emptyAreaClicked();

protected:
    void scrollContentsBy(int dx, int dy) override;
    void resizeEvent(QResizeEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;
    bool viewportEvent(QEvent* event) override;

private:
    struct Row {
        QString key;
        QWidget* widget = nullptr;
        mutable int height = -1;  // heightOf's answer kept; -1 until worked out
    };

    void resetRows();
    void onRowsInserted(int first, int last);
    void onRowsRemoved(int first, int last);
    void onDataChanged(int first, int last);
    QString keyOf(int row) const;
    int heightOf(int row) const;
    // Keeps a measured height; answers whether the row's height changed.
    bool setMeasured(int row, int height);
    // Puts the anchor where startFillAt asked, once; whether it did.
    bool takeFillAnchor();
    // Positions from this row on need summing again.
    void markStale(int row) { staleFrom_ = std::min(staleFrom_, std::max(row, 0)); }
    // Forgets every kept height (the width or the estimates changed).
    void forgetHeights();
    void dropWidget(Row& row);
    bool isKept(const Row& row) const;
    int viewportHeight() const;
    void recomputeOffsets();
    qint64 contentHeight() const;
    qint64 maxOffset() const;
    int rowAt(qint64 offset) const;
    // Places the anchor, builds and measures the rows in range, drops the others.
    void relayout();
    // One try of the pass: the rows in range from the anchor, built (unless
    // `build` is off) and measured; [first, last] the range. Stops early when
    // a build changed the rows or asked for another layout.
    void layoutRange(bool build, int& first, int& last);
    // The rows or their widgets changed: a widget being built may show a row
    // that moved or went.
    void rowsChanged() { ++rowChanges_; }
    int measure(QWidget* widget) const;
    void syncScrollBar();
    void takeAnchorFromScrollBar();
    void placeWidgets();
    void reportVisible();

    QPointer<QAbstractItemModel> model_;
    RowFactory factory_;
    RowKey key_;
    EstimatedHeight estimate_;
    bool reversed_ = false;
    int overscan_ = kDefaultOverscan;

    std::vector<Row> rows_;
    std::vector<qint64> offsets_;  // leading edge of each row, plus the total at the end
    static constexpr int kClean = std::numeric_limits<int>::max();
    int staleFrom_ = 0;  // first row whose offset may be wrong; kClean when none is
    qint64 summedRows_ = 0;
    QHash<QString, int> heights_;  // measured at width_
    int width_ = -1;
    QSet<QString> pinned_;
    QSet<QString> keptByRows_;

    int anchorRow_ = 0;
    qint64 anchorDistance_ = 0;  // anchor's leading edge from the viewport's leading edge, in pixels
    qint64 offset_ = 0;          // the viewport's leading edge in content coordinates
    int fillRow_ = -1;  // startFillAt's row, until the next change of the rows
    double fillAlignment_ = 0;
    bool syncing_ = false;
    bool inLayout_ = false;
    bool layoutAgain_ = false;  // a relayout asked for while a pass runs
    quint64 rowChanges_ = 0;
    QList<RowPosition> visible_;
    QList<QMetaObject::Connection> modelConnections_;
};

}  // namespace velora
