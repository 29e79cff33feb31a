#pragma once

#include <QJsonValue>
#include <QString>

#include <optional>

namespace velora {

// The server's description of the signed-in account's current enterprise
// code and of the account's role in it. Lenient reading: integers accept an
// integer or a text holding one; texts take the text form of any value; an
// absent key or null gives none; the flags are true only for JSON true.
struct EnterpriseCodeCurrentResp {
    bool bound = false;
    bool available = false;
    std::optional<qint64> enterpriseCodeId;
    std::optional<QString> enterpriseCode;
    std::optional<QString> role;  // "OWNER", "MANAGER", "MEMBER"
    std::optional<QString> status;
    std::optional<QString> startTime;
    std::optional<QString> expireTime;
    std::optional<qint64> maxUserCount;
    std::optional<qint64> bindCount;

    bool isOwner() const { return role == QStringLiteral("OWNER"); }
    // The state's label ("已激活", "已更换", "已撤销", "未知") while the code
    // is available, else "不可用".
    QString stateLabel() const;

    // Any object decodes; a value that is no object gives nothing.
    static std::optional<EnterpriseCodeCurrentResp> fromJson(const QJsonValue& json);

    bool operator==(const EnterpriseCodeCurrentResp&) const = default;
};

}  // namespace velora
