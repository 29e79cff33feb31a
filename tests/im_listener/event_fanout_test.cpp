/*
 * Feeds events to alice's listener manager and checks which calls reach the state holders, which
 * notifications appear, and in what order and after what delay. Peers signed in on the same core
 * cause most events through their own SDKs; a few are handed straight to manager_. Holder calls
 * end up as lines of log_, which calls() picks out by their text, and notifications in ui_, so a
 * test clears these between steps to count only what follows. drain() lets events arrive, while
 * delayed calls fall due only when clock_ is advanced.
 */
#include "listener_fixture.h"

#include "core/storage/user_storage.h"
#include "shared/notifications/notification_click_suppression.h"
#include "test_util.h"

namespace velora::test {
namespace {

class EventFanoutTest : public ListenerFixture {
protected:
    void SetUp() override {
        ListenerFixture::SetUp();
        startAlice();
        // Moves on from the moment of sign-in before the log is cleared, so that calls belonging
        // to the start are not counted in a test.
        clock_->advance(Clock::Ms(1000));
        log_.clear();
    }

    // The tests use type 1 for a request that came in and type 2 for one the user sent; only the
    // first kind is announced.
    SdkFriendApplication application(const QString& userID, const QString& nickname, int type) {
        SdkFriendApplication a;
        a.userID = userID;
        a.nickname = nickname;
        a.type = type;
        return a;
    }

    SdkConversation groupConversation(const QString& groupID) {
        SdkConversation c;
        c.conversationID = QStringLiteral("group_") + groupID;
        c.type = SDK_CONV_GROUP;
        c.groupID = groupID;
        return c;
    }

