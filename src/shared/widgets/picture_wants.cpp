#include "shared/widgets/picture_wants.h"

#include "platform/async/liveness.h"
#include "shared/widgets/network_image_cache.h"

#include <QAbstractItemView>
#include <QEvent>
#include <QWidget>

#include <algorithm>
#include <optional>
#include <utility>

namespace velora {

// ---------------------------------------------------------------- ShownWants

ShownWants::ShownWants(QWidget* view) : QObject(view), view_(view) {
    view->installEventFilter(this);
    if (inWindowArea(view)) {
        held_ = new QObject(this);
        watchAncestors();
    }
}

QObject* ShownWants::want() {
    // A look asked for and not yet taken decides.
    lookCall_.flush();
    return held_ ? new QObject(held_) : nullptr;
}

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
        if (!held_) return;
        delete std::exchange(held_, nullptr);
        unwatchAncestors();
        return;
    }
    // What the view lies in may have changed while it showed.
    watchAncestors();
    if (held_) return;
    held_ = new QObject(this);
    Q_EMIT shownAgain();
}

void ShownWants::watchAncestors() {
    QList<QPointer<QWidget>> ancestors;
    for (QWidget* w = view_; !w->isWindow();) {
        w = w->parentWidget();
        ancestors.append(w);
    }
    if (ancestors == ancestors_) return;
    unwatchAncestors();
    ancestors_ = std::move(ancestors);
    for (QWidget* w : std::as_const(ancestors_)) w->installEventFilter(this);
}

void ShownWants::unwatchAncestors() {
    for (const QPointer<QWidget>& w : std::as_const(ancestors_))
        if (w) w->removeEventFilter(this);
    ancestors_.clear();
}

bool ShownWants::eventFilter(QObject* watched, QEvent* event) {
    switch (event->type()) {
    case QEvent::Hide:
        // A window minimised hides spontaneously: what it shows is still
        // shown. A widget the view lies in hiding hides the view too.
        if (watched == view_ && !event->spontaneous() && held_) {
            delete std::exchange(held_, nullptr);
            unwatchAncestors();
        }
        break;
    case QEvent::Show:
    case QEvent::Move:
    case QEvent::Resize:
    case QEvent::ParentChange:
        // Seen on what the view lies in only while the view shows.
        lookCall_.request();
        break;
    case QEvent::Paint:
        // Painted: in view, unless only drawn elsewhere (a grab).
        if (watched == view_ && !held_) lookCall_.request();
        break;
    default:
        break;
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
    if (!image.isNull() || !view || view != view_) {
        drop(index);
        return image;
    }
    const QPersistentModelIndex key(index);
    auto row = rows_.find(key);
    if (row != rows_.end() && row->url == url && row->bound == bound && (row->failed || row->wanter)) return {};
    if (row == rows_.end()) row = rows_.insert(key, Row{});
    delete row->wanter.data();
    auto* wanter = new QObject(this);
    *row = Row{url, bound, wanter, false};
    fetch(url, bound, wanter);
    return {};
}

void RowPictures::drop(const QModelIndex& index) {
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
    for (auto row = rows_.begin(); row != rows_.end(); ++row) {
        if (row->wanter != wanter) continue;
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
