/*
 * Sends forwards through a chat's notifier against the in-process service core and checks three
 * places: the open chat's own list, the history at the service, and the push text that went with
 * each send. The fixture hooks into message.send to record those texts, so the length of the
 * record also counts the sends. Groups with alice in different roles show when a mute stops her.
 * Chat records and single messages are forwarded to a user and to a group.
 */
#include "chat_sending_fixture.h"

#include "chat_core_harness.h"
#include "op_faults.h"
#include "test_util.h"

#include "devserver/core/group_mute.h"
#include "platform/chat_sdk/sdk_codes.h"

#include <QJsonObject>

#include <memory>

namespace velora::test {
namespace {

// Forwards against the chat core; the push text of every send is recorded.
class ChatForwardTest : public ChatSendingTest {
protected:
    // Uses the fault hook as a recorder: the callback notes the push text and returns false, so
    // nothing is refused. It holds its own copy of the shared pointer, which keeps the list alive
    // for as long as the hook exists.
    void SetUp() override {
        ChatSendingTest::SetUp();
        if (HasFatalFailure()) return;
        failOp(*core_, QStringLiteral("message.send"), 0, {}, [pushes = pushes_](const QJsonObject& args) {
            // A send without push information still adds an empty entry, so the size of the list
            // matches the number of sends.
            pushes->append(args.value("offlinePushInfo").toObject().value("desc").toString());
            return false;  // sent as usual
        });
    }

    // A group of bob's with alice in it as `role` ("owner" makes it alice's own).
    QString groupWithAliceAs(const QString& role) {
        static const QStringList roles{QStringLiteral("owner"), QStringLiteral("admin"), QStringLiteral("white"),
                                       QStringLiteral("member")};
        // The id comes from the role's place in the list (owner 20000001 up to member 20000004),
        // so the four groups of one test do not collide.
        const QString groupID = QString::number(20000001 + roles.indexOf(role));
        // Alice can only be the owner by creating the group herself; then bob fills the other
        // seat.
        ChatSdk& owner = role == QLatin1String("owner") ? *alice_ : *bob_;
        const QString member = role == QLatin1String("owner") ? QStringLiteral("bob") : QStringLiteral("alice");
        SdkCreateGroupInfo info;
        info.groupID = groupID;
        info.groupName = role;
        const auto created = run(owner.groups().createGroup(info, {{member, SDK_GROUP_MEMBER_ROLE_MEMBER}}));
        EXPECT_EQ(created.code, 0) << created.desc.toStdString();
        // A whitelisted member is an administrator with the "whitelist" mark.
        if (role == QLatin1String("admin") || role == QLatin1String("white")) {
            EXPECT_EQ(run(bob_->groups().setGroupMemberRole(groupID, QStringLiteral("alice"), SDK_GROUP_MEMBER_ROLE_ADMIN)).code, 0);
        }
        // The mark is added on top of the administrator role set just above, so "white" differs
        // from "admin" by this one field.
        if (role == QLatin1String("white")) {
            SdkGroupMemberInfoPatch patch;
            patch.userID = QStringLiteral("alice");
            patch.customInfo.insert(QStringLiteral("whitelist"), QStringLiteral("1"));
            EXPECT_EQ(run(bob_->groups().setGroupMemberInfo(groupID, patch)).code, 0);
        }
        return groupID;
    }

    // `owner` has to be the client that owns the group: alice for her own group, bob for the
    // others.
    void muteAll(ChatSdk& owner, const QString& groupID, bool on) {
        SdkGroupInfoPatch patch;
        patch.groupID = groupID;
        patch.isAllMuted = on;
        EXPECT_EQ(run(owner.groups().setGroupInfo(patch)).code, 0);
    }

    // Alice's newest message with bob, sent from this chat.
    ChatMessage sentToBob(ChatNotifier* c, const QString& text) {
        // A failed send is reported here, and the caller then gets an empty message, so no empty
        // optional is dereferenced.
        const std::optional<ChatMessage> sent = run(c->sendTextMessage(text));
        EXPECT_TRUE(sent);
        return sent.value_or(ChatMessage(ChatMessageFields{}));
    }

