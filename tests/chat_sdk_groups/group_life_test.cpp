// A group's life seen by each member: creation, welcome message, invite,
// roles, profile change, name card, kick, quit, transfer and dismissal.
#include "group_fixture.h"

#include "test_util.h"

namespace velora::test {

namespace {
// Order is kept, so comparing with a one-entry list also proves that nobody else was named.
QStringList memberIDs(const SdkGroupTipsElem& tips) {
    QStringList out;
    for (const auto& m : tips.memberList) out.append(m.userID);
    return out;
}

// Asks the SDK afresh on each call, so the answer follows the membership at that moment. nullopt
// means the group is not in the list; a call without data also ends there, but records a test
// failure first.
std::optional<SdkGroupInfo> joinedGroup(GroupClient& c, const QString& groupID) {
    const auto joined = run(c.groups().getJoinedGroupList());
    EXPECT_TRUE(joined.hasData());
    for (const auto& g : joined.data.value_or(QList<SdkGroupInfo>{}))
        if (g.groupID == groupID) return g;
    return std::nullopt;
}
}  // namespace

// One continuous scenario: each step builds on the roles and members left by the one before, so
// steps can't be reordered or dropped alone. Membership runs from 2 (alice, bob) to 3 with carol,
// back to 2 after her removal, to 3 with dave and to 2 again when he quits.
TEST_F(GroupFixture, LifeFromCreationToDismissal) {
    auto alice = signIn(QStringLiteral("alice"));
    auto bob = signIn(QStringLiteral("bob"));
    auto carol = signIn(QStringLiteral("carol"));
    auto dave = signIn(QStringLiteral("dave"));
    // A group's conversation ID is the group ID with a prefix, here "group_20240001".
    const QString conv = QStringLiteral("group_") + kGroup;
    const QList<GroupClient*> everyone{alice.get(), bob.get(), carol.get(), dave.get()};
    // Run before a step so that the exact counts after it cover that step alone. Where an earlier
    // call may still have events queued, drainEvents comes first.
    auto clearAll = [&]() {
        for (auto* c : everyone) c->rec->clear();
    };

    // Creation: the creator owns the group, the members are in it at once.
    const auto created = createGroup(*alice, kGroup, QStringLiteral("项目组"), {QStringLiteral("bob")});
    // Fatal, because every later step needs the group.
    ASSERT_EQ(created.code, 0) << created.desc.toStdString();
    EXPECT_EQ(created.data.value_or(QString()), kGroup);
    const auto bobsView = joinedGroup(*bob, kGroup);
    ASSERT_TRUE(bobsView);
    EXPECT_EQ(bobsView->role, SDK_GROUP_MEMBER_ROLE_MEMBER);
    EXPECT_EQ(bobsView->owner, QStringLiteral("alice"));
    EXPECT_EQ(bobsView->groupType, QStringLiteral("Work"));
    // alice as creator plus bob: the owner is counted although she was not in the member list
    // passed in.
    EXPECT_EQ(bobsView->memberCount, 2);
    // The default value turns a missing group into a failed comparison instead of a dereferenced
    // empty optional.
    EXPECT_EQ(joinedGroup(*alice, kGroup).value_or(SdkGroupInfo{}).role, SDK_GROUP_MEMBER_ROLE_SUPER);
    EXPECT_FALSE(joinedGroup(*carol, kGroup));

    // The welcome message reaches bob in a conversation named after the group.
    ASSERT_EQ(sendToGroup(*alice, kGroup, QStringLiteral("欢迎加入群聊")).code, 0);
    // Nothing has been cleared since bob signed in, so exactly one message also shows that the
    // creation itself sent him none.
    ASSERT_EQ(bob->rec->received.size(), 1);
    EXPECT_EQ(bob->rec->received[0].groupID, kGroup);
    const auto bobsConversation = bob->rec->lastSeen(conv);
    ASSERT_TRUE(bobsConversation);
    EXPECT_EQ(bobsConversation->showName, QStringLiteral("项目组"));
    EXPECT_EQ(bobsConversation->type, SDK_CONV_GROUP);

    // Invite: tips 2 and onMemberInvited to every member, the new one included.
    clearAll();
    const auto invited = run(alice->groups().inviteUserToGroup(kGroup, {QStringLiteral("carol")}));
    // run() yields the caller's result; the other members' recorders are read only after the queue
    // has been drained.
    drainEvents();
    ASSERT_EQ(invited.code, 0);
    // The size is checked fatally because at(0) on the next line needs an entry.
    ASSERT_EQ(invited.data.value_or(QList<SdkGroupMemberOperationResult>{}).size(), 1);
    EXPECT_EQ(invited.data->at(0).result, 1);
    for (auto* c : {alice.get(), bob.get(), carol.get()}) {
        // Adds the member's ID to a failure inside the loop, which otherwise would not tell whose
        // recorder was wrong.
        SCOPED_TRACE(c->userID.toStdString());
        ASSERT_EQ(c->rec->events.size(), 1);
        EXPECT_EQ(c->rec->events[0].name, QStringLiteral("onMemberInvited"));
        EXPECT_EQ(c->rec->events[0].opUser, QStringLiteral("alice"));
        EXPECT_EQ(c->rec->events[0].members, QStringList{QStringLiteral("carol")});
        ASSERT_EQ(c->rec->tips().size(), 1);
        EXPECT_EQ(c->rec->tips()[0].type, SDK_GROUP_TIPS_TYPE_INVITE);
        EXPECT_EQ(c->rec->tips()[0].opMember.userID, QStringLiteral("alice"));
        EXPECT_EQ(memberIDs(c->rec->tips()[0]), QStringList{QStringLiteral("carol")});
        // Counted after the invitation took effect: alice, bob and carol.
        EXPECT_EQ(c->rec->tips()[0].memberCount, 3);
    }
    // Dave is signed in but outside the group, so silence here shows that delivery follows
    // membership and not mere presence online.
    EXPECT_TRUE(dave->rec->events.isEmpty());
    EXPECT_TRUE(dave->rec->received.isEmpty());
    // No text was sent since she joined, so the tips alone are enough to create her conversation.
    ASSERT_TRUE(carol->rec->lastSeen(conv));
    // The newcomer's history starts with the invitation.
    const auto carolsHistory = history(*carol, kGroup);
    ASSERT_TRUE(carolsHistory.hasData());
    // The welcome text was sent before carol joined. A size of 2 would mean that she can read
    // messages older than her membership.
    ASSERT_EQ(carolsHistory.data->size(), 1);
    EXPECT_EQ(carolsHistory.data->at(0).elemType, SDK_ELEM_TYPE_GROUP_TIPS);

    // Roles: bob becomes an administrator, told by tips 5 naming him.
    clearAll();
    // Later steps depend on this role: bob renames the group, removes carol and invites dave as
    // its administrator.
    ASSERT_EQ(run(alice->groups().setGroupMemberRole(kGroup, QStringLiteral("bob"), SDK_GROUP_MEMBER_ROLE_ADMIN)).code,
              0);
    drainEvents();
    ASSERT_EQ(carol->rec->tips().size(), 1);
    EXPECT_EQ(carol->rec->tips()[0].type, SDK_GROUP_TIPS_TYPE_SET_ADMIN);
    EXPECT_EQ(memberIDs(carol->rec->tips()[0]), QStringList{QStringLiteral("bob")});

    // The administrator renames the group: tips 7 and onGroupInfoChanged.
    clearAll();
    // Only the name is set in the patch, which is why exactly one change is expected in both the
    // event and the tips.
    SdkGroupInfoPatch rename;
    rename.groupID = kGroup;
    rename.groupName = QStringLiteral("新项目组");
    ASSERT_EQ(run(bob->groups().setGroupInfo(rename)).code, 0);
    drainEvents();
    // bob, who made the change, is in the loop: the operator gets the same event and tips as the
    // others.
    for (auto* c : {alice.get(), bob.get(), carol.get()}) {
        SCOPED_TRACE(c->userID.toStdString());
        ASSERT_EQ(c->rec->events.size(), 1);
        EXPECT_EQ(c->rec->events[0].name, QStringLiteral("onGroupInfoChanged"));
        ASSERT_EQ(c->rec->events[0].changes.size(), 1);
        EXPECT_EQ(c->rec->events[0].changes[0].type, SDK_GROUP_INFO_CHANGE_TYPE_NAME);
        EXPECT_EQ(c->rec->events[0].changes[0].value, QStringLiteral("新项目组"));
        ASSERT_EQ(c->rec->tips().size(), 1);
        EXPECT_EQ(c->rec->tips()[0].type, SDK_GROUP_TIPS_TYPE_GROUP_INFO_CHANGE);
        EXPECT_EQ(c->rec->tips()[0].opMember.userID, QStringLiteral("bob"));
        ASSERT_EQ(c->rec->tips()[0].groupChangeInfoList.size(), 1);
        EXPECT_EQ(c->rec->tips()[0].groupChangeInfoList[0].value, QStringLiteral("新项目组"));
    }
    // Because of the clear before the rename, the old name can't be what is found here; a
    // conversation event after the rename must have carried the new one.
    EXPECT_EQ(carol->rec->lastSeen(conv).value_or(SdkConversation{}).showName, QStringLiteral("新项目组"));

    // Carol's name card comes with her messages.
    SdkGroupMemberInfoPatch card;
    card.userID = QStringLiteral("carol");
    card.nameCard = QStringLiteral("小C");
    ASSERT_EQ(run(carol->groups().setGroupMemberInfo(kGroup, card)).code, 0);
    // No drain comes before this clear, so a message to bob still queued from the card change
    // would arrive later and break the count of 1 below.
    clearAll();
    ASSERT_EQ(sendToGroup(*carol, kGroup, QStringLiteral("大家好")).code, 0);
    ASSERT_EQ(bob->rec->received.size(), 1);
    // The card is set once on the membership and travels with the message; the text itself was
    // created without it.
    EXPECT_EQ(bob->rec->received[0].nameCard, QStringLiteral("小C"));

    // The administrator removes carol: tips 4 and onMemberKicked, carol included.
    clearAll();
    const auto kicked = run(bob->groups().kickGroupMember(kGroup, {QStringLiteral("carol")}));
    drainEvents();
    ASSERT_EQ(kicked.code, 0) << kicked.desc.toStdString();
    // carol is checked as well: although the removal has already taken her out of the group, she
    // still has to be told about it.
    for (auto* c : {alice.get(), bob.get(), carol.get()}) {
        SCOPED_TRACE(c->userID.toStdString());
        ASSERT_EQ(c->rec->events.size(), 1);
        EXPECT_EQ(c->rec->events[0].name, QStringLiteral("onMemberKicked"));
        EXPECT_EQ(c->rec->events[0].opUser, QStringLiteral("bob"));
        EXPECT_EQ(c->rec->events[0].members, QStringList{QStringLiteral("carol")});
        ASSERT_EQ(c->rec->tips().size(), 1);
        EXPECT_EQ(c->rec->tips()[0].type, SDK_GROUP_TIPS_TYPE_KICKED);
        // The tips keep the removed member's card, so clients can show the name she had in the
        // group. value(0) gives a default entry for an empty list, which fails the comparison
        // without a crash.
        EXPECT_EQ(c->rec->tips()[0].memberList.value(0).nameCard, QStringLiteral("小C"));
    }
    EXPECT_FALSE(joinedGroup(*carol, kGroup));
    // A former member still reads the group's record (the detail page shows "not a member").
    const auto carolsInfo = run(carol->groups().getGroupsInfo({kGroup}));
    ASSERT_TRUE(carolsInfo.hasData());
    ASSERT_EQ(carolsInfo.data->size(), 1);
    EXPECT_EQ(carolsInfo.data->at(0).info.groupName, QStringLiteral("新项目组"));
    // The record comes back with the current name but without a role, which is how a former member
    // is told apart from an ordinary one.
    EXPECT_EQ(carolsInfo.data->at(0).info.role, SDK_GROUP_MEMBER_UNDEFINED);

    // Dave is invited by the administrator and quits: tips 3 to the others.
    ASSERT_EQ(run(bob->groups().inviteUserToGroup(kGroup, {QStringLiteral("dave")})).code, 0);
    drainEvents();
    // Proves that dave was really in the group; otherwise his absence after quitting would show
    // nothing.
    ASSERT_TRUE(joinedGroup(*dave, kGroup));
    clearAll();
    ASSERT_EQ(run(dave->sdk->base().quitGroup(kGroup)).code, 0);
    drainEvents();
    for (auto* c : {alice.get(), bob.get()}) {
        SCOPED_TRACE(c->userID.toStdString());
        ASSERT_EQ(c->rec->tips().size(), 1);
        EXPECT_EQ(c->rec->tips()[0].type, SDK_GROUP_TIPS_TYPE_QUIT);
        // Someone who quits is the operator of the tips, whereas someone removed appears in their
        // member list.
        EXPECT_EQ(c->rec->tips()[0].opMember.userID, QStringLiteral("dave"));
        // Already without dave: 3 members before he quit, alice and bob after.
        EXPECT_EQ(c->rec->tips()[0].memberCount, 2);
    }
    // Unlike a removed member, one who quits gets no tips about it.
    EXPECT_TRUE(dave->rec->received.isEmpty());
    EXPECT_FALSE(joinedGroup(*dave, kGroup));

    // Transfer: tips 7 with the owner change, flag 5 carrying the new owner.
    clearAll();
    // Runs while alice still owns the group; bob is an administrator at this point and rises from
    // there.
    ASSERT_EQ(run(alice->groups().transferGroupOwner(kGroup, QStringLiteral("bob"))).code, 0);
    drainEvents();
    for (auto* c : {alice.get(), bob.get()}) {
        SCOPED_TRACE(c->userID.toStdString());
        ASSERT_EQ(c->rec->events.size(), 1);
        ASSERT_EQ(c->rec->events[0].changes.size(), 1);
        EXPECT_EQ(c->rec->events[0].changes[0].type, SDK_GROUP_INFO_CHANGE_TYPE_OWNER);
        EXPECT_EQ(c->rec->events[0].changes[0].value, QStringLiteral("bob"));
        ASSERT_EQ(c->rec->tips().size(), 1);
        EXPECT_EQ(c->rec->tips()[0].groupChangeInfoList.value(0).type, SDK_GROUP_INFO_CHANGE_TYPE_OWNER);
    }
    // Roles are matched by user ID in the loop below, so the order of the returned members does
    // not matter. The former owner falls to ordinary member, not to administrator.
    const auto roles = run(alice->groups().getGroupMembersInfo(kGroup, {QStringLiteral("alice"), QStringLiteral("bob")}));
    ASSERT_TRUE(roles.hasData());
    ASSERT_EQ(roles.data->size(), 2);
    for (const auto& m : *roles.data)
        EXPECT_EQ(m.role, m.userID == QLatin1String("bob") ? SDK_GROUP_MEMBER_ROLE_SUPER : SDK_GROUP_MEMBER_ROLE_MEMBER);
    EXPECT_EQ(joinedGroup(*alice, kGroup).value_or(SdkGroupInfo{}).owner, QStringLiteral("bob"));

    // Dismissal: onGroupDismissed to the members; afterwards the group is gone.
    clearAll();
    // Administrators are refused this call, so its success also confirms that the transfer gave
    // bob the owner's rights.
    ASSERT_EQ(run(bob->groups().dismissGroup(kGroup)).code, 0);
    drainEvents();
    for (auto* c : {alice.get(), bob.get()}) {
        SCOPED_TRACE(c->userID.toStdString());
        ASSERT_EQ(c->rec->events.size(), 1);
        EXPECT_EQ(c->rec->events[0].name, QStringLiteral("onGroupDismissed"));
        EXPECT_EQ(c->rec->events[0].opUser, QStringLiteral("bob"));
    }
    // carol and dave were members once, but a dismissal is told only to those in the group when it
    // happens.
    EXPECT_TRUE(carol->rec->events.isEmpty());
    EXPECT_TRUE(dave->rec->events.isEmpty());
    // Current and former members get the same error. It is distinct from the one for an unknown
    // group, so the service still knows that this ID existed.
    EXPECT_EQ(run(alice->groups().getGroupsInfo({kGroup})).code, SDK_ERR_GROUP_DISMISSED);
    EXPECT_EQ(run(carol->groups().getGroupsInfo({kGroup})).code, SDK_ERR_GROUP_DISMISSED);
    EXPECT_EQ(sendToGroup(*alice, kGroup, QStringLiteral("还在吗")).code, SDK_ERR_GROUP_DISMISSED);
    EXPECT_FALSE(joinedGroup(*alice, kGroup));
    EXPECT_FALSE(joinedGroup(*bob, kGroup));
}

// Tips and messages of others count as unread, one's own operations do not;
// cleaning moves the group read sequence to the newest message.
TEST_F(GroupFixture, UnreadCountsAndReadSequence) {
    auto alice = signIn(QStringLiteral("alice"));
    auto bob = signIn(QStringLiteral("bob"));
    const QString conv = QStringLiteral("group_") + kGroup;
    ASSERT_EQ(createGroup(*alice, kGroup, QStringLiteral("g"), {QStringLiteral("bob")}).code, 0);
    ASSERT_EQ(sendToGroup(*alice, kGroup, QStringLiteral("one")).code, 0);
    ASSERT_EQ(sendToGroup(*bob, kGroup, QStringLiteral("two")).code, 0);
    // A notice is set through the group's information and yields tips, so the conversation now
    // holds three messages: "one", "two" and the tips.
    SdkGroupInfoPatch notice;
    notice.groupID = kGroup;
    notice.notification = QStringLiteral("明天开会");
    ASSERT_EQ(run(alice->groups().setGroupInfo(notice)).code, 0);
    drainEvents();

    const auto bobs = run(bob->sdk->conversations().getConversation(conv));
    ASSERT_TRUE(bobs.hasData());
    // Of the three messages bob wrote only the second, leaving 3 - 1 = 2. Alice caused the first
    // and the third, which leaves her 1 below.
    EXPECT_EQ(bobs.data->unreadCount, 2);  // alice's text and her notice tips
    EXPECT_EQ(bobs.data->lastMessage.value_or(SdkMessage{}).elemType, SDK_ELEM_TYPE_GROUP_TIPS);
    const auto alices = run(alice->sdk->conversations().getConversation(conv));
    ASSERT_TRUE(alices.hasData());
    EXPECT_EQ(alices.data->unreadCount, 1);  // bob's text only

    // A sequence of 0 sets no stopping point, so everything up to the newest message is marked
    // read. The next test passes a real sequence instead.
    ASSERT_EQ(run(bob->sdk->conversations().cleanConversationUnreadMessageCount(conv, 0, 0)).code, 0);
    const auto cleaned = run(bob->sdk->conversations().getConversation(conv));
    ASSERT_TRUE(cleaned.hasData());
    EXPECT_EQ(cleaned.data->unreadCount, 0);
    // "one" is 1, "two" is 2 and the notice tips are 3: tips take a sequence number like texts,
    // and the creation took none.
    EXPECT_EQ(cleaned.data->groupReadSequence, 3);
}

// A mark up to a message leaves what came after it unread: here the second
// of four texts, so two stay, and a mention of the reader after the mark
// stays with them while one before it goes.
TEST_F(GroupFixture, AMarkShortOfTheNewestLeavesWhatCameAfterItUnread) {
    auto alice = signIn(QStringLiteral("alice"));
    auto bob = signIn(QStringLiteral("bob"));
    const QString conv = QStringLiteral("group_") + kGroup;
    ASSERT_EQ(createGroup(*bob, kGroup, QStringLiteral("g"), {QStringLiteral("alice")}).code, 0);
    QList<SdkMessage> sent;
    for (int i = 1; i <= 4; ++i) {
        // The first and the last mention alice.
        const QStringList at = (i == 1 || i == 4) ? QStringList{QStringLiteral("alice")} : QStringList{};
        const auto created = run(bob->sdk->messages().createTextAtMessage(QStringLiteral("text %1").arg(i), at));
        ASSERT_TRUE(created.hasData());
        const auto one = run(bob->sdk->messages().sendMessage(*created.data, {}, kGroup));
        ASSERT_TRUE(one.hasData()) << one.desc.toStdString();
        // The message returned by the send is kept, not the one created locally, since the checks
        // below need its sequence number. Indexes start at 0: sent[1] is "text 2" and sent[3] is
        // "text 4".
        sent.append(*one.data);
    }
    drainEvents();
    auto& conversations = alice->sdk->conversations();
    const auto before = run(conversations.getConversation(conv));
    ASSERT_TRUE(before.hasData());
    // The starting state is asserted fatally: 4 unread texts and 2 mentions. Without it the
    // smaller numbers after the mark would prove little.
    ASSERT_EQ(before.data->unreadCount, 4);
    ASSERT_EQ(before.data->groupAtInfoList.size(), 2);

    // The mark includes the message it names: texts 1 and 2 become read, so 4 - 2 = 2 stay unread.
    ASSERT_EQ(run(conversations.cleanConversationUnreadMessageCount(conv, 0, sent[1].seqNumber())).code, 0);
    const auto marked = run(conversations.getConversation(conv));
    ASSERT_TRUE(marked.hasData());
    EXPECT_EQ(marked.data->unreadCount, 2);
    EXPECT_EQ(marked.data->groupReadSequence, sent[1].seqNumber());
    ASSERT_EQ(marked.data->groupAtInfoList.size(), 1);
    // Checks which mention survived, not just how many: the one in "text 4" lies after the mark,
    // the one in "text 1" before it.
    EXPECT_EQ(marked.data->groupAtInfoList.first().seq, sent[3].seqNumber());
}

}  // namespace velora::test
