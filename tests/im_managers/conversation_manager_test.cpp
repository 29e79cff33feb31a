/*
 * Drives ConversationManager's static calls as alice, against the service that ImFixture provides.
 * Tests prepare state directly in the service's stores through core_, or by sending messages from
 * a signed-in SDK client, and then read it back through the manager. The calls are coroutines, so
 * run() drives each to its result first. One-to-one conversations are addressed as "c2c_" followed
 * by the peer's user ID.
 */
#include "im_fixture.h"

#include "im/im_managers/conversation_manager.h"
#include "devserver/core/user_store.h"
#include "test_util.h"

namespace velora::test {
namespace {

using ConversationManagerTest = ImFixture;

// The data member is itself JSON packed into a string, hence the backslashes. The raw literal
// keeps them, so a parser must decode twice to reach call_type and cmd.
const QString callRecord =
    QStringLiteral(R"({"data":"{\"call_type\":1,\"data\":{\"cmd\":\"audioCall\"}}","inviter":"alice","actionType":2,"groupID":""})");

// A failed ASSERT leaves only this helper: the test is marked as failed, but the caller goes on.
// The first check also protects the dereference of created.data.
void sendCustom(ChatSdk& from, const QString& to, const QString& data) {
    const auto created = run(from.messages().createCustomMessage(data));
    ASSERT_TRUE(created.hasData());
    const auto sent = run(from.messages().sendMessage(*created.data, to, {}));
    ASSERT_EQ(sent.code, 0) << sent.desc.toStdString();
}

TEST_F(ConversationManagerTest, PagesHoldAHundredUntilFinished) {
    devserver::UserStore users(*core_);
    // A draft is enough to get a conversation listed, so 230 of them exist here without a single
    // message being sent.
    for (int i = 0; i < 230; ++i) {
        const QString peer = QStringLiteral("peer%1").arg(i);
        ASSERT_TRUE(users.upsert({peer, peer, QString(), {}, 0, {}}));
        const auto draft = run(ConversationManager::setConversationDraft(
            QStringLiteral("c2c_peer%1").arg(i), QStringLiteral("draft %1").arg(i)));
        ASSERT_TRUE(draft.ok) << i;
    }
    QList<int> sizes;
    QSet<QString> ids;
    QString next = QStringLiteral("0");
    // Five rounds are more than the three needed (100 + 100 + 30). The limit makes a list that
    // never reports its end fail on the sizes below instead of looping forever.
    for (int guard = 0; guard < 5; ++guard) {
        const ConversationPage page = run(ConversationManager::getConversationList(next));
        sizes.append(int(page.conversations.size()));
        for (const auto& c : page.conversations) ids.insert(c.conversationID);
        if (page.isFinished) break;
        ASSERT_TRUE(page.nextSeq.has_value());
        next = *page.nextSeq;
    }
    EXPECT_EQ(sizes, (QList<int>{100, 100, 30}));
    // The set drops repeats, so 230 IDs together with the page sizes show that no conversation
    // came back on two pages.
    EXPECT_EQ(ids.size(), 230);
}

TEST_F(ConversationManagerTest, DraftSucceedsWithTheRereadConversation) {
    const auto saved = run(ConversationManager::setConversationDraft(QStringLiteral("c2c_bob"), QStringLiteral("hi")));
    EXPECT_TRUE(saved.ok);
    EXPECT_FALSE(saved.error.has_value());
    ASSERT_TRUE(saved.conversation.has_value());
    EXPECT_EQ(saved.conversation->draftText, QStringLiteral("hi"));
}

TEST_F(ConversationManagerTest, UnknownConversationGivesNothing) {
    EXPECT_FALSE(run(ConversationManager::getConversation(QStringLiteral("c2c_nobody"))).has_value());
}

TEST_F(ConversationManagerTest, SelfConversationHidesItsCallRecordOnly) {
    // The same record goes to both peers, so the different results can only come from the
    // conversation being alice's own.
    sendCustom(*alice_, QStringLiteral("alice"), callRecord);
    sendCustom(*alice_, QStringLiteral("bob"), callRecord);
    const auto self = run(ConversationManager::getConversation(QStringLiteral("c2c_alice")));
    ASSERT_TRUE(self.has_value());
    EXPECT_FALSE(self->lastMessage.has_value());
    EXPECT_FALSE(self->lastMessageTime.has_value());
    EXPECT_EQ(self->unreadCount, 0);
    const auto withBob = run(ConversationManager::getConversation(QStringLiteral("c2c_bob")));
    ASSERT_TRUE(withBob.has_value());
    EXPECT_TRUE(withBob->lastMessage.has_value());
    EXPECT_TRUE(withBob->lastMessageTime.has_value());
    EXPECT_TRUE(ConversationManager::isSelfConversationID(QStringLiteral("c2c_alice")));
    EXPECT_FALSE(ConversationManager::isSelfConversationID(QStringLiteral("c2c_bob")));
}

TEST_F(ConversationManagerTest, PinClearAndDelete) {
    auto bob = signIn(QStringLiteral("bob"));
    sendText(*bob, QStringLiteral("alice"), QStringLiteral("hello"));
    // Delivery is asynchronous. Without waiting for the unread count to reach 1, the later check
    // for 0 could pass before the message had arrived.
    ASSERT_TRUE(waitUntil([&] {
        const auto c = run(ConversationManager::getConversation(QStringLiteral("c2c_bob")));
        return c && c->unreadCount == 1;
    }));
    EXPECT_TRUE(run(ConversationManager::pinConversation(QStringLiteral("c2c_bob"), true)));
    EXPECT_TRUE(run(ConversationManager::cleanConversationUnreadMessageCount(QStringLiteral("c2c_bob"))));
    // One reread checks both calls: clearing the unread count must not undo the pin.
    const auto cleared = run(ConversationManager::getConversation(QStringLiteral("c2c_bob")));
    ASSERT_TRUE(cleared.has_value());
    EXPECT_TRUE(cleared->isPinned);
    EXPECT_EQ(cleared->unreadCount, 0);
    EXPECT_TRUE(run(ConversationManager::deleteConversation(QStringLiteral("c2c_bob"))));
}

}  // namespace
}  // namespace velora::test
