#pragma once

#include <QHash>
#include <QMap>
#include <QString>
#include <QVariant>
#include <QWidget>

#include <functional>
#include <optional>
#include <vector>

namespace velora {

class Router;

// Plain pages appear and disappear at once. Standard pages would use the
// platform's page transition; Qt Widgets have none, so both kinds switch at
// once and the kind is only recorded for the page.
enum class PageKind { Plain, Standard };

// What a page builder learns about the location it is built for.
struct RouteState {
    QString location;         // the location navigated to: path and query, encoded
    QString path;             // its path, encoded
    QString matchedLocation;  // the part of the path this route matched
    QString name;             // the route's name ("" on the error page)
    QString fullPath;         // the route's pattern, e.g. "/user_detail/:userId"
    QHash<QString, QString> pathParameters;   // decoded
    QMap<QString, QString> queryParameters;   // decoded; a repeated key keeps its last value
    QVariant extra;           // the object passed along with the navigation
    QString pageKey;          // the page's identity, see Route::pageKey
    PageKind kind = PageKind::Plain;
    std::optional<QString> error;  // set on the error page only
    Router* router = nullptr;

    // The decoded path parameter, or the empty text when the pattern has none.
    QString pathParameter(const QString& name) const { return pathParameters.value(name); }
    // The decoded query parameter, or nothing when the query lacks it.
    std::optional<QString> queryParameter(const QString& name) const {
        const auto it = queryParameters.constFind(name);
        if (it == queryParameters.constEnd()) return std::nullopt;
        return *it;
    }
    QString queryParameterOr(const QString& name, const QString& fallback) const {
        return queryParameters.value(name, fallback);
    }
};

using PageBuilder = std::function<QWidget*(const RouteState&)>;

// A page that hears of its own life on the router stack; the router finds it
// on the page widget by dynamic_cast.
class RoutedPage {
public:
    virtual ~RoutedPage() = default;
    // The router kept this page for a new top entry of the same route and page
    // key at another location (or with an extra object): its new state.
    virtual void routeStateChanged(const RouteState& state) = 0;
    // The page left the stack (pop, go, replace); it is deleted later. A
    // navigation asked for here runs after the current one.
    virtual void leftStack() = 0;
};

// The frame of a shell route (the desktop shell): built once when a location
// of the shell is reached, kept while shell locations follow each other, and
// discarded when the stack holds none of them any more.
class ShellFrame : public QWidget {
    Q_OBJECT
public:
    using QWidget::QWidget;
    // Shows the shell's current page in the frame's content area. The frame
    // takes the page in (reparents it) and hides the one shown before, but
    // never deletes pages: the router deletes a page when it leaves the stack.
    virtual void showPage(QWidget* page) = 0;
};

using ShellBuilder = std::function<ShellFrame*(Router&)>;

// One entry of a route table.
//  - A page route: `path` (absolute at the top and in a shell, relative below
//    another route: "detail" below "/friend_requests"), `name`, `kind`,
//    `builder`. ":name" segments are path parameters (one non-empty segment).
//    Its `routes` are child routes whose pages stack above its own.
//  - A shell route (made with shell()): no path; its `routes` are shown inside
//    the frame that `shellBuilder` builds.
struct Route {
    QString path;
    QString name;
    PageKind kind = PageKind::Plain;
    PageBuilder builder;
    // The page's identity. A page whose key and location stay the same across
    // a navigation is kept rather than rebuilt. A RoutedPage on top is also
    // kept when the new top entry has its route and key at another location;
    // it gets the new state through routeStateChanged(). Default: the matched
    // location.
    std::function<QString(const RouteState&)> pageKey;
    std::vector<Route> routes;
    ShellBuilder shellBuilder;

    bool isShell() const { return static_cast<bool>(shellBuilder); }

    static Route page(QString path, QString name, PageKind kind, PageBuilder builder,
                      std::vector<Route> children = {}) {
        Route r;
        r.path = std::move(path);
        r.name = std::move(name);
        r.kind = kind;
        r.builder = std::move(builder);
        r.routes = std::move(children);
        return r;
    }
    static Route shell(ShellBuilder frame, std::vector<Route> children, PageKind kind = PageKind::Plain) {
        Route r;
        r.kind = kind;
        r.shellBuilder = std::move(frame);
        r.routes = std::move(children);
        return r;
    }
};

// A page key unique to one visit: the router's key followed by the current
// time in milliseconds and a sequence number (two visits within the same
// millisecond still differ), so every visit builds a fresh page.
QString perVisitPageKey(const RouteState& state);

}  // namespace velora
