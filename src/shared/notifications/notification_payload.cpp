/*
 * Classifies a notification's payload by exact text or by prefix plus a checked id, and forwards a
 * conversation payload unchanged to the route builder.
 */
#include "shared/notifications/notification_payload.h"

#include "shared/services/page_locations.h"

namespace velora {

namespace {
// "group_12" passes, while a bare "c2c_" fails on its size and "c2c_a b" fails on the space.
bool hasIdAfter(const QString& payload, QLatin1String prefix) {
    if (!payload.startsWith(prefix) || payload.size() == prefix.size()) return false;
    for (qsizetype i = prefix.size(); i < payload.size(); ++i) {
        const QChar c = payload.at(i);
        if (c.isSpace() || c.category() == QChar::Other_Control) return false;
    }
    return true;
}
}  // namespace

bool NotificationPayload::isConversation(const QString& payload) {
    return hasIdAfter(payload, QLatin1String("c2c_")) || hasIdAfter(payload, QLatin1String("group_"));
}

bool NotificationPayload::isAccepted(const QString& payload) {
    return isConversation(payload) || isFriendRequest(payload) || payload == kSystemNotification;
}

// The velora:: qualifier is needed: unqualified, the name would find this member and recurse.
QString NotificationPayload::chatLocation(const QString& conversationId) { return velora::chatLocation(conversationId); }

}  // namespace velora
