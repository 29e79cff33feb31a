// The feed's detached Ed25519 signature and the feed's fields.
#include "shared/update/feed_update_util.h"

#include <gtest/gtest.h>

#include <openssl/evp.h>
#include <openssl/pem.h>

#include <variant>

using namespace velora;

namespace {

// A fresh key pair of `type` ("ED25519", "RSA" …) for signing in the test.
struct TestKey {
    // The RSA branch passes one more variadic argument, the modulus size. EVP_PKEY_Q_keygen reads
    // it back as a size_t, so the cast matters: a plain int would have the wrong type for the
    // variadic read. Ed25519 has a fixed size and takes none.
    explicit TestKey(const char* type) {
        key = std::string(type) == "RSA" ? EVP_PKEY_Q_keygen(nullptr, nullptr, type, size_t(2048))
                                         : EVP_PKEY_Q_keygen(nullptr, nullptr, type);
    }
    ~TestKey() { EVP_PKEY_free(key); }
    QString publicPem() const {
        BIO* bio = BIO_new(BIO_s_mem());
        PEM_write_bio_PUBKEY(bio, key);
        char* data = nullptr;
        const long size = BIO_get_mem_data(bio, &data);
        // The memory BIO owns these bytes and does not end them with a null, so they are copied by
        // length, and before BIO_free.
        const QString pem = QString::fromLatin1(data, size);
        BIO_free(bio);
        return pem;
    }
    QByteArray sign(const QByteArray& data) const {
        EVP_MD_CTX* ctx = EVP_MD_CTX_new();
        size_t size = 0;
        QByteArray signature;
        // The null digest lets one code path serve both key types: Ed25519 accepts no separate
        // digest, and RSA falls back to its default. The first EVP_DigestSign has no output buffer
        // and just reports the size needed. If either call fails, the signature stays empty.
        if (EVP_DigestSignInit(ctx, nullptr, nullptr, nullptr, key) == 1 &&
            EVP_DigestSign(ctx, nullptr, &size, reinterpret_cast<const unsigned char*>(data.constData()),
                           size_t(data.size())) == 1) {
            signature.resize(qsizetype(size));
            EVP_DigestSign(ctx, reinterpret_cast<unsigned char*>(signature.data()), &size,
                           reinterpret_cast<const unsigned char*>(data.constData()), size_t(data.size()));
        }
        EVP_MD_CTX_free(ctx);
        return signature;
    }
    EVP_PKEY* key = nullptr;
};

const QByteArray kFeed = R"({"version":"1.3.0","build":130,"url":"https://example.com/d","notes":"n"})";

TEST(FeedSignature, HoldsOnlyForTheExactBytesUnderTheConfiguredKey) {
    const TestKey signer("ED25519");
    const QByteArray signature = signer.sign(kFeed);
    ASSERT_EQ(signature.size(), 64);
    const QString pem = signer.publicPem();
    EXPECT_TRUE(FeedUpdateUtil::verifySignature(kFeed, signature.toBase64(), pem));
    EXPECT_TRUE(FeedUpdateUtil::verifySignature(kFeed, " " + signature.toBase64() + "\n", pem));

    // The first, middle and last bytes are tried. Flipping the lowest bit keeps the length, for
    // instance '{' (0x7B) becomes 'z' (0x7A), so a check of size alone would not notice.
    for (qsizetype at : {qsizetype(0), kFeed.size() / 2, kFeed.size() - 1}) {
        QByteArray changed = kFeed;
        changed[at] = char(changed[at] ^ 0x01);
        EXPECT_FALSE(FeedUpdateUtil::verifySignature(changed, signature.toBase64(), pem)) << "byte " << at;
    }
    EXPECT_FALSE(FeedUpdateUtil::verifySignature(kFeed + " ", signature.toBase64(), pem));
    QByteArray flipped = signature;
    // Still 64 bytes and valid Base64, so the refusal has to come from the cryptographic check.
    flipped[20] = char(flipped[20] ^ 0x40);
    EXPECT_FALSE(FeedUpdateUtil::verifySignature(kFeed, flipped.toBase64(), pem));
    EXPECT_FALSE(FeedUpdateUtil::verifySignature(kFeed, signature.left(63).toBase64(), pem));
    // The 128 hex digits are also valid Base64 characters and would decode to 96 bytes, so a
    // decoder that does not complain is not enough.
    EXPECT_FALSE(FeedUpdateUtil::verifySignature(kFeed, signature.toHex(), pem));
    EXPECT_FALSE(FeedUpdateUtil::verifySignature(kFeed, "", pem));

    // Another Ed25519 key, a key of another type, and no key at all.
    EXPECT_FALSE(FeedUpdateUtil::verifySignature(kFeed, signature.toBase64(), TestKey("ED25519").publicPem()));
    const TestKey rsa("RSA");
    // This signature does match its RSA key, which leaves the key type as the reason for refusing
    // it.
    EXPECT_FALSE(FeedUpdateUtil::verifySignature(kFeed, rsa.sign(kFeed).toBase64(), rsa.publicPem()));
    EXPECT_FALSE(FeedUpdateUtil::verifySignature(kFeed, signature.toBase64(), QStringLiteral(" ")));
}

TEST(FeedParsing, ReadsTheFieldsAndRefusesWrongTypes) {
    const auto parsed = FeedUpdateUtil::parseFeed(kFeed);
    ASSERT_TRUE(std::holds_alternative<UpdateFeed>(parsed));
    const UpdateFeed& feed = std::get<UpdateFeed>(parsed);
    EXPECT_EQ(feed.version, QStringLiteral("1.3.0"));
    EXPECT_EQ(feed.build, 130);
    EXPECT_EQ(feed.url, QStringLiteral("https://example.com/d"));
    EXPECT_EQ(feed.notes, QStringLiteral("n"));

    // In turn: not an object, no version, a version that is a number, a version part that is not
    // numeric, a build given as text and a url given as a number.
    for (const char* bad : {"[]", "{}", R"({"version":130})", R"({"version":"1.3.beta"})",
                            R"({"version":"1.3.0","build":"130"})", R"({"version":"1.3.0","url":1})"}) {
        SCOPED_TRACE(bad);
        // The variant holds a QString in place of the feed when parsing fails.
        EXPECT_TRUE(std::holds_alternative<QString>(FeedUpdateUtil::parseFeed(bad)));
    }
}

}  // namespace
