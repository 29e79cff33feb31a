#include "platform/chat_sdk/sdk_base_manager.h"

#include "platform/chat_sdk/sdk_json_util.h"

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

QCoro::Task<SdkResult<QList<SdkUserFullInfo>>> SdkBaseManager::getUsersInfo(QStringList userIDList) {
    return client_.call(QStringLiteral("user.getUsersInfo"),
                        QJsonObject{{QStringLiteral("userIDList"), SdkJson::fromStrings(userIDList)}},
                        &sdkArrayOf<SdkUserFullInfo>);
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
    if (listener)
        client_.removeGroupListener(listener);
    else
        client_.removeGroupListeners();
}

}  // namespace velora
