/*
 * Runs FriendshipManager as alice and checks what a friend request leaves behind in three places:
 * the relation in the service's FriendStore, the pending greeting in local UserStorage and the
 * push seen by the HTTP server. Users and relations are written straight into the service's
 * stores, and failOp makes a chosen service operation fail. Pushes can arrive after the manager's
 * call has returned, so tests wait for them before reading the recorded requests. Storage and
 * config outlive a single test, which is why the fixture resets them.
 */
#include "im_fixture.h"
#include "op_faults.h"
#include "test_server.h"

#include "core/config/app_config.h"
#include "im/im_managers/friendship_manager.h"
#include "core/storage/user_storage.h"
#include "devserver/core/blacklist_store.h"
#include "devserver/core/friend_store.h"
#include "devserver/core/user_store.h"
#include "platform/chat_sdk/sdk_codes.h"
#include "test_util.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSet>

namespace velora::test {
namespace {

// alice sees dave as a stranger (relation 0), erin as a one-way friend in her
// own list (1), frank as someone who lists her (2) and bob as a two-way
// friend (3). The operator's REST server is a recording test server.
class FriendshipManagerTest : public ImFixture {
protected:
    void SetUp() override {
        // Has to come first, since the stores below work on core_. It also supplies bob and carol
        // as friends of alice, so only the other three users are created here.
        ImFixture::SetUp();
        devserver::UserStore users(*core_);
        for (const auto& [id, nick] : {std::pair{"dave", "Dave"}, {"erin", "Erin"}, {"frank", "Frank"}})
            ASSERT_TRUE(users.upsert({QString::fromLatin1(id), QString::fromLatin1(nick), {}, {}, 0, {}}));
        devserver::FriendStore friends(*core_);
        // An entry goes one way, owner first: erin enters alice's list without alice entering
        // hers. The next line does the reverse for frank.
        ASSERT_TRUE(friends.add("alice", "erin"));
        ASSERT_TRUE(friends.add("frank", "alice"));
        // UserStorage is shared by the whole process. A profile or greeting left by an earlier
        // test could otherwise pass for one written by this test.
        ASSERT_TRUE(UserStorage::instance().removeUserInfo());
        for (const char* id : {"bob", "dave", "erin", "frank"}) UserStorage::instance().removePendingFriendGreeting(id);
        AppConfig config = savedConfig_;
        config.apiBaseUrl = api_.base();
        AppConfig::replace(config);
    }
    void TearDown() override {
        AppConfig::replace(savedConfig_);
        ImFixture::TearDown();
    }

    // Gives nullopt when no greeting is stored, which the tests use to prove that one was dropped.
    static std::optional<QString> greeting(const QString& userID) {
        return UserStorage::instance().getPendingFriendGreeting(userID);
    }
    // The receivers of the friend-request pushes the server has seen.
    QStringList pushTargets() const {
        // Lists receivers in order of arrival. Requests to other paths are left out, and only the
        // first account of a push is read.
        QStringList to;
        for (const auto& seen : api_.seen())
            if (seen.url.path() == "/api/chat/push/batch")
                to.append(QJsonDocument::fromJson(seen.body).object().value("toAccounts").toArray().at(0).toString());
        return to;
    }
    // Asks the service's own store on every call, so it shows what really changed there and not
    // what the manager reported. The number is the relation from alice's side.
    int relation(const QString& userID) { return devserver::FriendStore(*core_).relation("alice", userID); }

