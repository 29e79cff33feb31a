/*
 * Classifies a push by its extension text or by its title and description, and keeps the ids of
 * matching ones in a process-wide table. recordIfFriendRequestPush fills the table, and
 * consumeMessageID later takes an id out, so the push must be recorded before its chat copy is
 * checked. Both drop expired ids first, which makes a timer unnecessary.
 */
#include "shared/notifications/friend_request_push_shadow_suppression.h"

#include "platform/clock/clock.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QJsonParseError>

namespace velora {

namespace {
const QString kFriendRequestType = QStringLiteral("FRIEND_REQUEST");
const QString kFriendRequestTitle = QStringLiteral("好友申请");
const QString kFriendRequestPhrase = QStringLiteral("请求添加你为好友");

// Message id → when it was recorded (ms since the epoch).
QHash<QString, qint64>& messageIDs() {
    static QHash<QString, qint64> ids;
    return ids;
}
}  // namespace

// Blank text counts as absent, so an id of spaces is never stored, and ids match whatever
// whitespace surrounds them.
std::optional<QString> FriendRequestPushShadowSuppression::normalize(const QString& text) {
    const QString trimmed = text.trimmed();
    if (trimmed.isEmpty()) return std::nullopt;
    return trimmed;
}

bool FriendRequestPushShadowSuppression::containsFriendRequestContent(const QString& text) {
    const auto normalized = normalize(text);
    return normalized && normalized->contains(kFriendRequestPhrase);
}

// The title must equal the expected one after trimming, while the description need only contain
// the phrase; a message quoting the phrase under another title does not match.
bool FriendRequestPushShadowSuppression::isFriendRequestTitleAndDesc(const QString& desc, const QString& title) {
    const auto normalizedTitle = normalize(title);
    return normalizedTitle && *normalizedTitle == kFriendRequestTitle && desc.contains(kFriendRequestPhrase);
}

bool FriendRequestPushShadowSuppression::hasFriendRequestType(const QString& ext) {
    const auto normalized = normalize(ext);
    if (!normalized) return false;
    // Compared before parsing, because the bare word without quotes is not valid JSON.
    if (normalized->toUpper() == kFriendRequestType) return true;
    // Wrapped in a list so that any JSON value decodes, a bare string included.
    QJsonParseError error{};
    // The size check refuses text such as "a","b", which the added brackets would turn into a
    // valid list of two.
    const QJsonDocument doc = QJsonDocument::fromJson('[' + normalized->toUtf8() + ']', &error);
    if (error.error != QJsonParseError::NoError || doc.array().size() != 1) return false;
    return containsFriendRequestType(doc.array().first());
}

// Walks the value recursively. {"data":{"type":"friend_request"}} matches through both keys, while
// {"title":"FRIEND_REQUEST"} does not, since other keys are not entered. A string directly under a
// payload key matches as well. Strings are compared whatever their case, but untrimmed.
bool FriendRequestPushShadowSuppression::containsFriendRequestType(const QJsonValue& value) {
    if (value.isString()) return value.toString().toUpper() == kFriendRequestType;
    if (value.isArray()) {
        const QJsonArray list = value.toArray();
        for (const QJsonValue& element : list)
            if (containsFriendRequestType(element)) return true;
        return false;
    }
    if (value.isObject()) {
        const QJsonObject map = value.toObject();
        for (auto it = map.begin(); it != map.end(); ++it) {
            if ((isTypeKey(it.key()) || isNestedPayloadKey(it.key())) && containsFriendRequestType(it.value()))
                return true;
        }
    }
    return false;
}

// The key is lowercased before the lookup, so "pushType" is found as "pushtype"; entries in this
// list must be lower case to match.
bool FriendRequestPushShadowSuppression::isTypeKey(const QString& key) {
    static const QStringList keys = {QStringLiteral("type"),          QStringLiteral("push_type"),
                                     QStringLiteral("pushtype"),      QStringLiteral("message_type"),
                                     QStringLiteral("messagetype"),   QStringLiteral("notification_type"),
                                     QStringLiteral("notificationtype")};
    return keys.contains(key.toLower());
}

bool FriendRequestPushShadowSuppression::isNestedPayloadKey(const QString& key) {
    static const QStringList keys = {QStringLiteral("data"),    QStringLiteral("extra"),
                                     QStringLiteral("extras"),  QStringLiteral("payload"),
                                     QStringLiteral("customdata"), QStringLiteral("custom_data")};
    return keys.contains(key.toLower());
}

bool FriendRequestPushShadowSuppression::isFriendRequestPush(const QString& desc, const QString& ext,
                                                             const QString& title) {
    return hasFriendRequestType(ext) || isFriendRequestTitleAndDesc(desc, title);
}

bool FriendRequestPushShadowSuppression::recordIfFriendRequestPush(const QString& desc, const QString& ext,
                                                                   const QString& messageID, const QString& title) {
    pruneExpired();
    if (!isFriendRequestPush(desc, ext, title)) return false;
    // Recording the same id again overwrites its time and restarts its five minutes. A push
    // without an id still returns true, but leaves nothing to consume later.
    if (const auto id = normalize(messageID)) messageIDs().insert(*id, Clock::instance().nowMs());
    return true;
}

// Answers true once per recorded id, as the lookup is also the removal. Pruning comes first so
// that an expired id is not matched.
bool FriendRequestPushShadowSuppression::consumeMessageID(const QString& messageID) {
    pruneExpired();
    const auto id = normalize(messageID);
    return id && messageIDs().remove(*id) > 0;
}

void FriendRequestPushShadowSuppression::pruneExpired() {
    auto& ids = messageIDs();
    if (ids.isEmpty()) return;
    const qint64 now = Clock::instance().nowMs();
    for (auto it = ids.begin(); it != ids.end();) {
        const qint64 age = now - it.value();
        // An id aged 299999 ms stays and one aged 300000 ms goes. A negative age means the clock
        // was set back; such an id is dropped, as it could otherwise outlive its window. erase
        // returns the next entry, so only the other branch advances.
        if (age < 0 || age >= kKeepMs)
            it = ids.erase(it);
        else
            ++it;
    }
}

void FriendRequestPushShadowSuppression::resetForTest() { messageIDs().clear(); }

}  // namespace velora
