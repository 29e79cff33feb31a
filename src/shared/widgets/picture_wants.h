#pragma once

#include "platform/async/coalesced_call.h"

#include <QHash>
#include <QImage>
#include <QList>
#include <QObject>
#include <QPersistentModelIndex>
#include <QPointer>
#include <QRect>
#include <QSize>
#include <QString>

#include <QCoroTask>

#include <optional>

class QAbstractItemView;
class QWidget;

namespace velora {

class NetworkImageCache;

// What wants the picture loads of a view (NetworkImageCache::load): one
// object per load, gone when the view drops the load, when the view leaves
// what is shown or when the view goes. The view is shown while it is visible
// (a window minimised shows what it showed) and some part of it lies within
// its window: a view not shown yet, hidden (a page left in its stack, a
// window closed) or out of the area of a scroll area it is in shows nothing.
// A load so let go answers nothing; `shownAgain` tells the view, shown
// again, to ask again for what it still lacks.
//
// What brings a view into what is shown is its showing, its own move or
// resize, or its being painted (a scroll or a layout uncovering it); what
// takes it out, its hiding, or a move or resize of the view or of any widget
// it lies in, which only the views shown look out for. So a list of many
// views costs, on each scroll, work for those it shows.
class ShownWants : public QObject {
    Q_OBJECT
public:
    explicit ShownWants(QWidget* view);

    // What wants a load started now, the view's to delete once the load is
    // over or dropped; null while the view is not shown, when nothing is to
    // be fetched for it.
    QObject* want();
    bool hidden() const { return held_ == nullptr; }

    // A load of the view's that only the view going or leaving what is shown
    // ends: the picture, or nothing; `letGo` when the view was not shown
    // before it came (ask again on shownAgain).
    struct Loaded {
        std::optional<QImage> image;
        bool letGo = false;
    };
    QCoro::Task<Loaded> load(NetworkImageCache* cache, QString url, QSize bound);

    // The part of `view` that lies within its window's area, in the view's
    // coordinates; empty unless the view and all it lies in are visible.
    static QRect shownPart(const QWidget* view);
    // Whether some part of `view` lies within its window's area.
    static bool inWindowArea(const QWidget* view);

Q_SIGNALS:
    void shownAgain();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    // Holds or lets go as the view is shown now.
    void look();
    // Looks out for moves of what the view lies in while it is shown.
    void watchAncestors();
    void unwatchAncestors();

    QWidget* view_;
    // The parent of the wanters while the view shows.
    QObject* held_ = nullptr;
    // The widgets the view lies in, up to its window, while it shows.
    QList<QPointer<QWidget>> ancestors_;
    CoalescedCall lookCall_{this, [this] { look(); }};
};

// The pictures of a list whose rows a delegate paints (no widgets): the
// delegate asks, while painting a row, for the picture of the address the
// row shows, and the row wants its load. A row wants one load at a time: a
// new address in the row lets the one before go, and so do the row leaving
// the view (looked at after each paint of the view), the view hiding and
// the model's reset. So what is wanted is at most one load per row shown,
// and a picture coming into view waits at most behind those of the rows in
// view. A load that failed is not asked again while its row shows it.
// One view per instance: the first that paints with it.
class RowPictures : public QObject {
    Q_OBJECT
public:
    // `cache`: the process's when null.
    explicit RowPictures(QObject* parent = nullptr, NetworkImageCache* cache = nullptr);

    // While painting row `index` of `view`, which shows the picture at
    // `url`: that picture decoded for `bound` when memory holds it, else a
    // null image while the row wants it loaded. An empty or refused address
    // gives a null image and wants nothing.
    QImage picture(const QAbstractItemView* view, const QModelIndex& index, const QString& url, QSize bound);
    // The row shows no picture of the network now (its own copy, or none).
    void drop(const QModelIndex& index);
    // The loads wanted now, one per row.
    int wanted() const;

Q_SIGNALS:
    // A picture arrived; the view is repainted.
    void loaded(const QString& url);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    struct Row {
        QString url;
        QSize bound;
        QPointer<QObject> wanter;  // while the load runs
        bool failed = false;
    };
    void attach(const QAbstractItemView* view);
    void clear();
    // Lets go of the rows out of the view, or gone from the model.
    void prune();
    QCoro::Task<> fetch(QString url, QSize bound, QPointer<QObject> wanter);

    NetworkImageCache* cache_;
    QPointer<const QAbstractItemView> view_;
    QHash<QPersistentModelIndex, Row> rows_;
    CoalescedCall pruneCall_{this, [this] { prune(); }};
};

}  // namespace velora
