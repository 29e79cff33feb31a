#include "features/chat/routes/chat_routes.h"

#include "features/chat/presentation/pages/desktop/desktop_chat_page.h"
#include "features/chat/presentation/pages/merger_detail/merger_message_detail_page.h"
#include "features/chat/presentation/pages/media_preview/desktop_media_preview_page.h"
#include "platform/router/app_router.h"
#include "platform/router/location.h"
#include "platform/router/router.h"
#include "platform/state/provider_container.h"
#include "shared/services/media_preview_page.h"

namespace velora {

namespace {
const QString kConversationID = QStringLiteral("conversationID");
const QString kLocateMessageId = QStringLiteral("locateMessageId");
const QString kSearchKeyword = QStringLiteral("searchKeyword");
}  // namespace

QString chatLocation(const QString& conversationID, const std::optional<QString>& locateMessageId,
                     const std::optional<QString>& searchKeyword, const std::optional<QString>& showName) {
    QList<QPair<QString, QString>> query;
    const auto add = [&query](const QString& key, const QString& value) {
        if (!value.isEmpty()) query.append({key, value});
    };
    add(kConversationID, conversationID);
    add(kLocateMessageId, locateMessageId.value_or(QString()));
    add(QStringLiteral("showName"), showName.value_or(QString()));
    add(kSearchKeyword, searchKeyword.value_or(QString()));
    return buildLocation(QStringLiteral("/chat"), {}, query);
}

bool reachOpenChat(Router& router, const QString& location) {
    const auto conversationOf = [](const QString& at) -> std::optional<QString> {
        const ParsedLocation parsed = parseLocation(at);
        if (parsed.path != QStringLiteral("/chat")) return std::nullopt;
        for (const auto& [key, value] : parsed.query)
            if (key == kConversationID) return value;
        return QString();
    };
    const std::optional<QString> wanted = conversationOf(location);
    if (!wanted || wanted->isEmpty()) return false;
    const QStringList stack = router.stackLocations();
    for (int i = int(stack.size()) - 1; i >= 0; --i) {
        if (conversationOf(stack.at(i)) != wanted) continue;
        router.replaceAt(i, location);
        return true;
    }
    return false;
}

void pushChat(Router& router, const QString& location) {
    if (!reachOpenChat(router, location)) router.push(location);
}

Route routeDesktopChat() {
    Route route = Route::page(QStringLiteral("/chat"), QStringLiteral("chat"), PageKind::Plain,
                       [](const RouteState& state) -> QWidget* {
                           ProviderContainer* container =
                               state.router ? ProviderContainer::of(state.router->view()) : nullptr;
                           return new DesktopChatPage(container ? container : ProviderContainer::root(),
                                                      state.queryParameterOr(kConversationID, QString()),
                                                      state.queryParameter(kLocateMessageId),
                                                      state.queryParameter(kSearchKeyword));
                       });
    // One chat page: new parameters go to the page already shown.
    route.pageKey = [](const RouteState&) { return QStringLiteral("chat"); };
    return route;
}

Route routeMergerMessageDetail() {
    return Route::page(MergerMessageDetailPage::kRoutePath, MergerMessageDetailPage::kRouteName, PageKind::Plain,
                       [](const RouteState& state) -> QWidget* {
                           ProviderContainer* container =
                               state.router ? ProviderContainer::of(state.router->view()) : nullptr;
                           return new MergerMessageDetailPage(container ? container : ProviderContainer::root(),
                                                              state.queryParameterOr(QStringLiteral("msgId"), {}),
                                                              state.queryParameterOr(QStringLiteral("title"), {}),
                                                              state.queryParameterOr(kConversationID, {}));
                       });
}

void registerChatRoutes() {
    AppRouter::registerShellRoute(routeDesktopChat());
    AppRouter::registerShellRoute(routeMergerMessageDetail());
    registerMediaPreviewPage(buildDesktopMediaPreviewPage);
}

}  // namespace velora