    AppConfig savedConfig_ = AppConfig::instance();
    TestServer api_;
};

TEST_F(FriendshipManagerTest, RequestFollowsTheRelationTable) {
    // For erin the relation falls from 1 to 0 because alice's one-way entry is removed before the
    // new request is made. For frank it rises from 2 to 3 at once.
    struct Case {
        const char* userID;
        int relationBefore;
        int relationAfter;  // as alice sees it once the service took the request
        bool pushed;
    };
    const QList<Case> cases{
        {"bob", 3, 3, false},    // already two-way friends
        {"frank", 2, 3, false},  // frank lists alice: no approval needed, no push
        {"dave", 0, 0, true},    // waits for dave's approval
        {"erin", 1, 0, true},    // the one-way entry goes first, then the request waits
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.userID);
        // Stops early if the starting relation is wrong, so that a setup problem is not mistaken
        // for a failed request.
        ASSERT_EQ(relation(c.userID), c.relationBefore);
        // The greeting is passed with spaces around it; the stored copy checked below is trimmed.
        EXPECT_TRUE(run(FriendshipManager::applyApplication("  你好  ", "R", c.userID)));
        EXPECT_EQ(relation(c.userID), c.relationAfter);
        EXPECT_EQ(greeting(c.userID), QStringLiteral("你好"));  // kept until the greeting is sent
    }
    ASSERT_TRUE(waitUntil([&] { return pushTargets().size() >= 2; }));
    QStringList pushed = pushTargets();
    // The order in which the pushes arrive is not part of the rule, so it is removed before
    // comparing. The exact list also shows that bob and frank got none.
    pushed.sort();
    EXPECT_EQ(pushed, (QStringList{"dave", "erin"}));

