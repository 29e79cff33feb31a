#pragma once

#include <QByteArray>
#include <QString>

namespace velora::devserver {

// User signatures: a MAC (HMAC-SHA256 with the service's secret) over the
// app id, the user id and the expiry. The text form is
// "v1." + base64url(payload) + "." + base64url(mac), the payload being the
// compact JSON {"a": app id, "u": user id, "e": expiry in epoch seconds}.
class UserSig {
public:
    static QString issue(const QByteArray& secret, qint64 appID, const QString& userID, qint64 expireAt);

    struct Check {
        int code = 0;          // 0, SDK_ERR_USER_SIG_INVALID or SDK_ERR_USER_SIG_EXPIRED
        qint64 expireAt = 0;
    };
    // Checks that `sig` was issued with `secret` for this app and user and is
    // not expired at `nowSecs`.
    static Check verify(const QByteArray& secret, qint64 appID, const QString& userID, const QString& sig,
                        qint64 nowSecs);
};

}  // namespace velora::devserver
