/*
 * Hashes text with Qt and encrypts short text with an RSA public key through the libcrypto that
 * CryptoLibrary loads on demand. encryptByRsa tidies the PEM text, checks its first line, decodes
 * it to a key, encrypts and returns Base64. Its failures leave through fail(), which prefixes the
 * message; OpenSSL's own reason is used when its error queue holds one.
 */
#include "shared/utils/encrypt_util.h"

#include "shared/utils/crypto_library.h"

#include <QCryptographicHash>
#include <QStringList>

#include <memory>

namespace velora {

namespace {
QString opensslError(const CryptoLibrary& c, const char* fallback) {
    // Takes the oldest queued error and clears the rest, so that a later failure on this thread
    // does not report them.
    const unsigned long code = c.ERR_get_error();
    c.ERR_clear_error();
    if (code == 0) return QString::fromUtf8(fallback);
    char buf[256];
    c.ERR_error_string_n(code, buf, sizeof buf);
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
    // The pair is replaced before the lone CR; the other way round, each CRLF would become two
    // line feeds.
    normalised.replace(QStringLiteral("\r\n"), QStringLiteral("\n")).replace(QLatin1Char('\r'), QLatin1Char('\n'));
    const QStringList lines = normalised.trimmed().split(QLatin1Char('\n'));
    const QString first = lines.isEmpty() ? QString() : lines.first().trimmed();
    // Only the header is compared here, before the library is needed; a damaged body is left for
    // the decoder to reject.
    if (first != QLatin1String("-----BEGIN PUBLIC KEY-----") &&
        first != QLatin1String("-----BEGIN RSA PUBLIC KEY-----")) {
        return fail(QStringLiteral("not a PEM public key"));
    }

    const CryptoLibrary* crypto = CryptoLibrary::get();
    if (!crypto) return fail(QStringLiteral("no crypto library"));
    const CryptoLibrary& c = *crypto;
    const QByteArray pem = normalised.trimmed().toUtf8() + '\n';
    EVP_PKEY* rawKey = nullptr;
    std::unique_ptr<OSSL_DECODER_CTX, decltype(c.OSSL_DECODER_CTX_free)> dctx(
        c.OSSL_DECODER_CTX_new_for_pkey(&rawKey, "PEM", nullptr, "RSA", EVP_PKEY_PUBLIC_KEY, nullptr, nullptr),
        c.OSSL_DECODER_CTX_free);
    if (!dctx) return fail(opensslError(c, "no decoder"));
    const unsigned char* data = reinterpret_cast<const unsigned char*>(pem.constData());
    size_t len = static_cast<size_t>(pem.size());
    // The decoder moves data and len forward as it reads, hence the separate variables. On success
    // the caller owns rawKey, and the unique_ptr below frees it.
    if (!c.OSSL_DECODER_from_data(dctx.get(), &data, &len) || !rawKey) return fail(opensslError(c, "bad public key"));
    std::unique_ptr<EVP_PKEY, decltype(c.EVP_PKEY_free)> key(rawKey, c.EVP_PKEY_free);

    std::unique_ptr<EVP_PKEY_CTX, decltype(c.EVP_PKEY_CTX_free)> ctx(c.EVP_PKEY_CTX_new(key.get(), nullptr),
                                                                     c.EVP_PKEY_CTX_free);
    if (!ctx || c.EVP_PKEY_encrypt_init(ctx.get()) <= 0 ||
        c.EVP_PKEY_CTX_set_rsa_padding(ctx.get(), RSA_PKCS1_PADDING) <= 0) {
        return fail(opensslError(c, "cannot start encryption"));
    }
    const QByteArray in = plainText.toUtf8();
    const auto* inData = reinterpret_cast<const unsigned char*>(in.constData());
    size_t outLen = 0;
    // With a null output buffer this call only reports the room needed, 256 bytes for a 2048-bit
    // key. The padding takes at least 11 bytes, so such a key holds at most 245 bytes of UTF-8
    // text; longer text makes the encryption fail.
    if (c.EVP_PKEY_encrypt(ctx.get(), nullptr, &outLen, inData, static_cast<size_t>(in.size())) <= 0)
        return fail(opensslError(c, "encryption failed"));
    QByteArray out(static_cast<qsizetype>(outLen), Qt::Uninitialized);
    if (c.EVP_PKEY_encrypt(ctx.get(), reinterpret_cast<unsigned char*>(out.data()), &outLen, inData,
                         static_cast<size_t>(in.size())) <= 0) {
        return fail(opensslError(c, "data too large for key size"));
    }
    // The second call stores the length really written in outLen, so the buffer is cut to it
    // before the Base64 step.
    out.resize(static_cast<qsizetype>(outLen));
    return {true, QString::fromLatin1(out.toBase64()), {}};
}

}  // namespace velora
