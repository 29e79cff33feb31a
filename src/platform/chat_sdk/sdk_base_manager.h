#pragma once

#include "platform/chat_sdk/sdk_client.h"

#include <QStringList>

#include <QCoroTask>

namespace velora {

// Initialisation, sign-in, profiles, user status and the group listeners.
class SdkBaseManager {
public:
    explicit SdkBaseManager(SdkClient& client) : client_(client) {}

    // logLevel: SDK_LOG_NONE (nothing else is used). May be called again
    // while initialised (answers 0, adds the listener).
    QCoro::Task<SdkCode> initSdk(qint64 appID, int logLevel, SdkConnectionListener* listener);
    // Signs out when needed and drops every listener still registered.
    QCoro::Task<SdkCode> unInitSdk();
    void removeConnectionListener(SdkConnectionListener* listener);
    QCoro::Task<SdkCode> login(QString userID, QString userSig);
    // Harmless when not signed in (answers 0).
    QCoro::Task<SdkCode> logout();
    QString getLoginUser() const;
    // The service's time (seconds) at the end of the session's last sync.
    std::optional<qint64> syncServerTime() const { return client_.syncServerTime(); }

    QCoro::Task<SdkResult<QList<SdkUserFullInfo>>> getUsersInfo(QStringList userIDList);
    QCoro::Task<SdkCode> setSelfInfo(SdkUserFullInfoPatch info);
    QCoro::Task<SdkCode> subscribeUserStatus(QStringList userIDList);
    QCoro::Task<SdkCode> unsubscribeUserStatus(QStringList userIDList);
    QCoro::Task<SdkCode> quitGroup(QString groupID);

    void addGroupListener(SdkGroupListener* listener);
    // Without a listener removes every group listener.
    void removeGroupListener(SdkGroupListener* listener = nullptr);

private:
    SdkClient& client_;
};

}  // namespace velora
