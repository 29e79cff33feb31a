#pragma once

#include <QJsonValue>
#include <QList>
#include <QString>

#include <optional>

namespace velora {

// One user bound to an enterprise code, as the code's member lists give it.
// Numbers are read from numbers or texts holding one; texts take the text
// form of any value; an absent key or null gives none.
struct InvitedUser {
    qint64 id = 0;  // the binding's id (0 when absent); role changes address it
    std::optional<qint64> enterpriseCodeId;
    std::optional<qint64> accountId;
    std::optional<QString> phone;
    std::optional<QString> accountNickname;
    std::optional<qint64> accountStatus;
    std::optional<QString> imUserId;
    std::optional<QString> imNickname;
    std::optional<qint64> imStatus;
    std::optional<QString> lastSigTime;
    std::optional<QString> role;
    std::optional<QString> status;
    std::optional<QString> specialTag;
    std::optional<QString> remark;
    std::optional<QString> bindTime;
    std::optional<QString> replacedTime;
    std::optional<QString> faceUrl;  // from the chat service, never in the JSON

    // The chat user id, else the account id in decimal, else "".
    QString userId() const;
    bool isOwner() const { return role == QStringLiteral("OWNER"); }
    bool canModifyType() const { return !isOwner(); }
    // The account's nickname, else the chat nickname, else the phone, else
    // "未知用户".
    QString displayName() const;

    // Any object decodes (absent fields stay none); anything else gives none.
    static std::optional<InvitedUser> fromJson(const QJsonValue& json);

    bool operator==(const InvitedUser&) const = default;
};

// One page of the users bound to the current code: "list" (elements that are
// no object are left out; none gives an empty page) and "total" (0 when
// absent or no integer). A value that is no object gives none.
struct InvitedUserPage {
    QList<InvitedUser> list;
    qint64 total = 0;

    static std::optional<InvitedUserPage> fromJson(const QJsonValue& json);
};

// The label of a role in an enterprise code: "管理员" for the owner,
// "白名单用户" for a whitelist user, "普通用户" for anything else.
QString enterpriseRoleLabel(const std::optional<QString>& role);

}  // namespace velora
