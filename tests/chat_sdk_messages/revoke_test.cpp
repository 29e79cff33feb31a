// Revoking: own messages within 120 s of their time, any message by a
// group's owner or administrators; the others see status 6 with the revoker
// and without content, in events and in every later answer.
#include "msg_fixture.h"
#include "test_util.h"

namespace velora::test {

using RevokeTest = MsgFixture;

namespace {
// Expects exactly one hit and reports the code otherwise. A missing message becomes an empty one,
// so the caller's checks fail in an orderly way and do not read past an empty list.
SdkMessage findOne(MsgClient& c, const QString& id) {
    const auto r = run(c.messages().findMessages({id}));
    EXPECT_TRUE(r.hasData() && r.data->size() == 1) << r.code;
    return r.hasData() && !r.data->isEmpty() ? r.data->first() : SdkMessage{};
}
}  // namespace

TEST_F(RevokeTest, OwnMessagesWithinTwoMinutes) {
    auto alice = signIn(QStringLiteral("alice"));
    auto bob = signIn(QStringLiteral("bob"));
    // The three messages are sent before the clock is moved, so their ages stay equal throughout
    // the test.
    const auto early = sendText(*alice, QStringLiteral("bob"), QStringLiteral("oops"));
    const auto late = sendText(*alice, QStringLiteral("bob"), QStringLiteral("old news"));
    const auto bobs = sendText(*bob, QStringLiteral("alice"), QStringLiteral("bob's"));
    // At an age of exactly 120 seconds the revoke still succeeds; one second later, at 121, it is
    // refused. The limit itself is thus inside the allowed range.
    advanceSecs(120);
    EXPECT_EQ(run(alice->messages().revokeMessage(early.data->msgID)).code, 0);
    advanceSecs(1);
    // Bob's message is just as old, yet its revoke below reports that it is not allowed and not
    // that time ran out. Whose message it is gets decided before its age.
    EXPECT_EQ(run(alice->messages().revokeMessage(late.data->msgID)).code, SDK_ERR_MESSAGE_REVOKE_TIME_LIMIT);
    // Nobody revokes the other side's message in a one-to-one chat.
    EXPECT_EQ(run(alice->messages().revokeMessage(bobs.data->msgID)).code, SDK_ERR_MESSAGE_NOT_ALLOWED);
    EXPECT_EQ(run(alice->messages().revokeMessage(QStringLiteral("no-such-id"))).code, SDK_ERR_MESSAGE_NOT_FOUND);
    // A second revoke of the same message is harmless.
    EXPECT_EQ(run(alice->messages().revokeMessage(early.data->msgID)).code, 0);

    // The refused revoke left the message as it was.
    EXPECT_EQ(findOne(*alice, late.data->msgID).status, SDK_MSG_STATUS_SEND_SUCC);
    ASSERT_TRUE(waitUntil([&] { return !bob->rec->revokes.isEmpty(); }));
    drainEvents();
    // The early message was revoked twice, the second time at 121 seconds, after the limit. That
    // call succeeded because the message was already revoked, and it sent Bob no second event.
    EXPECT_EQ(bob->rec->revokes.size(), 1);
    EXPECT_TRUE(alice->rec->revokes.isEmpty());  // not echoed to the revoking session
}

TEST_F(RevokeTest, OthersSeeTheRevokerAndNoContentTheSenderKeepsItsCopy) {
    auto alice = signIn(QStringLiteral("alice"));
    auto bob = signIn(QStringLiteral("bob"));
    const auto sent = sendCustom(*alice, QStringLiteral("bob"), {}, QStringLiteral(R"({"type":"richText","pieces":[]})"));
    ASSERT_EQ(sent.code, 0);
    const QString id = sent.data->msgID;
    ASSERT_EQ(run(alice->messages().revokeMessage(id)).code, 0);

    ASSERT_TRUE(waitUntil([&] { return !bob->rec->revokes.isEmpty(); }));
    EXPECT_EQ(bob->rec->revokes.first().msgID, id);
    // The event names the person who revoked, with a nickname taken from the user data that the
    // fixture stored.
    EXPECT_EQ(bob->rec->revokes.first().operateUser.userID, QStringLiteral("alice"));
    EXPECT_EQ(bob->rec->revokes.first().operateUser.nickName, QStringLiteral("Alice"));

    // Bob's view is checked in three places, by ID, in the history and as the conversation's last
    // message, because content left behind in one of them would still be readable there.
    const SdkMessage seen = findOne(*bob, id);
    EXPECT_EQ(seen.status, SDK_MSG_STATUS_LOCAL_REVOKED);
    ASSERT_TRUE(seen.revokerInfo.has_value());
    EXPECT_EQ(seen.revokerInfo->userID, QStringLiteral("alice"));
    EXPECT_FALSE(seen.customElem.has_value());
    EXPECT_EQ(seen.msgID, id);
    const auto history = run(bob->messages().getHistoryMessageList(20, SDK_GET_CLOUD_OLDER_MSG, QStringLiteral("alice"), {}));
    ASSERT_EQ(history.data->size(), 1);
    EXPECT_EQ(history.data->first().status, SDK_MSG_STATUS_LOCAL_REVOKED);
    EXPECT_FALSE(history.data->first().customElem.has_value());
    // The conversation's last message follows.
    const auto conv = run(bob->conversations().getConversation(QStringLiteral("c2c_alice")));
    ASSERT_TRUE(conv.hasData() && conv.data->lastMessage.has_value());
    EXPECT_EQ(conv.data->lastMessage->status, SDK_MSG_STATUS_LOCAL_REVOKED);
    EXPECT_FALSE(conv.data->lastMessage->customElem.has_value());

    // The same ID gives a different answer for the sender: the status is revoked as well, but the
    // content stays.
    const SdkMessage own = findOne(*alice, id);
    EXPECT_EQ(own.status, SDK_MSG_STATUS_LOCAL_REVOKED);
    ASSERT_TRUE(own.customElem.has_value());  // the sender re-edits from it
    EXPECT_EQ(own.customElem->data, QStringLiteral(R"({"type":"richText","pieces":[]})"));
}

TEST_F(RevokeTest, GroupOwnerAndAdministratorsRevokeAnyMessageAtAnyTime) {
    auto alice = signIn(QStringLiteral("alice"));  // owner
    auto bob = signIn(QStringLiteral("bob"));      // administrator
    auto carol = signIn(QStringLiteral("carol"));  // member
    const auto byCarol = sendGroupText(*carol, QStringLiteral("carol says"));
    const auto byCarol2 = sendGroupText(*carol, QStringLiteral("carol again"));
    const auto byAlice = sendGroupText(*alice, QStringLiteral("owner says"));
    ASSERT_EQ(byCarol.code, 0);
    // An hour is far beyond the 120 seconds, so the revokes that succeed below do so by role and
    // not by age.
    advanceSecs(3600);

    // Carol meets two different refusals: for her own message the time has run out, while Alice's
    // message is not hers to revoke at any age.
    EXPECT_EQ(run(carol->messages().revokeMessage(byCarol.data->msgID)).code, SDK_ERR_MESSAGE_REVOKE_TIME_LIMIT);
    EXPECT_EQ(run(carol->messages().revokeMessage(byAlice.data->msgID)).code, SDK_ERR_MESSAGE_NOT_ALLOWED);
    EXPECT_EQ(run(bob->messages().revokeMessage(byCarol.data->msgID)).code, 0);
    EXPECT_EQ(run(alice->messages().revokeMessage(byCarol2.data->msgID)).code, 0);
    // A demoted administrator has no such right any more.
    setMember(kGroup, QStringLiteral("bob"), SDK_GROUP_MEMBER_ROLE_MEMBER);
    // Bob's role is looked up when he revokes, so the change made just before already counts
    // although he was signed in all along.
    EXPECT_EQ(run(bob->messages().revokeMessage(byAlice.data->msgID)).code, SDK_ERR_MESSAGE_NOT_ALLOWED);

    // Carol hears of both revokes. Alice hears of Bob's alone, since her own is not echoed to her
    // session.
    ASSERT_TRUE(waitUntil([&] { return carol->rec->revokes.size() == 2 && alice->rec->revokes.size() == 1; }));
    // The events arrive in the order of the calls: Bob's revoke first, then Alice's.
    EXPECT_EQ(carol->rec->revokes[0].operateUser.userID, QStringLiteral("bob"));
    EXPECT_EQ(carol->rec->revokes[1].operateUser.userID, QStringLiteral("alice"));
    // Even the sender sees who revoked it, and keeps the text.
    const SdkMessage own = findOne(*carol, byCarol.data->msgID);
    EXPECT_EQ(own.status, SDK_MSG_STATUS_LOCAL_REVOKED);
    EXPECT_EQ(own.revokerInfo->userID, QStringLiteral("bob"));
    EXPECT_EQ(own.textElem->text, QStringLiteral("carol says"));
    // Alice owns the group but did not write the message, so its text is gone for her. Keeping the
    // text depends on being the sender, not on the role.
    const SdkMessage other = findOne(*alice, byCarol.data->msgID);
    EXPECT_FALSE(other.textElem.has_value());
}

}  // namespace velora::test
