/*
 * Builds a router for page tests around a frame without any navigation of its own. pagesRouter
 * registers the shell and a stub chat page, lets the caller's install function add its routes,
 * then hands the collected configuration to a new Router. AppRouter's registrations are static, so
 * every call clears them first.
 */
#pragma once

#include "features/contacts/routes/contacts_routes.h"
#include "platform/router/app_router.h"
#include "platform/router/route.h"
#include "platform/router/router.h"

#include <QLabel>
#include <QVBoxLayout>
#include <QWidget>

#include <memory>

namespace velora::test {

// The contacts pages inside a bare shell frame, and a "/chat" page that
// only shows its location.
class BareShell : public ShellFrame {
public:
    BareShell() { new QVBoxLayout(this); }
    void showPage(QWidget* page) override {
        // A page already in the frame is not added again; pages shown earlier stay as hidden
        // children.
        if (page->parentWidget() != this) layout()->addWidget(page);
        for (QWidget* w : findChildren<QWidget*>(Qt::FindDirectChildrenOnly)) w->setVisible(w == page);
    }
};

// The whole contacts route table.
inline void registerAllContactsRoutes() {
    registerContactsRoutes();
    registerUserPageRoutes();
    registerGroupRoutes();
}

inline std::unique_ptr<Router> pagesRouter(QObject* parent, void (*install)()) {
    AppRouter::clearRegistrations();
    AppRouter::registerShell([](Router&) { return new BareShell; });
    AppRouter::registerShellRoute(Route::page(QStringLiteral("/chat"), QStringLiteral("chat"), PageKind::Plain,
                                              [](const RouteState& s) -> QWidget* {
                                                  auto* l = new QLabel(s.location);
                                                  l->setObjectName(QStringLiteral("chatStub"));
                                                  return l;
                                              }));
    // Must run before config() is read, or the caller's routes would be missing.
    install();
    RouterConfig config = AppRouter::config();
    return std::make_unique<Router>(config, parent);
}

}  // namespace velora::test
