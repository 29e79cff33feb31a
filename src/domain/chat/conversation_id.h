#pragma once

#include <QString>

namespace velora {

// Conversation ids: "c2c_" + peer user id, "group_" + group id.
inline constexpr char16_t c2cConversationPrefix[] = u"c2c_";
inline constexpr char16_t groupConversationPrefix[] = u"group_";
// Reserved for the system-notices entry of the conversation list.
inline constexpr char16_t systemNotificationsConversationId[] = u"system_notifications";

QString c2cConversationId(const QString& userId);
QString groupConversationId(const QString& groupId);

// "c2c_" + the trimmed own user id; empty when that id is empty (then no
// conversation is the self conversation).
QString selfConversationId(const QString& ownUserId);
// The self conversation of the signed-in user of the stored login information.
QString storedSelfConversationId();
// Whether `conversationId` is the self conversation of `ownUserId`.
bool isSelfConversation(const QString& conversationId, const QString& ownUserId);

}  // namespace velora