    // erin's request really waits for her: it is in alice's sent applications.
    const QList<ContactApplication> applications = run(FriendshipManager::getFriendApplicationList());
    // Looks erin up by ID, because dave's request is in the same list.
    const auto sentToErin = std::find_if(applications.begin(), applications.end(),
                                         [](const ContactApplication& a) { return a.userID == "erin"; });
    ASSERT_NE(sentToErin, applications.end());
    EXPECT_EQ(sentToErin->type, SDK_FRIEND_APPLICATION_SEND_OUT);
    EXPECT_EQ(sentToErin->addWording, QStringLiteral("你好"));
}

TEST_F(FriendshipManagerTest, PushNamesTheSenderAndOpensTheFriendRequests) {
    // The push endpoint answers but refuses. Both requests below must still succeed, because the
    // push only accompanies them.
    api_.answer("/api/chat/push/batch", {200, R"({"code":0,"success":true,"data":{"success":false}})", {}});
    // The stored profile's nickname first, else the service's profile of the user.
    const QString stored = R"({"id":"1","phone":"","nickname":" 小A ","avatar":""})";
    // Writes the stored profile as raw JSON, with spaces around the nickname. The description
    // checked below contains it trimmed.
    ASSERT_TRUE(UserStorage::instance().preferences().setString("user_info", stored));
    ASSERT_TRUE(run(FriendshipManager::applyApplication("hi", {}, "dave")));
    // api_.last() is only meaningful once the push has arrived. The wait for a count of 2 further
    // down does the same for erin, so dave's push is not read twice.
    ASSERT_TRUE(waitUntil([&] { return pushTargets().size() == 1; }));
    const QJsonObject first = QJsonDocument::fromJson(api_.last().body).object();
    EXPECT_EQ(first.value("desc").toString(), QStringLiteral("小A请求添加你为好友"));
    EXPECT_EQ(api_.last().header("Authorization").value(0), "Bearer t");
    const QJsonObject ext = first.value("ext").toObject();
    EXPECT_EQ(ext.value("type").toString(), "FRIEND_REQUEST");
    EXPECT_EQ(ext.value("route").toString(), "/friend_requests");
    EXPECT_EQ(ext.value("fromUserId").toString(), "alice");

    ASSERT_TRUE(UserStorage::instance().removeUserInfo());
    ASSERT_TRUE(run(FriendshipManager::applyApplication("hi", {}, "erin")));
    ASSERT_TRUE(waitUntil([&] { return pushTargets().size() == 2; }));
    EXPECT_EQ(QJsonDocument::fromJson(api_.last().body).object().value("desc").toString(),
              QStringLiteral("Alice请求添加你为好友"));
    // The server's refusal is only logged: the requests stand.
    EXPECT_EQ(greeting("dave"), QStringLiteral("hi"));
    // Both requests are still pending: dave's, and erin's after her one-way entry was removed.
    EXPECT_EQ(run(FriendshipManager::getFriendApplicationList()).size(), 2);
}

TEST_F(FriendshipManagerTest, FailedRequestsDropTheGreeting) {
    // The one-way entry cannot be removed: no request, the older greeting is gone.
    ASSERT_TRUE(UserStorage::instance().savePendingFriendGreeting("erin", "old"));
    // With relation 1, removing the old entry comes before the request, so a failure there must
    // stop the whole operation.
    failOp(*core_, "friend.delete", SDK_ERR_FAILED, "service error");
    EXPECT_FALSE(run(FriendshipManager::applyApplication("new", {}, "erin")));
    // Neither "new" nor "old" may remain, or a greeting would stay stored for a request that was
    // never made.
    EXPECT_FALSE(greeting("erin").has_value());
    // The deletion failed, so alice's list must still contain erin, as it did at the start.
    EXPECT_EQ(relation("erin"), SDK_FRIEND_RELATION_TYPE_IN_MY_FRIEND_LIST);
    EXPECT_TRUE(run(FriendshipManager::getFriendApplicationList()).isEmpty());

    // The service refuses the request (dave blocked alice).
    ASSERT_TRUE(devserver::BlacklistStore(*core_).add("dave", "alice"));
    EXPECT_FALSE(run(FriendshipManager::applyApplication("hello", {}, "dave")));
    EXPECT_FALSE(greeting("dave").has_value());

    // A blank greeting stores nothing and clears the older one; the request still goes.
    ASSERT_TRUE(UserStorage::instance().savePendingFriendGreeting("frank", "old"));
    // frank already lists alice, so this request needs no approval.
    EXPECT_TRUE(run(FriendshipManager::applyApplication("  ", {}, "frank")));
    EXPECT_FALSE(greeting("frank").has_value());

    // An empty user ID is reported as a failure.
    EXPECT_FALSE(run(FriendshipManager::applyApplication("hi", {}, "")));
}

TEST_F(FriendshipManagerTest, RelationChecks) {
    // The second argument asks for a two-way friendship. With false it is enough that the user is
    // in alice's own list, so erin passes with false and fails with true.
    EXPECT_TRUE(run(FriendshipManager::checkFriendship("erin", false)));  // in alice's list
    EXPECT_FALSE(run(FriendshipManager::checkFriendship("erin", true)));
    EXPECT_FALSE(run(FriendshipManager::checkFriendship("frank", false)));  // alice is only in frank's list
    EXPECT_TRUE(run(FriendshipManager::checkFriendship("bob", true)));
    EXPECT_EQ(run(FriendshipManager::getFriendRelationType("frank")), SDK_FRIEND_RELATION_TYPE_IN_OTHER_FRIEND_LIST);

    // " bob" and "bob" become one ID after trimming, and the empty entry is dropped without being
    // counted. Only dave, a real ID that is not a two-way friend, counts as skipped, hence 1.
    const auto filtered = run(FriendshipManager::filterBidirectionalFriendUserIDs({" bob", "bob", "", "dave"}));
    ASSERT_TRUE(filtered.has_value());
    EXPECT_EQ(filtered->skippedCount, 1);
    EXPECT_EQ(filtered->validUserIDs, QStringList{"bob"});
    EXPECT_EQ(run(FriendshipManager::getBidirectionalFriendUserIDs({" ", ""})), QSet<QString>{});

    // Comes last because the fault would break the checks above. A service error gives nullopt, so
    // a caller can tell "could not check" from "no such friends".
    failOp(*core_, "friend.check", SDK_ERR_FAILED, "service error");
    EXPECT_FALSE(run(FriendshipManager::filterBidirectionalFriendUserIDs({"bob"})).has_value());
    EXPECT_FALSE(run(FriendshipManager::getFriendRelationType("bob")).has_value());
}

TEST_F(FriendshipManagerTest, ApplicationsNewestFirstUntimedLast) {
    // Passing 0 for secs leaves addTime unset, which produces the application without a time.
    auto at = [](const char* id, qint64 secs) {
        ContactApplication a;
        a.userID = id;
        if (secs) a.addTime = QDateTime::fromMSecsSinceEpoch(secs * 1000);
        return a;
    };
    // The input is in neither order, so the sort has to move entries: 200 comes before 100, and
    // the one without a time goes last.
    QList<ContactApplication> list{at("untimed", 0), at("old", 100), at("new", 200)};
    ContactApplication::sortNewestFirst(list);
    QStringList order;
    for (const auto& a : list) order.append(a.userID);
    EXPECT_EQ(order, (QStringList{"new", "old", "untimed"}));

    // Against the service: frank asks, ten seconds later dave asks.
    const auto frank = signIn("frank");
    const auto dave = signIn("dave");
    // SetUp put alice in frank's list. Without that entry he asks as a stranger, and his request
    // has to wait for her.
    ASSERT_TRUE(devserver::FriendStore(*core_).remove("frank", "alice"));
    SdkFriendAddApplication ask;
    ask.userID = "alice";
    ask.addWording = "我是frank";
    ASSERT_EQ(run(frank->friendship().addFriend(ask)).code, 0);
    // The service takes its times from this clock. Moving it between the requests gives them
    // different times, so their order is settled.
    clock_->advance(std::chrono::seconds(10));
    ask.addWording = "我是dave";
    ASSERT_EQ(run(dave->friendship().addFriend(ask)).code, 0);
    const QList<ContactApplication> received = run(FriendshipManager::getFriendApplicationList());
    ASSERT_EQ(received.size(), 2);
    EXPECT_EQ(received[0].userID, "dave");
    EXPECT_EQ(received[0].type, SDK_FRIEND_APPLICATION_COME_IN);
    EXPECT_EQ(received[0].nickname, "Dave");
    // The clock has not moved since dave asked, so the time must match exactly.
    EXPECT_EQ(received[0].addTime->toMSecsSinceEpoch(), clock_->nowMs());
    EXPECT_EQ(received[1].userID, "frank");

    EXPECT_TRUE(run(FriendshipManager::acceptApplication("dave")));
    EXPECT_EQ(relation("dave"), SDK_FRIEND_RELATION_TYPE_BOTH_WAY);
    EXPECT_TRUE(run(FriendshipManager::rejectApplication("frank")));
    // The first refusal used up the application, so a repeat fails instead of passing quietly.
    EXPECT_FALSE(run(FriendshipManager::rejectApplication("frank")));  // nothing left to refuse
    EXPECT_FALSE(run(FriendshipManager::acceptApplication("")));
}

TEST_F(FriendshipManagerTest, LookUpsRemarksAndBlacklist) {
    // The remark comes first and the user second. It is stored trimmed, and the checks below find
    // it both in remark and in the custom info under "Remark".
    EXPECT_TRUE(run(FriendshipManager::setFriendRemark("  老同学  ", "bob")));
    const auto bob = run(FriendshipManager::getUserInfo("bob"));
    ASSERT_TRUE(bob.has_value());
    EXPECT_EQ(bob->remark, QStringLiteral("老同学"));
    EXPECT_EQ(bob->friendCustomInfo.value("Remark"), QStringLiteral("老同学"));
    EXPECT_EQ(bob->nickName, "Bob");
    // A user who is not a friend still has a profile, just without a remark; only an unknown ID
    // gives nothing.
    const auto stranger = run(FriendshipManager::getUserInfo("dave"));
    ASSERT_TRUE(stranger.has_value());
    EXPECT_EQ(stranger->nickName, "Dave");
    EXPECT_TRUE(stranger->remark.isEmpty());
    EXPECT_FALSE(run(FriendshipManager::getUserInfo("nobody")).has_value());
    EXPECT_FALSE(run(FriendshipManager::setFriendRemark("x", "dave")));  // not in alice's list

    EXPECT_TRUE(run(FriendshipManager::addToBlacklist({"dave", "frank"})));
    EXPECT_TRUE(run(FriendshipManager::removeFromBlacklist({"frank"})));
    // frank was taken off again, so dave alone is left. The next line checks that the local copy
    // holds the same list as the one returned.
    EXPECT_EQ(run(FriendshipManager::syncBlacklistToLocal()), QStringList{"dave"});
    EXPECT_EQ(UserStorage::instance().getBlockedUsers(), QStringList{"dave"});

    EXPECT_TRUE(run(FriendshipManager::deleteFriend("bob")));
    // Deleting removes only alice's entry, so the relation drops from 3 to 2 and not to 0.
    EXPECT_EQ(relation("bob"), SDK_FRIEND_RELATION_TYPE_IN_OTHER_FRIEND_LIST);  // bob's own list untouched
    QStringList ids;
    // frank is absent because being in his list does not make him alice's friend. Sorting keeps
    // the check independent of the order in which the friends are returned.
    for (const Contact& c : run(FriendshipManager::getFriendList())) ids.append(c.userID);
    ids.sort();
    EXPECT_EQ(ids, (QStringList{"carol", "erin"}));
}

}  // namespace
}  // namespace velora::test
