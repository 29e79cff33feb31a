#pragma once

#include <QHash>
#include <QJsonValue>
#include <QString>

#include <optional>

namespace velora {

// Recognises friend-request pushes, and remembers their message ids for five
// minutes, so that the chat copy the server makes of such a push is not
// notified a second time.
class FriendRequestPushShadowSuppression {
public:
    static constexpr qint64 kKeepMs = 300'000;

    // Called for every offline push. Whether it is a friend-request push; if
    // it is and carries a message id, the id is remembered.
    static bool recordIfFriendRequestPush(const QString& desc, const QString& ext, const QString& messageID,
                                          const QString& title);
    // True when the id was remembered (and forgets it).
    static bool consumeMessageID(const QString& messageID);

    static bool isFriendRequestPush(const QString& desc, const QString& ext, const QString& title);
    // The extension text says FRIEND_REQUEST, itself or under a type key,
    // possibly nested in a payload object. Nested JSON text is not decoded again.
    static bool hasFriendRequestType(const QString& ext);
    static bool isFriendRequestTitleAndDesc(const QString& desc, const QString& title);
    static bool containsFriendRequestContent(const QString& text);

    // Tests: forgets every remembered id.
    static void resetForTest();

private:
    static std::optional<QString> normalize(const QString& text);
    static bool containsFriendRequestType(const QJsonValue& value);
    static bool isTypeKey(const QString& key);
    static bool isNestedPayloadKey(const QString& key);
    static void pruneExpired();
};

}  // namespace velora
