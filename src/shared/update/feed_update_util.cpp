/*
 * Handles the signed update feed in two separate steps: verifySignature tests a signature over the
 * raw bytes, and parseFeed reads those bytes into an UpdateFeed. parseFeed checks no signature, so
 * callers must verify first and hand the same bytes to both. The OpenSSL functions are reached
 * through CryptoLibrary, and a library that is not available makes the verification false.
 */
#include "shared/update/feed_update_util.h"

#include "shared/update/app_update_util_rules.h"
#include "shared/utils/crypto_library.h"

#include <QJsonDocument>
#include <QJsonObject>


#include <cmath>
#include <memory>

namespace velora {

namespace {
constexpr qsizetype kSignatureSize = 64;

// Used only once the library is loaded.
struct KeyFree {
    // unique_ptr skips its deleter for null, so the library is needed here only for a key that it
    // made itself.
    void operator()(EVP_PKEY* key) const { CryptoLibrary::get()->EVP_PKEY_free(key); }
};
struct ContextFree {
    void operator()(EVP_MD_CTX* ctx) const { CryptoLibrary::get()->EVP_MD_CTX_free(ctx); }
};
using KeyPtr = std::unique_ptr<EVP_PKEY, KeyFree>;

KeyPtr readEd25519Key(const CryptoLibrary& c, const QString& pem) {
    const QByteArray bytes = pem.toLatin1();
    // The memory BIO reads the bytes in place, so the array must outlive it. It is freed before
    // the key is judged, so no return below leaks it.
    BIO* bio = c.BIO_new_mem_buf(bytes.constData(), static_cast<int>(bytes.size()));
    if (!bio) return nullptr;
    KeyPtr key(c.PEM_read_bio_PUBKEY(bio, nullptr, nullptr, nullptr));
    c.BIO_free(bio);
    // A PEM with an RSA key, for example, parses well and is turned away only by this type test.
    if (!key || c.EVP_PKEY_get_base_id(key.get()) != EVP_PKEY_ED25519) return nullptr;
    return key;
}

// With required set, a missing or null value falls through to the type test and is reported as not
// a text.
std::optional<QString> readText(const QJsonObject& object, const char* key, bool required, QString* out) {
    const QJsonValue value = object.value(QLatin1String(key));
    if ((value.isUndefined() || value.isNull()) && !required) return std::nullopt;
    if (!value.isString()) return QStringLiteral("\"%1\" is not a text").arg(QLatin1String(key));
    *out = value.toString();
    return std::nullopt;
}
}  // namespace

bool FeedUpdateUtil::verifySignature(const QByteArray& feed, const QByteArray& signatureText,
                                     const QString& publicKeyPem) {
    // Strict decoding refuses stray characters that the default would skip. That includes line
    // breaks, so the text is trimmed first. A signature of 64 bytes takes 88 Base64 characters
    // with padding.
    const auto decoded =
        QByteArray::fromBase64Encoding(signatureText.trimmed(), QByteArray::AbortOnBase64DecodingErrors);
    if (!decoded || decoded.decoded.size() != kSignatureSize) return false;
    const CryptoLibrary* crypto = CryptoLibrary::get();
    if (!crypto) return false;
    const CryptoLibrary& c = *crypto;
    const KeyPtr key = readEd25519Key(c, publicKeyPem);
    if (!key) return false;
    std::unique_ptr<EVP_MD_CTX, ContextFree> ctx(c.EVP_MD_CTX_new());
    // No digest is named because Ed25519 does its own hashing; it also needs the whole message in
    // one EVP_DigestVerify call, without update steps.
    if (!ctx || c.EVP_DigestVerifyInit(ctx.get(), nullptr, nullptr, nullptr, key.get()) != 1) return false;
    // Only 1 means a match; 0 and negative results are mismatches or errors, so the value must not
    // be used as a plain truth value.
    return c.EVP_DigestVerify(ctx.get(), reinterpret_cast<const unsigned char*>(decoded.decoded.constData()),
                            static_cast<size_t>(decoded.decoded.size()),
                            reinterpret_cast<const unsigned char*>(feed.constData()),
                            static_cast<size_t>(feed.size())) == 1;
}

std::variant<UpdateFeed, QString> FeedUpdateUtil::parseFeed(const QByteArray& feed) {
    QJsonParseError parseError{};
    const QJsonDocument json = QJsonDocument::fromJson(feed, &parseError);
    if (parseError.error != QJsonParseError::NoError) return parseError.errorString();
    if (!json.isObject()) return QStringLiteral("the feed is not a JSON object");
    const QJsonObject root = json.object();
    UpdateFeed result;
    if (auto error = readText(root, "version", true, &result.version)) return *error;
    // The comparison serves as a format test: what counts is whether there is an order at all, not
    // which. "1.2.0" passes, "1.2-rc" does not.
    if (!AppUpdateRules::compareVersion(result.version, QStringLiteral("0"))) return QStringLiteral("\"version\" is not a version");
    if (auto error = readText(root, "url", false, &result.url)) return *error;
    if (auto error = readText(root, "notes", false, &result.notes)) return *error;
    if (auto error = readText(root, "published", false, &result.published)) return *error;
    const QJsonValue build = root.value(QLatin1String("build"));
    // An absent or null build stays 0. Otherwise 42.0 is taken as 42 and 42.5 refused, and the
    // bound keeps the number where a double is exact.
    if (!build.isUndefined() && !build.isNull()) {
        const double number = build.toDouble();
        if (!build.isDouble() || std::trunc(number) != number || std::abs(number) > 9.0e15)
            return QStringLiteral("\"build\" is not an integer");
        result.build = static_cast<qint64>(number);
    }
    return result;
}

}  // namespace velora
