/*
 * Handles account passwords in transit and at rest. PasswordKeyPair decrypts what clients
 * encrypted with its public half, and the resulting plain text is then judged by
 * isAcceptablePassword or handed to PasswordHash. make() and verify() share one derivation and one
 * text format that carries its own iteration count and salt, so a stored hash can be checked
 * without other settings. Failures come back as none, false or an empty text.
 */
#include "devserver/server/auth_crypto.h"

#include "devserver/server/secure_random.h"

#include <QStringList>

#include <openssl/bio.h>
#include <openssl/crypto.h>
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/rsa.h>

#include <memory>

namespace velora::devserver {

namespace {
// A larger key means longer ciphertexts, which must still fit kMaxCipherText: 4096 bits give 512
// bytes or 684 Base64 characters, but 8192 bits give 1368 and would be refused.
constexpr int kKeyBits = 2048;
// Written into each new hash, so a change leaves older hashes verifiable. Keep it within the range
// verify() accepts.
constexpr int kIterations = 120000;
constexpr int kSaltBytes = 16;
// verify() refuses a stored hash of another length, so changing this invalidates the existing
// ones. The salt length has no such tie.
constexpr int kHashBytes = 32;
// A Base64 ciphertext of a 2048-bit key is 344 characters; anything much
// longer is not ours.
constexpr int kMaxCipherText = 1024;

struct BioFree {
    void operator()(BIO* b) const { BIO_free(b); }
};
struct PkeyCtxFree {
    void operator()(EVP_PKEY_CTX* c) const { EVP_PKEY_CTX_free(c); }
};

// Lengths are passed explicitly, so a zero byte inside the password or salt does not cut it short.
std::optional<QByteArray> derive(const QByteArray& password, const QByteArray& salt, int iterations) {
    QByteArray out(kHashBytes, '\0');
    if (PKCS5_PBKDF2_HMAC(password.constData(), static_cast<int>(password.size()),
                          reinterpret_cast<const unsigned char*>(salt.constData()), static_cast<int>(salt.size()),
                          iterations, EVP_sha256(), kHashBytes, reinterpret_cast<unsigned char*>(out.data())) != 1)
        return std::nullopt;
    return out;
}
}  // namespace

PasswordKeyPair::~PasswordKeyPair() { EVP_PKEY_free(key_); }

// The new key and its PEM text are completed before the old pair is touched, so a failure leaves
// the previous pair in use.
bool PasswordKeyPair::generate() {
    EVP_PKEY* fresh = EVP_RSA_gen(kKeyBits);
    if (!fresh) return false;
    std::unique_ptr<BIO, BioFree> bio(BIO_new(BIO_s_mem()));
    if (!bio || PEM_write_bio_PUBKEY(bio.get(), fresh) != 1) {
        EVP_PKEY_free(fresh);
        return false;
    }
    char* data = nullptr;
    const long size = BIO_get_mem_data(bio.get(), &data);
    EVP_PKEY_free(key_);
    key_ = fresh;
    // data points into the buffer owned by bio and has no terminator, so the text is copied by
    // size while bio is still alive.
    publicPem_ = QString::fromLatin1(data, static_cast<qsizetype>(size));
    return true;
}

std::optional<QString> PasswordKeyPair::decrypt(const QString& base64) const {
    if (!key_ || base64.isEmpty() || base64.size() > kMaxCipherText) return std::nullopt;
    // Decoding stops at the first bad character instead of skipping it, so damaged text is refused
    // before any RSA work.
    const auto decoded = QByteArray::fromBase64Encoding(base64.trimmed().toLatin1(), QByteArray::AbortOnBase64DecodingErrors);
    if (!decoded || (*decoded).isEmpty()) return std::nullopt;
    const QByteArray& cipher = *decoded;
    std::unique_ptr<EVP_PKEY_CTX, PkeyCtxFree> ctx(EVP_PKEY_CTX_new(key_, nullptr));
    if (!ctx || EVP_PKEY_decrypt_init(ctx.get()) <= 0 || EVP_PKEY_CTX_set_rsa_padding(ctx.get(), RSA_PKCS1_PADDING) <= 0)
        return std::nullopt;
    const auto* in = reinterpret_cast<const unsigned char*>(cipher.constData());
    size_t length = 0;
    // With no output buffer this call only reports the largest possible size, 256 bytes for a
    // 2048-bit key. The second call writes the text and sets length to its real size, hence the
    // resize afterwards.
    if (EVP_PKEY_decrypt(ctx.get(), nullptr, &length, in, static_cast<size_t>(cipher.size())) <= 0) return std::nullopt;
    QByteArray plain(static_cast<qsizetype>(length), '\0');
    if (EVP_PKEY_decrypt(ctx.get(), reinterpret_cast<unsigned char*>(plain.data()), &length, in,
                         static_cast<size_t>(cipher.size())) <= 0)
        return std::nullopt;
    plain.resize(static_cast<qsizetype>(length));
    const QString text = QString::fromUtf8(plain);
    // The text already has its own copy, so wiping the decrypted bytes does not change the result.
    OPENSSL_cleanse(plain.data(), static_cast<size_t>(plain.size()));
    return text;
}

QString PasswordHash::make(const QString& password) {
    const QByteArray salt = secureRandomBytes(kSaltBytes);
    // Callers must check for the empty result: stored as it is, it would mean an account without a
    // password.
    if (salt.isEmpty()) return {};
    const auto hash = derive(password.toUtf8(), salt, kIterations);
    if (!hash) return {};
    return QStringLiteral("pbkdf2-sha256$%1$%2$%3")
        .arg(kIterations)
        .arg(QString::fromLatin1(salt.toBase64()), QString::fromLatin1(hash->toBase64()));
}

bool PasswordHash::verify(const QString& password, const QString& stored) {
    const QStringList parts = stored.split(QLatin1Char('$'));
    // The Base64 alphabet has no "$", so a well-formed text splits into exactly four parts.
    if (parts.size() != 4 || parts[0] != QLatin1String("pbkdf2-sha256")) return false;
    bool ok = false;
    const int iterations = parts[1].toInt(&ok);
    // Bounds the work one stored text can ask for; the 120000 written by make() lies well inside.
    if (!ok || iterations < 1000 || iterations > 10'000'000) return false;
    const QByteArray salt = QByteArray::fromBase64(parts[2].toLatin1());
    const QByteArray expected = QByteArray::fromBase64(parts[3].toLatin1());
    // The length must be settled here, since the comparison below reads kHashBytes from both
    // buffers.
    if (salt.isEmpty() || expected.size() != kHashBytes) return false;
    const auto actual = derive(password.toUtf8(), salt, iterations);
    return actual && CRYPTO_memcmp(actual->constData(), expected.constData(), kHashBytes) == 0;
}

bool isAcceptablePassword(const QString& password) {
    // The size counts UTF-16 units. Other characters are allowed but count as neither letter nor
    // digit: "abcdefg1" passes, "1234567é" does not.
    if (password.size() < 8 || password.size() > 32) return false;
    bool letter = false;
    bool digit = false;
    for (const QChar c : password) {
        const char16_t u = c.unicode();
        letter = letter || (u >= u'a' && u <= u'z') || (u >= u'A' && u <= u'Z');
        digit = digit || (u >= u'0' && u <= u'9');
    }
    return letter && digit;
}

}  // namespace velora::devserver
