// Deleting for oneself, clearing a group's or a one-to-one history, finding by id and
// sending a failed message again under its id.
#include "devserver/core/friend_store.h"
#include "msg_fixture.h"
#include "test_util.h"

namespace velora::test {

// Reads a chat back as a plain list of texts, so that a test can compare one user's view with the
// other's after a deletion, a clearing or a resend. It adds no state of its own to the fixture.
class DeleteFindTest : public MsgFixture {
protected:
    QStringList history(MsgClient& c, const QString& userID, const QString& groupID = {}) {
        // Callers set either userID or groupID and leave the other empty, which selects a
        // one-to-one or a group history. The tests stay well under the 20 messages asked for here.
        const auto r = run(c.messages().getHistoryMessageList(20, SDK_GET_CLOUD_OLDER_MSG, userID, groupID));
        // This has to be EXPECT: the ASSERT macros return without a value and do not compile in a
        // function that returns a list. After a failure the caller gets an empty list.
        EXPECT_TRUE(r.hasData()) << r.code;
        QStringList texts;
        // The page comes newest first, and prepending turns it round: three, two, one becomes one,
        // two, three. A message without a text element is listed by its id.
        if (r.hasData())
            for (const auto& m : *r.data) texts.prepend(m.textElem ? m.textElem->text : m.msgID);
        return texts;
    }
};

TEST_F(DeleteFindTest, DeletingHidesMessagesForTheUserOnly) {
    auto alice = signIn(QStringLiteral("alice"));
    auto bob = signIn(QStringLiteral("bob"));
    const auto one = sendText(*bob, QStringLiteral("alice"), QStringLiteral("one"));
    const auto two = sendText(*bob, QStringLiteral("alice"), QStringLiteral("two"));
    const auto three = sendText(*alice, QStringLiteral("bob"), QStringLiteral("three"));
    drainEvents();

    // One of the two ids is a message alice received and the other is one she sent, so both
    // directions are covered.
    ASSERT_EQ(run(alice->messages().deleteMessages({two.data->msgID, three.data->msgID})).code, 0);
    EXPECT_EQ(history(*alice, QStringLiteral("bob")), QStringList{QStringLiteral("one")});
    EXPECT_EQ(history(*bob, QStringLiteral("alice")),
              (QStringList{QStringLiteral("one"), QStringLiteral("two"), QStringLiteral("three")}));
    const auto found = run(alice->messages().findMessages({one.data->msgID, two.data->msgID}));
    // An id the user has deleted is left out of the answer: two are asked for and one comes back.
    ASSERT_EQ(found.data->size(), 1);
    EXPECT_EQ(found.data->first().msgID, one.data->msgID);
    // The conversation now ends with the newest message left.
    const auto conv = run(alice->conversations().getConversation(QStringLiteral("c2c_bob")));
    EXPECT_EQ(conv.data->lastMessage->msgID, one.data->msgID);
    // Alice wrote this message and deleted it, yet bob's conversation still ends with it, so
    // deleting does not recall anything.
    EXPECT_EQ(run(bob->conversations().getConversation(QStringLiteral("c2c_alice"))).data->lastMessage->msgID,
              three.data->msgID);

    // Deleting again is harmless; ids the user cannot see are refused.
    EXPECT_EQ(run(alice->messages().deleteMessages({two.data->msgID})).code, 0);
    auto carol = signIn(QStringLiteral("carol"));
    // Carol is no party to this chat. Deleting answers her with an error, while the search below
    // succeeds with an empty list.
    EXPECT_EQ(run(carol->messages().deleteMessages({one.data->msgID})).code, SDK_ERR_MESSAGE_NOT_FOUND);
    EXPECT_EQ(run(carol->messages().findMessages({one.data->msgID})).data->size(), 0);
    // Neither the repeated deletion nor carol's refused one changed what bob sees.
    EXPECT_EQ(history(*bob, QStringLiteral("alice")).size(), 3);
}

TEST_F(DeleteFindTest, ClearingAGroupsHistoryKeepsTheConversation) {
    auto alice = signIn(QStringLiteral("alice"));
    auto carol = signIn(QStringLiteral("carol"));
    ASSERT_EQ(sendGroupText(*alice, QStringLiteral("before")).code, 0);
    // Naming carol gives her conversation an @ entry besides the unread count, so the clearing has
    // both to remove.
    ASSERT_EQ(sendGroupText(*alice, QStringLiteral("@carol"), false, {QStringLiteral("carol")}).code, 0);
    ASSERT_EQ(run(carol->messages().clearGroupHistoryMessage(kGroup)).code, 0);
    EXPECT_TRUE(history(*carol, {}, kGroup).isEmpty());
    const auto conv = run(carol->conversations().getConversation(QStringLiteral("group_g1")));
    ASSERT_TRUE(conv.hasData());
    EXPECT_EQ(conv.data->unreadCount, 0);
    EXPECT_TRUE(conv.data->groupAtInfoList.isEmpty());
    // The conversation itself is still found, but it has no last message, so code that shows it
    // must cope with that.
    EXPECT_FALSE(conv.data->lastMessage.has_value());
    EXPECT_EQ(history(*alice, {}, kGroup).size(), 2);

    // Clearing covers what was there at that moment and does not mute the group: of three texts
    // sent in all, carol then sees just the last.
    ASSERT_EQ(sendGroupText(*alice, QStringLiteral("after")).code, 0);
    EXPECT_EQ(history(*carol, {}, kGroup), QStringList{QStringLiteral("after")});
}

TEST_F(DeleteFindTest, ClearingAOneToOneHistoryHidesItForTheClearerOnly) {
    auto alice = signIn(QStringLiteral("alice"));
    auto bob = signIn(QStringLiteral("bob"));
    ASSERT_EQ(sendText(*bob, QStringLiteral("alice"), QStringLiteral("one")).code, 0);
    // A text of alice's own between bob's two shows that clearing removes sent messages as well as
    // received ones.
    ASSERT_EQ(sendText(*alice, QStringLiteral("bob"), QStringLiteral("two")).code, 0);
    ASSERT_EQ(sendText(*bob, QStringLiteral("alice"), QStringLiteral("three")).code, 0);
    drainEvents();

    ASSERT_EQ(run(alice->messages().clearC2CHistoryMessage(QStringLiteral("bob"))).code, 0);
    EXPECT_TRUE(history(*alice, QStringLiteral("bob")).isEmpty());
    const auto conv = run(alice->conversations().getConversation(QStringLiteral("c2c_bob")));
    ASSERT_TRUE(conv.hasData());
    EXPECT_EQ(conv.data->unreadCount, 0);
    EXPECT_FALSE(conv.data->lastMessage.has_value());
    EXPECT_EQ(history(*bob, QStringLiteral("alice")).size(), 3);

    ASSERT_EQ(sendText(*bob, QStringLiteral("alice"), QStringLiteral("after")).code, 0);
    EXPECT_EQ(history(*alice, QStringLiteral("bob")), QStringList{QStringLiteral("after")});

    // A message that never left this device goes too, even without a
    // conversation at the service.
    auto dave = signIn(QStringLiteral("dave"));
    // Dave is not alice's friend, so the send is refused, but the text stays in his own history as
    // the next line shows. That gives the clearing something to remove.
    ASSERT_EQ(sendText(*dave, QStringLiteral("alice"), QStringLiteral("let me in")).code, SDK_ERR_NOT_FRIENDS);
    ASSERT_EQ(history(*dave, QStringLiteral("alice")).size(), 1);
    ASSERT_EQ(run(dave->messages().clearC2CHistoryMessage(QStringLiteral("alice"))).code, 0);
    EXPECT_TRUE(history(*dave, QStringLiteral("alice")).isEmpty());
}

TEST_F(DeleteFindTest, AFailedMessageIsSentAgainUnderItsId) {
    auto alice = signIn(QStringLiteral("alice"));
    auto dave = signIn(QStringLiteral("dave"));
    // A refused send still returns the message along with the error code, and its id is the handle
    // for the resend.
    const auto failed = sendText(*dave, QStringLiteral("alice"), QStringLiteral("let me in"));
    ASSERT_EQ(failed.code, SDK_ERR_NOT_FRIENDS);
    const QString id = failed.data->msgID;
    const auto local = run(dave->messages().findMessages({id}));
    ASSERT_EQ(local.data->size(), 1);
    EXPECT_EQ(local.data->first().status, SDK_MSG_STATUS_SEND_FAIL);

    // Writing the friendship straight into the store removes the reason for the refusal, so the
    // same message can now go through.
    ASSERT_TRUE(devserver::FriendStore(*core_).makeFriends(QStringLiteral("alice"), QStringLiteral("dave")));
    const auto resent = run(dave->messages().reSendMessage(id));
    ASSERT_EQ(resent.code, 0) << resent.desc.toStdString();
    // Keeping the id lets both sides treat the resend as the same message instead of a second one.
    EXPECT_EQ(resent.data->msgID, id);
    EXPECT_EQ(resent.data->status, SDK_MSG_STATUS_SEND_SUCC);
    // Exactly one arrives: had the refused attempt reached alice as well, there would be two.
    ASSERT_TRUE(waitUntil([&] { return alice->rec->received.size() == 1; }));
    EXPECT_EQ(alice->rec->received.first().msgID, id);
    // Sent once: the history holds one copy.
    EXPECT_EQ(history(*dave, QStringLiteral("alice")), QStringList{QStringLiteral("let me in")});
}

}  // namespace velora::test
