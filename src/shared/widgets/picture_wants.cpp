/*
 * Ties picture loads to what is on screen: each load hangs on a QObject whose deletion lets it go.
 * For widgets, ShownWants passes the view's events to its place with the look-out, which gathers
 * requests and ancestor moves into one queued pass and calls back the view's look; that look
 * creates or deletes the parent of all the view's wanters. For painted rows, RowPictures keeps its
 * own table of wanters, filled while painting and pruned afterwards. In both, a coroutine waiting
 * on a load checks its wanter once it resumes, since the wanter may have gone meanwhile.
 */
#include "shared/widgets/picture_wants.h"

#include "platform/async/liveness.h"
#include "shared/widgets/network_image_cache.h"

#include <QAbstractItemView>
#include <QCoreApplication>
#include <QEvent>
#include <QWidget>

#include <algorithm>
#include <optional>
#include <utility>

namespace velora {

// ---------------------------------------------------------------- WindowLookout

namespace {
// The pointer clears itself when the application deletes the look-out, so a view destroyed later
// finds null, not a dangling address.
QPointer<WindowLookout>& applicationLookout() {
    static QPointer<WindowLookout> lookout;
    return lookout;
}
}  // namespace

WindowLookout::WindowLookout(QObject* parent) : QObject(parent) {}

WindowLookout* WindowLookout::instance() {
    // Owned by the application object, as every window is.
    QPointer<WindowLookout>& lookout = applicationLookout();
    if (!lookout && QCoreApplication::instance()) lookout = new WindowLookout(QCoreApplication::instance());
    return lookout;
}

WindowLookout::Looked::Looked(QWidget* view, std::function<void()> look) : view_(view), look_(std::move(look)) {}

// Asks for the existing look-out only, so that tearing down a view never creates one. The flag
// belongs to a look() still on the stack, which must not touch this object afterwards.
WindowLookout::Looked::~Looked() {
    if (gone_) *gone_ = true;
    if (WindowLookout* lookout = applicationLookout()) lookout->forget(this);
}

void WindowLookout::Looked::request() {
    WindowLookout* lookout = instance();
    if (!lookout) return;
    lookout->due_.insert(this);
    lookout->lookCall_.request();
}

void WindowLookout::Looked::flush() {
    WindowLookout* lookout = applicationLookout();
    if (!lookout || !lookout->isDue(this)) return;
    // Taken off both sets before the look, so the running or next pass does not repeat it. The
    // window stays in moved_, because its other views still need their look.
    lookout->due_.remove(this);
    lookout->now_.remove(this);
    lookout->look(this);
}

void WindowLookout::Looked::notice(const QEvent* event) {
    switch (event->type()) {
    case QEvent::Show:
    case QEvent::Move:
    case QEvent::Resize:
    case QEvent::ParentChange:
        request();
        break;
    case QEvent::Hide:
        if (event->spontaneous()) break;
        if (WindowLookout* lookout = instance()) {
            lookout->due_.remove(this);
            lookout->now_.remove(this);
            lookout->look(this);
        }
        break;
    default:
        break;
    }
}

bool WindowLookout::isDue(Looked* looked) const {
    return due_.contains(looked) || now_.contains(looked) || (looked->followed() && moved_.contains(looked->window_));
}

void WindowLookout::lookAtDue() {
    if (!moved_.isEmpty()) {
        for (Looked* looked : std::as_const(followed_))
            if (moved_.contains(looked->window_)) due_.insert(looked);
        // Cleared before any look runs, so a move caused by a look is kept for the next pass.
        moved_.clear();
    }
    // Those asked for while these are looked at wait for the next turn; a
    // view that goes meanwhile leaves the set.
    now_.swap(due_);
    // The first entry is fetched afresh each time, because a look may remove others from the set
    // and no iterator would survive that.
    while (!now_.isEmpty()) {
        const auto next = now_.begin();
        Looked* looked = *next;
        now_.erase(next);
        look(looked);
    }
}

void WindowLookout::look(Looked* looked) {
    // The look may end the view, and with it its place here.
    bool gone = false;
    // Looks can nest: a look that emits shownAgain may lead to want(), which flushes the same
    // view. Each level has its own flag and hands a loss on to the level outside it, so none of
    // them touches the deleted object.
    bool* const outer = std::exchange(looked->gone_, &gone);
    looked->look_();
    if (gone) {
        if (outer) *outer = true;
        return;
    }
    looked->gone_ = outer;
    if (ShownWants::inWindowArea(looked->view_)) follow(looked);
    else unfollow(looked);
}

void WindowLookout::follow(Looked* looked) {
    QWidget* window = looked->view_->window();
    // What the view lies in may have changed while it showed.
    bool same = window == looked->window_;
    qsizetype depth = 0;
    // Compares the stored chain with the present one, so an unchanged view costs no filter work. A
    // view in A in window W stores A, W; once it sits directly in W, the first step finds W where
    // A was and the chain is rebuilt.
    for (const QWidget* w = looked->view_; same && !w->isWindow() && (w = w->parentWidget()) != nullptr; ++depth)
        same = depth < looked->ancestors_.size() && looked->ancestors_.at(depth) == w;
    if (same && depth == looked->ancestors_.size()) return;
    unfollow(looked);
    for (QWidget* w = looked->view_; !w->isWindow() && (w = w->parentWidget()) != nullptr;) {
        looked->ancestors_.append(w);
        Watch& watch = watched_[w];
        watch.window = window;
        // Only the first view in a widget installs the filter. Two views in one scroll area give
        // it a count of 2 and one filter.
        if (watch.views++ > 0) continue;
        w->installEventFilter(this);
        // The handler uses the address only as a key, since the widget is already being destroyed.
        watch.gone = connect(w, &QObject::destroyed, this, [this, w] { watched_.remove(w); });
    }
    looked->window_ = window;
    followed_.insert(looked);
}

void WindowLookout::unfollow(Looked* looked) {
    if (!looked->followed()) return;
    for (const QPointer<QWidget>& w : std::as_const(looked->ancestors_)) {
        // A widget gone has left the watch already.
        if (!w) continue;
        const auto watch = watched_.find(w.data());
        // The filter stays until the last view leaves: a count of 2 drops to 1 and nothing else
        // happens; the next drop removes it.
        if (watch == watched_.end() || --watch->views > 0) continue;
        w->removeEventFilter(this);
        disconnect(watch->gone);
        watched_.erase(watch);
    }
    looked->ancestors_.clear();
    looked->window_ = nullptr;
    followed_.remove(looked);
}

void WindowLookout::forget(Looked* looked) {
    unfollow(looked);
    due_.remove(looked);
    now_.remove(looked);
}

bool WindowLookout::eventFilter(QObject* watched, QEvent* event) {
    switch (event->type()) {
    case QEvent::Move:
    case QEvent::Resize:
    case QEvent::Show:
    case QEvent::Hide:
    case QEvent::ParentChange:
        if (const auto watch = watched_.constFind(watched); watch != watched_.cend()) {
            // Notes just the window; its views are gathered once in lookAtDue(), however many
            // events arrive before then.
            moved_.insert(watch->window);
            lookCall_.request();
        }
        break;
    default:
        break;
    }
    return QObject::eventFilter(watched, event);
}

// ---------------------------------------------------------------- ShownWants

ShownWants::ShownWants(QWidget* view) : QObject(view), view_(view), looked_(view, [this] { look(); }) {
    view->installEventFilter(this);
    // A view already in view can want loads at once, without shownAgain. The look is still
    // requested, because only after a look does the look-out follow the view.
    if (inWindowArea(view)) {
        held_ = new QObject(this);
        looked_.request();
    }
}

QObject* ShownWants::want() {
    // A look asked for and not yet taken decides.
    looked_.flush();
    // Read after the flush, which may have replaced or deleted held_. As its child, the wanter
    // goes with it.
    return held_ ? new QObject(held_) : nullptr;
}

// The address and size are taken by value, because the coroutine outlives the caller's arguments.
QCoro::Task<ShownWants::Loaded> ShownWants::load(NetworkImageCache* cache, QString url, QSize bound) {
    const CallGuard guard(this);
    const QPointer<QObject> want = this->want();
    if (!want) co_return Loaded{std::nullopt, true};
    auto loading = cache->load(url, bound, want.data(), view_);
    std::optional<QImage> image = co_await loading;
    if (!guard) co_return Loaded{};
    // From memory or disk a picture may come after the view hid: it is shown.
    const bool letGo = !image && !want;
    delete want.data();
    co_return Loaded{std::move(image), letGo};
}

QRect ShownWants::shownPart(const QWidget* view) {
    if (!view->isVisible()) return {};
    // The view's rectangle cut by each widget it lies in, in the window's
    // coordinates, then in the view's again.
    QRect part = view->rect();
    QPoint origin;
    // A 100 by 50 view at (0, -30) in a parent 100 by 200 is cut to (0, 0, 100, 20); taking off
    // the origin (0, -30) gives (0, 30, 100, 20), its bottom 20 pixels.
    for (const QWidget* w = view; !w->isWindow() && w->parentWidget(); w = w->parentWidget()) {
        origin += w->pos();
        part = part.translated(w->pos()) & w->parentWidget()->rect();
        if (part.isEmpty()) return {};
    }
    return part.translated(-origin);
}

bool ShownWants::inWindowArea(const QWidget* view) { return !shownPart(view).isEmpty(); }

void ShownWants::look() {
    if (!inWindowArea(view_)) {
        // held_ is null before the deletion starts, so code run by it already sees the view as
        // hidden.
        delete std::exchange(held_, nullptr);
        return;
    }
    if (held_) return;
    // Set before the signal, so a slot that calls want() gets a wanter.
    held_ = new QObject(this);
    Q_EMIT shownAgain();
}

bool ShownWants::eventFilter(QObject* watched, QEvent* event) {
    if (watched == view_) {
        // Painted: in view, unless only drawn elsewhere (a grab).
        if (event->type() != QEvent::Paint) looked_.notice(event);
        else if (!held_) looked_.request();
    }
    return QObject::eventFilter(watched, event);
}

// ---------------------------------------------------------------- RowPictures

RowPictures::RowPictures(QObject* parent, NetworkImageCache* cache)
    : QObject(parent), cache_(cache ? cache : &NetworkImageCache::instance()) {}

void RowPictures::attach(const QAbstractItemView* view) {
    if (view_ || !view) return;
    view_ = view;
    view->viewport()->installEventFilter(this);
    if (const QAbstractItemModel* model = view->model()) {
        connect(model, &QAbstractItemModel::modelAboutToBeReset, this, &RowPictures::clear);
        // Pruning waits for the queued call, when the keys of removed rows are invalid and can be
        // told apart.
        connect(model, &QAbstractItemModel::rowsRemoved, this, [this] { pruneCall_.request(); });
        connect(model, &QAbstractItemModel::layoutChanged, this, [this] { pruneCall_.request(); });
    }
}

QImage RowPictures::picture(const QAbstractItemView* view, const QModelIndex& index, const QString& url, QSize bound) {
    attach(view);
    if (!NetworkImageCache::isAllowedUrl(url)) {
        drop(index);
        return {};
    }
    const QImage image = cache_->memoryImage(url, bound);
    // A second view still gets pictures from memory, but starts no loads.
    if (!image.isNull() || !view || view != view_) {
        drop(index);
        return image;
    }
    const QPersistentModelIndex key(index);
    auto row = rows_.find(key);
    // A repaint during a load, or after a failure, starts nothing new. A changed address or size
    // falls through and replaces the load.
    if (row != rows_.end() && row->url == url && row->bound == bound && (row->failed || row->wanter)) return {};
    if (row == rows_.end()) row = rows_.insert(key, Row{});
    delete row->wanter.data();
    auto* wanter = new QObject(this);
    *row = Row{url, bound, wanter, false};
    // Called last, once the row holds its wanter: the coroutine runs at once up to its first wait
    // and later finds its row by that wanter.
    fetch(url, bound, wanter);
    return {};
}

void RowPictures::drop(const QModelIndex& index) {
    // Spares making a persistent index for each painted row when nothing is wanted.
    if (rows_.isEmpty()) return;
    const auto row = rows_.find(QPersistentModelIndex(index));
    if (row == rows_.end()) return;
    delete row->wanter.data();
    rows_.erase(row);
}

int RowPictures::wanted() const {
    return int(std::count_if(rows_.cbegin(), rows_.cend(), [](const Row& row) { return !row.wanter.isNull(); }));
}

bool RowPictures::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() == QEvent::Paint) pruneCall_.request();
    else if (event->type() == QEvent::Hide && !event->spontaneous()) clear();
    return QObject::eventFilter(watched, event);
}

