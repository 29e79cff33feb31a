#pragma once

#include "core/network/api_outcome.h"
#include "features/profile/data/models/auth_records.h"
#include "features/profile/data/models/enterprise_code_current_resp.h"

#include <QCoroTask>
#include <QJsonValue>

#include <optional>

namespace velora {

class DioRequest;

// The account, profile and enterprise-code REST service. Stateless: every
// operation is one request through the REST client. Passwords arrive here
// already encrypted by the caller.
class UserApi {
public:
    // `client` is the REST client to use (the process's when null).
    explicit UserApi(DioRequest* client = nullptr);

    QCoro::Task<ApiOutcome<PublicKeyResp>> publicKey();
    QCoro::Task<ApiOutcome<AccountCheckResp>> checkAccount(QString principal);
    QCoro::Task<ApiOutcome<bool>> checkUserExists(QString phone);
    QCoro::Task<ApiOutcome<bool>> sendSmsCaptcha(QString phone);
    QCoro::Task<ApiOutcome<CustomerRegisterResp>> loginByPassword(QString principal, QString encryptedPassword);
    QCoro::Task<ApiOutcome<CustomerRegisterResp>> loginBySms(QString phone, QString captcha);
    QCoro::Task<ApiOutcome<CustomerRegisterResp>> registerAccount(QString phone, QString captcha,
                                                                  QString enterpriseCode);
    QCoro::Task<ApiOutcome<bool>> resetPassword(QString phone, QString captcha, QString encryptedPassword);
    // Explicit bearer: used during sign-in, before the sign-in is stored.
    QCoro::Task<ApiOutcome<UserSigResp>> getUserSig(QString token);
    QCoro::Task<ApiOutcome<EnterpriseBindResp>> bindEnterpriseCode(QString enterpriseCode, QString token);
    QCoro::Task<ApiOutcome<EnterpriseBindResp>> updateInviteCode(QString enterpriseCode);
    QCoro::Task<ApiOutcome<bool>> logoutApi();
    QCoro::Task<ApiOutcome<CustomerCurrentResp>> getCustomerCurrent();
    QCoro::Task<ApiOutcome<UserProfileResp>> getCustomerProfileCurrent();
    QCoro::Task<ApiOutcome<UserProfileResp>> updateNickname(QString nickname);
    QCoro::Task<ApiOutcome<UserProfileResp>> updateUsername(QString username);
    QCoro::Task<ApiOutcome<UserProfileResp>> updateGender(int gender);
    QCoro::Task<ApiOutcome<UserProfileResp>> updatePhone(QString phone, QString captcha);
    QCoro::Task<ApiOutcome<bool>> setPassword(QString encryptedPassword);
    QCoro::Task<ApiOutcome<bool>> changePassword(QString oldEncrypted, QString newEncrypted);
    QCoro::Task<ApiOutcome<CustomerUserSearchResp>> searchUser(QString keyword);
    QCoro::Task<ApiOutcome<EnterpriseCodeCurrentResp>> getEnterpriseCodeCurrent();
    QCoro::Task<ApiOutcome<QJsonValue>> getEnterpriseCodeManagers();
    QCoro::Task<ApiOutcome<QJsonValue>> getEnterpriseCodeUsers(int page);
    QCoro::Task<ApiOutcome<bool>> updateEnterpriseUserRole(qint64 userId, QString role);
    QCoro::Task<ApiOutcome<bool>> batchUpdateEnterpriseUserRole(QList<qint64> userIds, QString role);

    // A phone number as it may reach the log: the middle digits hidden.
    static QString maskedPhone(const QString& phone);

private:
    DioRequest* client_;
};

}  // namespace velora
