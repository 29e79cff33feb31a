#pragma once

#include <QString>
#include <QStringList>

#include <optional>

namespace velora {

// Receive options of the chat service: 2 receives without notifying, 3
// notifies only for a mention of the user or of everybody.
inline constexpr int kReceiveOptNoNotify = 2;
inline constexpr int kReceiveOptNotifyMentionsOnly = 3;

// Whether a message's group mention list names the user or holds the
// service's mention-of-all marker. An empty user id is never mentioned by id.
bool isAtMentionForUser(const std::optional<QStringList>& groupAtUserList, const QString& userID);

// Whether the receive option keeps the message from notifying.
bool shouldSuppressLocalNotificationForReceiveOpt(const std::optional<QStringList>& groupAtUserList,
                                                  const QString& userID, std::optional<int> receiveOpt);

}  // namespace velora
