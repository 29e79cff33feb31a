#include "shared/utils/encrypt_util.h"

#include <gtest/gtest.h>

#include <QRegularExpression>

#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/rsa.h>

#include <memory>

using namespace velora;

namespace {
struct KeyPair {
    std::unique_ptr<EVP_PKEY, decltype(&EVP_PKEY_free)> key{nullptr, &EVP_PKEY_free};

    KeyPair() { key.reset(EVP_RSA_gen(2048)); }

    QString publicPem(bool pkcs1) const {
        std::unique_ptr<BIO, decltype(&BIO_free)> bio(BIO_new(BIO_s_mem()), &BIO_free);
        if (pkcs1) {
            // PKCS#1 "RSA PUBLIC KEY" through the encoder.
            PEM_write_bio_PUBKEY(bio.get(), key.get());
            char* data = nullptr;
            const long n = BIO_get_mem_data(bio.get(), &data);
            QString spki = QString::fromLatin1(data, n);
            return toPkcs1(spki);
        }
        PEM_write_bio_PUBKEY(bio.get(), key.get());
        char* data = nullptr;
        const long n = BIO_get_mem_data(bio.get(), &data);
        return QString::fromLatin1(data, n);
    }

    static QString toPkcs1(const QString& spkiPem) {
        // The SubjectPublicKeyInfo of an RSA-2048 key carries the PKCS#1 key after a 24-byte header.
        QString body = spkiPem;
        body.remove(QRegularExpression(QStringLiteral("-----[A-Z ]+-----"))).remove(QLatin1Char('\n'));
        const QByteArray der = QByteArray::fromBase64(body.toLatin1()).mid(24);
        QString b64 = QString::fromLatin1(der.toBase64());
        QString out = QStringLiteral("-----BEGIN RSA PUBLIC KEY-----\r\n");
        for (int i = 0; i < b64.size(); i += 64) out += b64.mid(i, 64) + QStringLiteral("\r\n");
        return out + QStringLiteral("-----END RSA PUBLIC KEY-----\r\n");
    }

    QByteArray decrypt(const QString& base64) const {
        const QByteArray cipher = QByteArray::fromBase64(base64.toLatin1());
        std::unique_ptr<EVP_PKEY_CTX, decltype(&EVP_PKEY_CTX_free)> ctx(EVP_PKEY_CTX_new(key.get(), nullptr),
                                                                         &EVP_PKEY_CTX_free);
        EVP_PKEY_decrypt_init(ctx.get());
        EVP_PKEY_CTX_set_rsa_padding(ctx.get(), RSA_PKCS1_PADDING);
        size_t len = 0;
        const auto* in = reinterpret_cast<const unsigned char*>(cipher.constData());
        if (EVP_PKEY_decrypt(ctx.get(), nullptr, &len, in, cipher.size()) <= 0) return {};
        QByteArray out(static_cast<int>(len), '\0');
        if (EVP_PKEY_decrypt(ctx.get(), reinterpret_cast<unsigned char*>(out.data()), &len, in, cipher.size()) <= 0)
            return {};
        out.resize(static_cast<int>(len));
        return out;
    }
};
}  // namespace

TEST(EncryptUtil, RsaRoundTripsWithThePrivateKeyInBothPemForms) {
    KeyPair pair;
    for (bool pkcs1 : {false, true}) {
        const QString pem = pair.publicPem(pkcs1);
        const EncryptResult a = EncryptUtil::encryptByRsa(QStringLiteral("Secret密码123"), pem);
        const EncryptResult b = EncryptUtil::encryptByRsa(QStringLiteral("Secret密码123"), pem);
        ASSERT_TRUE(a.ok) << a.error.toStdString();
        ASSERT_TRUE(b.ok);
        EXPECT_NE(a.value, b.value);  // random padding
        EXPECT_EQ(pair.decrypt(a.value), QStringLiteral("Secret密码123").toUtf8());
    }
}

TEST(EncryptUtil, RsaFailuresCarryThePrefix) {
    KeyPair pair;
    const QString tooLong(300, QLatin1Char('x'));
    const struct {
        QString plain;
        QString pem;
    } rows[] = {
        {QStringLiteral("a"), QString()},
        {QStringLiteral("a"), QStringLiteral("-----BEGIN PRIVATE KEY-----\nAAAA\n-----END PRIVATE KEY-----\n")},
        {QStringLiteral("a"), QStringLiteral("-----BEGIN PUBLIC KEY-----\nnot base64\n-----END PUBLIC KEY-----\n")},
        {tooLong, pair.publicPem(false)},
    };
    for (const auto& r : rows) {
        const EncryptResult res = EncryptUtil::encryptByRsa(r.plain, r.pem);
        EXPECT_FALSE(res.ok);
        EXPECT_TRUE(res.error.startsWith(QStringLiteral("RSA 加密失败: "))) << res.error.toStdString();
    }
}

TEST(EncryptUtil, Sha256IsLowerHex) {
    EXPECT_EQ(EncryptUtil::sha256(QString()),
              QStringLiteral("e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855"));
    const QString d = EncryptUtil::sha256(QStringLiteral("密码"));
    EXPECT_EQ(d.size(), 64);
    EXPECT_TRUE(QRegularExpression(QStringLiteral("^[0-9a-f]{64}$")).match(d).hasMatch());
}
