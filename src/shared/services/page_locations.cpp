/*
 * Builds location strings for the chat and contacts pages, and steers the router to a chat that is
 * already open before pushing a new one. The builders only make text through buildLocation;
 * reachOpenChat parses such text and the stacked locations back to compare conversation ids.
 * Writer and reader must agree on the "/chat" path and the conversation key, so change them
 * together.
 */
#include "shared/services/page_locations.h"

#include "platform/router/location.h"
#include "platform/router/router.h"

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
        // Absent values arrive here as empty text, so id "c1" with only the keyword "hi" yields
        // just conversationID and searchKeyword.
        if (!value.isEmpty()) query.append({key, value});
    };
    add(kConversationID, conversationID);
    add(kLocateMessageId, locateMessageId.value_or(QString()));
    add(QStringLiteral("showName"), showName.value_or(QString()));
    add(kSearchKeyword, searchKeyword.value_or(QString()));
    return buildLocation(QStringLiteral("/chat"), {}, query);
}

bool reachOpenChat(Router& router, const QString& location) {
    // Gives none for a path other than "/chat" but empty text for a chat without an id, so the two
    // cases stay apart.
    const auto conversationOf = [](const QString& at) -> std::optional<QString> {
        const ParsedLocation parsed = parseLocation(at);
        if (parsed.path != QStringLiteral("/chat")) return std::nullopt;
        for (const auto& [key, value] : parsed.query)
            if (key == kConversationID) return value;
        return QString();
    };
    const std::optional<QString> wanted = conversationOf(location);
    // An empty wanted id must stop here, or it would equal a stacked chat that has no id either.
    if (!wanted || wanted->isEmpty()) return false;
    const QStringList stack = router.stackLocations();
    // Searches from the top, so the uppermost match wins. With the stack "/home", the chat of
    // "c1", "/user_detail/u1" and "c1" wanted, index 2 gives none, index 1 matches and is
    // replaced.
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

QString ContactsRoutes::routeUserDetail(const QString& userId, const std::optional<QString>& from,
                                        std::optional<bool> showChatButton, const std::optional<QString>& groupId) {
    QList<QPair<QString, QString>> query;
    // Unlike in chatLocation, a value that is given but empty still adds its key; only an absent
    // one is left out.
    if (from) query.append({QStringLiteral("from"), *from});
    if (showChatButton)
        query.append(
            {QStringLiteral("showChatButton"), *showChatButton ? QStringLiteral("true") : QStringLiteral("false")});
    if (groupId) query.append({QStringLiteral("groupId"), *groupId});
    return buildLocation(QStringLiteral("/user_detail/:userId"), {{QStringLiteral("userId"), userId}}, query);
}

QString ContactsRoutes::routeGroupDetail(const QString& groupId) {
    return buildLocation(QStringLiteral("/group_detail/:groupID"), {{QStringLiteral("groupID"), groupId}});
}

QString ContactsRoutes::routeGroupManage(const QString& groupId) {
    return buildLocation(QStringLiteral("/group_manage/:groupID"), {{QStringLiteral("groupID"), groupId}});
}

QString ContactsRoutes::routeChatHistory(const QString& conversationID) {
    return buildLocation(QStringLiteral("/chat_history/:conversationID"),
                         {{QStringLiteral("conversationID"), conversationID}});
}

}  // namespace velora
