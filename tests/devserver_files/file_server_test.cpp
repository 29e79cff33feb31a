// The file server on the API port and the control API's guard.
#include "dev_server_fixture.h"

#include <QJsonDocument>
#include <QJsonArray>
#include <QRegularExpression>
#include <QUrlQuery>

namespace velora::test {
namespace {

// Checks the upload side of the API port: who is given a signed upload address, what that address
// contains, which size limit it carries, and under which host name control calls are answered.
// Valid uploads go through the fixture's requestUpload with the token from its set-up, while
// requests meant to be refused are put together by hand, so that a header or body can be wrong.
// Refusals are reported in the JSON envelope, not in the HTTP status: the first test expects
// status 200 together with code 401.
TEST_F(DevServerTest, FileServerRefusesMissingOrUnknownTokensInsideHttp200) {
    for (const QString& bearer : {QString(), QStringLiteral("not-a-token")}) {
        SCOPED_TRACE(bearer.toStdString());
        HeaderList headers{{"Content-Type", "application/json"}};
        // The empty entry leaves the Authorization header out, so both a missing token and an
        // unknown one are covered.
        if (!bearer.isEmpty()) headers.append({"Authorization", "Bearer " + bearer.toLatin1()});
        const HttpResult files = http.send("POST", server.apiUrl("/file/files"), R"({"type":"generic","ext":"png"})", headers);
        EXPECT_EQ(files.status, 200);
        EXPECT_EQ(files.json().value("code").toInt(), 401);
        EXPECT_FALSE(files.json().value("success").toBool());
        const HttpResult types = http.get(server.apiUrl("/file/file-types"), headers);
        EXPECT_EQ(types.json().value("code").toInt(), 401);
    }
}

TEST_F(DevServerTest, FileServerHandsOutOneSignedKeyPerUploadOnTheBucketHost) {
    // The upper-case extension is deliberate: the pattern below accepts only ".mp4", so the server
    // has to lower it.
    const Upload video = requestUpload("video", "MP4");
    const QUrl url(video.uploadUrl);
    EXPECT_EQ(url.scheme(), "http");
    EXPECT_EQ(url.host(), "localhost");
    EXPECT_EQ(url.port(), server.contentPort());
    EXPECT_TRUE(QRegularExpression("^[0-9a-f]{32}\\.mp4$").match(video.key()).hasMatch()) << video.key().toStdString();
    const QUrlQuery query(url);
    EXPECT_EQ(query.queryItemValue("max"), "1073741824");
    EXPECT_FALSE(query.queryItemValue("exp").isEmpty());
    EXPECT_FALSE(query.queryItemValue("sig").isEmpty());
    // The access address is the upload address up to the "?", so it carries neither the limit nor
    // the expiry and signature.
    EXPECT_EQ(video.accessUrl, video.uploadUrl.left(video.uploadUrl.indexOf('?')));

    // A fresh key every time; an extension that is not short and alphanumeric is left out.
    EXPECT_NE(requestUpload("video", "mp4").key(), requestUpload("video", "mp4").key());
    // Such an extension does not refuse the upload; the key is then just the 32 hex digits, and no
    // part of the given text gets into it. The last entry is purely alphanumeric and fails on its
    // length alone.
    for (const QString& ext : {QStringLiteral(""), QStringLiteral("../../etc"), QStringLiteral("a/b"), QStringLiteral("toolongextension")}) {
        EXPECT_TRUE(QRegularExpression("^[0-9a-f]{32}$").match(requestUpload("generic", ext).key()).hasMatch())
            << ext.toStdString();
    }
}

TEST_F(DevServerTest, FileServerRefusesUnknownKindsAndBadBodies) {
    const QString url = server.apiUrl("/file/files");
    const HeaderList headers{{"Content-Type", "application/json"}, {"Authorization", "Bearer " + token.toLatin1()}};
    // In order: an unknown kind, no kind, an extension that is a number, an array in place of an
    // object, and broken JSON.
    for (const QByteArray& body : {QByteArray(R"({"type":"exe","ext":"exe"})"), QByteArray(R"({"ext":"png"})"),
                                   QByteArray(R"({"type":"generic","ext":7})"), QByteArray("[1,2]"), QByteArray("{oops")}) {
        const QJsonObject answer = http.send("POST", url, body, headers).json();
        EXPECT_FALSE(answer.value("success").toBool()) << body.constData();
        // Needed besides the check of `success`: a reply that is no JSON object would read as
        // success false too, but its code would be 0.
        EXPECT_NE(answer.value("code").toInt(), 0) << body.constData();
    }
}

TEST_F(DevServerTest, FileTypesAnswerTheSizeLimits) {
    const HttpResult answer = http.get(server.apiUrl("/file/file-types"), {{"Authorization", "Bearer " + token.toLatin1()}});
    QMap<QString, qint64> limits;
    // JSON numbers are doubles, which hold whole numbers of this size exactly. A kind missing from
    // the answer reads as 0 below and fails.
    for (const QJsonValue item : answer.json().value("data").toArray())
        limits.insert(item["key"].toString(), static_cast<qint64>(item["maxSizeBytes"].toDouble()));
    EXPECT_EQ(limits.value("generic"), 1073741824);
    EXPECT_EQ(limits.value("image"), 20971520);
    // The signed limit of an upload is its kind's limit.
    EXPECT_EQ(QUrlQuery(QUrl(requestUpload("image", "jpg").uploadUrl)).queryItemValue("max"), "20971520");
}

TEST_F(DevServerTest, ControlApiAnswersOnlyUnderALoopbackHostName) {
    const QByteArray body = R"({"accountId":"10002"})";
    // Writes the request by hand because only the Host text may differ: the connection goes to the
    // same local port in both cases.
    auto request = [&](const QByteArray& host) {
        return rawExchange(server.apiPort(), "POST /control/token HTTP/1.1\r\nHost: " + host +
                                                 "\r\nContent-Type: application/json\r\nContent-Length: " +
                                                 QByteArray::number(body.size()) + "\r\nConnection: close\r\n\r\n" + body);
    };
    // The refusal is again read from the envelope's code. The matching request below differs only
    // in its host and gets a token, so the host name must be the cause.
    const RawResponse foreign = request("attacker.example:" + QByteArray::number(server.apiPort()));
    EXPECT_EQ(QJsonDocument::fromJson(foreign.body).object().value("code").toInt(), 403);
    const RawResponse local = request("127.0.0.1:" + QByteArray::number(server.apiPort()));
    EXPECT_FALSE(QJsonDocument::fromJson(local.body).object()[QStringLiteral("data")][QStringLiteral("token")].toString().isEmpty());
}

}  // namespace
}  // namespace velora::test
