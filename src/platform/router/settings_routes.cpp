/*
 * Joins a fixed table of settings paths with page builders registered at run time into a router
 * configuration. Registration must come before config(), which copies the builders: later changes
 * do not reach a configuration already made.
 */
#include "platform/router/settings_routes.h"

#include <QHash>

namespace velora {

namespace {
struct Entry {
    const char* path;
    const char* name;
    PageKind kind;
};
// The table in its order; only "/" has the standard page transition.
constexpr Entry kTable[] = {
    {"/", "", PageKind::Standard},
    {"/font_size", "font_size", PageKind::Plain},
    {"/modify_password", "settings_change_password", PageKind::Plain},
    {"/modify_invite_code", "settings_modify_invite_code", PageKind::Plain},
    {"/delete_messages", "chat_record_manage", PageKind::Plain},
};

QHash<QString, PageBuilder>& builders() {
    // Created on first use, so registration works even during static initialization.
    static QHash<QString, PageBuilder> registered;
    return registered;
}
}  // namespace

// A second registration for a path replaces the first; a path outside the table is stored but gets
// no route.
void SettingsRoutes::registerPage(const QString& path, PageBuilder builder) { builders().insert(path, std::move(builder)); }

void SettingsRoutes::clearRegistrations() { builders().clear(); }

RouterConfig SettingsRoutes::config() {
    RouterConfig config;
    config.initialLocation = QStringLiteral("/");
    for (const Entry& entry : kTable) {
        const QString path = QString::fromLatin1(entry.path);
        const PageBuilder builder = builders().value(path);
        // A path without a builder gets no route, so visiting it leads to the error page rather
        // than a blank one.
        if (!builder) continue;
        Route route = Route::page(path, QString::fromLatin1(entry.name), entry.kind, builder);
        route.pageKey = [](const RouteState& state) { return state.matchedLocation; };
        config.routes.push_back(std::move(route));
    }
    return config;
}

}  // namespace velora