    // Drains before returning, so the events of the request have been handled when the caller
    // looks at the log.
    void addFriendRequest(ChatSdk& from, const QString& to) {
        SdkFriendAddApplication request;
        request.userID = to;
        request.addWording = QStringLiteral("hi");
        ASSERT_EQ(run(from.friendship().addFriend(request)).code, 0);
        drain();
    }
};

TEST_F(EventFanoutTest, ConversationEventsUpsertAndReloadGroupsOncePerEvent) {
    auto dave = signIn(QStringLiteral("dave"));
    auto bob = signIn(QStringLiteral("bob"));
    sendText(*bob, QStringLiteral("alice"), QStringLiteral("first"));
    sendText(*bob, QStringLiteral("alice"), QStringLiteral("second"));
    EXPECT_EQ(calls(QStringLiteral("addConversations")),
              (QStringList{QStringLiteral("addConversations(c2c_bob)"), QStringLiteral("addConversations(c2c_bob)")}));
    // Two messages give two conversation upserts but only one update of the unread count, and,
    // being from a one-to-one chat, no reload of the groups.
    EXPECT_EQ(calls(QStringLiteral("updateUnreadCount")).size(), 1);
    EXPECT_TRUE(calls(QStringLiteral("loadGroups")).isEmpty());

    holders_->joinedGroups = {QStringLiteral("10000001")};
    // The manager compares the conversation's group with the joined IDs the holder reports; a
    // listed one needs no reload.
    manager_->onConversationChanged({groupConversation(QStringLiteral("10000001"))});
    EXPECT_TRUE(calls(QStringLiteral("loadGroups")).isEmpty()) << "a known group";
    manager_->onConversationChanged(
        {groupConversation(QStringLiteral("10000002")), groupConversation(QStringLiteral("10000003"))});
    // Both groups of the event are unknown, yet the list is reloaded once and not once for each.
    EXPECT_EQ(calls(QStringLiteral("loadGroups")), QStringList{QStringLiteral("loadGroups(true)")});
}

TEST_F(EventFanoutTest, IncomingApplicationsAreAnnouncedAndRefreshTheRequests) {
    auto dave = signIn(QStringLiteral("dave"));
    addFriendRequest(*dave, QStringLiteral("alice"));
    ASSERT_EQ(ui_.shown.size(), 1);
    EXPECT_EQ(ui_.shown[0].title, QStringLiteral("新的好友请求"));
    EXPECT_EQ(ui_.shown[0].body, QStringLiteral("Dave 想要添加您为好友"));
    EXPECT_EQ(ui_.shown[0].payload, QStringLiteral("/friend_requests"));
    EXPECT_TRUE(ui_.shown[0].banner);
    EXPECT_EQ(calls(QStringLiteral("friendRequests.refresh")).size(), 1);

    // One list: two incoming (one without any name) and one sent by the user.
    ui_.shown.clear();
    // Names are trimmed, so " Erin " is shown as "Erin". With neither nickname nor a user ID
    // beyond blanks, the text falls back to a word for a stranger. The request of type 2 gives no
    // notification, which leaves two out of three.
    manager_->onFriendApplicationListAdded({application(QStringLiteral("erin"), QStringLiteral(" Erin "), 1),
                                            application(QStringLiteral("bob"), QStringLiteral("Bob"), 2),
                                            application(QStringLiteral("  "), QString(), 1)});
    ASSERT_EQ(ui_.shown.size(), 2);
    EXPECT_EQ(ui_.shown[0].body, QStringLiteral("Erin 想要添加您为好友"));
    EXPECT_EQ(ui_.shown[1].body, QStringLiteral("陌生人 想要添加您为好友"));

    // Lets work started by the list above finish before the log is cleared, or a late refresh
    // would be counted for the refusal.
    drain();
    log_.clear();
    const SdkResult<SdkFriendOperationResult> refused =
        run(alice_->friendship().refuseFriendApplication(QStringLiteral("dave")));
    ASSERT_EQ(refused.code, 0);
    drain();
    // Alice's own refusal also refreshes the requests, exactly once.
    EXPECT_EQ(calls(QStringLiteral("friendRequests.refresh")).size(), 1) << log_.join(QLatin1Char('\n')).toStdString();
}

// A push click with an unknown target is remembered for a while, and the next incoming request
// takes it as the one that was clicked. The two lists differ only in type, so the outgoing one
// shows that such a request neither opens the page nor uses up the record.
TEST_F(EventFanoutTest, ARecentUnknownPushClickOpensTheRequestsOnceOutsideTheSplash) {
    const QList<SdkFriendApplication> incoming{application(QStringLiteral("dave"), QStringLiteral("Dave"), 1)};
    const QList<SdkFriendApplication> outgoing{application(QStringLiteral("dave"), QStringLiteral("Dave"), 2)};

    NotificationClickSuppression::recordUnknownPushClick();
    manager_->onFriendApplicationListAdded(outgoing);  // not asked: the record stays
    manager_->onFriendApplicationListAdded(incoming);
    manager_->onFriendApplicationListAdded(incoming);  // consumed
    // Three events, one click: the outgoing list is passed over, the first incoming one uses the
    // record, and the second finds none left.
    EXPECT_EQ(calls(QStringLiteral("notificationClick")),
              QStringList{QStringLiteral("notificationClick(/friend_requests)")});

    log_.clear();
    // On the splash page the request must not open anything, although the click is fresh.
    ui_.path = QStringLiteral("/splash");
    NotificationClickSuppression::recordUnknownPushClick();
    manager_->onFriendApplicationListAdded(incoming);
    clock_->advance(Clock::Ms(10'000));
    NotificationClickSuppression::recordUnknownPushClick();
    // The latest click is now 10'001 ms old and the page is no longer the splash, so only its age
    // can keep the requests from opening.
    clock_->advance(Clock::Ms(10'001));
    ui_.path = QStringLiteral("/conversation");
    manager_->onFriendApplicationListAdded(incoming);
    EXPECT_TRUE(calls(QStringLiteral("notificationClick")).isEmpty());
}

TEST_F(EventFanoutTest, AcceptedRequestSendsTheGreetingBeforeTheRefreshes) {
    auto erin = signIn(QStringLiteral("erin"));
    // Stored under the user ID of the friend to be, the greeting waits until that user accepts.
    ASSERT_TRUE(UserStorage::instance().savePendingFriendGreeting(QStringLiteral("erin"), QStringLiteral("你好 Erin")));
    addFriendRequest(*alice_, QStringLiteral("erin"));
    log_.clear();
    ASSERT_EQ(
        run(erin->friendship().acceptFriendApplication(QStringLiteral("alice"), SDK_FRIEND_ACCEPT_AGREE_AND_ADD)).code,
        0);
    drain();
    const QStringList greeting = calls(QStringLiteral("addParsedMessage"));
    EXPECT_EQ(greeting, QStringList{QStringLiteral("addParsedMessage(c2c_erin,你好 Erin)")});
    // indexOf gives -1 for a line that is absent, so the comparisons below fail not only on a
    // wrong order but also when a refresh never came.
    const qsizetype greeted = log_.indexOf(greeting.value(0));
    EXPECT_LT(greeted, log_.indexOf(QStringLiteral("contacts.refresh")));
    // An earlier refresh of the requests may come before the greeting, so only the last one has to
    // follow it.
    EXPECT_LT(greeted, log_.lastIndexOf(QStringLiteral("friendRequests.refresh")));
    // The stored greeting is removed once sent, so a later acceptance cannot send it again.
    EXPECT_FALSE(UserStorage::instance().getPendingFriendGreeting(QStringLiteral("erin")).has_value());

    // Erin received it as a message of her chat with alice.
    const auto history =
        run(erin->messages().getHistoryMessageList(5, SDK_GET_CLOUD_OLDER_MSG, QStringLiteral("alice"), {}));
    ASSERT_TRUE(history.hasData());
    ASSERT_FALSE(history.data->isEmpty());
    EXPECT_EQ(history.data->first().textElem->text, QStringLiteral("你好 Erin"));
}

TEST_F(EventFanoutTest, FriendRemovalAndProfileChanges) {
    auto bob = signIn(QStringLiteral("bob"));
    auto carol = signIn(QStringLiteral("carol"));
    SdkFriendInfoPatch remark;
    remark.userID = QStringLiteral("bob");
    remark.friendRemark = QStringLiteral("Bobby");
    // Bob gets a remark and carol none, which is the difference the name changes below depend on.
    // The log is cleared afterwards because setting the remark causes calls of its own.
    ASSERT_EQ(run(alice_->friendship().setFriendInfo(remark)).code, 0);
    drain();
    log_.clear();

    SdkUserFullInfoPatch nick;
    nick.nickName = QStringLiteral("Robert");
    ASSERT_EQ(run(bob->base().setSelfInfo(nick)).code, 0);
    nick.nickName = QStringLiteral("Caroline");
    ASSERT_EQ(run(carol->base().setSelfInfo(nick)).code, 0);
    drain();
    // The opening bracket keeps updateUserRemarkInAllGroups out of this selection. Bob's new
    // nickname "Robert" does not show, since his remark "Bobby" takes precedence.
    EXPECT_EQ(calls(QStringLiteral("updateUserRemark(")), QStringList{QStringLiteral("updateUserRemark(bob,Bobby)")});
    // Carol has no remark, so the groups are given an empty one and not her new nickname.
    EXPECT_EQ(calls(QStringLiteral("updateUserRemarkInAllGroups")),
              (QStringList{QStringLiteral("updateUserRemarkInAllGroups(bob,Bobby)"),
                           QStringLiteral("updateUserRemarkInAllGroups(carol,)")}));
    // One refresh for each of the two profile changes.
    EXPECT_EQ(calls(QStringLiteral("contacts.refresh")).size(), 2);

    log_.clear();
    const QStringList gone{QStringLiteral("carol")};
    ASSERT_EQ(run(alice_->friendship().deleteFromFriendList(gone, SDK_FRIEND_TYPE_BOTH)).code, 0);
    drain();
    EXPECT_EQ(calls(QStringLiteral("contacts.refresh")).size(), 1) << log_.join(QLatin1Char('\n')).toStdString();
}

TEST_F(EventFanoutTest, GroupEventsReachTheGroupHoldersWithTheirDelays) {
    auto bob = signIn(QStringLiteral("bob"));
    const QString g = QStringLiteral("10000001");
    const QString h = QStringLiteral("10000002");
    // Set before either group exists: a conversation of an unlisted group would reload the list
    // and spoil the checks below that no reload took place.
    holders_->joinedGroups = {g, h};  // no reload for a listed group's conversation
    SdkCreateGroupInfo info;
    info.groupID = g;
    info.groupName = QStringLiteral("Team");
    const QList<SdkCreateGroupMemberInfo> members{{QStringLiteral("alice"), 200}, {QStringLiteral("carol"), 200}};
    ASSERT_EQ(run(bob->groups().createGroup(info, members)).code, 0);
    drain();
    log_.clear();

    SdkGroupInfoPatch rename;
    rename.groupID = g;
    rename.groupName = QStringLiteral("Team 2");
    ASSERT_EQ(run(bob->groups().setGroupInfo(rename)).code, 0);
    drain();
    EXPECT_EQ(calls(QStringLiteral("detail.update")),
              QStringList{QStringLiteral("detail.updateGroupFromGroupInfo(10000001,1)")});
    EXPECT_EQ(calls(QStringLiteral("groups.update")),
              QStringList{QStringLiteral("groups.updateGroupFromGroupInfo(10000001,1)")});
    // A rename goes to the detail and to the list, but is not taken for a change of owner.
    EXPECT_TRUE(calls(QStringLiteral("updateOwnerTransfer")).isEmpty());

    log_.clear();
    ASSERT_EQ(run(bob->groups().setGroupMemberRole(g, QStringLiteral("carol"), SDK_GROUP_MEMBER_ROLE_ADMIN)).code, 0);
    drain();
    EXPECT_EQ(calls(QStringLiteral("updateMemberRole")),
              QStringList{QStringLiteral("updateMemberRole(10000001,carol,true)")});
    // Besides changing the one role in place, the manager reloads the members, with force.
    EXPECT_EQ(calls(QStringLiteral("loadMembers")), QStringList{QStringLiteral("loadMembers(10000001,true)")});
    EXPECT_EQ(calls(QStringLiteral("addMessage(group_10000001")).size(), 1) << "the tips message goes on";
    ASSERT_FALSE(ui_.shown.isEmpty());
    EXPECT_TRUE(ui_.shown.last().body.endsWith(QStringLiteral("[消息]"))) << ui_.shown.last().body.toStdString();

    log_.clear();
    // Carol becomes the owner here, and the later step in which she removes alice builds on that.
    ASSERT_EQ(run(bob->groups().transferGroupOwner(g, QStringLiteral("carol"))).code, 0);
    drain();
    EXPECT_EQ(calls(QStringLiteral("updateOwnerTransfer")),
              QStringList{QStringLiteral("updateOwnerTransfer(10000001,carol)")});

    log_.clear();
    const QStringList dave{QStringLiteral("dave")};
    ASSERT_EQ(run(bob->groups().inviteUserToGroup(g, dave)).code, 0);
    drain();
    // Well beyond the 200 ms after which alice's own joining reloads the list, so a reload wrongly
    // planned for dave would have shown by now.
    clock_->advance(Clock::Ms(500));
    EXPECT_TRUE(calls(QStringLiteral("loadGroups")).isEmpty()) << "someone else joined";
    EXPECT_EQ(calls(QStringLiteral("loadMembers")), QStringList{QStringLiteral("loadMembers(10000001,true)")});
    EXPECT_EQ(calls(QStringLiteral("loadGroupInfo")), QStringList{QStringLiteral("loadGroupInfo(10000001)")});

    log_.clear();
    // Signs in before alice is removed; the check on the first log line below requires that this
    // leaves no line of its own.
    auto carol = signIn(QStringLiteral("carol"));
    const QStringList alice{QStringLiteral("alice")};
    ASSERT_EQ(run(carol->groups().kickGroupMember(g, alice)).code, 0);
    drain();
    // The clock has not moved since the removal, so this reload cannot be a delayed one. value(0)
    // gives an empty string for an empty log, which fails the check without an invalid access.
    EXPECT_EQ(log_.value(0), QStringLiteral("loadGroups(true)")) << "at once when the user is removed";
    EXPECT_EQ(calls(QStringLiteral("loadMembers")), QStringList{QStringLiteral("loadMembers(10000001,true)")});
    EXPECT_EQ(calls(QStringLiteral("loadGroupInfo")), QStringList{QStringLiteral("loadGroupInfo(10000001)")});

    // Added to another group: the list reloads 200 ms later; dissolved: removed 200 ms later.
    info.groupID = h;
    const QList<SdkCreateGroupMemberInfo> onlyCarol{{QStringLiteral("carol"), 200}};
    // Alice is left out at first, so that the invitation below is what brings her in and starts
    // the delay.
    ASSERT_EQ(run(bob->groups().createGroup(info, onlyCarol)).code, 0);
    log_.clear();
    ASSERT_EQ(run(bob->groups().inviteUserToGroup(h, alice)).code, 0);
    drain();
    EXPECT_TRUE(calls(QStringLiteral("loadGroups")).isEmpty());
    // 199 ms and then 1 ms more pin the delay to exactly 200 ms: nothing just before, one reload
    // at the mark.
    clock_->advance(Clock::Ms(199));
    EXPECT_TRUE(calls(QStringLiteral("loadGroups")).isEmpty());
    clock_->advance(Clock::Ms(1));
    EXPECT_EQ(calls(QStringLiteral("loadGroups")), QStringList{QStringLiteral("loadGroups(true)")});

    log_.clear();
    ASSERT_EQ(run(bob->groups().dismissGroup(h)).code, 0);
    drain();
    // The open detail learns of the end at once, while the list keeps its entry until the clock
    // has moved 200 ms.
    EXPECT_EQ(calls(QStringLiteral("detail.onGroupDismissed")),
              QStringList{QStringLiteral("detail.onGroupDismissed(10000002)")});
    EXPECT_TRUE(calls(QStringLiteral("removeGroup")).isEmpty()) << log_.join(QLatin1Char('\n')).toStdString();
    clock_->advance(Clock::Ms(200));
    EXPECT_EQ(calls(QStringLiteral("removeGroup")), QStringList{QStringLiteral("removeGroup(10000002)")});
}

}  // namespace
}  // namespace velora::test
