/*
 * Turns friend and blacklist operations into named requests on the shared SdkClient. A method
 * packs its arguments into a JSON object and passes it on with the operation name and, where data
 * is expected back, a converter that builds the typed result. The methods are plain functions that
 * hand back the client's task, so the caller awaits that task directly. The manager holds only a
 * reference to the client, which must outlive it.
 */
#include "platform/chat_sdk/sdk_friendship_manager.h"

#include "platform/chat_sdk/sdk_json_util.h"

namespace velora {

namespace {
// Shared base of the requests that name several users. Callers with a further argument, such as
// checkFriend, insert it into the returned object.
QJsonObject ids(const QStringList& userIDList) {
    return QJsonObject{{QStringLiteral("userIDList"), SdkJson::fromStrings(userIDList)}};
}
}  // namespace

QCoro::Task<SdkResult<QList<SdkFriendInfo>>> SdkFriendshipManager::getFriendList() {
    return client_.call(QStringLiteral("friend.getList"), QJsonObject{}, &sdkArrayOf<SdkFriendInfo>);
}

QCoro::Task<SdkResult<QList<SdkFriendInfoResult>>> SdkFriendshipManager::getFriendsInfo(QStringList userIDList) {
    return client_.call(QStringLiteral("friend.getInfo"), ids(userIDList), &sdkArrayOf<SdkFriendInfoResult>);
}

QCoro::Task<SdkResult<QList<SdkFriendCheckResult>>> SdkFriendshipManager::checkFriend(QStringList userIDList,
                                                                                      int checkType) {
    // A non-const copy is needed here because checkType joins the id list in the same object.
    QJsonObject args = ids(userIDList);
    args.insert(QStringLiteral("checkType"), checkType);
    return client_.call(QStringLiteral("friend.check"), args, &sdkArrayOf<SdkFriendCheckResult>);
}

QCoro::Task<SdkResult<SdkFriendOperationResult>> SdkFriendshipManager::addFriend(
    SdkFriendAddApplication application) {
    // The request names one user, so the answer is converted as a single object, unlike the delete
    // and blacklist calls, which convert an array with per-user results.
    return client_.call(QStringLiteral("friend.add"), application.toJson(), &sdkObjectOf<SdkFriendOperationResult>);
}

QCoro::Task<SdkResult<QList<SdkFriendOperationResult>>> SdkFriendshipManager::deleteFromFriendList(
    QStringList userIDList, int deleteType) {
    QJsonObject args = ids(userIDList);
    args.insert(QStringLiteral("deleteType"), deleteType);
    return client_.call(QStringLiteral("friend.delete"), args, &sdkArrayOf<SdkFriendOperationResult>);
}

QCoro::Task<SdkCode> SdkFriendshipManager::setFriendInfo(SdkFriendInfoPatch info) {
    // callCode takes no converter: the caller gets a bare code and no data. What the patch leaves
    // unset does not appear in the request.
    return client_.callCode(QStringLiteral("friend.setInfo"), info.toJson());
}

QCoro::Task<SdkResult<SdkFriendApplicationResult>> SdkFriendshipManager::getFriendApplicationList() {
    return client_.call(QStringLiteral("friend.getApplications"), QJsonObject{},
                        &sdkObjectOf<SdkFriendApplicationResult>);
}

QCoro::Task<SdkResult<SdkFriendOperationResult>> SdkFriendshipManager::acceptFriendApplication(QString userID,
                                                                                               int responseType) {
    // Accepting or refusing identifies the application by user id alone; responseType goes through
    // unchecked.
    return client_.call(QStringLiteral("friend.acceptApplication"),
                        QJsonObject{{QStringLiteral("userID"), userID}, {QStringLiteral("responseType"), responseType}},
                        &sdkObjectOf<SdkFriendOperationResult>);
}

QCoro::Task<SdkResult<SdkFriendOperationResult>> SdkFriendshipManager::refuseFriendApplication(QString userID) {
    return client_.call(QStringLiteral("friend.refuseApplication"), QJsonObject{{QStringLiteral("userID"), userID}},
                        &sdkObjectOf<SdkFriendOperationResult>);
}

QCoro::Task<SdkResult<QList<SdkFriendInfo>>> SdkFriendshipManager::getBlackList() {
    // Blacklist entries use the same struct as friends, so the type does not tell a caller which
    // list an entry came from.
    return client_.call(QStringLiteral("friend.getBlackList"), QJsonObject{}, &sdkArrayOf<SdkFriendInfo>);
}

QCoro::Task<SdkResult<QList<SdkFriendOperationResult>>> SdkFriendshipManager::addToBlackList(
    QStringList userIDList) {
    return client_.call(QStringLiteral("friend.addToBlackList"), ids(userIDList),
                        &sdkArrayOf<SdkFriendOperationResult>);
}

QCoro::Task<SdkResult<QList<SdkFriendOperationResult>>> SdkFriendshipManager::deleteFromBlackList(
    QStringList userIDList) {
    return client_.call(QStringLiteral("friend.deleteFromBlackList"), ids(userIDList),
                        &sdkArrayOf<SdkFriendOperationResult>);
}

}  // namespace velora
