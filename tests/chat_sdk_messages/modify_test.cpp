// Changing a sent custom message: only its sender, only its custom data (and
// cloud data), under the same id, sequence and time; the others get the
// changed message and their conversation's last message follows.
#include "msg_fixture.h"
#include "test_util.h"

namespace velora::test {

using ModifyTest = MsgFixture;

namespace {
// The two payloads differ in fileUrl and in the uploading flag. The tests compare the complete
// string, so a match with kDone shows that the stored payload was replaced as a whole, not merged.
const QString kPlaceholder = QStringLiteral(R"({"type":"file","fileName":"a.pdf","uploading":true})");
const QString kDone = QStringLiteral(R"({"type":"file","fileName":"a.pdf","fileUrl":"http://x/a.pdf","uploading":false})");
}  // namespace

TEST_F(ModifyTest, ThePeerGetsTheChangedMessageUnderTheSameId) {
    auto alice = signIn(QStringLiteral("alice"));
    auto bob = signIn(QStringLiteral("bob"));
    const auto sent = sendCustom(*alice, QStringLiteral("bob"), {}, kPlaceholder);
    ASSERT_EQ(sent.code, 0);
    // This runs after sent was returned, so the copy changed below does not carry the local value.
    // Finding it in the result later shows that modifyMessage keeps the device's stored value and
    // does not take it over from its argument.
    ASSERT_EQ(run(alice->messages().setLocalCustomData(sent.data->msgID, QStringLiteral(R"({"localFilePath":"/tmp/a.pdf"})"))).code, 0);
    ASSERT_TRUE(waitUntil([&] { return bob->rec->received.size() == 1; }));
    // Thirty seconds pass so that a change stamped with its own time would differ from the
    // original timestamp.
    advanceSecs(30);

    SdkMessage change = *sent.data;
    change.customElem->data = kDone;
    const auto changed = run(alice->messages().modifyMessage(change));
    ASSERT_EQ(changed.code, 0) << changed.desc.toStdString();
    EXPECT_EQ(changed.data->msgID, sent.data->msgID);
    EXPECT_EQ(changed.data->seq, sent.data->seq);
    EXPECT_EQ(changed.data->timestamp, sent.data->timestamp);
    EXPECT_EQ(changed.data->customElem->data, kDone);
    // The description is the one sendCustom gives its messages; the change leaves it alone.
    EXPECT_EQ(changed.data->customElem->desc, QStringLiteral("[混合消息]"));
    // Device-local values stay as they were.
    EXPECT_EQ(changed.data->localCustomData, QStringLiteral(R"({"localFilePath":"/tmp/a.pdf"})"));

    ASSERT_TRUE(waitUntil([&] { return bob->rec->modified.size() == 1; }));
    const SdkMessage& got = bob->rec->modified.first();
    EXPECT_EQ(got.msgID, sent.data->msgID);
    EXPECT_EQ(got.seq, sent.data->seq);
    EXPECT_EQ(got.timestamp, sent.data->timestamp);
    EXPECT_EQ(got.customElem->data, kDone);
    EXPECT_FALSE(got.isSelf);
    // The conversation event is awaited separately from the message event. The tests before the
    // comparison guard the optionals, as an earlier event may lack a last message or a custom
    // element.
    EXPECT_TRUE(waitUntil([&] {
        const auto c = bob->rec->lastSeen(QStringLiteral("c2c_alice"));
        return c && c->lastMessage && c->lastMessage->customElem && c->lastMessage->customElem->data == kDone;
    }));
    const auto found = run(bob->messages().findMessages({sent.data->msgID}));
    EXPECT_EQ(found.data->first().customElem->data, kDone);
    // Pending events run first, so a change echoed to Alice's own session would be recorded by
    // now.
    drainEvents();
    EXPECT_TRUE(alice->rec->modified.isEmpty());
}

TEST_F(ModifyTest, RefusedForOthersRevokedAndNonCustomMessages) {
    auto alice = signIn(QStringLiteral("alice"));
    auto bob = signIn(QStringLiteral("bob"));
    const auto custom = sendCustom(*alice, QStringLiteral("bob"), {}, kPlaceholder);
    const auto text = sendText(*alice, QStringLiteral("bob"), QStringLiteral("plain"));
    ASSERT_TRUE(waitUntil([&] { return bob->rec->received.size() == 2; }));

    // The custom message was sent first, so it is the first of the two that Bob received.
    SdkMessage byBob = bob->rec->received.first();
    byBob.customElem->data = kDone;
    EXPECT_EQ(run(bob->messages().modifyMessage(byBob)).code, SDK_ERR_MESSAGE_NOT_ALLOWED);
    // Attaching a custom element to the argument does not turn the sent text into a custom
    // message.
    SdkMessage textChange = *text.data;
    textChange.customElem = SdkCustomElem{kDone, {}, {}};
    EXPECT_EQ(run(alice->messages().modifyMessage(textChange)).code, SDK_ERR_INVALID_PARAMETERS);
    ASSERT_EQ(run(alice->messages().revokeMessage(custom.data->msgID)).code, 0);
    // This copy dates from before the revoke and still has its custom element, so the refusal
    // comes from the revoke and not from missing content.
    SdkMessage late = *custom.data;
    late.customElem->data = kDone;
    EXPECT_EQ(run(alice->messages().modifyMessage(late)).code, SDK_ERR_MESSAGE_NOT_ALLOWED);
    drainEvents();
    EXPECT_TRUE(bob->rec->modified.isEmpty());
}

TEST_F(ModifyTest, GroupMembersGetTheChange) {
    auto alice = signIn(QStringLiteral("alice"));
    auto bob = signIn(QStringLiteral("bob"));
    auto carol = signIn(QStringLiteral("carol"));
    // An empty receiver with a group ID addresses the group. Carol is a plain member, which shows
    // that changing her own message needs no special role.
    const auto sent = sendCustom(*carol, {}, kGroup, kPlaceholder);
    ASSERT_EQ(sent.code, 0);
    SdkMessage change = *sent.data;
    change.customElem->data = kDone;
    ASSERT_EQ(run(carol->messages().modifyMessage(change)).code, 0);
    ASSERT_TRUE(waitUntil([&] { return alice->rec->modified.size() == 1 && bob->rec->modified.size() == 1; }));
    EXPECT_EQ(alice->rec->modified.first().groupID, kGroup);
    EXPECT_EQ(bob->rec->modified.first().customElem->data, kDone);
}

}  // namespace velora::test
