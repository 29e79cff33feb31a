// The user signature against the chat service, and the two friendship calls.
#include "api_fixture.h"
#include "chat_test_socket.h"

#include "platform/chat_sdk/sdk_codes.h"

namespace velora::test {
namespace {

// Adds the two steps each chat test starts with: fetching a signature over REST with a session
// token, then logging a socket in with it. Keeping them apart lets a test alter the signature in
// between.
class ChatRestTest : public AccountApiTest {
protected:
    struct Sig {
        QString userID;
        QString userSig;
        qint64 appID = 0;
    };
    // A failed request is recorded but does not stop the test; the returned fields are then empty
    // or zero. The app id arrives as a string and is turned into a number for the login.
    Sig userSig(const QString& token) {
        const Answer answer = post("/chat/user-sig", {}, token);
        EXPECT_TRUE(answer.ok()) << answer.msg().toStdString();
        const QJsonObject data = answer.object();
        return {data.value("imUserId").toString(), data.value("userSig").toString(), data.value("sdkAppId").toString().toLongLong()};
    }
    // Opens the socket if needed and returns the service's code, where 0 is success. -1 stands for
    // no connection or an answer without a code, so it cannot be mistaken for success.
    int chatLogin(ChatTestSocket& socket, const Sig& sig) {
        if (!socket.isConnected() && !socket.open(server.apiPort())) return -1;
        return socket.request("login", {{"userID", sig.userID}, {"userSig", sig.userSig}, {"appID", sig.appID}})
            .value("code").toInt(-1);
    }
};

// The REST side issues the signature and the chat service checks it, so the test covers whether
// the two agree: first an untouched signature, then three that have to fail.
TEST_F(ChatRestTest, UserSigIsAcceptedByTheChatServiceAndRefusedWhenTamperedOrExpired) {
    const QString a = seedAccount("13900000001");
    const QString b = seedAccount("13900000002");
    const Sig sig = userSig(tokenFor("13900000001"));
    EXPECT_EQ(sig.userID, a);
    EXPECT_GT(sig.appID, 0);
    EXPECT_EQ(post("/chat/user-sig", {}).code(), 401);

    ChatTestSocket good;
    ASSERT_EQ(chatLogin(good, sig), 0);
    EXPECT_TRUE(good.waitEvent("onSyncServerFinish"));

    Sig tampered = sig;
    // Change one character for sure (setting 'A' where an 'A' stood would change nothing).
    const qsizetype at = tampered.userSig.size() - 3;
    tampered.userSig[at] = tampered.userSig.at(at) == QLatin1Char('A') ? QLatin1Char('B') : QLatin1Char('A');
    ChatTestSocket t;
    EXPECT_EQ(chatLogin(t, tampered), SDK_ERR_USER_SIG_INVALID);
    Sig otherUser = sig;
    // The signature itself is untouched; it is bound to the user it was issued for, so another id
    // must fail the same way as a damaged signature.
    otherUser.userID = b;
    ChatTestSocket o;
    EXPECT_EQ(chatLogin(o, otherUser), SDK_ERR_USER_SIG_INVALID);

    // A signature handed out eight days ago (server clock) has expired.
    setClockOffset(-8LL * 24 * 3600 * 1000);
    const Sig old = userSig(tokenFor("13900000001"));
    ChatTestSocket e;
    // Expired has a code of its own, apart from invalid.
    EXPECT_EQ(chatLogin(e, old), SDK_ERR_USER_SIG_EXPIRED);
}

// Walks through who may announce a friend request. A push is accepted if the caller is the sender
// named in "ext" and has a request pending with the receiver; it then reaches the receiver as a
// chat message.
TEST_F(ChatRestTest, FriendRequestPushOnlyForTheCallersPendingRequestArrivesAsAShadowMessage) {
    const QString a = seedAccount("13900000001");
    const QString b = seedAccount("13900000002");
    seedAccount("13900000003");
    const QString tokenA = tokenFor("13900000001");
    const QString tokenB = tokenFor("13900000002");
    const QString tokenC = tokenFor("13900000003");
    ChatTestSocket socketA;
    ChatTestSocket socketB;
    ASSERT_EQ(chatLogin(socketA, userSig(tokenA)), 0);
    ASSERT_EQ(chatLogin(socketB, userSig(tokenB)), 0);
    // The sender is a parameter separate from the token, so a caller can claim to be someone else.
    auto push = [&](const QString& from, const QString& to, const QString& token) {
        return post("/chat/push/batch",
                    {{"toAccounts", QJsonArray{to}}, {"title", "好友申请"}, {"desc", "小A请求添加你为好友"},
                     {"scene", "NON_FRIEND"}, {"pushFlag", 0},
                     {"ext", QJsonObject{{"type", "FRIEND_REQUEST"}, {"route", "/friend_requests"}, {"fromUserId", from}}}},
                    token);
    };
    EXPECT_FALSE(push(a, b, tokenA).ok());  // no request yet
    // The request is made over the chat socket while the push goes over REST, so the REST side has
    // to see the chat service's state.
    ASSERT_EQ(socketA.request("friend.add", {{"userID", b}, {"addWording", "你好"}}).value("code").toInt(-1), 0);

    const Answer pushed = push(a, b, tokenA);
    ASSERT_TRUE(pushed.ok()) << pushed.msg().toStdString();
    EXPECT_NE(pushed.object().value("success"), QJsonValue(false));
    const auto shadow = socketB.waitEvent("onRecvNewMessage");
    ASSERT_TRUE(shadow);
    const QJsonObject message = shadow->value("message").toObject();
    // The message appears to come from A, with the push description as its text and the "ext" data
    // in its offline push info.
    EXPECT_EQ(message.value("sender").toString(), a);
    EXPECT_EQ(message.value("textElem").toObject().value("text").toString(), "小A请求添加你为好友");
    EXPECT_TRUE(message.value("offlinePushInfo").toObject().value("ext").toString().contains("FRIEND_REQUEST"));

    EXPECT_FALSE(push(b, a, tokenB).ok());  // B has sent nothing to A
    EXPECT_FALSE(push(a, b, tokenC).ok());  // C cannot push in A's name
    EXPECT_FALSE(push(a, b, tokenB).ok());

    // "ext" as JSON text is read the same way: a forged sender and what does
    // not parse into an object are refused, and nothing reaches B.
    ASSERT_EQ(socketB.request("friend.add", {{"userID", a}, {"addWording", "你好"}}).value("code").toInt(-1), 0);
    auto pushText = [&](const QString& ext, const QString& token) {
        return post("/chat/push/batch",
                    {{"toAccounts", QJsonArray{a}}, {"title", "好友申请"}, {"desc", "请求添加你为好友"}, {"ext", ext}}, token);
    };
    const QString forged = QStringLiteral(R"({"type":"FRIEND_REQUEST","fromUserId":"%1"})").arg(a);
    // 403 is for readable text that names the wrong sender; 400 is for text that is not one JSON
    // object, here an object with something after it and then an array.
    EXPECT_EQ(pushText(forged, tokenB).code(), 403);
    EXPECT_EQ(pushText(QStringLiteral(R"({"fromUserId":"%1"} trailing)").arg(b), tokenB).code(), 400);
    EXPECT_EQ(pushText(QStringLiteral(R"(["%1"])").arg(b), tokenB).code(), 400);
    // This wait has to come before the valid push below, whose message would otherwise be taken
    // for one of the refused ones.
    EXPECT_FALSE(socketA.waitEvent("onRecvNewMessage", 300));
    const Answer own = pushText(QStringLiteral(R"({"type":"FRIEND_REQUEST","fromUserId":"%1"})").arg(b), tokenB);
    ASSERT_TRUE(own.ok()) << own.msg().toStdString();
    const auto arrived = socketA.waitEvent("onRecvNewMessage");
    ASSERT_TRUE(arrived);
    // The id in "ext" is B's, which tells this message from the forged one that named A.
    EXPECT_TRUE(arrived->value("message").toObject().value("offlinePushInfo").toObject().value("ext").toString().contains(b));
}

TEST_F(ChatRestTest, NamesAndNoticesWithControlOrDirectionCharactersAreRefused) {
    seedAccount("13900000001");
    const QString token = tokenFor("13900000001");
    // A right-to-left override, a terminal escape sequence, a pair of direction isolates, a
    // control character from the upper range, and a NUL in the middle. Shown in a list, such names
    // could reorder or hide the text around them.
    const QList<QString> hostile{QStringLiteral("\u202Eevil"), QStringLiteral("a\x1b[31mred"), QStringLiteral("a\u2066b\u2069"),
                                 QStringLiteral("a\u0085b"), QString(QStringLiteral("a")) + QChar(0) + QStringLiteral("b")};
    for (const QString& name : hostile) {
        const Answer refused = put("/customer/profile/nickname", {{"nickname", name}}, token);
        EXPECT_FALSE(refused.ok()) << name.toStdString();
        EXPECT_TRUE(refused.msg().contains("控制字符")) << refused.msg().toStdString();
    }
    // A line break is ordinary in a notice but not in a name, which has to stay on one line.
    EXPECT_FALSE(put("/customer/profile/nickname", {{"nickname", "两\n行"}}, token).ok());
    // None of the refused names was stored.
    EXPECT_EQ(get("/customer/profile/current", token).object().value("nickname").toString(), "用户0001");
    EXPECT_FALSE(control("/accounts", {{"phone", "13900000002"}, {"nickname", "\u202Eevil"}}).ok());

    // The chat service refuses them in every name a user sets; notices may
    // have several lines.
    ChatTestSocket socket;
    ASSERT_EQ(chatLogin(socket, userSig(token)), 0);
    const QString bad = hostile.first();
    struct Op {
        const char* op;
        QJsonObject args;
        bool ok;
    };
    // The order matters. The group is refused twice and then created by the fifth entry, so the
    // later group calls act on an existing group and can fail because of their text. The fifth
    // also shows that both kinds of line break pass in a notice.
    const QList<Op> ops{
        {"user.setSelfInfo", {{"nickName", bad}}, false},
        {"user.setSelfInfo", {{"nickName", "a\x1b"}}, false},
        {"group.create", {{"groupID", "31000001"}, {"groupName", "a\nb"}}, false},
        {"group.create", {{"groupID", "31000001"}, {"groupName", "群"}, {"notification", bad}}, false},
        {"group.create", {{"groupID", "31000001"}, {"groupName", "群"}, {"notification", "第一行\r\n第二行\n"}}, true},
        {"group.setInfo", {{"groupID", "31000001"}, {"groupName", bad}}, false},
        {"group.setInfo", {{"groupID", "31000001"}, {"notification", "a\x07"}}, false},
        {"group.setMemberInfo", {{"groupID", "31000001"}, {"userID", userSig(token).userID}, {"nameCard", bad}}, false},
        {"friend.setInfo", {{"userID", "10001"}, {"friendRemark", bad}}, false},
    };
    for (const Op& o : ops) {
        const int code = socket.request(o.op, o.args).value("code").toInt(-1);
        // Refusals must carry the invalid-parameter code; a missing group or a lack of rights
        // would show up as a different code and fail here.
        if (o.ok) EXPECT_EQ(code, 0) << o.op;
        else EXPECT_EQ(code, SDK_ERR_INVALID_PARAMETERS) << o.op;
    }
}

// A remark is what one user privately calls another. The caller may learn what someone calls the
// caller, but not what that person calls others.
TEST_F(ChatRestTest, FriendListAnswersOnlyTheRemarkGivenToTheCaller) {
    // The demo accounts are friends; B gives A a remark.
    const QString tokenA = tokenFor("velora01", kDemoPassword);
    const QString tokenB = tokenFor("velora02", kDemoPassword);
    const QString a = userSig(tokenA).userID;
    ChatTestSocket socketB;
    const Sig sigB = userSig(tokenB);
    ASSERT_EQ(chatLogin(socketB, sigB), 0);
    ASSERT_EQ(socketB.request("friend.setInfo", {{"userID", a}, {"friendRemark", "老同学"}}).value("code").toInt(-1), 0);
    const QString c = seedAccount("13900000003");

    // "from" is the owner of the friend list and "to" the person looked up in it; the token
    // decides who is asking.
    auto lookup = [&](const QString& to, const QString& from, const QString& token) {
        return post("/chat/friend/list",
                    {{"toAccounts", QJsonArray{to}}, {"tags", QJsonArray{"Tag_Profile_IM_Nick", "Tag_SNS_IM_Remark"}},
                     {"fromAccount", from}},
                    token);
    };
    // A asks what B calls A, which is allowed because A is the one looked up.
    const Answer mine = lookup(a, sigB.userID, tokenA);
    ASSERT_TRUE(mine.ok()) << mine.msg().toStdString();
    const QJsonObject friendEntry = mine.object().value("friends").toArray().first().toObject();
    EXPECT_EQ(friendEntry.value("resultCode").toInt(-1), 0);
    QString remark;
    // The items are found by tag, so their order does not matter; if the tag is absent the remark
    // stays empty and the check fails.
    for (const QJsonValue item : friendEntry.value("profileItems").toArray())
        if (item.toObject().value("tag").toString() == "Tag_SNS_IM_Remark") remark = item.toObject().value("value").toString();
    EXPECT_EQ(remark, "老同学");

    EXPECT_FALSE(lookup(c, sigB.userID, tokenA).ok());  // someone else's remark
    const Answer stranger = lookup(a, c, tokenA);  // C does not list A
    ASSERT_TRUE(stranger.ok());
    // The call as a whole succeeds and the failure sits in the entry. The fallback of 0 makes a
    // missing result code fail the check.
    EXPECT_NE(stranger.object().value("friends").toArray().first().toObject().value("resultCode").toInt(0), 0);
    // Without "fromAccount" there is no list to look in, so the request is refused.
    EXPECT_FALSE(post("/chat/friend/list", {{"toAccounts", QJsonArray{a}}}, tokenA).ok());
    EXPECT_EQ(lookup(a, sigB.userID, QString()).code(), 401);
}

}  // namespace
}  // namespace velora::test
