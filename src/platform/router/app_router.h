#pragma once

#include "platform/router/router.h"

#include <QObject>
#include <QString>

namespace velora {

// Builds the main window's router: initial location "/splash", the root
// navigator key GlobalKeyService::navigatorKey(), the error page and the
// route table.
//
// The table holds what the features have registered from their own routes
// files (routeWelcome, routeDesktopChat, ...), in the table's fixed order
// whatever the order of registration; a page that no feature has registered
// is simply absent, and its location shows the error page. The shell routes
// are reachable once the desktop shell has registered its frame.
class AppRouter {
public:
    static inline const QString initialLocation = QStringLiteral("/splash");

    // A new router over the routes registered so far. The root application
    // builds it once: a second router in use would take the navigator key.
    static Router* router(QObject* parent = nullptr);
    // The settings router() uses (for a router built elsewhere, e.g. in tests).
    static RouterConfig config();

    // A top-level route: "/splash", the sign-in pages, "/about", "/feedback".
    // A route registered again under the same name replaces the earlier one.
    static void registerRoute(Route route);
    // A route shown inside the desktop shell. "/user_detail" gets a fresh
    // page key on every visit unless it brings its own.
    static void registerShellRoute(Route route);
    // The desktop shell's frame around the shell routes.
    static void registerShell(ShellBuilder frame);
    // Forgets every registration (tests).
    static void clearRegistrations();
};

}  // namespace velora
