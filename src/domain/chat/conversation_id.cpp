/*
 * Builds conversation ids by putting a fixed prefix before a user or group id, and derives the
 * self conversation from the trimmed own user id.
 */
#include "domain/chat/conversation_id.h"

#include "core/storage/user_storage.h"

namespace velora {

QString c2cConversationId(const QString& userId) {
    return QStringView(c2cConversationPrefix) + userId;
}

QString groupConversationId(const QString& groupId) {
    return QStringView(groupConversationPrefix) + groupId;
}

QString selfConversationId(const QString& ownUserId) {
    const QString id = ownUserId.trimmed();
    return id.isEmpty() ? QString() : c2cConversationId(id);
}

QString storedSelfConversationId() {
    return selfConversationId(UserStorage::instance().getCurrentUserId().value_or(QString()));
}

bool isSelfConversation(const QString& conversationId, const QString& ownUserId) {
    const QString self = selfConversationId(ownUserId);
    // Without the emptiness check, an empty conversation id would equal the empty self id of a
    // missing user.
    return !self.isEmpty() && conversationId == self;
}

}  // namespace velora
