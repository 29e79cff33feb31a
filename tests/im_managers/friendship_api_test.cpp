#include "test_server.h"

#include "core/config/app_config.h"
#include "features/contacts/data/api/friend_request_push.h"
#include "features/contacts/data/api/friendship_api.h"
#include "test_util.h"

#include <gtest/gtest.h>

#include <QJsonDocument>
#include <QJsonObject>

namespace velora::test {
namespace {

class FriendshipApiTest : public ::testing::Test {
protected:
    void SetUp() override {
        AppConfig config = savedConfig_;
        config.apiBaseUrl = api_.base();
        AppConfig::replace(config);
    }
    void TearDown() override { AppConfig::replace(savedConfig_); }

    AppConfig savedConfig_ = AppConfig::instance();
    TestServer api_;
    FriendshipApi friendshipApi_;
};

TEST_F(FriendshipApiTest, BodyHasTheSixMembersInOrder) {
    const FriendRequestPush push{"小A", "u1", "u2"};
    EXPECT_EQ(push.toJson().toJsonString(),
              QStringLiteral(R"({"toAccounts":["u2"],"title":"好友申请","desc":"小A请求添加你为好友",)"
                             R"("scene":"NON_FRIEND","pushFlag":0,)"
                             R"("ext":{"type":"FRIEND_REQUEST","route":"/friend_requests","fromUserId":"u1"}})"));

    const FriendRequestPushResult sent = run(friendshipApi_.sendFriendRequestPush("", "u1", "u2"));
    EXPECT_TRUE(sent.ok());
    EXPECT_EQ(api_.last().method, "POST");
    EXPECT_EQ(api_.last().url.path(), "/api/chat/push/batch");
    const QJsonObject body = QJsonDocument::fromJson(api_.last().body).object();
    EXPECT_EQ(body.keys().size(), 6);
    EXPECT_EQ(body.value("desc").toString(), QStringLiteral("请求添加你为好友"));  // empty name: the suffix alone
    EXPECT_TRUE(body.value("pushFlag").isDouble());
    EXPECT_TRUE(body.value("ext").isObject());
}

TEST_F(FriendshipApiTest, OnlyAnExplicitFalseRefuses) {
    struct Case {
        const char* name;
        TestServer::Reply reply;
        bool ok;
        bool accepted;
    };
    const QList<Case> cases{
        {"success false", {200, R"({"code":0,"success":true,"data":{"success":false}})", {}}, true, false},
        {"success as text", {200, R"({"code":0,"success":true,"data":{"success":"false"}})", {}}, true, true},
        {"no data", {200, R"({"code":0,"success":true})", {}}, true, true},
        {"data a list", {200, R"({"code":0,"success":true,"data":[false]})", {}}, true, true},
        {"envelope failure", {200, R"({"code":403,"success":false,"msg":"没有待处理的好友申请"})", {}}, false, false},
        {"server error", {500, R"({})", {}}, false, false},
    };
    for (const auto& c : cases) {
        api_.answer("/api/chat/push/batch", c.reply);
        const FriendRequestPushResult r = run(friendshipApi_.sendFriendRequestPush("A", "u1", "u2"));
        EXPECT_EQ(r.ok(), c.ok) << c.name;
        EXPECT_EQ(r.accepted, c.accepted) << c.name;
    }
}

}  // namespace
}  // namespace velora::test
