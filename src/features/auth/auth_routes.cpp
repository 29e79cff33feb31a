#include "features/auth/auth_routes.h"

#include "platform/router/app_router.h"
#include "features/auth/presentation/pages/forgot_password_page.h"
#include "features/auth/presentation/pages/login_page.h"
#include "features/auth/presentation/pages/register_page.h"
#include "features/auth/presentation/pages/welcome_page.h"
#include "platform/router/router.h"
#include "platform/state/provider_container.h"
#include "shared/services/route_parts.h"

namespace velora {

namespace {

// An account page: plain (no transition), keyed by the router state's page
// key, built with the window's holders.
template <typename Page>
Route accountRoute(const QString& path, const QString& name) {
    return Route::page(path, name, PageKind::Plain, [](const RouteState& state) -> QWidget* {
        ProviderContainer* container = routeContainer(state);
        if (!container) return nullptr;  // the router shows an empty page
        return new Page(*container);
    });
}

}  // namespace

void registerAuthRoutes() {
    AppRouter::registerRoute(accountRoute<WelcomePage>(QStringLiteral("/welcome"), QStringLiteral("welcome")));
    AppRouter::registerRoute(accountRoute<LoginPage>(QStringLiteral("/login"), QStringLiteral("login")));
    AppRouter::registerRoute(accountRoute<RegisterPage>(QStringLiteral("/register"), QStringLiteral("register")));
    AppRouter::registerRoute(
        accountRoute<ForgotPasswordPage>(QStringLiteral("/forgot-password"), QStringLiteral("forgot_password")));
}

}  // namespace velora
