// The control API: session endings, injected messages, avatars, the demo
// data of a first start and what a restart keeps.
#include "api_fixture.h"
#include "chat_test_socket.h"

#include "platform/chat_sdk/sdk_codes.h"
#include "shared/utils/encrypt_util.h"
#include "test_util.h"

#include <QJsonDocument>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>

namespace velora::test {
namespace {

// Drives a running devserver from outside, over HTTP and the chat socket, to check what its
// control routes do to the account and chat sides. In most tests an account signs in on the chat
// socket first, a control call follows, and the effect is read back as a pushed event or through
// the account API. Two tests check which requests the control routes refuse, by Host, Origin,
// fetch site and content type. The last one starts the program several times on one data
// directory, so each process must have stopped before the next one opens it.
class ControlApiTest : public AccountApiTest {
protected:
    // Signs the account in on the chat service through a fresh socket.
    bool chatLogin(ChatTestSocket& socket, const QString& principal, const QString& password) {
        // The account API hands out the signature, so the chat login depends on a working password
        // sign-in first. sdkAppId arrives as a string while the login request carries appID as a
        // number, hence the conversion below.
        const QJsonObject sig = post("/chat/user-sig", {}, tokenFor(principal, password)).object();
        if (!socket.open(server.apiPort())) return false;
        // An answer without a code reads as -1, so a missing reply counts as a failed login and
        // not as success.
        return socket.request("login", {{"userID", sig.value("imUserId")},
                                        {"userSig", sig.value("userSig")},
                                        {"appID", sig.value("sdkAppId").toString().toLongLong()}})
                   .value("code").toInt(-1) == 0;
    }
};

TEST_F(ControlApiTest, KickOutAndSignatureExpiryEndTheLiveSession) {
    const QString a = seedAccount("13900000001");
    ChatTestSocket first;
    ASSERT_TRUE(chatLogin(first, "13900000001", kPassword));
    // The default given to toBool is the opposite of the expected value, here and in the checks
    // below, so an answer without the field fails the test.
    ASSERT_TRUE(control("/kick", {{"userID", a}}).object().value("ended").toBool(false));
    EXPECT_TRUE(first.waitEvent("onKickedOffline"));
    // The socket still answers after the kick, but the session behind it is gone: a request that
    // needs a login gets the SDK's own error code.
    EXPECT_EQ(first.request("conversation.getList", {{"nextSeq", "0"}, {"count", 10}}).value("code").toInt(),
              SDK_ERR_NOT_LOGGED_IN);

    // The kick ended the first session, so the signature expiry needs a new login to act on. The
    // kick after it finds nothing to end, which shows that the expiry really closed this session
    // too.
    ChatTestSocket second;
    ASSERT_TRUE(chatLogin(second, "13900000001", kPassword));
    ASSERT_TRUE(control("/user-sig-expiry", {{"userID", a}}).object().value("ended").toBool(false));
    EXPECT_TRUE(second.waitEvent("onUserSigExpired"));
    EXPECT_FALSE(control("/kick", {{"userID", a}}).object().value("ended").toBool(true));  // nobody online now
}

TEST_F(ControlApiTest, InjectedMessagesOfAnyKindReachTheReceiver) {
    ChatTestSocket receiver;
    ASSERT_TRUE(chatLogin(receiver, "velora01", kDemoPassword));
    // The test relies on the order of the state's account list: entry 0 has to be velora01, the
    // account signed in above, or the message would go to somebody this socket does not listen
    // for.
    const QJsonArray accounts = control("/state").object().value("accounts").toArray();
    const QString a = accounts[0].toObject().value("imUserId").toString();
    const QString b = accounts[1].toObject().value("imUserId").toString();

    // The element carries only the duration; the sound itself travels beside it as base64 text of
    // 256 bytes, with its media type.
    const Answer voice = control("/messages", {{"sender", b}, {"receiver", a}, {"elemType", SDK_ELEM_TYPE_SOUND},
                                               {"element", QJsonObject{{"duration", 3}}},
                                               {"media", QString::fromLatin1(QByteArray(256, 'x').toBase64())},
                                               {"mediaType", "audio/mp4"}});
    ASSERT_TRUE(voice.ok()) << voice.msg().toStdString();
    const auto arrived = receiver.waitEvent("onRecvNewMessage");
    ASSERT_TRUE(arrived);
    const QJsonObject message = arrived->value("message").toObject();
    EXPECT_EQ(message.value("elemType").toInt(), SDK_ELEM_TYPE_SOUND);
    EXPECT_EQ(message.value("sender").toString(), b);
    // No url was sent with the message, so a filled one must come from the server's handling of
    // the media.
    EXPECT_FALSE(message.value("soundElem").toObject().value("url").toString().isEmpty());

    const Answer location = control("/messages", {{"sender", b}, {"receiver", a}, {"elemType", SDK_ELEM_TYPE_LOCATION},
                                                  {"element", QJsonObject{{"desc", "西湖"}, {"longitude", 120.1}, {"latitude", 30.2}}}});
    EXPECT_TRUE(location.ok()) << location.msg().toStdString();
    // The receiver and the text element have the same form as a good call, which leaves the
    // unknown sender as the reason for the refusal.
    EXPECT_FALSE(control("/messages", {{"sender", "nobody"}, {"receiver", a}, {"elemType", 1},
                                       {"element", QJsonObject{{"text", "x"}}}}).ok());
    EXPECT_FALSE(control("/messages", {{"sender", b}, {"receiver", a}, {"elemType", 99}}).ok());
    EXPECT_FALSE(control("/group-mute", {{"groupID", "00000000"}, {"userID", a}, {"muteUntil", 0}}).ok());
}

TEST_F(ControlApiTest, AvatarsReachTheAccountAndTheChatProfile) {
    const QString a = seedAccount("13900000001");
    ChatTestSocket socket;
    // The login has to come before the avatar change, because the update is awaited as a pushed
    // event on this live session.
    ASSERT_TRUE(chatLogin(socket, "13900000001", kPassword));
    ASSERT_TRUE(control("/avatar", {{"userID", a}, {"faceUrl", "https://example.org/a.png"}}).ok());
    const auto updated = socket.waitEvent("onSelfInfoUpdated");
    ASSERT_TRUE(updated);
    EXPECT_EQ(updated->value("userFullInfo").toObject().value("faceUrl").toString(), "https://example.org/a.png");
    // One control call must reach both sides: the event above shows the chat profile, this read
    // shows the account's own profile.
    EXPECT_EQ(get("/customer/profile/current", tokenFor("13900000001")).object().value("avatar").toString(),
              "https://example.org/a.png");
    EXPECT_FALSE(control("/avatar", {{"userID", a}, {"faceUrl", "file:///etc/passwd"}}).ok());
    EXPECT_FALSE(control("/avatar", {{"userID", "99999"}, {"faceUrl", ""}}).ok());
}

TEST_F(ControlApiTest, DemoAccountsShareAChatAGroupAndTheCodeAsOwnerAndMember) {
    ChatTestSocket socket;
    ASSERT_TRUE(chatLogin(socket, "velora01", kDemoPassword));
    const QJsonObject list = socket.request("conversation.getList", {{"nextSeq", "0"}, {"count", 100}});
    ASSERT_EQ(list.value("code").toInt(-1), 0);
    QStringList kinds;
    // The kind of a conversation is the text before the first underscore of its id, so an id of
    // the form c2c_x gives c2c.
    for (const QJsonValue c : list.value("data").toObject().value("conversationList").toArray())
        kinds << c.toObject().value("conversationID").toString().section('_', 0, 0);
    // Sorting makes the check independent of the order the server lists conversations in.
    // Comparing whole lists also fails on a third conversation or on two of one kind.
    kinds.sort();
    EXPECT_EQ(kinds, (QStringList{"c2c", "group"}));
    const QString token = tokenFor("velora02", kDemoPassword);
    EXPECT_EQ(get("/chat/enterprise-code/current", token).object().value("role").toString(), "MEMBER");
    // The token belongs to the plain member, so this also shows that a member may read the
    // managers. The single entry is the owner.
    const QJsonArray managers = get("/chat/enterprise-code/current/managers", token).data().toArray();
    ASSERT_EQ(managers.size(), 1);
    EXPECT_EQ(managers[0].toObject().value("role").toString(), "OWNER");
    EXPECT_GT(get("/customer/notice/version", token).data().toInteger(), 0);
}

TEST_F(ControlApiTest, ControlRoutesRefuseForeignHostsAndTheDumpHoldsNoSecrets) {
    seedAccount("13900000001");
    // The request goes to the same address as the others and differs only in its Host header, so
    // the refusal must rest on that header.
    const HttpResult foreign = http.send("GET", server.apiUrl("/control/state"), {}, {{"Host", "example.com"}});
    EXPECT_EQ(foreign.json().value("code").toInt(), 403);
    // The raw body is searched instead of single fields, so a secret would be found wherever in
    // the dump it appeared.
    const QByteArray dump = http.get(server.apiUrl("/control/state")).body;
    // Finding the seeded phone proves that the dump lists accounts; without it the two checks
    // below would also pass on an empty body.
    EXPECT_TRUE(dump.contains("13900000001"));
    EXPECT_FALSE(dump.contains("pbkdf2"));
    EXPECT_FALSE(dump.contains(kDemoPassword));
    const Answer code = control("/sms-code?phone=13900000001");
    EXPECT_FALSE(code.ok());  // none asked for yet
}

TEST_F(ControlApiTest, RequestsAWebPageCanMakeAreRefusedAndChangeNothing) {
    // What a page in a browser on this machine can send: a simple POST with
    // the browser's own loopback Host, an Origin, no JSON content type.
    const QByteArray takeover = QJsonDocument(QJsonObject{{"phone", "13800000001"}, {"password", "Taken2024pass"}})
                                    .toJson(QJsonDocument::Compact);
    const QByteArray feed = R"({"version":"9.9.9","build":999,"url":"https://evil.example/x"})";
    const QByteArray json = "application/json";
    struct Case {
        const char* name;
        QString path;
        QByteArray body;
        HeaderList headers;
        int code;
    };
    // Each row is wrong in one respect. The 403 rows carry a JSON content type, so only the Origin
    // or the fetch site can refuse them; the 415 rows carry neither of those headers and fail on
    // the content type.
    const QList<Case> cases{
        {"origin", "/control/accounts", takeover, {{"Content-Type", json}, {"Origin", "http://evil.example"}}, 403},
        {"text/plain", "/control/accounts", takeover, {{"Content-Type", "text/plain"}}, 415},
        {"no content type", "/control/feed", feed, {}, 415},
        {"form", "/control/feed", feed, {{"Content-Type", "application/x-www-form-urlencoded"}}, 415},
        {"cross-site fetch", "/control/feed", feed, {{"Content-Type", json}, {"Sec-Fetch-Site", "cross-site"}}, 403},
        {"same-site fetch", "/control/token", R"({"accountId":"10001"})", {{"Content-Type", json}, {"Sec-Fetch-Site", "same-site"}}, 403},
    };
    for (const Case& c : cases) {
        const HttpResult result = http.send("POST", server.apiUrl(c.path), c.body, c.headers);
        // A refusal travels in the envelope's code, while the HTTP status stays 200.
        EXPECT_EQ(result.status, 200) << c.name;
        EXPECT_EQ(result.json().value("code").toInt(), c.code) << c.name;
    }
    // Browsers send the literal Origin null for pages without an origin of their own, such as
    // sandboxed frames. Reading is refused as well as writing, and the refusal must not carry
    // account data.
    const HttpResult page = http.get(server.apiUrl("/control/state"), {{"Origin", "null"}});
    EXPECT_EQ(page.json().value("code").toInt(), 403);
    EXPECT_FALSE(page.body.contains("13800000001"));

    EXPECT_TRUE(loginPassword("velora01", kDemoPassword).ok());  // the password stayed
    EXPECT_EQ(http.get(server.contentUrl("/feed.json")).status, 404);  // no feed was signed
    // The way tests and people use it still works: typed into the address
    // bar, or sent with a JSON body.
    EXPECT_EQ(http.get(server.apiUrl("/control/state"), {{"Sec-Fetch-Site", "none"}}).json().value("code").toInt(), 0);
    // These are the same bytes that were refused above, so only the headers decide. The charset
    // parameter must not spoil the match on the content type. This call has to come after the 404
    // check, since it is the one that creates the feed.
    const HttpResult signedFeed = http.send("POST", server.apiUrl("/control/feed"), feed,
                                            {{"Content-Type", "application/json; charset=utf-8"}});
    EXPECT_EQ(signedFeed.json().value("code").toInt(), 0);
}

// Runs the program once on `dataDir` and answers what it printed up to its
// start line; the answer is empty when it did not start.
QString startOutput(const QString& dataDir, const QStringList& extra = {}) {
    QProcess process;
    // Port 0 lets the system choose free ports, so runs side by side do not collide.
    process.start(QStringLiteral(VELORA_DEVSERVER_BIN),
                  QStringList{"--port", "0", "--content-port", "0", "--data", dataDir} + extra);
    QByteArray output;
    // The wait also ends when the process exits, so a failed start is noticed at once and does not
    // use up the whole time limit.
    const bool started = waitUntil(
        [&]() {
            // Reading empties the process's buffer, so the pieces are collected; the awaited word
            // may arrive split over two reads.
            output += process.readAllStandardOutput();
            return output.contains("listening") || process.state() == QProcess::NotRunning;
        },
        kDevServerStartMs);
    // The process is given up to five seconds to end before the caller starts another one on the
    // same directory.
    process.terminate();
    process.waitForFinished(5000);
    // The wait succeeds on an early exit too, so the start line itself is checked again here.
    return started && output.contains("listening") ? QString::fromUtf8(output) : QString();
}

TEST(DemoData, FirstStartPrintsHowToSignInAndARestartKeepsEverything) {
    QTemporaryDir dir;
    const QString first = startOutput(dir.path());
    ASSERT_FALSE(first.isEmpty());
    // The groups are phone, username, role and password, in that order; the loop below uses the
    // third and the fourth.
    const QRegularExpression account("demo account phone=(\\d+) username=(\\w+) role=(\\w+) password=(\\S+)");
    auto matches = account.globalMatch(first);
    QStringList roles;
    QString password;
    while (matches.hasNext()) {
        const auto m = matches.next();
        roles << m.captured(3);
        // The last match wins, which is the member's line. The owner signs in with the same text
        // further down, so both demo accounts must share one password.
        password = m.captured(4);
    }
    EXPECT_EQ(roles, (QStringList{"OWNER", "MEMBER"}));
    EXPECT_GE(password.size(), 8);
    EXPECT_TRUE(first.contains(QRegularExpression("demo enterprise-code [A-Z0-9]{6}")));

    DevServerProcess again(dir.path());
    ASSERT_TRUE(again.start());
    HttpTestClient http;
    // The password is encrypted with the key of the server that will receive it, so the key is
    // fetched from this very process.
    const QString key = http.get(again.apiUrl("/api/auth/public-key")).json().value("data").toObject().value("publicKey").toString();
    const QJsonObject login = http.postJson(again.apiUrl("/api/customer/auth/app/login/password"),
                                            {{"principal", "velora01"}, {"password", EncryptUtil::encryptByRsa(password, key).value}});
    EXPECT_EQ(login.value("code").toInt(-1), 0) << login.value("msg").toString().toStdString();
    EXPECT_EQ(login.value("data").toObject().value("enterpriseRole").toString(), "OWNER");
    const QString token = login.value("data").toObject().value("token").toString();
    // The token outlives this process on purpose: it is used again after two further starts.
    again.stop();

    // A later start keeps accounts and sessions and prints no password.
    const QString later = startOutput(dir.path());
    EXPECT_TRUE(later.contains("demo account phone=13800000001"));
    EXPECT_FALSE(later.contains(password));
    DevServerProcess third(dir.path());
    ASSERT_TRUE(third.start());
    // The session was opened two starts earlier, so it can only be accepted here if it was stored
    // in the data directory.
    const HttpResult current = http.get(third.apiUrl("/api/customer/auth/current"), {{"Authorization", "Bearer " + token.toLatin1()}});
    EXPECT_EQ(current.json().value("code").toInt(-1), 0);
    EXPECT_GT(http.get(third.apiUrl("/api/customer/notice/entry"), {{"Authorization", "Bearer " + token.toLatin1()}})
                  .json().value("data").toArray().size(), 0);
}

}  // namespace
}  // namespace velora::test
