/*
 * Builds the surroundings that the page tests share: a dev server to talk to, and a small window
 * with a router that can show the account pages. SetUp() connects the process to the server before
 * it creates the window, container and router. A test then moves between pages with open() and
 * acts on them with type() and click(). TearDown() drops the window first and leaves the server
 * last.
 */
#include "auth_pages_fixture.h"

#include "features/auth/presentation/pages/forgot_password_page.h"
#include "features/auth/presentation/pages/login_page.h"
#include "features/auth/presentation/pages/register_page.h"
#include "features/auth/presentation/pages/welcome_page.h"

#include "../support/devserver_session.h"

#include <QAbstractButton>
#include <QLabel>
#include <QLineEdit>
#include <QTest>
#include <QVBoxLayout>

namespace velora::test {

namespace {
template <typename Page>
Route pageRoute(const QString& path, ProviderContainer* container) {
    // The route name is the path without its slash, so "/forgot-password" becomes
    // "forgot-password".
    return Route::page(path, path.mid(1), PageKind::Plain,
                       [container](const RouteState&) -> QWidget* { return new Page(*container); });
}
}  // namespace

void AuthPagesTest::SetUp() {
    AccountApiTest::SetUp();
    useDevServer(server.apiUrl(QStringLiteral("/api")), server.apiPort());

    host = std::make_unique<QWidget>();
    host->resize(400, 600);
    // The container and the router are raw pointers handed to the host, so neither may be used
    // after host.reset().
    container = new ProviderContainer(host.get());
    RouterConfig routes;
    routes.initialLocation = QStringLiteral("/welcome");
    routes.routes.push_back(pageRoute<WelcomePage>(QStringLiteral("/welcome"), container));
    routes.routes.push_back(pageRoute<LoginPage>(QStringLiteral("/login"), container));
    routes.routes.push_back(pageRoute<RegisterPage>(QStringLiteral("/register"), container));
    routes.routes.push_back(pageRoute<ForgotPasswordPage>(QStringLiteral("/forgot-password"), container));
    routes.routes.push_back(Route::page(QStringLiteral("/conversation"), QStringLiteral("conversation"),
                                        PageKind::Plain, [](const RouteState&) -> QWidget* {
                                            return new QLabel(QStringLiteral("conversations"));
                                        }));
    router = new Router(routes, host.get());
    auto* layout = new QVBoxLayout(host.get());
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(router->view());
    host->show();
    settle();
}

void AuthPagesTest::TearDown() {
    host.reset();
    // Deletions queued while the window went down are run here, before the dev server is left.
    settle();
    leaveDevServer();
}

QWidget* AuthPagesTest::open(const QString& location) {
    router->go(location);
    settle();
    return router->currentPage();
}

void AuthPagesTest::type(QLineEdit* edit, const QString& text) {
    // Text goes in at the cursor, after whatever the field already holds; clear the field first to
    // replace it.
    edit->setFocus();
    QTest::keyClicks(edit, text);
}

void AuthPagesTest::click(QAbstractButton* button) {
    QTest::mouseClick(button, Qt::LeftButton, Qt::NoModifier, button->rect().center());
}

void AuthPagesTest::settle() {
    // Handling one event can queue another, hence several rounds. At top level processEvents()
    // leaves deferred deletes waiting, so they are sent explicitly.
    for (int i = 0; i < 3; ++i) {
        QCoreApplication::processEvents();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
}

}  // namespace velora::test
