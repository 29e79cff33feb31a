#pragma once

#include "platform/router/navigator_key.h"
#include "platform/router/route.h"

#include <QObject>
#include <QPointer>
#include <QStackedWidget>
#include <QString>
#include <QStringList>
#include <QVariant>

#include <deque>
#include <functional>
#include <vector>

namespace velora {

class Router;

// The widget a router shows its current page in. Put it into the window.
class RouterView : public QStackedWidget {
    Q_OBJECT
public:
    Router* router() const { return router_; }

private:
    friend class Router;
    explicit RouterView(Router* router) : router_(router) {}
    QPointer<Router> router_;
};

struct RouterConfig {
    QString initialLocation = QStringLiteral("/");
    std::vector<Route> routes;
    // Builds the page for a location that matches no route; RouteState::error
    // holds the router's text. Without one a bare label shows that text.
    PageBuilder errorBuilder;
    // Claimed by the router for its lifetime.
    NavigatorKey* navigatorKey = nullptr;
};

// A path-based page router. It keeps a stack of pages built from the route
// table and shows the top one in its view; it knows nothing of the pages.
//
//  go(location)       the stack becomes the location's pages (a child route
//                     brings its parents' pages beneath it)
//  push(location)     the location's page goes on top
//  replace(location)  the top page is swapped for the location's page
//  pop()              the top page leaves; the page beneath shows again
//
// An unknown location shows the error page. Pages below the top stay alive
// (hidden) until they leave the stack; a page that leaves is deleted later, so
// a page may navigate from its own handlers. A navigation asked for while
// another is being applied (from a page's constructor, say) runs right after it.
class Router : public QObject {
    Q_OBJECT
public:
    explicit Router(RouterConfig config, QObject* parent = nullptr);
    ~Router() override;

    // The router whose view holds `widget`, or nullptr.
    static Router* of(const QWidget* widget);
    // The router whose view holds `widget`, else the first router shown in
    // the widget's window (a card laid over the window is in no router's
    // view), or nullptr.
    static Router* ofWindow(const QWidget* widget);

    RouterView* view() const { return view_; }

    void go(const QString& location, const QVariant& extra = {});
    void push(const QString& location, const QVariant& extra = {});
    void replace(const QString& location, const QVariant& extra = {});
    // Back down to the entry at `index` (the ones above it leave), which is
    // then replaced by `location`; its page stays and is told the location,
    // even an unchanged one, when it is of the same route and key.
    void replaceAt(int index, const QString& location, const QVariant& extra = {});
    // false when only one page is left (nothing is popped then). Asked while
    // another navigation is being applied, the pop waits for it and answers true.
    bool pop();
    bool canPop() const { return stack_.size() > 1; }

    // The top page's location, its path (encoded) and its decoded parameters.
    const RouteState& currentState() const;
    QString currentLocation() const { return currentState().location; }
    QString currentPath() const { return currentState().path; }
    QMap<QString, QString> currentQuery() const { return currentState().queryParameters; }
    QHash<QString, QString> currentPathParameters() const { return currentState().pathParameters; }
    QWidget* currentPage() const;
    // The locations of the stack, bottom first.
    QStringList stackLocations() const;

    // The text the error page gets for a location that matches no route.
    static QString noRouteText(const QString& location);

Q_SIGNALS:
    // The stack changed; currentState() tells the new location.
    void locationChanged();

private:
    struct Match {
        const Route* route = nullptr;
        const Route* shell = nullptr;  // the shell route around it, if any
        QString matchedLocation;
        QString fullPath;
    };
    struct Entry {
        RouteState state;
        const Route* route = nullptr;  // nullptr: the error page
        const Route* shell = nullptr;
        QPointer<QWidget> widget;
        // The page kept for this entry is told its state even when unchanged
        // (a location asked for again).
        bool restate = false;
    };

    bool match(const QString& path, std::vector<Match>& chain, QHash<QString, QString>& params) const;
    bool matchIn(const std::vector<Route>& routes, const QStringList& base, const Route* shell,
                 const QStringList& segments, std::vector<Match>& chain, QHash<QString, QString>& params) const;
    std::vector<Entry> entriesFor(const QString& location, const QVariant& extra, bool leafOnly) const;
    Entry makeEntry(const Match& m, const QString& location, const QVariant& extra,
                    const QHash<QString, QString>& params, const QMap<QString, QString>& query) const;
    Entry errorEntry(const QString& location, const QVariant& extra) const;
    void navigate(std::function<std::vector<Entry>()> next);
    void apply(std::vector<Entry> next);
    QWidget* build(const Entry& entry);
    ShellFrame* frameFor(const Route* shell);
    void discard(QWidget* page);

    RouterConfig config_;
    QPointer<RouterView> view_;
    std::vector<std::pair<const Route*, QPointer<ShellFrame>>> frames_;
    std::vector<Entry> stack_;
    bool applying_ = false;
    std::deque<std::function<void()>> pending_;
};

}  // namespace velora
