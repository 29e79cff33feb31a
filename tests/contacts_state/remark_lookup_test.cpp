/*
 * Checks the remark lookup from the app's API client through to the server. Two accounts get chat
 * signatures over HTTP, B stores a remark for A over a chat socket, and A then asks for it with
 * the login saved in user storage. A second request with the ids swapped must come back as an
 * error.
 */
#include "api_fixture.h"
#include "chat_test_socket.h"
#include "devserver_session.h"

#include "core/config/app_config.h"
#include "core/network/dio_request.h"
#include "core/storage/login_response.h"
#include "core/storage/user_storage.h"
#include "features/contacts/data/api/friendship_api.h"
#include "test_util.h"

#include <gtest/gtest.h>

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

namespace velora::test {
namespace {

// The real server: B's remark for A, asked by A for the offline push of a
// message from A to B.
class RemarkLookupServerTest : public AccountApiTest {
protected:
    // The base fixture comes first because its server supplies the address and port the app is
    // pointed at.
    void SetUp() override {
        AccountApiTest::SetUp();
        useDevServer(server.apiUrl(QStringLiteral("/api")), server.apiPort());
    }
    void TearDown() override { leaveDevServer(); }

    struct Sig {
        QString userID;
        QString userSig;
        qint64 appID = 0;
    };
    Sig userSig(const QString& token) {
        const QJsonObject data = post("/chat/user-sig", {}, token).object();
        // The app id arrives as text and is turned into a number for the socket login.
        return {data.value("imUserId").toString(), data.value("userSig").toString(),
                data.value("sdkAppId").toString().toLongLong()};
    }
};

TEST_F(RemarkLookupServerTest, FindsTheRemarkTheReceiverGave) {
    const QString tokenA = tokenFor("velora01", kDemoPassword);
    const QString tokenB = tokenFor("velora02", kDemoPassword);
    const Sig a = userSig(tokenA);
    const Sig b = userSig(tokenB);
    ChatTestSocket socketB;
    ASSERT_TRUE(socketB.open(server.apiPort()));
    // A reply without a code reads as -1, so it fails the check and cannot pass for the success
    // value 0.
    ASSERT_EQ(socketB.request("login", {{"userID", b.userID}, {"userSig", b.userSig}, {"appID", b.appID}})
                  .value("code").toInt(-1), 0);
    ASSERT_EQ(socketB.request("friend.setInfo", {{"userID", a.userID}, {"friendRemark", " 老同学 "}})
                  .value("code").toInt(-1), 0);

    // Saved before the request so that the lookup is made as A.
    ASSERT_TRUE(UserStorage::instance().saveLoginInfo(LoginResponse{tokenA, a.userID, a.userSig}));
    DioRequest client;
    FriendshipApi api(&client);
    // The receiver B, who gave the remark, comes first and the sender A second. The stored " 老同学 "
    // comes back without its padding.
    const OfflinePushRemarkResult found = run(api.getRemarkForOfflinePush(b.userID, a.userID));
    ASSERT_TRUE(found.ok()) << found.error->message.toStdString();
    EXPECT_EQ(found.value, QStringLiteral("老同学"));

    // Someone else's remark is refused: the error reaches the caller.
    const OfflinePushRemarkResult refused = run(api.getRemarkForOfflinePush(a.userID, b.userID));
    EXPECT_FALSE(refused.ok());
}

}  // namespace
}  // namespace velora::test
