// @ info: a group text naming a member or everybody adds {seq, atType} to the
// named members' conversations; cleaning the unread count clears it.
#include "msg_fixture.h"
#include "test_util.h"

namespace velora::test {

using AtInfoTest = MsgFixture;

// Alice's three texts name bob, then everybody, then both at once, and the entries are read back
// from the conversation of each member in turn. The order of the sends matters, because the checks
// below address entries by index.
TEST_F(AtInfoTest, MentionsAreListedPerMemberAndClearedWithTheUnreadCount) {
    auto alice = signIn(QStringLiteral("alice"));
    auto bob = signIn(QStringLiteral("bob"));
    auto carol = signIn(QStringLiteral("carol"));
    const QString all = QString::fromLatin1(SDK_AT_ALL_MARKER);
    const auto atBob = sendGroupText(*alice, QStringLiteral("@Bob"), false, {QStringLiteral("bob")});
    const auto atAll = sendGroupText(*alice, QStringLiteral("@所有人"), false, {all});
    const auto atBoth = sendGroupText(*alice, QStringLiteral("@所有人 @Bob"), false, {all, QStringLiteral("bob")});
    ASSERT_EQ(atBoth.code, 0);
    // A custom message's mentions are not the service's business.
    ASSERT_EQ(sendCustom(*alice, {}, kGroup, QStringLiteral(R"({"type":"richText","atUserList":["bob"]})")).code, 0);

    const QString id = QStringLiteral("group_g1");
    // value() throws when the lookup brought no data, so a missing conversation cannot pass as one
    // with an empty list.
    auto conversationOf = [&](MsgClient& c) { return run(c.conversations().getConversation(id)).data.value(); };
    const SdkConversation forBob = conversationOf(*bob);
    // Three entries, not four: the custom message also names bob in its JSON but adds nothing.
    ASSERT_EQ(forBob.groupAtInfoList.size(), 3);
    EXPECT_EQ(forBob.groupAtInfoList[0].atType, SDK_AT_ME);
    EXPECT_EQ(forBob.groupAtInfoList[0].seq, atBob.data->seqNumber());
    EXPECT_EQ(forBob.groupAtInfoList[1].atType, SDK_AT_ALL);
    // A text naming both everybody and bob gives him one entry of a combined type, not two
    // entries.
    EXPECT_EQ(forBob.groupAtInfoList[2].atType, SDK_AT_ALL_AT_ME);
    EXPECT_EQ(forBob.groupAtInfoList[2].seq, atBoth.data->seqNumber());
    const SdkConversation forCarol = conversationOf(*carol);
    // Carol is reached only through the marker for everybody, so the first text adds nothing here
    // and index 0 belongs to the second.
    ASSERT_EQ(forCarol.groupAtInfoList.size(), 2);
    EXPECT_EQ(forCarol.groupAtInfoList[0].seq, atAll.data->seqNumber());
    EXPECT_EQ(forCarol.groupAtInfoList[0].atType, SDK_AT_ALL);
    EXPECT_TRUE(conversationOf(*alice).groupAtInfoList.isEmpty());  // the sender's own mentions
    // The conversation events carry it too.
    ASSERT_TRUE(waitUntil([&] {
        // There may be no event for this conversation yet, so the result is tested before it is
        // read.
        const auto seen = bob->rec->lastSeen(id);
        return seen && seen->groupAtInfoList.size() == 3;
    }));

    ASSERT_EQ(run(bob->conversations().cleanConversationUnreadMessageCount(id)).code, 0);
    const SdkConversation cleaned = conversationOf(*bob);
    EXPECT_TRUE(cleaned.groupAtInfoList.isEmpty());
    EXPECT_EQ(cleaned.unreadCount, 0);
    // Cleaning works per member: carol still has her two entries after bob's are gone.
    EXPECT_EQ(conversationOf(*carol).groupAtInfoList.size(), 2);
}

}  // namespace velora::test
