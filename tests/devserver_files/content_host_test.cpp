// The content host: downloads with ranges, the fixed pages, the version file
// and the signed update feed.
#include "dev_server_fixture.h"

#include <QJsonDocument>

#include <openssl/evp.h>
#include <openssl/pem.h>

namespace velora::test {
namespace {

// Ed25519 check of a detached signature against a SubjectPublicKeyInfo PEM.
bool verifyEd25519(const QString& publicKeyPem, const QByteArray& data, const QByteArray& signature) {
    // The BIO reads straight from this array without copying it, so `pem` has to live until the
    // key has been parsed.
    const QByteArray pem = publicKeyPem.toLatin1();
    BIO* bio = BIO_new_mem_buf(pem.constData(), static_cast<int>(pem.size()));
    // The parsed key does not depend on the BIO, which can be freed at once. Text that is no
    // public key gives null and thus false, the same answer as for a wrong signature; the tests
    // therefore expect a true result first, before they rely on a false one.
    EVP_PKEY* key = PEM_read_bio_PUBKEY(bio, nullptr, nullptr, nullptr);
    BIO_free(bio);
    if (!key) return false;
    EVP_MD_CTX* ctx = EVP_MD_CTX_new();
    // No digest is named because Ed25519 does its own hashing, and the data goes in as one piece
    // because OpenSSL offers no piecewise update for it. Success is exactly 1: errors may be
    // negative, which would count as true without the comparison.
    const bool ok = EVP_DigestVerifyInit(ctx, nullptr, nullptr, nullptr, key) == 1 &&
                    EVP_DigestVerify(ctx, reinterpret_cast<const unsigned char*>(signature.constData()),
                                     static_cast<size_t>(signature.size()),
                                     reinterpret_cast<const unsigned char*>(data.constData()),
                                     static_cast<size_t>(data.size())) == 1;
    EVP_MD_CTX_free(ctx);
    EVP_PKEY_free(key);
    return ok;
}

// Uploads 1000 known bytes once and then fetches them with one Range header after another,
// comparing status, headers and the exact slice of the body.
TEST_F(DevServerTest, DownloadsHonourRanges) {
    QByteArray content(1000, '\0');
    // Neighbouring bytes differ and the pattern repeats only after 256 bytes, so a slice that
    // starts one byte off is noticed: byte 10 is 73, byte 11 is 80.
    for (int i = 0; i < content.size(); ++i) content[i] = static_cast<char>(i * 7 + 3);
    const Upload upload = requestUpload("video", "mp4");
    ASSERT_EQ(http.send("PUT", upload.uploadUrl, content).status, 200);
    const QString url = upload.downloadUrl(server.contentPort());

    struct Case {
        QByteArray range;
        int status;
        QByteArray contentRange;
        qint64 first;
        qint64 length;
    };
    // With 1000 bytes the last index is 999. "bytes=-5" means the last five, so it starts at 1000
    // - 5 = 995; an end of 5000 is cut to 999; a start of 1000 lies behind the last byte and gives
    // 416 with only the total size. The last three rows are answered as if no range had been asked
    // for.
    const std::vector<Case> cases{
        {"", 200, "", 0, 1000},
        {"bytes=10-19", 206, "bytes 10-19/1000", 10, 10},
        {"bytes=990-", 206, "bytes 990-999/1000", 990, 10},
        {"bytes=-5", 206, "bytes 995-999/1000", 995, 5},
        {"bytes=995-5000", 206, "bytes 995-999/1000", 995, 5},
        {"bytes=-5000", 206, "bytes 0-999/1000", 0, 1000},
        {"bytes=1000-", 416, "bytes */1000", 0, 0},
        {"bytes=0-1,5-6", 200, "", 0, 1000},  // several ranges: the whole body
        {"bytes=9-3", 200, "", 0, 1000},      // malformed: ignored
        {"items=0-1", 200, "", 0, 1000},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.range.constData());
        HeaderList headers;
        // The first row sends no Range header at all, rather than one with an empty value.
        if (!c.range.isEmpty()) headers.append({"Range", c.range});
        const HttpResult got = http.get(url, headers);
        EXPECT_EQ(got.status, c.status);
        EXPECT_EQ(got.header("Content-Range"), c.contentRange);
        EXPECT_EQ(got.header("Content-Length").toLongLong(), c.length);
        // A 416 is checked only for its status, its Content-Range and a length of 0, as it has no
        // slice to compare.
        if (c.status != 416) {
            EXPECT_EQ(got.body, content.mid(c.first, c.length));
            EXPECT_EQ(got.header("Content-Type"), "video/mp4");
        }
    }

