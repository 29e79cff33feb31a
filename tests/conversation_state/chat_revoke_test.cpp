/*
 * Deletes and revokes messages through a ChatNotifier and checks the list, the operations that
 * reach the chat core and the group's stored pins. Refusals are injected per operation, some
 * behind a shared flag so that the same action can fail and then succeed. Unpinning goes on after
 * a revoke has returned, so those tests poll the group store or drain events before they judge the
 * result. The last test covers how a call record is matched to the user's conversation with
 * themselves.
 */
#include "chat_sending_fixture.h"

#include "chat_core_harness.h"
#include "op_faults.h"
#include "test_util.h"

#include "im/im_managers/group_manager.h"
#include "core/storage/user_storage.h"
#include "devserver/core/group_store.h"
#include "domain/chat/call_message_data.h"
#include "domain/chat/pinned_message.h"
#include "domain/chat/temp_message_id.h"

#include <QJsonObject>

// Records below are built with designated initialisers; the fields left out keep their defaults.
#pragma GCC diagnostic ignored "-Wmissing-field-initializers"

namespace velora::test {
namespace {

const QString kBob = QStringLiteral("c2c_bob");

class ChatRevokeTest : public ChatSendingTest {
protected:
    // Builds a failed message with a temporary id but does not list it; the caller puts it into
    // the state.
    ChatMessage temp(const QString& conversationID) {
        return ChatMessage::text({.conversationID = conversationID,
                                  .msgId = nextTempMessageId(TempMessageKind::plain),
                                  .senderID = "alice",
                                  .status = 3,
                                  .text = "unsent",
                                  .timestamp = clock_->nowSecs()});
    }
    // Uses EXPECT because the ASSERT macros cannot be used in a function that returns a value.
    // After a failed send the id is empty and the test runs on.
    QString sentText(ChatNotifier* c, const QString& text) {
        const std::optional<ChatMessage> sent = run(c->sendTextMessage(text));
        EXPECT_TRUE(sent);
        return sent ? sent->msgId() : QString();
    }
    QString pinnedField(const QString& groupID) {
        // Looks into the core's store directly, so polling it adds nothing to the recorded
        // group.getInfo calls. The result of find is dereferenced unchecked, so the group must
        // exist.
        return devserver::GroupStore(*core_).find(groupID)->customInfo.value("pinned_message").toString();
    }
};

// ---------------------------------------------------------------- delete

TEST_F(ChatRevokeTest, DeletingTemporaryMessagesNeverReachesTheService) {
    auto deletes = recordOps({QStringLiteral("message.delete")});
    ChatNotifier* c = chat();
    c->setState(c->state().copyWith({.messages = QList<ChatMessage>{temp(kBob), temp(kBob)}}));
    const QStringList ids = idsOf(c->state().messages);
    EXPECT_TRUE(run(c->deleteMessages(ids)));
    EXPECT_TRUE(c->state().messages.isEmpty());
    // Temporary ids are dropped from the list without being remembered as deleted.
    EXPECT_TRUE(c->state().locallyDeletedMessageIds.isEmpty());
    EXPECT_TRUE(deletes->isEmpty());
    // An empty request counts as success.
    EXPECT_TRUE(run(c->deleteMessages({})));
}

TEST_F(ChatRevokeTest, DeletingRecordsOnlyServiceIdsAndARefusalRemovesNothing) {
    ChatNotifier* c = chat();
    const QString sdkID = sentText(c, QStringLiteral("oops"));
    const ChatMessage unsent = temp(kBob);
    c->setState(c->state().copyWith({.messages = c->state().messages + QList<ChatMessage>{unsent}}));
    // One id known to the service and one temporary id in the same request, to show how a refusal
    // treats the mix.
    const QStringList both{sdkID, unsent.msgId()};

    auto refusing = std::make_shared<bool>(true);
    failOp(*core_, QStringLiteral("message.delete"), 6017, QStringLiteral("refused"),
           [refusing](const QJsonObject&) { return *refusing; });
    EXPECT_FALSE(run(c->deleteMessages(both)));
    // The refusal keeps the temporary message as well, although it needs no service call: the
    // batch is removed as a whole or not at all.
    EXPECT_EQ(idsOf(c->state().messages), both);
    EXPECT_TRUE(c->state().locallyDeletedMessageIds.isEmpty());

    *refusing = false;
    EXPECT_TRUE(run(c->deleteMessage(sdkID)));
    EXPECT_EQ(idsOf(c->state().messages), QStringList{unsent.msgId()});
    EXPECT_TRUE(run(c->deleteMessages({unsent.msgId()})));
    EXPECT_TRUE(c->state().messages.isEmpty());
    // Both messages are gone by now, but only the service id is remembered.
    EXPECT_EQ(c->state().locallyDeletedMessageIds, QSet<QString>{sdkID});

    // A reload does not bring it back.
    run(c->reloadMessages());
    EXPECT_FALSE(idsOf(c->state().messages).contains(sdkID));
}

// ---------------------------------------------------------------- revoke

TEST_F(ChatRevokeTest, RevokingAPinnedGroupMessageUnpinsItOnce) {
    const QString group = createGroup();
    ChatNotifier* c = chat(group);
    const QString id = sentText(c, QStringLiteral("pin me"));
    ASSERT_TRUE(run(GroupManager::setPinnedMessages(QStringLiteral("12345678"),
                                                    PinnedMessage::listToJsonString({{id, QStringLiteral("pin me")}}))).first);
    // Recording starts after the pin is set up, so reads made by that step are not counted.
    auto reads = recordOps({QStringLiteral("group.getInfo")});

    EXPECT_TRUE(run(c->revokeMessage(id)));
    const ChatMessage revoked = c->state().messages.last();
    EXPECT_EQ(revoked.status(), 5);
    EXPECT_EQ(revoked.revokerID(), QStringLiteral("alice"));
    EXPECT_EQ(revoked.revokerNickname(), QStringLiteral("Alice"));
    // revokeMessage returns before the pin is gone, hence the wait. An empty pin list is stored as
    // "[]".
    ASSERT_TRUE(waitUntil([&] { return pinnedField(QStringLiteral("12345678")) == QStringLiteral("[]"); }));

    // The revoke event that follows starts no second removal.
    c->updateMessageStatus(id, {.status = 6});
    drainEvents();
    // The single read belongs to the removal started by the revoke; a second removal would have
    // read the group again.
    EXPECT_EQ(reads->size(), 1);
}

TEST_F(ChatRevokeTest, AFailedUnpinIsTriedAgainOnTheNextRevokeStatus) {
    const QString group = createGroup();
    ChatNotifier* c = chat(group);
    const QString id = sentText(c, QStringLiteral("pinned"));
    const QString pinned = PinnedMessage::listToJsonString({{id, QStringLiteral("pinned")}});
    ASSERT_TRUE(run(GroupManager::setPinnedMessages(QStringLiteral("12345678"), pinned)).first);
    auto refusing = std::make_shared<bool>(true);
    auto writes = std::make_shared<QStringList>();
    failOp(*core_, QStringLiteral("group.setInfo"), 10007, QStringLiteral("no right"),
           [refusing](const QJsonObject&) { return *refusing; });
    // Refused writes are recorded too, which lets the test wait for the failed attempt below.
    recordOp(*core_, QStringLiteral("group.setInfo"), writes);

    // The revoke succeeds even though the unpin that follows it is refused.
    EXPECT_TRUE(run(c->revokeMessage(id)));
    ASSERT_TRUE(waitUntil([&] { return writes->size() == 1; }));
    // Lets the notifier finish handling the refusal before the flag is flipped and the next status
    // arrives.
    drainEvents();
    EXPECT_EQ(pinnedField(QStringLiteral("12345678")), pinned);

    *refusing = false;
    // The message already has status 5, so the repeated status alone must set off the new attempt.
    // A failed removal therefore must not be remembered as done.
    c->updateMessageStatus(id, {.status = 5});
    ASSERT_TRUE(waitUntil([&] { return pinnedField(QStringLiteral("12345678")) == QStringLiteral("[]"); }));
}

TEST_F(ChatRevokeTest, OneToOneRevokesTouchNoGroupAndRefusalsChangeNothing) {
    auto groupOps = recordOps({QStringLiteral("group.getInfo"), QStringLiteral("group.setInfo")});
    ChatNotifier* c = chat();
    const QString id = sentText(c, QStringLiteral("take back"));
    EXPECT_TRUE(run(c->revokeMessage(id)));
    drainEvents();
    EXPECT_EQ(c->state().messages.last().status(), 5);
    EXPECT_TRUE(groupOps->isEmpty());

    // Registered without a predicate, so it refuses every revoke from here on; the successful one
    // has to come first.
    failOp(*core_, QStringLiteral("message.revoke"), 20016, QStringLiteral("too late"));
    const QString late = sentText(c, QStringLiteral("too late"));
    EXPECT_FALSE(run(c->revokeMessage(late)));
    // The refused message stays at its sent status instead of being shown as revoked.
    EXPECT_EQ(c->state().messages.last().status(), 2);
}

// ---------------------------------------------------------------- call records of the self conversation

TEST_F(ChatRevokeTest, OwnCallRecordIsRecognisedOnlyWithAKnownOwnId) {
    // Both records share this payload, so only the conversation id can make the answers differ.
    const QJsonObject call{{"custom_elem_data", CallMessageData::callBlockedNotice(true).toJsonString()}};
    const ChatMessage own(ChatMessageFields{.msgId = "c1", .conversationID = "c2c_alice", .type = 2, .customData = call});
    const ChatMessage withBob(ChatMessageFields{.msgId = "c2", .conversationID = kBob, .type = 2, .customData = call});
    ChatNotifier* c = chat();

    EXPECT_TRUE(c->isSelfConversationCallMessage(own));
    EXPECT_FALSE(c->isSelfConversationCallMessage(withBob));
    setProfile(std::nullopt, std::nullopt);  // the stored login still names alice
    EXPECT_TRUE(c->isSelfConversationCallMessage(own));
    // With the profile and the stored login both gone there is no own id to compare with, and the
    // record that matched before is no longer recognised.
    ASSERT_TRUE(UserStorage::instance().removeLoginInfo());
    EXPECT_FALSE(c->isSelfConversationCallMessage(own));
}

}  // namespace
}  // namespace velora::test
