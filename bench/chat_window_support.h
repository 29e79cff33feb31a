#pragma once

// The window the chat benchmarks show: the conversation list (320 px) beside
// the router's view with the chat route (880 × 900).
#include "features/chat/routes/chat_routes.h"
#include "shared/services/page_locations.h"
#include "app/conversation_column/desktop_conversation_page.h"
#include "platform/router/router.h"
#include "platform/state/provider_container.h"

#include <QHBoxLayout>
#include <QWidget>

#include <memory>

namespace velora::bench {

inline QWidget* namedPage(const QString& name) {
    auto* page = new QWidget;
    page->setObjectName(name);
    return page;
}

// Builds and shows the window; `router` takes the router whose view it holds.
inline std::unique_ptr<QWidget> listBesideChat(ProviderContainer& container, std::unique_ptr<Router>& router) {
    auto window = std::make_unique<QWidget>();
    auto* row = new QHBoxLayout(window.get());
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(0);
    auto* conversationPage = new DesktopConversationPage(container, nullptr);
    conversationPage->setFixedWidth(320);
    row->addWidget(conversationPage);
    RouterConfig routes;
    routes.initialLocation = QStringLiteral("/conversation");
    routes.routes = {Route::page(QStringLiteral("/conversation"), QStringLiteral("conversation"), PageKind::Plain,
                                 [](const RouteState&) { return namedPage(QStringLiteral("conversation")); }),
                     routeDesktopChat()};
    router = std::make_unique<Router>(std::move(routes));
    row->addWidget(router->view());
    window->resize(320 + 880, 900);
    window->show();
    return window;
}

}  // namespace velora::bench
