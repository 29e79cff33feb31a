// The rules of a message row: the form, the re-edit window, payload kinds,
// retry, look by kind, names, the quote line, the read state and the tips.
#include "features/chat/presentation/widgets/message_row/message_row_rules.h"

#include "domain/chat/im_codes.h"

#include <gtest/gtest.h>

#include <QJsonDocument>
#include <QJsonObject>

namespace velora::test {

namespace {

// Checks the pure decisions behind a message row without creating widgets. Each test describes a
// message by the few fields that matter, lets build() copy them into a real ChatMessage, and
// compares the rule functions' answers. Left alone, the fields give an own, sent text in a
// one-to-one chat, so a case spells out just its differences; self is true by default, which
// matters for the retry and tips cases. The larger tests loop over tables and name the case in a
// trace when it fails.
struct Msg {
    int type = 1;
    int status = 2;
    bool self = true;
    QString conversation = QStringLiteral("c2c_bob");
    std::optional<QString> sender = QStringLiteral("bob");
    std::optional<QString> nickname = std::nullopt;
    qint64 timestamp = 1'000;
    std::optional<QJsonObject> customData = std::nullopt;
    std::optional<int> readCount = std::nullopt;
    std::optional<bool> peerRead = std::nullopt;
    std::optional<QList<RichTextPiece>> rich = std::nullopt;
    int localInt = 0;

