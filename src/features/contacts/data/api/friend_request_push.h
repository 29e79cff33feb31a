#pragma once

#include "shared/utils/ordered_json.h"

#include <QJsonObject>
#include <QString>

namespace velora {

// The body of the friend-request push: an offline push to the receiver that
// names the sender and opens the friend requests when clicked.
struct FriendRequestPush {
    static inline const QString kTitle = QStringLiteral("好友申请");
    static inline const QString kDescSuffix = QStringLiteral("请求添加你为好友");
    static inline const QString kScene = QStringLiteral("NON_FRIEND");
    static inline const QString kExtType = QStringLiteral("FRIEND_REQUEST");
    static inline const QString kRoute = QStringLiteral("/friend_requests");

    QString senderName;
    QString senderUserID;
    QString receiverUserID;

    // {"toAccounts", "title", "desc", "scene", "pushFlag", "ext"} in this order.
    OrderedJsonObject toJson() const;
    QJsonObject toJsonObject() const { return toJson().toJsonObject(); }
};

}  // namespace velora
