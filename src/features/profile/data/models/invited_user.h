#pragma once

#include <QJsonValue>
#include <QString>

#include <optional>

namespace velora {

// One user bound to an enterprise code, as the code's member lists give it.
// Numbers are read from numbers or texts holding one.
struct InvitedUser {
    std::optional<qint64> id;
    std::optional<qint64> accountId;
    std::optional<QString> imUserId;
    std::optional<QString> role;

    // The chat user id, else the account id in decimal, else "".
    QString userId() const;

    // Any object decodes (absent fields stay none); anything else gives none.
    static std::optional<InvitedUser> fromJson(const QJsonValue& json);

    bool operator==(const InvitedUser&) const = default;
};

}  // namespace velora
