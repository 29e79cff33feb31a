/*
 * Checks that registering the auth routes makes the welcome, login, register and forgot-password
 * paths lead to their own page widgets. One router is driven through the four paths in turn, and
 * after each step both the type of the current page and the name of the current route are
 * compared. Registrations and the root container outlast a single test, so they are set up before
 * the router is built and undone at the end.
 */
#include "platform/router/app_router.h"
#include "core/storage/user_storage.h"
#include "features/auth/auth_routes.h"
#include "features/auth/presentation/pages/forgot_password_page.h"
#include "features/auth/presentation/pages/login_page.h"
#include "features/auth/presentation/pages/register_page.h"
#include "features/auth/presentation/pages/welcome_page.h"
#include "platform/state/provider_container.h"

#include <gtest/gtest.h>

#include <functional>

namespace velora {
namespace {

TEST(AuthRoutes, TheFourAccountPagesAreReachableByPath) {
    if (!UserStorage::instance().isInitialized()) UserStorage::instance().init();
    AppRouter::clearRegistrations();
    registerAuthRoutes();
    ProviderContainer container;
    ProviderContainer::setRoot(&container);
    {
        // The inner scope ends the router's life while `container` is still the root; the root is
        // reset to null after that.
        std::unique_ptr<Router> router(AppRouter::router());
        const struct {
            const char* path;
            const char* name;
            std::function<bool(QWidget*)> isPage;
        } cases[] = {
            {"/welcome", "welcome", [](QWidget* w) { return qobject_cast<WelcomePage*>(w) != nullptr; }},
            {"/login", "login", [](QWidget* w) { return qobject_cast<LoginPage*>(w) != nullptr; }},
            {"/register", "register", [](QWidget* w) { return qobject_cast<RegisterPage*>(w) != nullptr; }},
            {"/forgot-password", "forgot_password",
             [](QWidget* w) { return qobject_cast<ForgotPasswordPage*>(w) != nullptr; }},
        };
        for (const auto& c : cases) {
            router->go(QString::fromUtf8(c.path));
            EXPECT_TRUE(c.isPage(router->currentPage())) << c.path;
            EXPECT_EQ(router->currentState().name, QString::fromUtf8(c.name)) << c.path;
        }
    }
    ProviderContainer::setRoot(nullptr);
    AppRouter::clearRegistrations();
}

}  // namespace
}  // namespace velora
