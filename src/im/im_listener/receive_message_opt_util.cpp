/*
 * Decides from a message's mention list and the receive option whether its local notification is
 * held back.
 */
#include "im/im_listener/receive_message_opt_util.h"

#include "domain/chat/im_codes.h"

namespace velora {

bool isAtMentionForUser(const std::optional<QStringList>& groupAtUserList, const QString& userID) {
    if (!groupAtUserList || groupAtUserList->isEmpty()) return false;
    // Tested before the user id, so a mention of everybody counts even when the id is empty.
    if (groupAtUserList->contains(QString::fromUtf16(atAllMarker))) return true;
    if (userID.isEmpty()) return false;
    return groupAtUserList->contains(userID);
}

bool shouldSuppressLocalNotificationForReceiveOpt(const std::optional<QStringList>& groupAtUserList,
                                                  const QString& userID, std::optional<int> receiveOpt) {
    // An absent option equals neither constant, so the message may notify.
    if (receiveOpt == kReceiveOptNoNotify) return true;
    if (receiveOpt == kReceiveOptNotifyMentionsOnly) return !isAtMentionForUser(groupAtUserList, userID);
    return false;
}

}  // namespace velora
