#pragma once

// The texts and small rules both history pages share.

#include "domain/chat/chat_message.h"
#include "domain/contacts/group_member.h"
#include "features/chat/presentation/chat_history/providers/chat_history_state.h"

#include <QList>
#include <QString>

#include <optional>

namespace velora {

namespace ChatHistoryTexts {

// What the result area says when the list is empty.
QString emptyText(const ChatHistoryState& state);
// "2024年3月5日 09:07" in local time; empty for 0.
QString rowTime(qint64 seconds);
// The member's display name in a group whose members are known, else the
// message's nickname (even an empty one), else its sender id, else "".
QString senderName(const ChatMessage& message, const std::optional<QList<GroupMember>>& members);
// The first row and every row 300 s or more from the one before (either way).
bool showsTimeHeader(const QList<ChatMessage>& messages, qsizetype index);
// The group id of a "group_" conversation, none for any other.
std::optional<QString> groupIdOf(const QString& conversationID);
// The located chat: the message, and the keyword when there is one.
QString chatAddress(const QString& conversationID, const QString& messageId, const QString& keyword);

inline constexpr qint64 kTimeHeaderGapSecs = 300;

}  // namespace ChatHistoryTexts

}  // namespace velora
