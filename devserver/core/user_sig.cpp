/*
 * Issues and checks signed sign-in texts that need no stored state: what verify needs is in the
 * text, the secret and the caller's expectations. issue serialises app, user and expiry to JSON
 * and appends a MAC over those exact bytes. verify undoes this in a fixed order, first shape, then
 * MAC, then content, and looks at the expiry last.
 */
#include "devserver/core/user_sig.h"

#include "platform/chat_sdk/sdk_codes.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QMessageAuthenticationCode>

namespace velora::devserver {

namespace {
// This alphabet has no '.', so the dots in the text can only be separators and the split in verify
// yields exactly three parts.
constexpr auto kEncoding = QByteArray::Base64UrlEncoding | QByteArray::OmitTrailingEquals;

QByteArray mac(const QByteArray& secret, const QByteArray& payload) {
    // Qt takes the message first and the key second; swapping them still compiles but gives
    // another MAC.
    return QMessageAuthenticationCode::hash(payload, secret, QCryptographicHash::Sha256);
}

// Compares without stopping at the first difference.
bool sameBytes(const QByteArray& a, const QByteArray& b) {
    if (a.size() != b.size()) return false;
    unsigned char diff = 0;
    // Differences pile up in `diff`: 0x41 against 0x43 sets 0x02, and later equal bytes cannot
    // clear it.
    for (qsizetype i = 0; i < a.size(); ++i) diff |= static_cast<unsigned char>(a[i] ^ b[i]);
    return diff == 0;
}
}  // namespace

QString UserSig::issue(const QByteArray& secret, qint64 appID, const QString& userID, qint64 expireAt) {
    const QByteArray payload =
        QJsonDocument(QJsonObject{{QStringLiteral("a"), appID}, {QStringLiteral("u"), userID}, {QStringLiteral("e"), expireAt}})
            .toJson(QJsonDocument::Compact);
    return QStringLiteral("v1.") + QString::fromLatin1(payload.toBase64(kEncoding)) + QLatin1Char('.') +
           QString::fromLatin1(mac(secret, payload).toBase64(kEncoding));
}

UserSig::Check UserSig::verify(const QByteArray& secret, qint64 appID, const QString& userID, const QString& sig,
                               qint64 nowSecs) {
    const Check invalid{SDK_ERR_USER_SIG_INVALID, 0};
    if (secret.isEmpty() || sig.size() > 2048) return invalid;
    const QStringList parts = sig.split(QLatin1Char('.'));
    if (parts.size() != 3 || parts[0] != QLatin1String("v1")) return invalid;
    const auto payload = QByteArray::fromBase64Encoding(parts[1].toLatin1(), kEncoding | QByteArray::AbortOnBase64DecodingErrors);
    const auto given = QByteArray::fromBase64Encoding(parts[2].toLatin1(), kEncoding | QByteArray::AbortOnBase64DecodingErrors);
    // The MAC covers the decoded bytes as received, not JSON rebuilt from them, so key order and
    // spacing need not be reproduced. Nothing in the payload is parsed before this test passes.
    if (!payload || !given || !sameBytes(mac(secret, *payload), *given)) return invalid;
    const QJsonObject o = QJsonDocument::fromJson(*payload).object();
    const QJsonValue app = o.value(QLatin1String("a"));
    const QJsonValue user = o.value(QLatin1String("u"));
    const QJsonValue expire = o.value(QLatin1String("e"));
    // The type tests matter because toInteger and toString fall back to 0 and an empty string: a
    // payload without "u" would otherwise match an empty userID. Unparsable JSON gives an empty
    // object and fails here too.
    if (!app.isDouble() || app.toInteger() != appID || !user.isString() || user.toString() != userID ||
        !expire.isDouble())
        return invalid;
    const qint64 expireAt = expire.toInteger();
    // The expiry second itself counts as expired: with expireAt 1000, a check at 999 passes and
    // one at 1000 fails. The expiry is returned in both cases.
    if (expireAt <= nowSecs) return {SDK_ERR_USER_SIG_EXPIRED, expireAt};
    return {0, expireAt};
}

}  // namespace velora::devserver
