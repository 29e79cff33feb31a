/*
 * Turns a location into a stack of pages and shows the top one. The public navigation methods each
 * hand navigate() a function that computes the next stack, with entriesFor() matching a location
 * against the route table. apply() then carries pages over from the old stack, tells the leaving
 * ones, builds the top page if needed and puts it in the view or in its shell's frame. While
 * applying_ is set, further navigations wait in pending_. Entries and frames point at routes
 * inside config_, so the table must not change after construction.
 */
#include "platform/router/router.h"

#include "platform/router/location.h"

#include <QLabel>
#include <QSet>

#include <algorithm>

namespace velora {

namespace {
// The segments of an encoded path; "/" has none, "/a//b" keeps its empty one.
QStringList splitPath(const QString& path) {
    QString p = path;
    if (p.startsWith(QLatin1Char('/'))) p.remove(0, 1);
    if (p.isEmpty()) return {};
    return p.split(QLatin1Char('/'));
}

QString joinPath(const QStringList& segments) { return QLatin1Char('/') + segments.join(QLatin1Char('/')); }

// Extras are not compared: a valid extra on either side makes it a different visit, so the page is
// rebuilt or, if it can take a new state, handed over.
bool sameVisit(const RouteState& a, const RouteState& b) {
    return a.pageKey == b.pageKey && a.location == b.location && !a.extra.isValid() && !b.extra.isValid();
}

QWidget* bareErrorPage(const RouteState& state) {
    auto* label = new QLabel(state.error.value_or(QString()));
    // The text contains the requested location, which the label's automatic format detection could
    // otherwise render as markup.
    label->setTextFormat(Qt::PlainText);
    label->setAlignment(Qt::AlignCenter);
    return label;
}
}  // namespace

// The view must exist before the first navigation shows a page in it. That navigation runs here,
// so the creator cannot yet be connected to its locationChanged().
Router::Router(RouterConfig config, QObject* parent) : QObject(parent), config_(std::move(config)) {
    view_ = new RouterView(this);
    if (config_.navigatorKey) config_.navigatorKey->attach(this);
    go(config_.initialLocation);
}

Router::~Router() {
    if (config_.navigatorKey) config_.navigatorKey->detach(this);
    // Pages built while the view was already gone belong to nobody else.
    for (auto& e : stack_)
        if (e.widget && !e.widget->parent()) delete e.widget.data();
    // The window may have deleted the view already. Otherwise the link is cut first, so widgets
    // destroyed along with the view no longer find this router through it.
    if (view_) {
        view_->router_ = nullptr;
        delete view_.data();
    }
}

Router* Router::of(const QWidget* widget) {
    for (const QWidget* w = widget; w; w = w->parentWidget())
        if (auto* view = qobject_cast<const RouterView*>(w)) return view->router();
    return nullptr;
}

Router* Router::ofWindow(const QWidget* widget) {
    if (Router* router = of(widget)) return router;
    if (!widget) return nullptr;
    for (const RouterView* view : widget->window()->findChildren<RouterView*>())
        if (view->router()) return view->router();
    return nullptr;
}

QString Router::noRouteText(const QString& location) { return QStringLiteral("找不到页面: ") + location; }

// The reference points into the stack, so copy what is needed before the next navigation.
const RouteState& Router::currentState() const {
    static const RouteState none;
    return stack_.empty() ? none : stack_.back().state;
}

QWidget* Router::currentPage() const { return stack_.empty() ? nullptr : stack_.back().widget.data(); }

QStringList Router::stackLocations() const {
    QStringList out;
    for (const auto& e : stack_) out << e.state.location;
    return out;
}

void Router::go(const QString& location, const QVariant& extra) {
    navigate([this, location, extra]() { return entriesFor(location, extra, false); });
}

// The stack is copied when the navigation runs, not when it is asked for, so a queued push builds
// on the result of those before it. The copied entries bring their page pointers, which is how
// apply() knows to keep them.
void Router::push(const QString& location, const QVariant& extra) {
    navigate([this, location, extra]() {
        auto next = stack_;
        auto top = entriesFor(location, extra, true);
        next.insert(next.end(), top.begin(), top.end());
        return next;
    });
}

void Router::replace(const QString& location, const QVariant& extra) {
    navigate([this, location, extra]() {
        auto next = stack_;
        if (!next.empty()) next.pop_back();
        auto top = entriesFor(location, extra, true);
        next.insert(next.end(), top.begin(), top.end());
        return next;
    });
}

void Router::replaceAt(int index, const QString& location, const QVariant& extra) {
    navigate([this, index, location, extra]() {
        auto next = stack_;
        // With four entries and index 1, one entry remains and the new one lands at index 1. An
        // index outside the stack acts like replace().
        if (index >= 0 && size_t(index) < next.size()) next.resize(size_t(index));
        else if (!next.empty()) next.pop_back();
        auto top = entriesFor(location, extra, true);
        // Makes apply() skip silent reuse of a RoutedPage, so that it goes through the handover
        // and hears its state.
        if (!top.empty()) top.back().restate = true;
        next.insert(next.end(), top.begin(), top.end());
        return next;
    });
}

bool Router::pop() {
    // During another navigation the final depth is not known yet, so the size is checked again
    // when the queued pop runs; the last page stays.
    if (!applying_ && !canPop()) return false;
    navigate([this]() {
        auto next = stack_;
        if (next.size() > 1) next.pop_back();
        return next;
    });
    return true;
}

bool Router::match(const QString& path, std::vector<Match>& chain, QHash<QString, QString>& params) const {
    return matchIn(config_.routes, {}, nullptr, splitPath(path), chain, params);
}

// Searches depth first in table order, so the first full match wins. A branch that fails restores
// chain and params before the next route is tried. On success chain runs from the outermost
// matched page route to the leaf.
bool Router::matchIn(const std::vector<Route>& routes, const QStringList& base, const Route* shell,
                     const QStringList& segments, std::vector<Match>& chain, QHash<QString, QString>& params) const {
    for (const Route& route : routes) {
        const auto depth = chain.size();
        const auto savedParams = params;
        if (route.isShell()) {
            // A shell consumes no segments and adds nothing to the chain; it only marks the routes
            // inside it.
            if (matchIn(route.routes, base, &route, segments, chain, params)) return true;
            chain.resize(depth);
            params = savedParams;
            continue;
        }
        // A child's pattern includes its parents' segments: "detail" below "/friend_requests" is
        // compared as two segments from the start of the path.
        const QStringList pattern =
            route.path.startsWith(QLatin1Char('/')) ? splitPath(route.path) : base + splitPath(route.path);
        if (pattern.size() > segments.size()) continue;
        QHash<QString, QString> own;
        bool ok = true;
        for (int i = 0; i < pattern.size() && ok; ++i) {
            const QString& want = pattern[i];
            const QString& have = segments[i];
            if (want.startsWith(QLatin1Char(':'))) {
                ok = !have.isEmpty();
                if (ok) own.insert(want.mid(1), decodeComponent(have));
            } else {
                ok = decodeComponent(have) == want;
            }
        }
        if (!ok) continue;
        const bool whole = pattern.size() == segments.size();
        // Without children a partial match leads nowhere. "/" has no segments and so is a prefix
        // of every path, but without children it matches only the root.
        if (!whole && route.routes.empty()) continue;
        chain.push_back(Match{&route, shell, joinPath(segments.mid(0, pattern.size())), joinPath(pattern)});
        params.insert(own);
        if (whole || matchIn(route.routes, pattern, shell, segments, chain, params)) return true;
        chain.resize(depth);
        params = savedParams;
    }
    return false;
}

std::vector<Router::Entry> Router::entriesFor(const QString& location, const QVariant& extra, bool leafOnly) const {
    const ParsedLocation parsed = parseLocation(location);
    // Dropping the fragment and trailing slashes makes "/a/" and "/a" one location, so asking for
    // either can keep the same page.
    const QString normalized =
        parsed.queryString.isEmpty() ? parsed.path : parsed.path + QLatin1Char('?') + parsed.queryString;
    std::vector<Match> chain;
    QHash<QString, QString> params;
    if (!match(parsed.path, chain, params)) return {errorEntry(normalized, extra)};

    QMap<QString, QString> query;
    for (const auto& [key, value] : parsed.query) query.insert(key, value);
    std::vector<Entry> out;
    // For "/friend_requests/detail" the chain holds parent and child: go() takes both, push() and
    // the replacing calls only the child. A successful match leaves at least one element, so the
    // subtraction cannot wrap.
    for (size_t i = leafOnly ? chain.size() - 1 : 0; i < chain.size(); ++i) {
        const Match& m = chain[i];
        if (i + 1 == chain.size()) {
            out.push_back(makeEntry(m, normalized, extra, params, query));
            continue;
        }
        // A parent's page stands as if its own location had been visited.
        QHash<QString, QString> own;
        for (const QString& segment : splitPath(m.fullPath))
            if (segment.startsWith(QLatin1Char(':'))) own.insert(segment.mid(1), params.value(segment.mid(1)));
        out.push_back(makeEntry(m, m.matchedLocation, QVariant(), own, {}));
    }
    return out;
}

Router::Entry Router::makeEntry(const Match& m, const QString& location, const QVariant& extra,
                                const QHash<QString, QString>& params, const QMap<QString, QString>& query) const {
    Entry e;
    e.route = m.route;
    e.shell = m.shell;
    RouteState& s = e.state;
    s.location = location;
    s.path = parseLocation(location).path;
    s.matchedLocation = m.matchedLocation;
    s.name = m.route->name;
    s.fullPath = m.fullPath;
    s.pathParameters = params;
    s.queryParameters = query;
    s.extra = extra;
    s.kind = m.route->kind;
    s.router = const_cast<Router*>(this);
    s.pageKey = m.matchedLocation;
    // Runs last because a key function may read the other fields, and perVisitPageKey() extends
    // the default key set just above.
    if (m.route->pageKey) s.pageKey = m.route->pageKey(s);
    return e;
}

Router::Entry Router::errorEntry(const QString& location, const QVariant& extra) const {
    Entry e;
    RouteState& s = e.state;
    s.location = location;
    s.path = parseLocation(location).path;
    for (const auto& [key, value] : parseLocation(location).query) s.queryParameters.insert(key, value);
    s.extra = extra;
    s.error = noRouteText(location);
    s.pageKey = QStringLiteral("error:") + location;
    s.router = const_cast<Router*>(this);
    return e;
}

// Calls next() only when its turn comes, so it sees the current stack. A page's constructor or
// leftStack() runs while applying_ is set, so a navigation from there is queued.
void Router::navigate(std::function<std::vector<Entry>()> next) {
    if (applying_) {
        pending_.push_back([this, next]() { navigate(next); });
        return;
    }
    apply(next());
    while (!pending_.empty() && !applying_) {
        auto op = std::move(pending_.front());
        pending_.pop_front();
        op();
    }
}

void Router::apply(std::vector<Entry> next) {
    // Together with pop() keeping the last entry, this means the stack is never empty once the
    // first navigation has been applied.
    if (next.empty()) return;
    applying_ = true;
    std::vector<Entry> old = std::move(stack_);

    // Entries carried over keep their page; a new entry at the same depth as
    // an old one with the same key and location takes the old one's page.
    QSet<QWidget*> kept;
    for (const auto& e : next)
        if (e.widget) kept.insert(e.widget.data());
    // Going from "/friend_requests" to its "detail" child keeps the parent's page at depth 0 this
    // way, if its key is unchanged. The kept set prevents one page from serving two entries.
    for (size_t i = 0; i < next.size() && i < old.size(); ++i) {
        Entry& e = next[i];
        QWidget* candidate = old[i].widget.data();
        if (e.widget || !candidate || kept.contains(candidate) || e.route != old[i].route) continue;
        if (e.restate && dynamic_cast<RoutedPage*>(candidate)) continue;  // handed over below
        if (!sameVisit(old[i].state, e.state)) continue;
        e.widget = candidate;
        kept.insert(candidate);
    }
    // A new top entry of the route and key of the old page at its own depth,
    // else of the old top page, keeps that page when the page can take the
    // new state.
    RoutedPage* handedOver = nullptr;
    if (Entry& e = next.back(); !e.widget && e.route && !old.empty()) {
        const size_t depth = next.size() - 1;
        // With old pages A, B, C and a new stack of just C at another location, depth 0 offers A,
        // which does not fit, and the old top offers C. A push over the same route builds a new
        // page, since the old one is already kept.
        for (const Entry* o : {depth < old.size() ? &old[depth] : nullptr, &old.back()}) {
            if (!o || handedOver) continue;
            QWidget* candidate = o->widget.data();
            auto* routed = dynamic_cast<RoutedPage*>(candidate);
            if (routed && !kept.contains(candidate) && o->route == e.route && o->state.pageKey == e.state.pageKey) {
                e.widget = candidate;
                kept.insert(candidate);
                handedOver = routed;
            }
        }
    }
    // Set before any handler runs, so leftStack() and page builders already see the new location
    // in currentState().
    stack_ = std::move(next);
    for (auto& e : stack_) e.restate = false;
    for (const auto& o : old) {
        if (!o.widget || kept.contains(o.widget.data())) continue;
        if (auto* routed = dynamic_cast<RoutedPage*>(o.widget.data())) routed->leftStack();
        // The page may have navigated or gone in its handler.
        if (o.widget) discard(o.widget.data());
    }

    Entry& top = stack_.back();
    if (handedOver && top.widget) handedOver->routeStateChanged(top.state);
    // Only the top page is built. A parent brought in by go() has no widget until a pop brings it
    // to the top.
    if (!top.widget) top.widget = build(top);
    if (view_ && top.widget) {
        // If the shell's builder returns no frame, the page is shown directly in the view.
        if (ShellFrame* frame = top.shell ? frameFor(top.shell) : nullptr) {
            frame->showPage(top.widget.data());
            view_->setCurrentWidget(frame);
        } else {
            if (view_->indexOf(top.widget.data()) < 0) view_->addWidget(top.widget.data());
            view_->setCurrentWidget(top.widget.data());
        }
    }
    // A frame leaves with the last page of its shell.
    std::erase_if(frames_, [this](auto& f) {
        // An entry at any depth keeps its frame, so a page pushed over the shell does not discard
        // it. A frame destroyed elsewhere is dropped from the list.
        const bool used = std::any_of(stack_.begin(), stack_.end(), [&f](const Entry& e) { return e.shell == f.first; });
        if (used && f.second) return false;
        if (f.second) discard(f.second.data());
        return true;
    });
    // Cleared before the signal, so a navigation from a directly connected slot runs at once,
    // ahead of those still queued. Nothing here may touch the stack after the signal.
    applying_ = false;
    Q_EMIT locationChanged();
}

QWidget* Router::build(const Entry& entry) {
    QWidget* page = nullptr;
    if (!entry.route)
        page = config_.errorBuilder ? config_.errorBuilder(entry.state) : bareErrorPage(entry.state);
    else if (entry.route->builder)
        page = entry.route->builder(entry.state);
    // An empty widget stands in when there is no builder or it returns nothing, so the top entry
    // gets a page either way.
    return page ? page : new QWidget;
}

// A shell whose frame was destroyed gets a new one here; apply() later erases the dead record.
ShellFrame* Router::frameFor(const Route* shell) {
    for (auto& [route, frame] : frames_)
        if (route == shell && frame) return frame.data();
    ShellFrame* frame = shell->shellBuilder(*this);
    if (!frame) return nullptr;
    frames_.emplace_back(shell, frame);
    if (view_) view_->addWidget(frame);
    return frame;
}

void Router::discard(QWidget* page) {
    page->hide();
    if (view_ && view_->indexOf(page) >= 0) view_->removeWidget(page);
    // Deletion waits for the event loop because the page may be the one whose handler started this
    // navigation.
    page->deleteLater();
}

}  // namespace velora
