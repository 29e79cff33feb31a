/*
 * Covers the conversation record: how it is built from the SDK struct, which text and time it
 * displays, and how copyWith changes it. The conversion works out the type name, the mute flag,
 * the mention type and the last message's title; the display methods then choose between draft and
 * last message. Displayed times depend on the current time, so that test installs a virtual clock
 * first.
 */
#include "domain/conversation/conversation.h"
#include "domain/conversation/quill_draft.h"
#include "platform/chat_sdk/sdk_conversation.h"
#include "platform/clock/clock.h"

#include <gtest/gtest.h>

using namespace velora;

namespace {

// The timestamp is in seconds. 0 means no time: the type test passes it and expects an unset
// lastMessageTime.
SdkMessage imageMessage(qint64 timestamp) {
    SdkMessage m;
    m.elemType = 3;
    m.imageElem = SdkImageElem{};
    m.timestamp = timestamp;
    m.nickName = QStringLiteral("小明");
    return m;
}

SdkConversation c2c(int recvOpt = 0) {
    SdkConversation c;
    c.conversationID = QStringLiteral("c2c_u1");
    c.type = 1;
    c.userID = QStringLiteral("u1");
    c.recvOpt = recvOpt;
    return c;
}

}  // namespace

TEST(ConversationTest, BuildsFromTheSdkRecord) {
    SdkConversation g;
    g.conversationID = QStringLiteral("group_g1");
    g.type = 2;
    g.groupID = QStringLiteral("g1");
    g.showName = QStringLiteral("项目组");
    g.lastMessage = imageMessage(1'700'000'000);
    g.unreadCount = 4;
    g.isPinned = true;
    g.draftTimestamp = 1'700'000'100;  // no draft text: ignored
    // Several mentions are reduced to one groupAtType, 2 for this pair. They don't touch
    // localAtType, which the conversion leaves unset.
    g.groupAtInfoList = {SdkGroupAtInfo{7, 2}, SdkGroupAtInfo{9, 1}};
    g.c2cReadTimestamp = 11;
    g.groupReadSequence = 12;

    const Conversation c = Conversation::fromSdkConversation(g);
    EXPECT_EQ(c.type, QStringLiteral("group"));
    EXPECT_EQ(c.groupID, QStringLiteral("g1"));
    EXPECT_EQ(c.showName, QStringLiteral("项目组"));
    ASSERT_TRUE(c.lastMessage.has_value());
    EXPECT_EQ(c.lastMessage->title, QStringLiteral("小明: [图片]"));
    EXPECT_EQ(c.lastMessageTime, QDateTime::fromSecsSinceEpoch(1'700'000'000));
    EXPECT_EQ(c.unreadCount, 4);
    EXPECT_TRUE(c.isPinned);
    EXPECT_FALSE(c.hasDraft());
    EXPECT_FALSE(c.draftTime.has_value());
    EXPECT_EQ(c.groupAtType, 2);
    EXPECT_FALSE(c.localAtType.has_value());
    EXPECT_EQ(c.readTimestamp, 11);
    EXPECT_EQ(c.readSequence, 12);
}

TEST(ConversationTest, TypeAndMuting) {
    struct Case {
        int recvOpt;
        bool muted;
    };
    // recvOpt is kept as it came, and muting starts at 2: 1 is not muted, 2 and 3 are.
    for (const Case& k : {Case{0, false}, Case{1, false}, Case{2, true}, Case{3, true}}) {
        const Conversation c = Conversation::fromSdkConversation(c2c(k.recvOpt));
        EXPECT_EQ(c.type, QStringLiteral("c2c"));
        EXPECT_EQ(c.recvOpt, k.recvOpt);
        EXPECT_EQ(c.isMuted, k.muted) << k.recvOpt;
    }
    // Without a type the preview reads the message as one-to-one.
    SdkConversation none = c2c();
    none.type = 0;
    none.lastMessage = imageMessage(0);
    const Conversation c = Conversation::fromSdkConversation(none);
    // The type name falls back to group all the same, so this record says group while its title
    // lacks the 小明 prefix.
    EXPECT_EQ(c.type, QStringLiteral("group"));
    EXPECT_EQ(c.lastMessage->title, QStringLiteral("[图片]"));
    EXPECT_FALSE(c.lastMessageTime.has_value());
    EXPECT_FALSE(c.groupAtType.has_value());
}

TEST(ConversationTest, DraftWinsOverTheLastMessage) {
    // Must stay alive for the whole test, as the displayTime() results below are worked out
    // against its time.
    ScopedVirtualClock clock;  // 2023-11-15 06:13:20 in Shanghai
    const qint64 now = 1'700'000'000;
    SdkConversation s = c2c();
    // Two days before Wednesday 15 November is a Monday, hence 周一 once the last message supplies
    // the time.
    s.lastMessage = imageMessage(now - 2 * 86400);
    // The draft is stored encoded with its quote; the display shows the written text alone, after
    // the [草稿] label.
    s.draftText = QuillDraft::encodeWithQuote(QStringLiteral("写了一半"), QJsonObject{{QStringLiteral("messageID"), QStringLiteral("m")}});
    // 60 seconds before 06:13:20 is 06:12:20, shown as 06:12.
    s.draftTimestamp = now - 60;

    const Conversation withDraft = Conversation::fromSdkConversation(s);
    EXPECT_TRUE(withDraft.hasDraft());
    EXPECT_EQ(withDraft.displayLastMessage(), QStringLiteral("[草稿] 写了一半"));
    EXPECT_EQ(withDraft.displayTime(), QStringLiteral("06:12"));

    // draftTimestamp stays set here. Without a draft text it is ignored, and both text and time
    // come from the last message.
    s.draftText.clear();
    const Conversation noDraft = Conversation::fromSdkConversation(s);
    EXPECT_FALSE(noDraft.draftTime.has_value());
    EXPECT_EQ(noDraft.displayLastMessage(), QStringLiteral("[图片]"));
    EXPECT_EQ(noDraft.displayTime(), QStringLiteral("周一"));

    const Conversation empty = Conversation::fromSdkConversation(c2c());
    EXPECT_EQ(empty.displayLastMessage(), QString());
    EXPECT_EQ(empty.displayTime(), QString());

    // A draft without a time shows the last message's time.
    s.draftText = QStringLiteral("x");
    s.draftTimestamp.reset();
    EXPECT_EQ(Conversation::fromSdkConversation(s).displayTime(), QStringLiteral("周一"));
}

TEST(ConversationTest, CopyWithClearsOnlyTheNullableFields) {
    Conversation c;
    c.faceUrl = QStringLiteral("f");
    c.lastMessage = ConversationLastMessage{QStringLiteral("hi")};
    c.lastMessageTime = QDateTime::fromSecsSinceEpoch(5);
    // 0 is a value and not an absence: it has to survive both the empty copy and the last one
    // below.
    c.localAtType = 0;
    c.unreadCount = 3;
    c.draftText = QStringLiteral("d");

    EXPECT_EQ(c.copyWith({}), c);

    // Leaving a nullable field out keeps it; giving an empty optional of the field's own type
    // clears it. The type is spelled out because a bare std::nullopt would empty the outer
    // optional and so mean not given.
    const Conversation cleared = c.copyWith({.lastMessage = std::optional<ConversationLastMessage>(),
                                             .lastMessageTime = std::optional<QDateTime>(),
                                             .localAtType = std::optional<int>()});
    EXPECT_FALSE(cleared.lastMessage.has_value());
    EXPECT_FALSE(cleared.lastMessageTime.has_value());
    EXPECT_FALSE(cleared.localAtType.has_value());
    EXPECT_EQ(cleared.faceUrl, QStringLiteral("f"));
    EXPECT_EQ(cleared.unreadCount, 3);

    // The unread count goes from 3 to a given 0, which must not be mistaken for a field left out.
    const Conversation changed = c.copyWith({.isMuted = true, .isPinned = true, .recvOpt = 2,
                                             .showName = QStringLiteral("n"), .unreadCount = 0});
    EXPECT_TRUE(changed.isMuted);
    EXPECT_TRUE(changed.isPinned);
    EXPECT_EQ(changed.recvOpt, 2);
    EXPECT_EQ(changed.showName, QStringLiteral("n"));
    EXPECT_EQ(changed.unreadCount, 0);
    EXPECT_EQ(changed.localAtType, 0);
    EXPECT_EQ(changed.draftText, QStringLiteral("d"));
}
