/*
 * Drives a development server over HTTP for tests of the account API. Requests go two ways: call()
 * sends REST requests under /api as a client would, while control() reaches the server's own
 * switches under /control to seed accounts, read SMS codes and set the clock. The sign-in helpers
 * build on both, so a test usually seeds an account first and then asks for its token. SetUp has
 * to succeed before any of them, as they all need the running server.
 */
#include "api_fixture.h"

#include "shared/utils/encrypt_util.h"

#include <QJsonDocument>

namespace velora::test {

void AccountApiTest::SetUp() {
    // A fatal failure here makes the test framework skip the test body, so no test runs against a
    // server that did not start.
    ASSERT_TRUE(server.start({QStringLiteral("--demo-password"), QString::fromLatin1(kDemoPassword)}))
        << "velora-devserver did not report listening";
    ASSERT_TRUE(control("/enterprise-codes", {{"code", kCode}, {"name", "Test"}, {"maxUserCount", 50}}).ok());
}

Answer AccountApiTest::call(const QByteArray& verb, const QString& path, const QByteArray& body, const QString& token) {
    HeaderList headers{{"Content-Type", "application/json"}, {"X-VELORA-VERSION", "1.0.0"}, {"X-VELORA-PLATFORM", "linux"}};
    // An empty token sends no Authorization header at all, which is how a signed-out client looks
    // to the server.
    if (!token.isEmpty()) headers.append({"Authorization", "Bearer " + token.toLatin1()});
    const HttpResult result = http.send(verb, server.apiUrl(QStringLiteral("/api") + path), body, headers);
    return {result.status, result.json()};
}

Answer AccountApiTest::post(const QString& path, const QJsonObject& body, const QString& token) {
    return call("POST", path, QJsonDocument(body).toJson(QJsonDocument::Compact), token);
}

Answer AccountApiTest::put(const QString& path, const QJsonObject& body, const QString& token) {
    return call("PUT", path, QJsonDocument(body).toJson(QJsonDocument::Compact), token);
}

Answer AccountApiTest::control(const QString& path, const QJsonObject& body) {
    const QString url = server.apiUrl(QStringLiteral("/control") + path);
    // The body picks the verb, so an empty object cannot be posted through this method.
    if (body.isEmpty()) {
        const HttpResult result = http.get(url);
        return {result.status, result.json()};
    }
    const HttpResult result = http.send("POST", url, QJsonDocument(body).toJson(QJsonDocument::Compact),
                                        {{"Content-Type", "application/json"}});
    return {result.status, result.json()};
}

QString AccountApiTest::encrypt(const QString& password) {
    // The key is fetched for each password and not kept, so a changed server key is picked up by
    // the next call.
    const QString key = get("/auth/public-key").object().value("publicKey").toString();
    const EncryptResult result = EncryptUtil::encryptByRsa(password, key);
    EXPECT_TRUE(result.ok) << result.error.toStdString();
    return result.value;
}

QString AccountApiTest::smsCode(const QString& phone) {
    const Answer sent = get(QStringLiteral("/captcha/sms?phone=") + phone);
    // The code must be requested first; the control call then reads what that request made the
    // server create.
    EXPECT_TRUE(sent.ok()) << sent.msg().toStdString();
    return control(QStringLiteral("/sms-code?phone=") + phone).object().value("code").toString();
}

void AccountApiTest::setClockOffset(qint64 ms) {
    // The failure leaves only this helper; the calling test goes on unless it checks for fatal
    // failures itself.
    ASSERT_TRUE(control("/clock", {{"offsetMs", static_cast<double>(ms)}}).ok());
}

void AccountApiTest::holdClock(qint64 atMs) {
    ASSERT_TRUE(control("/clock-hold", {{"atMs", static_cast<double>(atMs)}}).ok());
}

QString AccountApiTest::seedAccount(const QString& phone, const QString& password, const QString& code, const QString& role) {
    QJsonObject body{{"phone", phone}, {"password", password}};
    // The role is sent only along with a code; with an empty code the given role is ignored.
    if (!code.isEmpty()) {
        body.insert("enterpriseCode", code);
        body.insert("role", role);
    }
    const Answer seeded = control("/accounts", body);
    EXPECT_TRUE(seeded.ok()) << seeded.msg().toStdString();
    return seeded.object().value("imUserId").toString();
}

Answer AccountApiTest::loginPassword(const QString& principal, const QString& password) {
    return post("/customer/auth/app/login/password", {{"principal", principal}, {"password", encrypt(password)}});
}

QString AccountApiTest::tokenFor(const QString& principal, const QString& password) {
    const Answer answer = loginPassword(principal, password);
    EXPECT_TRUE(answer.ok()) << answer.msg().toStdString();
    return answer.object().value("token").toString();
}

}  // namespace velora::test
