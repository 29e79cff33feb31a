#pragma once

#include <QString>

#include <optional>

namespace velora {

// Locations of the contacts feature's pages, for pages anywhere in the client.
// Ids and values are percent-encoded, so an id with "&", "?" or "/" stays
// one path segment or one query value.
class ContactsRoutes {
public:
    // "/user_detail/<id>", with "from", "showChatButton" and "groupId" in
    // this order in the query, each only when given.
    static QString routeUserDetail(const QString& userId, const std::optional<QString>& from = std::nullopt,
                                   std::optional<bool> showChatButton = std::nullopt,
                                   const std::optional<QString>& groupId = std::nullopt);
    // "/group_detail/<id>".
    static QString routeGroupDetail(const QString& groupId);
};

// The shell routes of a user's pages: "/user_detail/:userId" (query "from",
// "showChatButton", "groupId") and "/add_friend" (query "keyword").
void registerUserPageRoutes();

}  // namespace velora