    ChatMessage build() const {
        ChatMessageFields f;
        f.msgId = QStringLiteral("m1");
        f.conversationID = conversation;
        f.type = type;
        f.status = status;
        f.isSelf = self;
        f.senderID = sender;
        f.senderNickname = nickname;
        f.timestamp = timestamp;
        f.customData = customData;
        f.readCount = readCount;
        f.isPeerRead = peerRead;
        f.richTextPieces = rich;
        f.localCustomInt = localInt;
        return ChatMessage(f);
    }
};

// Wraps the payload as JSON text inside the outer object, so for file the value of
// custom_elem_data is the string {"type":"file"} and not a nested object. The rules have to parse
// it a second time.
QJsonObject elemData(const QString& type) {
    const QJsonObject payload{{QStringLiteral("type"), type}};
    return {{QStringLiteral("custom_elem_data"),
             QString::fromUtf8(QJsonDocument(payload).toJson(QJsonDocument::Compact))}};
}

}  // namespace

TEST(MessageRowRulesTest, FormByStatusAndType) {
    EXPECT_EQ(chooseRowForm(Msg{.status = 5}.build()), RowForm::Revoked);
    EXPECT_EQ(chooseRowForm(Msg{.status = 6}.build()), RowForm::Revoked);
    EXPECT_EQ(chooseRowForm(Msg{.type = 9}.build()), RowForm::GroupTips);
    // Status wins over type: a tips message that is revoked shows the revoked form, not the tips
    // form.
    EXPECT_EQ(chooseRowForm(Msg{.type = 9, .status = 5}.build()), RowForm::Revoked);
    EXPECT_EQ(chooseRowForm(Msg{.type = 3}.build()), RowForm::Full);
}

TEST(MessageRowRulesTest, ReeditWithinHundredTwentySecondsOnTheOwnSideOnly) {
    // The times are in seconds. 1120 - 1000 = 120 is still allowed, 1121 gives 121 and is refused,
    // and at 1010 the age would be fine but the flag for the own side is false.
    const ChatMessage m = Msg{.status = 5, .timestamp = 1'000}.build();
    EXPECT_TRUE(reeditAllowed(m, true, 1'120));
    EXPECT_FALSE(reeditAllowed(m, true, 1'121));
    EXPECT_FALSE(reeditAllowed(m, false, 1'010));
}

TEST(MessageRowRulesTest, PayloadKindsAndRetry) {
    struct Case {
        const char* name;
        Msg msg;
        bool file;
        bool video;
        // Empty means that no retry is offered, which differs from Native, the plain resend.
        std::optional<RetryKind> retry;
    };
    // The type sits at the top level here, without a custom_elem_data wrapper.
    const QJsonObject direct{{QStringLiteral("type"), QStringLiteral("file")}};
    // The wrapper holds a real object instead of JSON text, and must be read the same way.
    const QJsonObject nested{{QStringLiteral("custom_elem_data"), QJsonObject{{QStringLiteral("type"), QStringLiteral("video")}}}};
    // Text that does not parse must count as neither file nor video, which leaves the plain
    // resend.
    const QJsonObject broken{{QStringLiteral("custom_elem_data"), QStringLiteral("{not json")}};
    // The failure flag travels inside the payload itself; the other way to mark a failed upload is
    // the local integer on the message.
    const QJsonObject failedRich{{QStringLiteral("custom_elem_data"),
                                  QJsonObject{{QStringLiteral("type"), QStringLiteral("richText")}, {QStringLiteral("failed"), true}}}};
    // A retry needs status 3 and an own message, as the last two cases show by breaking one
    // condition at a time. File and video payloads get their own kinds and other failed messages
    // fall back to Native, except rich text whose upload failed: either mark takes the retry away.
    // Rich text that failed without a mark is resent as Native.
    const Case cases[] = {
        {"file as JSON text", {.type = 2, .status = 3, .customData = elemData(QStringLiteral("file"))}, true, false,
         RetryKind::File},
        {"video as JSON text", {.type = 2, .status = 3, .customData = elemData(QStringLiteral("video"))}, false, true,
         RetryKind::Video},
        {"video as an object", {.type = 2, .status = 3, .customData = nested}, false, true, RetryKind::Video},
        {"file held directly", {.type = 2, .status = 3, .customData = direct}, true, false, RetryKind::File},
        {"call record", {.type = 2, .status = 3, .customData = elemData(QStringLiteral("call"))}, false, false,
         RetryKind::Native},
        {"damaged payload", {.type = 2, .status = 3, .customData = broken}, false, false, RetryKind::Native},
        {"no payload", {.type = 2, .status = 3}, false, false, RetryKind::Native},
        {"failed text", {.type = 1, .status = 3}, false, false, RetryKind::Native},
        {"failed image", {.type = 3, .status = 3}, false, false, RetryKind::Native},
        {"failed voice", {.type = 4, .status = 3}, false, false, RetryKind::Native},
        {"failed merged record", {.type = 10, .status = 3}, false, false, RetryKind::Native},
        {"rich text refused", {.type = 2, .status = 3, .customData = elemData(QStringLiteral("richText"))}, false, false,
         RetryKind::Native},
        {"rich text whose upload failed, marked here",
         {.type = 2, .status = 3, .customData = elemData(QStringLiteral("richText")), .localInt = localUploadFailedMark},
         false, false, std::nullopt},
        {"rich text whose upload failed, marked for everyone", {.type = 2, .status = 3, .customData = failedRich},
         false, false, std::nullopt},
        {"sent text", {.type = 1, .status = 2}, false, false, std::nullopt},
        {"others' failed text", {.type = 1, .status = 3, .self = false}, false, false, std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const ChatMessage m = c.msg.build();
        EXPECT_EQ(isCustomFileMessage(m), c.file);
        EXPECT_EQ(isCustomVideoMessage(m), c.video);
        EXPECT_EQ(retryKindFor(m), c.retry);
    }
}

TEST(MessageRowRulesTest, PaddingBackgroundAndMenuByKind) {
    struct Case {
        const char* name;
        Msg msg;
        QMargins padding;
        bool background;
        // Whether the menu is opened through the gesture recogniser; text and rich text are the
        // cases here that say no.
        bool gesture;
    };
    // A default-constructed QMargins is all zeros.
    const QMargins none, text(12, 6, 12, 6), media(12, 8, 12, 8);
    // Custom messages do not simply follow their type number. A custom file matches the plain file
    // with no padding and no background, while a custom video takes text padding, unlike the plain
    // video with 8 above and below. A payload of the wrong JSON type, the number 7, and an unknown
    // message type end in the same look as each other.
    const Case cases[] = {
        {"text", {.type = 1}, text, true, false},
        {"image", {.type = 3}, none, false, true},
        {"file", {.type = 6}, none, false, true},
        {"merged", {.type = 10}, none, true, true},
        {"custom file", {.type = 2, .customData = elemData(QStringLiteral("file"))}, none, false, true},
        {"custom video", {.type = 2, .customData = elemData(QStringLiteral("video"))}, text, true, true},
        {"damaged custom", {.type = 2, .customData = QJsonObject{{QStringLiteral("custom_elem_data"), 7}}}, text, true,
         true},
        {"voice", {.type = 4}, media, true, true},
        {"video", {.type = 5}, media, true, true},
        {"rich text", {.type = 2, .rich = QList<RichTextPiece>{RichTextPiece{}}}, text, true, false},
        {"unknown", {.type = 12}, text, true, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const ChatMessage m = c.msg.build();
        EXPECT_EQ(bubblePadding(m), c.padding);
        EXPECT_EQ(bubbleHasBackground(m), c.background);
        EXPECT_EQ(menuUsesGestureRecognizer(m), c.gesture);
    }
    // A message with status 1 has no menu, whereas a failed one, status 3, keeps it.
    EXPECT_FALSE(menuEnabled(Msg{.status = 1}.build()));
    EXPECT_TRUE(menuEnabled(Msg{.status = 3}.build()));
}

TEST(MessageRowRulesTest, QuoteLineCutsAtTwentyUnitsNeverInsideAPair) {
    auto quote = [](std::optional<QString> nick, QString text, bool revoked = false) {
        // Fills in just the three fields the preview depends on, so that each expectation reads as
        // name, text and revoked flag.
        QuoteMessage q;
        q.senderNickname = std::move(nick);
        q.text = std::move(text);
        q.isRevoked = revoked;
        return quotePreviewText(q);
    };
    // "Bob：" is 4 units; 16 more make 20.
    EXPECT_EQ(quote(QStringLiteral("Bob"), QStringLiteral("0123456789abcdef")), QStringLiteral("Bob：0123456789abcdef"));
    // 4 units of prefix and 17 of text make 21, one over the limit. The cut keeps the first 20,
    // and the three dots come on top of them.
    EXPECT_EQ(quote(QStringLiteral("Bob"), QStringLiteral("0123456789abcdefg")),
              QStringLiteral("Bob：0123456789abcdef..."));
    // A nickname that is present but empty drops the prefix and its colon, just as a missing one
    // does in the next line.
    EXPECT_EQ(quote(QString(), QStringLiteral("plain")), QStringLiteral("plain"));
    EXPECT_EQ(quote(std::nullopt, QStringLiteral("plain")), QStringLiteral("plain"));
    // A revoked quote replaces the whole line, name included, so the original text does not leak
    // through.
    EXPECT_EQ(quote(QStringLiteral("Bob"), QStringLiteral("x"), true), QStringLiteral("引用内容已撤回"));
    // An emoji on units 20 and 21: the cut goes before it.
    const QString emoji = QString::fromUtf8("\xF0\x9F\x98\x80");
    // 19 digits, 2 units of emoji and z make 22. Cutting at 20 would leave half a surrogate pair,
    // so the cut moves back to 19 before the dots are added.
    EXPECT_EQ(quote(std::nullopt, QStringLiteral("0123456789012345678") + emoji + QStringLiteral("z")),
              QStringLiteral("0123456789012345678..."));
}

TEST(MessageRowRulesTest, SenderNames) {
    GroupMember withNick;
    withNick.userID = QStringLiteral("bob");
    withNick.nickName = QStringLiteral("Bobby");
    // Copied from withNick, so both names are set and the case by card proves that the card comes
    // first.
    GroupMember withCard = withNick;
    withCard.nameCard = QStringLiteral("Card");
    const QList<GroupMember> nickOnly{withNick};
    const QList<GroupMember> carded{withCard};
    const QString group = QStringLiteral("group_g1");
    struct Case {
        const char* name;
        Msg msg;
        std::optional<QList<GroupMember>> members;
        QString shown;
    };
    // The order is the member's card, the member's nickname, the nickname on the message, then the
    // sender id. A member found in the list beats the message, so Bobby is shown and not msg nick.
    // A nickname that is set but empty still counts and gives an empty name; only an absent one
    // falls through to the id, here zed. With neither sender nor nickname the result is empty.
    const Case cases[] = {
        {"member by nickname", {.conversation = group, .nickname = QStringLiteral("msg nick")}, nickOnly,
         QStringLiteral("Bobby")},
        {"member by card", {.conversation = group}, carded, QStringLiteral("Card")},
        {"missing member", {.conversation = group, .sender = QStringLiteral("zed"), .nickname = QStringLiteral("Zed")},
         nickOnly, QStringLiteral("Zed")},
        {"missing member, empty nickname", {.conversation = group, .sender = QStringLiteral("zed"), .nickname = QString()},
         nickOnly, QString()},
        {"no nickname at all", {.conversation = group, .sender = QStringLiteral("zed")}, nickOnly, QStringLiteral("zed")},
        {"no members given", {.conversation = group, .nickname = QStringLiteral("N")}, std::nullopt, QStringLiteral("N")},
        {"nothing", {.conversation = group, .sender = std::nullopt}, std::nullopt, QString()},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(senderDisplayName(c.msg.build(), c.members), c.shown);
    }
    // A group message shows the name while both flags are false; either flag alone hides it, and a
    // one-to-one chat has none even then.
    EXPECT_TRUE(showsSenderName(Msg{.conversation = group}.build(), false, false));
    EXPECT_FALSE(showsSenderName(Msg{.conversation = group}.build(), true, false));
    EXPECT_FALSE(showsSenderName(Msg{.conversation = group}.build(), false, true));
    EXPECT_FALSE(showsSenderName(Msg{}.build(), false, false));
}

TEST(MessageRowRulesTest, AvatarFlags) {
    const ChatMessage peer = Msg{.conversation = QStringLiteral("c2c_bob"), .sender = QStringLiteral("bob")}.build();
    const ChatMessage otherUser = Msg{.conversation = QStringLiteral("c2c_bob"), .sender = QStringLiteral("alice")}.build();
    const ChatMessage grouped = Msg{.conversation = QStringLiteral("group_g"), .sender = QStringLiteral("bob")}.build();
    EXPECT_FALSE(avatarShowsChatButton(peer, true));  // the peer of the open chat
    // In the same chat c2c_bob a sender other than bob does get the button, so the rule compares
    // the sender with the conversation's peer rather than looking at the chat type alone.
    EXPECT_TRUE(avatarShowsChatButton(otherUser, true));
    EXPECT_TRUE(avatarShowsChatButton(grouped, true));
    EXPECT_FALSE(avatarShowsChatButton(grouped, false));

    // The base case passes, and each of the next three lines flips one flag of it, so that every
    // condition is shown to be needed by itself. The last line keeps the flags and changes to a
    // one-to-one chat.
    EXPECT_TRUE(avatarTakesSecondaryAction(grouped, false, true, true));
    EXPECT_FALSE(avatarTakesSecondaryAction(grouped, true, true, true));
    EXPECT_FALSE(avatarTakesSecondaryAction(grouped, false, false, true));
    EXPECT_FALSE(avatarTakesSecondaryAction(grouped, false, true, false));
    EXPECT_FALSE(avatarTakesSecondaryAction(peer, false, true, true));

    // Small scales do not shrink the avatar: 0.8 still gives 40, while 1.25 gives 50, which is 40
    // times the scale.
    EXPECT_DOUBLE_EQ(avatarSize(0.8), 40);
    EXPECT_DOUBLE_EQ(avatarSize(1.25), 50);
}

TEST(MessageRowRulesTest, TimeAndReadLine) {
    const QString group = QStringLiteral("group_g");
    // A read count of zero is already enough to show the line, because the field being set is what
    // counts; with no count, the peer flag has to be true.
    EXPECT_TRUE(showsMessageMeta(Msg{.readCount = 0}.build(), true, false, false));
    EXPECT_TRUE(showsMessageMeta(Msg{.peerRead = true}.build(), true, false, false));
    EXPECT_FALSE(showsMessageMeta(Msg{.peerRead = false}.build(), true, false, false));
    // The read count is set in these cases, so it is the status, 1 or 3, that hides the line.
    EXPECT_FALSE(showsMessageMeta(Msg{.status = 1, .readCount = 0}.build(), true, false, false));
    EXPECT_FALSE(showsMessageMeta(Msg{.status = 3, .readCount = 0}.build(), true, false, false));
    // The count and status would allow the line here; the three flags have to be true, false,
    // false, and each check changes one of them.
    EXPECT_FALSE(showsMessageMeta(Msg{.readCount = 0}.build(), false, false, false));
    EXPECT_FALSE(showsMessageMeta(Msg{.readCount = 0}.build(), true, true, false));
    EXPECT_FALSE(showsMessageMeta(Msg{.readCount = 0}.build(), true, false, true));
    EXPECT_EQ(readStatusText(Msg{.conversation = group, .readCount = 3}.build()), QStringLiteral("已读3人"));
    // The same count in a one-to-one chat gives no text, since the number of readers is worded for
    // groups.
    EXPECT_EQ(readStatusText(Msg{.readCount = 3}.build()), QString());
}

TEST(MessageRowRulesTest, FailureTipsVerbatim) {
    // Compared character by character, so the space before the full-width comma is part of the
    // expected text.
    const QString notFriend = QStringLiteral("你还不是他(她)好友。请先发送好友验证请求，对方验证通过后 ，才能聊天。");
    const QString fallback = QStringLiteral("消息发送失败或被屏蔽");
    struct Case {
        int code;
        QString text;
        bool link;
    };
    // The link comes with 20009, 20010 and 20011 and with no other code in the table. Zero, a
    // negative code and an unlisted one share the fallback text, so a failure always has something
    // to say here.
    const Case cases[] = {
        {9523, QStringLiteral("网络异常，发送消息失败"), false},
        {10007, QStringLiteral("该用户已不在群组中，无法发送消息"), false},
        {10010, QStringLiteral("该群已被解散，无法发送消息"), false},
        {20009, notFriend, true},
        {20010, notFriend, true},
        {20011, QStringLiteral("对方不对你的好友，发送好友验证请求后才能聊天。"), true},
        {0, fallback, false},
        {-999999, fallback, false},
        {4242, fallback, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.code);
        EXPECT_EQ(failureTipsFor(c.code).text, c.text);
        EXPECT_EQ(failureTipsFor(c.code).addFriendLink, c.link);
    }
    EXPECT_TRUE(showsFailureTips(Msg{.status = 3}.build()));
    // Others' messages never show tips, even with the failed status.
    EXPECT_FALSE(showsFailureTips(Msg{.status = 3, .self = false}.build()));
}

}  // namespace velora::test