    std::shared_ptr<QStringList> pushes_ = std::make_shared<QStringList>();
};

// Runs 4 roles × 2 group mutes × 2 personal mutes, 16 cases, of which 3 are refused: the ordinary
// member under a group mute, with either personal mute, and the same member with only a personal
// mute still running.
TEST_F(ChatForwardTest, OnlyAnOrdinaryMemberUnderAMuteIsRefused) {
    ChatNotifier* c = chat();
    const qint64 now = Clock::instance().nowSecs();
    for (const QString& role : {QStringLiteral("owner"), QStringLiteral("admin"), QStringLiteral("white"),
                                QStringLiteral("member")}) {
        const QString groupID = groupWithAliceAs(role);
        ChatSdk& owner = role == QLatin1String("owner") ? *alice_ : *bob_;
        for (const bool allMuted : {false, true}) {
            muteAll(owner, groupID, allMuted);
            // One personal mute ended a second ago and one ends in a second, which puts a case on
            // each side of the limit.
            for (const qint64 muteEnds : {now - 1, now + 1}) {
                const QString trace = role + QStringLiteral(" allMuted=%1 muteEnds=now%2").arg(allMuted).arg(muteEnds - now);
                SCOPED_TRACE(trace.toStdString());
                ASSERT_TRUE(devserver::setGroupMemberMuteUntil(*core_, groupID, QStringLiteral("alice"), muteEnds).code == 0);
                const bool expected = role == QLatin1String("member") && (allMuted || muteEnds > now);
                EXPECT_EQ(run(c->isConversationMuted(QStringLiteral("group_") + groupID)), expected);
            }
        }
    }
}

TEST_F(ChatForwardTest, AOneToOneTargetAsksNoGroupAndShowsTheCopyOnceInTheOpenChat) {
    // Recording starts before the chat is used, so any group lookup made on behalf of a one-to-one
    // target would be seen.
    auto groupQueries = recordOps({QStringLiteral("group.getMembersInfo"), QStringLiteral("group.getInfo")});
    ChatNotifier* c = chat();
    run(c->reloadMessages());
    const ChatMessage original = sentToBob(c, QStringLiteral("look"));
    ASSERT_TRUE(run(c->forwardSingleMessageToConversation(original.msgId(), QStringLiteral("c2c_bob"))));
    drainEvents();  // the listener delivers the copy as well
    const QList<ChatMessage>& listed = c->state().messages;
    // The original and one copy. The copy comes both from the forward itself and from the
    // listener, so a list that did not match them up would hold three.
    ASSERT_EQ(listed.size(), 2);
    EXPECT_EQ(listed.last().text(), QStringLiteral("look"));
    EXPECT_NE(listed.last().msgId(), original.msgId());
    EXPECT_TRUE(groupQueries->isEmpty());
    // The push names only the kind of message and does not contain its text, "look".
    EXPECT_EQ(pushes_->last(), QStringLiteral("[消息]"));

    // A chat never opened gets the copy in the service only.
    ASSERT_TRUE(run(c->forwardSingleMessageToConversation(original.msgId(), QStringLiteral("c2c_carol"))));
    // Forwarding must not bring a chat state into being for a conversation nobody opened.
    EXPECT_FALSE(container_->exists(chatProvider, QStringLiteral("c2c_carol")));
    // The history is asked for by the bare user id, "carol", while the forward took the
    // conversation id "c2c_carol".
    const auto atCarol = run(alice_->messages().getHistoryMessageList(5, SDK_GET_CLOUD_OLDER_MSG, QStringLiteral("carol"), {}));
    ASSERT_TRUE(atCarol.hasData() && !atCarol.data->isEmpty());
    EXPECT_EQ(atCarol.data->first().textElem.value_or(SdkTextElem{}).text, QStringLiteral("look"));

    // Malformed targets and empty lists send nothing.
    const qsizetype sends = pushes_->size();
    // "bob" lacks the conversation prefix, so it names neither a user chat nor a group. The next
    // call has a proper target but nothing to forward.
    EXPECT_FALSE(run(c->forwardSingleMessageToConversation(original.msgId(), QStringLiteral("bob"))));
    EXPECT_FALSE(run(c->forwardMultipleMessagesToConversation({}, {}, QStringLiteral("c2c_bob"), QStringLiteral("t"))));
    EXPECT_EQ(pushes_->size(), sends);
}

TEST_F(ChatForwardTest, AChatRecordReachesThePeerWithItsTitleAndLines) {
    ChatNotifier* c = chat();
    const ChatMessage first = sentToBob(c, QStringLiteral("one"));
    const ChatMessage second = sentToBob(c, QStringLiteral("two"));
    const QStringList lines{QStringLiteral("Alice: one"), QStringLiteral("Alice: two")};
    const QStringList ids{first.msgId(), second.msgId()};
    const QString groupConversation = createGroup();
    // The same two forwards go to a user and to a group, and each kind must keep its own push text
    // whatever the target.
    for (const QString& target : {QStringLiteral("c2c_bob"), groupConversation}) {
        SCOPED_TRACE(target.toStdString());
        ASSERT_TRUE(run(c->forwardMultipleMessagesToConversation(lines, ids, target, QStringLiteral("Chat of Alice"))));
        EXPECT_EQ(pushes_->last(), QStringLiteral("[聊天记录]"));
        ASSERT_TRUE(run(c->forwardSingleMessageToConversation(first.msgId(), target)));
        EXPECT_EQ(pushes_->last(), QStringLiteral("[消息]"));
    }
    // Read from bob's side. The test sent him four messages (two texts, the record and one copy),
    // so a page of five has room for the record.
    const auto seen = run(bob_->messages().getHistoryMessageList(5, SDK_GET_CLOUD_OLDER_MSG, QStringLiteral("alice"), {}));
    ASSERT_TRUE(seen.hasData());
    // The position in the history is not relied on: the record is the message that carries a
    // merger element, which the plain texts lack.
    const auto record = std::find_if(seen.data->cbegin(), seen.data->cend(), [](const SdkMessage& m) { return m.mergerElem.has_value(); });
    ASSERT_NE(record, seen.data->cend());
    EXPECT_EQ(record->mergerElem->title, QStringLiteral("Chat of Alice"));
    // The whole list is compared, so the lines must arrive complete and in their order.
    EXPECT_EQ(record->mergerElem->abstractList, lines);
}

}  // namespace
}  // namespace velora::test
