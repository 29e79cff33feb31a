/*
 * Translates typed calls into operations of the shared client and holds no state beyond the
 * reference to it. Session calls are handed straight on, and the others become a named operation
 * with JSON arguments. Apart from the profile lookup, the task returned is the client's own, so no
 * coroutine here depends on the manager while the answer is awaited.
 */
#include "platform/chat_sdk/sdk_base_manager.h"

#include "platform/chat_sdk/sdk_json_util.h"

#include <QPointer>

namespace velora {

QCoro::Task<SdkCode> SdkBaseManager::initSdk(qint64 appID, int logLevel, SdkConnectionListener* listener) {
    return client_.initSdk(appID, logLevel, listener);
}

QCoro::Task<SdkCode> SdkBaseManager::unInitSdk() { return client_.unInitSdk(); }

void SdkBaseManager::removeConnectionListener(SdkConnectionListener* listener) {
    client_.removeConnectionListener(listener);
}

QCoro::Task<SdkCode> SdkBaseManager::login(QString userID, QString userSig) {
    return client_.login(std::move(userID), std::move(userSig));
}

QCoro::Task<SdkCode> SdkBaseManager::logout() { return client_.logout(); }

QString SdkBaseManager::getLoginUser() const { return client_.loginUser(); }

namespace {
// The profiles asked for; the signed-in user's among them is noted.
QCoro::Task<SdkResult<QList<SdkUserFullInfo>>> usersInfo(QPointer<SdkClient> client, QStringList userIDList) {
    // Arguments of an awaited call are named locals: g++ 12 destroys
    // temporaries of a co_await expression twice.
    QString op = QStringLiteral("user.getUsersInfo");
    QJsonObject args{{QStringLiteral("userIDList"), SdkJson::fromStrings(userIDList)}};
    // The converter is passed along so that the answer's JSON array arrives here as a typed list.
    SdkResult<QList<SdkUserFullInfo>> answer =
        co_await client->call(std::move(op), std::move(args), &sdkArrayOf<SdkUserFullInfo>);
    // The client may have been destroyed during the wait, so the guarded pointer is tested again.
    // noteSelf() itself skips the profiles of other users.
    if (client && answer.hasData())
        for (const SdkUserFullInfo& info : *answer.data) client->noteSelf(info.userID, info.nickName, info.faceUrl);
    co_return answer;
}
}  // namespace

// The work is done in a free coroutine with a guarded pointer, because a member coroutine would be
// left with a dangling manager if the SDK were destroyed during the wait.
QCoro::Task<SdkResult<QList<SdkUserFullInfo>>> SdkBaseManager::getUsersInfo(QStringList userIDList) {
    return usersInfo(QPointer<SdkClient>(&client_), std::move(userIDList));
}

QCoro::Task<SdkCode> SdkBaseManager::setSelfInfo(SdkUserFullInfoPatch info) {
    return client_.callCode(QStringLiteral("user.setSelfInfo"), info.toJson());
}

QCoro::Task<SdkCode> SdkBaseManager::subscribeUserStatus(QStringList userIDList) {
    return client_.callCode(QStringLiteral("user.subscribeStatus"),
                            QJsonObject{{QStringLiteral("userIDList"), SdkJson::fromStrings(userIDList)}});
}

QCoro::Task<SdkCode> SdkBaseManager::unsubscribeUserStatus(QStringList userIDList) {
    return client_.callCode(QStringLiteral("user.unsubscribeStatus"),
                            QJsonObject{{QStringLiteral("userIDList"), SdkJson::fromStrings(userIDList)}});
}

QCoro::Task<SdkCode> SdkBaseManager::quitGroup(QString groupID) {
    return client_.callCode(QStringLiteral("group.quit"), QJsonObject{{QStringLiteral("groupID"), groupID}});
}

void SdkBaseManager::addGroupListener(SdkGroupListener* listener) { client_.addGroupListener(listener); }

void SdkBaseManager::removeGroupListener(SdkGroupListener* listener) {
    // Null clears the listeners of other owners too, so a caller whose pointer may be null has to
    // check it first.
    if (listener)
        client_.removeGroupListener(listener);
    else
        client_.removeGroupListeners();
}

}  // namespace velora
