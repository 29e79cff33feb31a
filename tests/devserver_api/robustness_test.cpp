// Bad input on every route: malformed JSON, wrong types, deep nesting,
// random bytes, oversized bodies. The server answers with an error envelope
// and keeps serving.
#include "api_fixture.h"

#include "devserver/server/account_rest.h"

#include <QJsonDocument>
#include <QRandomGenerator>

namespace velora::test {
namespace {

// Sends a fixed set of broken bodies to a table of routes and checks that each call gets a JSON
// envelope back. Routes lists the calls, badBodies builds the payloads with the help of
// wrongTypes, and the test at the end combines them all. The flag readsBody decides how strict the
// check is: with it the envelope must report failure, without it an envelope with a code is
// enough. Afterwards the seeded account must still have its session, nickname and password.
struct Route {
    QByteArray verb;
    QString path;      // below /api, or a /control route
    bool readsBody;    // a bad body must be refused
};

// Some GET routes are marked true although they take no body: their path or query is bad in
// itself, such as page=-1, so they must be refused whatever is sent along. Routes marked false may
// answer with success or an error.
QList<Route> routes() {
    return {
        {"POST", "/customer/auth/app/login/password", true},
        {"POST", "/customer/auth/app/login/sms", true},
        {"POST", "/customer/auth/app/register", true},
        {"POST", "/customer/auth/password/reset", true},
        {"POST", "/chat/enterprise-code/bind", true},
        {"POST", "/customer/auth/password", true},
        {"POST", "/customer/auth/password/change", true},
        {"POST", "/chat/push/batch", true},
        {"POST", "/chat/friend/list", true},
        {"PUT", "/customer/profile/nickname", true},
        {"PUT", "/customer/profile/username", true},
        {"PUT", "/customer/profile/gender", true},
        {"PUT", "/customer/profile/phone", true},
        {"PUT", "/chat/enterprise-code/current/users/role", true},
        {"PUT", "/chat/enterprise-code/current/users/1/role", true},
        {"GET", "/auth/public-key", false},
        {"GET", "/customer/auth/app/account/check?principal=%00%ff", false},
        {"GET", "/app/user/exists/%27%3Bdrop%00", false},
        {"GET", "/captcha/sms?phone=1%27%20OR%201=1", true},
        {"POST", "/chat/user-sig", false},
        {"GET", "/customer/auth/current", false},
        {"GET", "/customer/profile/current", false},
        {"GET", "/customer/user/search?keyword=%25", false},
        {"GET", "/chat/enterprise-code/current", false},
        {"GET", "/chat/enterprise-code/current/managers", false},
        {"GET", "/chat/enterprise-code/current/users?page=-1&size=99999999999", true},
        {"GET", "/customer/notice/version", false},
        {"GET", "/customer/notice/entry", false},
        {"GET", "/customer/notice/1%20OR%201", true},
        {"POST", "/control/enterprise-codes", true},
        {"POST", "/control/accounts", true},
        {"POST", "/control/notices", true},
        {"POST", "/control/messages", true},
        {"POST", "/control/kick", true},
        {"POST", "/control/user-sig-expiry", true},
        {"POST", "/control/avatar", true},
        {"POST", "/control/group-mute", true},
        {"POST", "/control/seed", true},
        {"GET", "/control/sms-code?phone=x", true},
        {"GET", "/control/state", false},
    };
}

// Objects whose members have every wrong type for the names the routes read.
QByteArray wrongTypes(int variant) {
    const QStringList keys{"principal", "password", "phone", "captcha", "enterpriseCode", "oldPassword", "newPassword",
                           "nickname", "username", "gender", "role", "userIds", "toAccounts", "title", "desc", "ext",
                           "fromAccount", "code", "status", "maxUserCount", "sender", "receiver", "elemType", "element",
                           "media", "userID", "groupID", "muteUntil", "faceUrl", "content", "type", "isTop"};
    const QJsonValue values[] = {QJsonValue(QJsonArray{1, "a", QJsonObject{}}), QJsonValue(QJsonObject{{"x", 1}}),
                                 QJsonValue(1e308), QJsonValue(true), QJsonValue(QString(70000, 'z')), QJsonValue(-1)};
    QJsonObject object;
    // The variant shifts the values along the keys, so over the variants 0 to 5 a key meets all
    // six values. The key phone at index 2, for example, gets 1e308 in variant 0 and the array in
    // variant 4.
    for (qsizetype i = 0; i < keys.size(); ++i) object.insert(keys[i], values[(i + variant) % std::size(values)]);
    return QJsonDocument(object).toJson(QJsonDocument::Compact);
}

QList<QByteArray> badBodies() {
    // The phone body holds a NUL byte: the octal escape ends after three digits, so the digits
    // 0001 follow it as text. The length of 20 is given because the constructor would otherwise
    // stop at that byte.
    QList<QByteArray> bodies{QByteArray("{oops"), QByteArray("[]"), QByteArray("null"), QByteArray("\"text\""),
                             QByteArray("{\"phone\":\"139\0000001\"}", 20), QByteArray("\xff\xfe{\"a\":1}")};
    for (int v = 0; v < 6; ++v) bodies.append(wrongTypes(v));
    // The brackets are balanced, so depth is the only thing wrong with it as JSON; the nested
    // objects below do the same with 3000 levels.
    bodies.append(QByteArray(5000, '[') + QByteArray(5000, ']'));
    QByteArray nested;
    for (int i = 0; i < 3000; ++i) nested += "{\"a\":";
    nested += "1" + QByteArray(3000, '}');
    bodies.append(nested);
    // The fixed seed gives the same noise on each run, so a failure can be repeated.
    QRandomGenerator random(20261214);
    QByteArray noise(8192, '\0');
    for (char& c : noise) c = static_cast<char>(random.bounded(256));
    bodies.append(noise);
    // Just over the size limit: a larger one only costs both sides time.
    bodies.append("{\"nickname\":\"" + QByteArray(devserver::AccountRest::kMaxBodyBytes, 'n') + "\"}");
    return bodies;
}

TEST_F(AccountApiTest, BadBodiesOnEveryRouteGetAnErrorAndTheServerKeepsServing) {
    seedAccount("13900000001");
    const QString token = tokenFor("13900000001");
    const QList<QByteArray> bodies = badBodies();
    for (const Route& route : routes()) {
        const bool isControl = route.path.startsWith("/control");
        // Control routes sit at the root of the server, the others below /api.
        const QString url = server.apiUrl(isControl ? route.path : QStringLiteral("/api") + route.path);
        for (const QByteArray& body : bodies) {
            // A valid token and the JSON content type are sent with each call, so a missing login
            // or a wrong type cannot refuse the request before its body is looked at.
            HeaderList headers{{"Content-Type", "application/json"}, {"Authorization", "Bearer " + token.toLatin1()}};
            // 640 calls of up to a megabyte: each sent whole from a thread of its own.
            const HttpResult result = http.send(route.verb, url, body, headers, HttpTestClient::Wait::held);
            // The first bytes are shown as hex because a body may hold NUL or other bytes that
            // cannot be printed.
            SCOPED_TRACE(route.path.toStdString() + " body " + body.left(40).toHex().toStdString());
            // Bad input is reported inside the envelope with status 200, so a service error with
            // status 500 fails the test as well.
            ASSERT_EQ(result.status, 200);
            const QJsonObject envelope = result.json();
            ASSERT_TRUE(envelope.contains("code"));
            if (route.readsBody) {
                EXPECT_FALSE(envelope.value("success").toBool(true));
            }
        }
    }
    // Still serving, and nothing above changed the account or ended its session.
    EXPECT_TRUE(get("/auth/public-key").ok());
    // The token from before the loop is used again, which shows that its session survived the
    // calls sent with it.
    const Answer profile = get("/customer/profile/current", token);
    ASSERT_TRUE(profile.ok());
    // The nickname ends in the phone's last four digits, 0001; the nickname route was among those
    // called with bad bodies and must not have changed it.
    EXPECT_EQ(profile.object().value("nickname").toString(), "用户0001");
    EXPECT_TRUE(loginPassword("13900000001", kPassword).ok());
}

}  // namespace
}  // namespace velora::test
