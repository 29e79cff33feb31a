/*
 * Writes an upload grant into a URL query and checks a query that comes back. Both directions use
 * mac(), so verify() recomputes the signature from the requested key and the claimed expiry and
 * limit, and no issued grant has to be remembered.
 */
#include "devserver/server/upload_signer.h"

#include <QMessageAuthenticationCode>
#include <QRegularExpression>
#include <QUrlQuery>

#include <openssl/crypto.h>

namespace velora::devserver {

namespace {
constexpr auto kBase64Url = QByteArray::Base64UrlEncoding | QByteArray::OmitTrailingEquals;

// At most 18 digits, which fit in a qint64, so toLongLong() cannot overflow. Empty text, signs and
// spaces give nullopt.
std::optional<qint64> parseCount(const QString& text) {
    static const QRegularExpression digits(QRegularExpression::anchoredPattern(QStringLiteral("[0-9]{1,18}")));
    if (!digits.match(text).hasMatch()) return std::nullopt;
    return text.toLongLong();
}
}  // namespace

QByteArray UploadSigner::mac(const UploadGrant& grant) const {
    // The line breaks keep the numbers apart: without them, expiry 12 with limit 3 would sign the
    // same text as 1 with 23.
    const QByteArray message = "PUT\n" + grant.key.toUtf8() + '\n' + QByteArray::number(grant.expiresAtSecs) + '\n' +
                               QByteArray::number(grant.maxBytes);
    return QMessageAuthenticationCode::hash(message, secret_, QCryptographicHash::Sha256);
}

QString UploadSigner::query(const UploadGrant& grant) const {
    return QStringLiteral("exp=%1&max=%2&sig=%3")
        .arg(grant.expiresAtSecs)
        .arg(grant.maxBytes)
        .arg(QString::fromLatin1(mac(grant).toBase64(kBase64Url)));
}

UploadSigner::Verdict UploadSigner::verify(const QString& key, const QByteArray& rawQuery, qint64 nowSecs,
                                           UploadGrant* grant) const {
    const QUrlQuery query(QString::fromLatin1(rawQuery));
    const auto exp = parseCount(query.queryItemValue(QStringLiteral("exp")));
    const auto max = parseCount(query.queryItemValue(QStringLiteral("max")));
    const QByteArray given = QByteArray::fromBase64(query.queryItemValue(QStringLiteral("sig")).toLatin1(), kBase64Url);
    if (!exp || !max) return Verdict::BadSignature;
    const UploadGrant claimed{key, *exp, *max};
    const QByteArray expected = mac(claimed);
    // CRYPTO_memcmp() needs equal lengths, so the sizes are compared first; its running time does
    // not depend on where the bytes differ.
    if (given.size() != expected.size() || CRYPTO_memcmp(given.constData(), expected.constData(), expected.size()) != 0)
        return Verdict::BadSignature;
    // Judged after the signature, so Expired implies a genuine grant. At exactly expiresAtSecs the
    // grant is already over.
    if (nowSecs >= claimed.expiresAtSecs) return Verdict::Expired;
    if (grant) *grant = claimed;
    return Verdict::Valid;
}

}  // namespace velora::devserver
