#include "shared/utils/encrypt_util.h"

#include <QCryptographicHash>
#include <QStringList>

#include <openssl/decoder.h>
#include <openssl/err.h>
#include <openssl/evp.h>
#include <openssl/rsa.h>

#include <memory>

namespace velora {

namespace {
QString opensslError(const char* fallback) {
    const unsigned long code = ERR_get_error();
    ERR_clear_error();
    if (code == 0) return QString::fromUtf8(fallback);
    char buf[256];
    ERR_error_string_n(code, buf, sizeof buf);
    return QString::fromUtf8(buf);
}

EncryptResult fail(const QString& why) {
    return {false, {}, QStringLiteral("RSA 加密失败: ") + why};
}
}  // namespace

QString EncryptUtil::sha256(const QString& text) {
    return QString::fromLatin1(QCryptographicHash::hash(text.toUtf8(), QCryptographicHash::Sha256).toHex());
}

EncryptResult EncryptUtil::encryptByRsa(const QString& plainText, const QString& publicKeyPem) {
    QString normalised = publicKeyPem;
    normalised.replace(QStringLiteral("\r\n"), QStringLiteral("\n")).replace(QLatin1Char('\r'), QLatin1Char('\n'));
    const QStringList lines = normalised.trimmed().split(QLatin1Char('\n'));
    const QString first = lines.isEmpty() ? QString() : lines.first().trimmed();
    if (first != QLatin1String("-----BEGIN PUBLIC KEY-----") &&
        first != QLatin1String("-----BEGIN RSA PUBLIC KEY-----")) {
        return fail(QStringLiteral("not a PEM public key"));
    }

    const QByteArray pem = normalised.trimmed().toUtf8() + '\n';
    EVP_PKEY* rawKey = nullptr;
    std::unique_ptr<OSSL_DECODER_CTX, decltype(&OSSL_DECODER_CTX_free)> dctx(
        OSSL_DECODER_CTX_new_for_pkey(&rawKey, "PEM", nullptr, "RSA", EVP_PKEY_PUBLIC_KEY, nullptr, nullptr),
        &OSSL_DECODER_CTX_free);
    if (!dctx) return fail(opensslError("no decoder"));
    const unsigned char* data = reinterpret_cast<const unsigned char*>(pem.constData());
    size_t len = static_cast<size_t>(pem.size());
    if (!OSSL_DECODER_from_data(dctx.get(), &data, &len) || !rawKey) return fail(opensslError("bad public key"));
    std::unique_ptr<EVP_PKEY, decltype(&EVP_PKEY_free)> key(rawKey, &EVP_PKEY_free);

    std::unique_ptr<EVP_PKEY_CTX, decltype(&EVP_PKEY_CTX_free)> ctx(EVP_PKEY_CTX_new(key.get(), nullptr),
                                                                     &EVP_PKEY_CTX_free);
    if (!ctx || EVP_PKEY_encrypt_init(ctx.get()) <= 0 ||
        EVP_PKEY_CTX_set_rsa_padding(ctx.get(), RSA_PKCS1_PADDING) <= 0) {
        return fail(opensslError("cannot start encryption"));
    }
    const QByteArray in = plainText.toUtf8();
    const auto* inData = reinterpret_cast<const unsigned char*>(in.constData());
    size_t outLen = 0;
    if (EVP_PKEY_encrypt(ctx.get(), nullptr, &outLen, inData, static_cast<size_t>(in.size())) <= 0)
        return fail(opensslError("encryption failed"));
    QByteArray out(static_cast<qsizetype>(outLen), Qt::Uninitialized);
    if (EVP_PKEY_encrypt(ctx.get(), reinterpret_cast<unsigned char*>(out.data()), &outLen, inData,
                         static_cast<size_t>(in.size())) <= 0) {
        return fail(opensslError("data too large for key size"));
    }
    out.resize(static_cast<qsizetype>(outLen));
    return {true, QString::fromLatin1(out.toBase64()), {}};
}

}  // namespace velora
