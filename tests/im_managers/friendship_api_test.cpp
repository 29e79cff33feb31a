/*
 * Checks FriendshipApi over HTTP against a TestServer that records requests and returns prepared
 * replies. The fixture points the process-wide AppConfig at that server, so the API object needs
 * no setup of its own. Tests then look either at the last request the server saw or at the result
 * built from a reply. Results keep two questions apart: ok() says whether the request worked,
 * while accepted or value says what the answer contained.
 */
#include "test_server.h"

#include "core/config/app_config.h"
#include "features/contacts/data/api/friend_request_push.h"
#include "features/contacts/data/api/friendship_api.h"
#include "test_util.h"

#include <gtest/gtest.h>

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

namespace velora::test {
namespace {

class FriendshipApiTest : public ::testing::Test {
protected:
    void SetUp() override {
        // Starts from a copy of the current settings and changes only the base URL, so the other
        // settings keep their values.
        AppConfig config = savedConfig_;
        config.apiBaseUrl = api_.base();
        AppConfig::replace(config);
    }
    void TearDown() override { AppConfig::replace(savedConfig_); }

    // Copied while the fixture is being constructed, which is before SetUp replaces the config.
    // TearDown needs this copy; otherwise later tests would send their requests to a server that
    // is gone.
    AppConfig savedConfig_ = AppConfig::instance();
    TestServer api_;
    FriendshipApi friendshipApi_;
};

TEST_F(FriendshipApiTest, BodyHasTheSixMembersInOrder) {
    const FriendRequestPush push{"小A", "u1", "u2"};
    // Compares the text because member order is part of the check. The QJsonObject used further
    // down sorts its keys and could not show it.
    EXPECT_EQ(push.toJson().toJsonString(),
              QStringLiteral(R"({"toAccounts":["u2"],"title":"好友申请","desc":"小A请求添加你为好友",)"
                             R"("scene":"NON_FRIEND","pushFlag":0,)"
                             R"("ext":{"type":"FRIEND_REQUEST","route":"/friend_requests","fromUserId":"u1"}})"));

    // No reply was prepared for this path, so this also shows that the server's default answer
    // counts as success.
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

// A push counts as refused only when data.success is the JSON boolean false. The text "false",
// missing data or a list in its place leave accepted true. When the request itself fails, ok() and
// accepted are both false, whether the failure is in the envelope of an HTTP 200 reply (code 403)
// or is an HTTP 500.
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
        // The newest reply for a path replaces the one before it, so each row is judged by its
        // own.
        api_.answer("/api/chat/push/batch", c.reply);
        const FriendRequestPushResult r = run(friendshipApi_.sendFriendRequestPush("A", "u1", "u2"));
        EXPECT_EQ(r.ok(), c.ok) << c.name;
        EXPECT_EQ(r.accepted, c.accepted) << c.name;
    }
}

// Only the first friend counts, and only if its resultCode is 0, null or absent. Among its profile
// items, the first Tag_SNS_IM_Remark with a non-blank text value wins, and the text is trimmed: "
// 老同学 " becomes "老同学". Items that don't fit are skipped without ending the search, so the number
// 42, then the bare string "x", then "T" gives "T".
TEST_F(FriendshipApiTest, ReadsTheFirstFriendsRemark) {
    struct Case {
        const char* name;
        const char* data;
        std::optional<QString> remark;
    };
    const QList<Case> cases{
        {"a remark", R"({"friends":[{"resultCode":0,"profileItems":[{"tag":"Tag_SNS_IM_Remark","value":" 老同学 "}]}]})",
         QStringLiteral("老同学")},
        {"no result code", R"({"friends":[{"profileItems":[{"tag":"Tag_SNS_IM_Remark","value":"R"}]}]})", "R"},
        {"null result code", R"({"friends":[{"resultCode":null,"profileItems":[{"tag":"Tag_SNS_IM_Remark","value":"R"}]}]})",
         "R"},
        {"first friend refused, a later one has a remark",
         R"({"friends":[{"resultCode":30001,"resultInfo":"not a friend"},)"
         R"({"resultCode":0,"profileItems":[{"tag":"Tag_SNS_IM_Remark","value":"R"}]}]})",
         std::nullopt},
        {"blank, then a real value",
         R"({"friends":[{"profileItems":[{"tag":"Tag_SNS_IM_Remark","value":"   "},)"
         R"({"tag":"Tag_Profile_IM_Nick","value":"Nick"},{"tag":"Tag_SNS_IM_Remark","value":"Real"}]}]})",
         "Real"},
        {"a number", R"({"friends":[{"profileItems":[{"tag":"Tag_SNS_IM_Remark","value":42}]}]})", std::nullopt},
        {"a number, then text",
         R"({"friends":[{"profileItems":[{"tag":"Tag_SNS_IM_Remark","value":42},"x",)"
         R"({"tag":"Tag_SNS_IM_Remark","value":"T"}]}]})",
         "T"},
        {"only the nickname", R"({"friends":[{"profileItems":[{"tag":"Tag_Profile_IM_Nick","value":"N"}]}]})",
         std::nullopt},
        {"no friends", R"({"friends":[]})", std::nullopt},
        {"friend not an object", R"({"friends":["x"]})", std::nullopt},
        {"data a list", "[1]", std::nullopt},
        {"data null", "null", std::nullopt},
    };
    for (const Case& c : cases) {
        // The row's data is spliced in as raw JSON, so it can be a list or null as well as an
        // object.
        api_.answer("/api/chat/friend/list", {200, QByteArray(R"({"code":0,"success":true,"data":)") + c.data + "}", {}});
        const OfflinePushRemarkResult r = run(friendshipApi_.getRemarkForOfflinePush("receiver", "sender"));
        // Holds for every row: data of an unexpected shape means that there is no remark, not that
        // the request failed.
        EXPECT_TRUE(r.ok()) << c.name;
        EXPECT_EQ(r.value, c.remark) << c.name;
    }
}

TEST_F(FriendshipApiTest, BodyAndErrors) {
    run(friendshipApi_.getRemarkForOfflinePush("receiver", "sender"));
    EXPECT_EQ(api_.last().method, "POST");
    EXPECT_EQ(api_.last().url.path(), "/api/chat/friend/list");
    const QJsonObject body = QJsonDocument::fromJson(api_.last().body).object();
    // The lookup is made from the receiver's side: fromAccount is the receiver and toAccounts the
    // sender, so the answer is the remark the receiver gave the sender. Comparing whole objects
    // also rules out extra members.
    EXPECT_EQ(body, (QJsonObject{{"toAccounts", QJsonArray{"sender"}},
                                 {"tags", QJsonArray{"Tag_Profile_IM_Nick", "Tag_SNS_IM_Remark"}},
                                 {"fromAccount", "receiver"}}));

    // An empty receiver drops the member altogether instead of sending an empty string.
    run(friendshipApi_.getRemarkForOfflinePush("", "sender"));
    EXPECT_FALSE(QJsonDocument::fromJson(api_.last().body).object().contains("fromAccount"));

    // Request errors reach the caller.
    api_.answer("/api/chat/friend/list", {200, R"({"code":500,"success":false,"msg":"boom"})", {}});
    // HTTP 200 is not enough: the envelope's success false makes this an error, and its msg
    // becomes the error message. No value is set beside it.
    OfflinePushRemarkResult failed = run(friendshipApi_.getRemarkForOfflinePush("receiver", "sender"));
    ASSERT_FALSE(failed.ok());
    EXPECT_EQ(failed.error->message, QStringLiteral("boom"));
    EXPECT_FALSE(failed.value);
    // The opposite case: the body says nothing about failure, so the 502 status alone has to make
    // the request fail.
    api_.answer("/api/chat/friend/list", {502, "{}", {}});
    failed = run(friendshipApi_.getRemarkForOfflinePush("receiver", "sender"));
    EXPECT_FALSE(failed.ok());
}

}  // namespace
}  // namespace velora::test