void RowPictures::clear() {
    for (const Row& row : std::as_const(rows_)) delete row.wanter.data();
    rows_.clear();
}

void RowPictures::prune() {
    const QAbstractItemView* view = view_;
    const QRect shown = view ? view->viewport()->rect() : QRect();
    for (auto row = rows_.begin(); row != rows_.end();) {
        const QPersistentModelIndex& index = row.key();
        // With a viewport 300 high, a row starting at 290 is kept and one starting at 300 is let
        // go. Without a view every row goes.
        if (view && index.isValid() && index.model() == view->model() && view->visualRect(index).intersects(shown)) {
            ++row;
            continue;
        }
        delete row->wanter.data();
        row = rows_.erase(row);
    }
}

QCoro::Task<> RowPictures::fetch(QString url, QSize bound, QPointer<QObject> wanter) {
    const CallGuard guard(this);
    auto loading = cache_->load(url, bound, wanter.data());
    const std::optional<QImage> picture = co_await loading;
    // Let go meanwhile: the row shows another address, left the view or went.
    if (!guard || !wanter) co_return;
    // Matched by wanter, not index: the row may since have been given a newer load.
    for (auto row = rows_.begin(); row != rows_.end(); ++row) {
        if (row->wanter != wanter) continue;
        // On success the entry goes, so the repaint asks picture() afresh; on failure it stays to
        // block repeats.
        if (picture) rows_.erase(row);
        else row->failed = true;
        break;
    }
    delete wanter.data();
    if (!picture) co_return;
    if (view_) view_->viewport()->update();
    Q_EMIT loaded(url);
}

}  // namespace velora
