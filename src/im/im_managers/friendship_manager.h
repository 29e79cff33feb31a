#pragma once

#include "im/im_managers/contact_application.h"
#include "im/im_managers/friend_request_push_result.h"
#include "domain/contacts/contact.h"

#include <QCoroTask>
#include <QList>
#include <QSet>
#include <QString>
#include <QStringList>

#include <functional>
#include <optional>

namespace velora {

class SdkFriendshipListener;

// The ids of a selection that are still two-way friends, in the order given,
// and how many of the (normalised) ids were not.
struct BidirectionalFriendFilter {
    int skippedCount = 0;
    QStringList validUserIDs;
};

// The application's only way to the SDK's friendship functions. Never throws:
// every failure is logged once and becomes false, nothing or an empty list.
class FriendshipManager {
public:
    static QCoro::Task<QList<Contact>> getFriendList();
    // Newest first.
    static QCoro::Task<QList<ContactApplication>> getFriendApplicationList();
    static QCoro::Task<bool> acceptApplication(QString userID);
    static QCoro::Task<bool> rejectApplication(QString userID);
    // The friend request. A one-way friend (relation 1) is first removed from
    // the user's list; the greeting is kept until the request is accepted and
    // the greeting sent, and dropped when the request fails. The other user
    // gets a push when they do not list the user yet.
    static QCoro::Task<bool> applyApplication(QString addWording, QString remark, QString userID);
    // Removes the user from the own list only.
    static QCoro::Task<bool> deleteFriend(QString userID);
    static QCoro::Task<bool> setFriendRemark(QString remark, QString userID);
    // both: two-way friends (relation 3); else the user lists them (relation 1
    // of the single check).
    static QCoro::Task<bool> checkFriendship(QString userID, bool both = false);
    // SDK_FRIEND_RELATION_TYPE_*; nothing when the check fails or is empty.
    static QCoro::Task<std::optional<int>> getFriendRelationType(QString userID, bool both = true);
    static QCoro::Task<std::optional<QSet<QString>>> getBidirectionalFriendUserIDs(QStringList userIDs);
    static QCoro::Task<std::optional<BidirectionalFriendFilter>> filterBidirectionalFriendUserIDs(
        QStringList userIDs);
    // A friend's record, else any user's profile.
    static QCoro::Task<std::optional<Contact>> getUserInfo(QString userID);
    // Stores the service's blacklist on this device and answers it.
    static QCoro::Task<std::optional<QStringList>> syncBlacklistToLocal();
    static QCoro::Task<bool> addToBlacklist(QStringList userIDs);
    static QCoro::Task<bool> removeFromBlacklist(QStringList userIDs);
    static void addFriendListener(SdkFriendshipListener* listener);
    static void removeFriendListener();

    // The operator's friend-request push: the contacts feature's REST call,
    // installed at start-up. Unset, no push is sent.
    using FriendRequestPushSender = std::function<QCoro::Task<FriendRequestPushResult>(
        QString senderName, QString senderUserID, QString receiverUserID)>;
    static void setFriendRequestPushSender(FriendRequestPushSender sender);

    // Trimmed, without empty ids and repeats, first occurrence first.
    static QStringList normalizeUserIDs(const QStringList& userIDs);

private:
    static FriendRequestPushSender& pushSender();
    static QCoro::Task<std::optional<QStringList>> fetchBlacklistFromRemote();
    static QCoro::Task<bool> deleteOneWayFriendBeforeApply(QString userID);
    static QCoro::Task<> sendFriendRequestPush(QString toUserID);
    static QCoro::Task<QString> resolveCurrentUserDisplayName(QString ownUserID);
};

}  // namespace velora
