/*
 * Collects routes in one process-wide registry and assembles them into a router configuration.
 * Features may register in any order; building the configuration copies the lists, sorts them by
 * two fixed tables of names and puts the shell, with its own sorted pages, at its slot among the
 * top-level routes. The result is a snapshot: what is registered later shows up only in a
 * configuration built after it.
 */
#include "platform/router/app_router.h"

#include "platform/router/error_page.h"
#include "platform/router/global_key_service.h"

#include <QStringList>

#include <algorithm>

namespace velora {

namespace {
struct Registry {
    std::vector<Route> top;
    std::vector<Route> shell;
    ShellBuilder frame;
};

// Created on first use, so a registration that runs during static initialisation already finds it.
Registry& registry() {
    static Registry r;
    return r;
}

// The fixed order of the table; the shell route stands at kShellRank.
const QStringList& topOrder() {
    static const QStringList order{QStringLiteral("splash"), QStringLiteral("welcome"), QStringLiteral("login"),
                                   QStringLiteral("register"), QStringLiteral("forgot_password"),
                                   QString() /* shell */, QStringLiteral("about"), QStringLiteral("feedback")};
    return order;
}
// The index of the empty entry in topOrder(); adding a name before that entry means raising this
// number too.
constexpr int kShellRank = 5;

const QStringList& shellOrder() {
    static const QStringList order{
        QStringLiteral("conversation"), QStringLiteral("contacts"), QStringLiteral("groups"),
        QStringLiteral("friend_requests"), QStringLiteral("add_friend"), QStringLiteral("profile"),
        QStringLiteral("chat"), QStringLiteral("user_detail"), QStringLiteral("search"),
        QStringLiteral("select_members"), QStringLiteral("common_groups"), QStringLiteral("group_detail"),
        QStringLiteral("group_manage"), QStringLiteral("chat_history"), QStringLiteral("settings"),
        QStringLiteral("settings_personal_info"), QStringLiteral("settings_change_password"),
        QStringLiteral("settings_modify_invite_code"), QStringLiteral("chat_record_manage"),
        QStringLiteral("font_size"), QStringLiteral("friend_permissions"), QStringLiteral("contact_blacklist"),
        QStringLiteral("account_cancellation"), QStringLiteral("invite_codes"), QStringLiteral("invite_codes_detail"),
        QStringLiteral("system_notifications"), QStringLiteral("notification_detail")};
    return order;
}

// A replaced route keeps its place in the list and a new one goes to the end. That place decides
// the order among names missing from the tables, since ordered() sorts stably.
void upsert(std::vector<Route>& routes, Route route) {
    auto same = std::find_if(routes.begin(), routes.end(), [&route](const Route& r) { return r.name == route.name; });
    if (same != routes.end())
        *same = std::move(route);
    else
        routes.push_back(std::move(route));
}

// Routes in the order of `order`; names it does not know follow, in the
// order they were registered.
std::vector<Route> ordered(std::vector<Route> routes, const QStringList& order) {
    auto rank = [&order](const Route& r) {
        // An empty name would match the blank shell entry of topOrder(), so it is treated as
        // unknown. Unknown names get order.size(), one past the last valid index, and so sort
        // behind the known ones.
        const qsizetype i = r.name.isEmpty() ? -1 : order.indexOf(r.name);
        return i < 0 ? order.size() : i;
    };
    std::stable_sort(routes.begin(), routes.end(), [&rank](const Route& a, const Route& b) { return rank(a) < rank(b); });
    return routes;
}
}  // namespace

RouterConfig AppRouter::config() {
    const Registry& reg = registry();
    RouterConfig config;
    config.initialLocation = initialLocation;
    config.navigatorKey = &GlobalKeyService::navigatorKey();
    config.errorBuilder = [](const RouteState& state) -> QWidget* { return new ErrorPage(state); };

    std::vector<Route> top = ordered(reg.top, topOrder());
    // The shell needs both its frame and at least one page; with either missing, the table is
    // built from the top-level routes alone.
    if (reg.frame && !reg.shell.empty()) {
        // Finds the first route that belongs after the shell. With "login" (2), "about" (6) and an
        // unlisted name, the shell goes between "login" and "about"; when no route qualifies, it
        // goes to the end.
        auto at = std::find_if(top.begin(), top.end(), [](const Route& r) {
            const qsizetype i = topOrder().indexOf(r.name);
            return i < 0 || i > kShellRank;
        });
        top.insert(at, Route::shell(reg.frame, ordered(reg.shell, shellOrder())));
    }
    config.routes = std::move(top);
    return config;
}

Router* AppRouter::router(QObject* parent) { return new Router(config(), parent); }

void AppRouter::registerRoute(Route route) { upsert(registry().top, std::move(route)); }

void AppRouter::registerShellRoute(Route route) {
    // Every visit of a user's detail builds its page anew.
    if (route.name == QStringLiteral("user_detail") && !route.pageKey) route.pageKey = perVisitPageKey;
    upsert(registry().shell, std::move(route));
}

void AppRouter::registerShell(ShellBuilder frame) { registry().frame = std::move(frame); }

// Assigning an empty registry drops the shell's frame along with both route lists.
void AppRouter::clearRegistrations() { registry() = Registry(); }

}  // namespace velora