    // HEAD must state the length that a GET would deliver.
    const HttpResult head = http.send("HEAD", url);
    EXPECT_EQ(head.status, 200);
    EXPECT_EQ(head.header("Content-Length"), "1000");
    EXPECT_EQ(head.header("Accept-Ranges"), "bytes");
    // One path has the form of a real key but no upload behind it, the other is no key at all;
    // both must look equally absent.
    EXPECT_EQ(http.get(server.contentUrl("/0123456789abcdef0123456789abcdef.mp4")).status, 404);
    EXPECT_EQ(http.get(server.contentUrl("/incoming")).status, 404);
}

TEST_F(DevServerTest, ServesThePagesAndTheVersionFileAsSet) {
    for (const char* page : {"/agreement", "/privacy"}) {
        const HttpResult got = http.get(server.contentUrl(page));
        EXPECT_EQ(got.status, 200) << page;
        EXPECT_TRUE(got.header("Content-Type").startsWith("text/html")) << page;
        EXPECT_TRUE(got.body.contains("<html")) << page;
    }

    // Must run before the first control call below, which creates the file.
    EXPECT_EQ(http.get(server.contentUrl("/app/version.json")).status, 404);
    // The keys are not in alphabetical order, so a server that parsed this and wrote it out again
    // with Qt's sorted JSON objects would fail the byte comparison below.
    const QByteArray version =
        R"({"forceUpdate":false,"updateLog":"修复问题","promptCooldownHours":1.5,)"
        R"("android":{"versionName":"1.2.0","versionCode":120,"url":"http://127.0.0.1/download"}})";
    const HeaderList json{{"Content-Type", "application/json"}};
    EXPECT_TRUE(http.send("POST", server.apiUrl("/control/version-file"), version, json).json().value("success").toBool());
    // Valid JSON, but not an object. The fetch that follows also shows that this refused call did
    // not replace the version set just before.
    EXPECT_FALSE(http.send("POST", server.apiUrl("/control/version-file"), "[1]", json).json().value("success").toBool());
    const HttpResult got = http.get(server.contentUrl("/app/version.json"));
    EXPECT_EQ(got.status, 200);
    EXPECT_EQ(got.body, version);  // plain JSON, byte for byte, no envelope
    EXPECT_EQ(got.header("Content-Type"), "application/json");
}

// Follows one feed from the control call to the client's check: the bytes are served as posted,
// the signature fits the published key, and feed, key and signature are still valid in a second
// process on the same data.
TEST_F(DevServerTest, SignedFeedVerifiesWithThePublicKeyAndSurvivesARestart) {
    EXPECT_EQ(http.get(server.contentUrl("/feed.json")).status, 404);
    const QByteArray feed =
        R"({"version":"1.2.0","build":120,"url":"http://127.0.0.1/download","notes":"新版本","published":"2024-05-01T08:00:00Z"})";
    ASSERT_TRUE(http.send("POST", server.apiUrl("/control/feed"), feed, {{"Content-Type", "application/json"}})
                    .json().value("success").toBool());

    const QString publicKey = server.feedKeyPem();
    ASSERT_TRUE(publicKey.startsWith("-----BEGIN PUBLIC KEY-----\n")) << publicKey.toStdString();
    // The key is available in two ways, from the server process and through the control API, and
    // both have to give the same text.
    EXPECT_EQ(http.get(server.apiUrl("/control/feed-key")).json()[QStringLiteral("data")][QStringLiteral("publicKeyPem")].toString(), publicKey);

    const HttpResult served = http.get(server.contentUrl("/feed.json"));
    // The signature is served as base64 text and must be decoded before use; an Ed25519 signature
    // is 64 bytes long.
    const QByteArray signature = QByteArray::fromBase64(http.get(server.contentUrl("/feed.json.sig")).body);
    EXPECT_EQ(served.body, feed);
    EXPECT_EQ(signature.size(), 64);
    EXPECT_TRUE(verifyEd25519(publicKey, served.body, signature));
    // Flips a single bit in the first, the middle and the last byte, so a signature that covered
    // only part of the feed would be found out.
    for (qsizetype at : {qsizetype(0), served.body.size() / 2, served.body.size() - 1}) {
        QByteArray changed = served.body;
        changed[at] = static_cast<char>(changed[at] ^ 0x01);
        EXPECT_FALSE(verifyEd25519(publicKey, changed, signature)) << "byte " << at;
    }
    QByteArray badSignature = signature;
    badSignature[10] = static_cast<char>(badSignature[10] ^ 0x80);
    EXPECT_FALSE(verifyEd25519(publicKey, served.body, badSignature));

    // The key belongs to the data folder: a client built with it keeps working.
    server.stop();
    DevServerProcess again(server.dataDir());
    ASSERT_TRUE(again.start());
    EXPECT_EQ(again.feedKeyPem(), publicKey);
    // The feed is not posted again, so this answer can only come from what the first process left
    // in the folder.
    const QByteArray servedAgain = http.get(again.contentUrl("/feed.json")).body;
    EXPECT_EQ(servedAgain, feed);
    // Uses the key read from the first process, as a client would that had it built in before the
    // restart.
    EXPECT_TRUE(verifyEd25519(publicKey, servedAgain,
                              QByteArray::fromBase64(http.get(again.contentUrl("/feed.json.sig")).body)));
}

}  // namespace
}  // namespace velora::test
