// Drafts: setting one creates a missing conversation, clearing it keeps the
// conversation listed, long drafts survive the round trip, and the draft
// time orders the list.
#include "msg_fixture.h"
#include "test_util.h"

namespace velora::test {

class DraftTest : public MsgFixture {
protected:
    QStringList listed(MsgClient& c) {
        const auto page = run(c.conversations().getConversationList(QStringLiteral("0")));
        EXPECT_TRUE(page.hasData());
        QStringList ids;
        if (page.hasData())
            for (const auto& conv : page.data->conversationList) ids << conv.conversationID;
        return ids;
    }
    SdkConversation conversation(MsgClient& c, const QString& id) {
        const auto r = run(c.conversations().getConversation(id));
        EXPECT_TRUE(r.hasData()) << id.toStdString() << " " << r.code;
        return r.data.value_or(SdkConversation{});
    }
};

TEST_F(DraftTest, ADraftCreatesTheConversationAndClearingKeepsIt) {
    auto alice = signIn(QStringLiteral("alice"));
    const QString id = QStringLiteral("c2c_bob");
    EXPECT_EQ(run(alice->conversations().getConversation(id)).code, SDK_ERR_CONVERSATION_NOT_FOUND);

    // The app's "ensure the conversation exists": a blank draft, then none.
    ASSERT_EQ(run(alice->conversations().setConversationDraft(id, QStringLiteral(" "))).code, 0);
    ASSERT_TRUE(waitUntil([&] { return alice->rec->lastSeen(id).has_value(); }));
    SdkConversation c = conversation(*alice, id);
    EXPECT_EQ(c.draftText, QStringLiteral(" "));
    EXPECT_EQ(c.draftTimestamp, clock_->nowSecs());
    EXPECT_EQ(c.showName, QStringLiteral("Bob"));
    EXPECT_FALSE(c.lastMessage.has_value());

    advanceSecs(5);
    ASSERT_EQ(run(alice->conversations().setConversationDraft(id, QString())).code, 0);
    c = conversation(*alice, id);
    EXPECT_TRUE(c.draftText.isEmpty());
    EXPECT_FALSE(c.draftTimestamp.has_value());
    EXPECT_EQ(listed(*alice), QStringList{id});
    ASSERT_TRUE(waitUntil([&] { return alice->rec->lastSeen(id)->draftText.isEmpty(); }));

    // Unknown users and groups the user is not in get no conversation.
    EXPECT_EQ(run(alice->conversations().setConversationDraft(QStringLiteral("c2c_nobody"), QStringLiteral("x"))).code,
              SDK_ERR_INVALID_PARAMETERS);
    auto dave = signIn(QStringLiteral("dave"));
    EXPECT_EQ(run(dave->conversations().setConversationDraft(QStringLiteral("group_g1"), QStringLiteral("x"))).code,
              SDK_ERR_NOT_GROUP_MEMBER);
    EXPECT_TRUE(listed(*dave).isEmpty());
}

TEST_F(DraftTest, LongDraftsRoundTripAndTheDraftTimeOrdersTheList) {
    auto alice = signIn(QStringLiteral("alice"));
    auto bob = signIn(QStringLiteral("bob"));
    ASSERT_EQ(sendText(*bob, QStringLiteral("alice"), QStringLiteral("hi")).code, 0);
    advanceSecs(10);
    // A quote block with rich-text JSON: well over 64 KiB.
    QString draft = QStringLiteral("[QUOTEDRAFT]{\"messageID\":\"m1\"}[/QUOTEDRAFT]");
    while (draft.toUtf8().size() < 100 * 1024) draft += QStringLiteral("草稿 draft text ");
    ASSERT_EQ(run(alice->conversations().setConversationDraft(QStringLiteral("group_g1"), draft)).code, 0);
    EXPECT_EQ(conversation(*alice, QStringLiteral("group_g1")).draftText, draft);
    EXPECT_EQ(listed(*alice), (QStringList{QStringLiteral("group_g1"), QStringLiteral("c2c_bob")}));

    advanceSecs(10);
    ASSERT_EQ(run(alice->conversations().setConversationDraft(QStringLiteral("c2c_bob"), QStringLiteral("later"))).code,
              0);
    EXPECT_EQ(listed(*alice), (QStringList{QStringLiteral("c2c_bob"), QStringLiteral("group_g1")}));
    // The other side never sees the draft.
    EXPECT_TRUE(conversation(*bob, QStringLiteral("c2c_alice")).draftText.isEmpty());
}

}  // namespace velora::test
