#pragma once

#include "platform/async/coalesced_call.h"

#include <QHash>
#include <QImage>
#include <QList>
#include <QObject>
#include <QPersistentModelIndex>
#include <QSet>
#include <QPointer>
#include <QRect>
#include <QSize>
#include <QString>

#include <QCoroTask>

#include <functional>
#include <optional>

class QAbstractItemView;
class QEvent;
class QWidget;

namespace velora {

class NetworkImageCache;

// The look-out over the windows' widgets: it tells each view it follows to
// look at what of it its window shows (the view's look), once per turn of
// the event loop, after anything that may have changed that. A view in view
// (some part of it within its window's area, ShownWants::inWindowArea) is
// followed: the look-out watches each widget the view lies in, up to its
// window, once for all the views that lie in it, and after a move, resize,
// show, hide or reparenting of any of them looks at every view it follows
// in that window; the other windows' views are left alone. A view out of
// view is followed by nothing: its own showing, move, resize or paint, which
// its owner hands on (Looked::notice, request), asks for its look. So a
// scroll costs one look per turn at each view in view, and one queued call,
// however many views there are.
class WindowLookout : public QObject {
    Q_OBJECT
public:
    // One view's place with the look-out, held by what owns the look, for
    // no longer than the view lives. After each look the view is followed
    // while some part of it lies in its window's area.
    class Looked {
    public:
        Looked(QWidget* view, std::function<void()> look);
        ~Looked();
        Looked(const Looked&) = delete;
        Looked& operator=(const Looked&) = delete;

        // A look at the view in the next turn, shared with every other.
        void request();
        // The look asked for and not yet taken, now.
        void flush();
        // The view's own event: its showing, move, resize or reparenting
        // asks for a look; its hiding (not a window minimised, which still
        // shows what it showed) looks now, so that it lets go at once.
        void notice(const QEvent* event);
        bool followed() const { return window_ != nullptr; }

    private:
        friend class WindowLookout;
        QWidget* view_;
        std::function<void()> look_;
        // While followed: the view's window and the widgets it lies in, up to it.
        QWidget* window_ = nullptr;
        QList<QPointer<QWidget>> ancestors_;
        // Set when the view's place goes during its look.
        bool* gone_ = nullptr;
    };

    // The application's; none once the application object is gone.
    static WindowLookout* instance();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    explicit WindowLookout(QObject* parent);
    // Looks at the views due: those asked for and those followed in a
    // window whose widgets moved.
    void lookAtDue();
    void look(Looked* looked);
    void follow(Looked* looked);
    void unfollow(Looked* looked);
    void forget(Looked* looked);
    bool isDue(Looked* looked) const;

    struct Watch {
        int views = 0;
        QWidget* window = nullptr;
        QMetaObject::Connection gone;
    };
    // Each widget some followed view lies in, with the number of such views.
    QHash<QObject*, Watch> watched_;
    QSet<Looked*> followed_;
    // Asked for, to look at in the next turn, and those of the turn running.
    QSet<Looked*> due_;
    QSet<Looked*> now_;
    // The windows whose widgets moved since the last look.
    QSet<QWidget*> moved_;
    CoalescedCall lookCall_{this, [this] { lookAtDue(); }};
};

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
// it lies in, which the window's look-out follows for the views shown only.
// So a list of many views costs, on each scroll, work for those it shows.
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

    QWidget* view_;
    // The parent of the wanters while the view shows.
    QObject* held_ = nullptr;
    WindowLookout::Looked looked_;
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
