/*
 * Checks the one-line title made from a conversation's last message. Small builders make SDK
 * messages of one kind each, and the tests pass them to fromSdkMessage with the conversation type,
 * 1 for one-to-one and 2 for group. Kind and payload decide the text, a group adds the sender's
 * name in front, and a revoked status replaces the result of both.
 */
#include "domain/conversation/conversation_last_message.h"
#include "platform/chat_sdk/sdk_message.h"

#include <gtest/gtest.h>

using namespace velora;

namespace {

constexpr int kC2c = 1;
constexpr int kGroup = 2;

// Base of the other builders. It sets a kind and a sender but no element, so on its own it also
// stands for a message whose element is missing. Status 2 keeps it apart from 5 and 6, which give
// the revoked titles.
SdkMessage message(int elemType) {
    SdkMessage m;
    m.elemType = elemType;
    m.sender = QStringLiteral("u2");
    m.nickName = QStringLiteral("小明");
    m.status = 2;
    return m;
}

SdkMessage text(const QString& t) {
    SdkMessage m = message(1);
    m.textElem = SdkTextElem{t};
    return m;
}

// The payload goes in as raw text, so a case can hold damaged JSON or no JSON at all.
SdkMessage custom(const QString& data) {
    SdkMessage m = message(2);
    m.customElem = SdkCustomElem{data, QString(), QString()};
    return m;
}

SdkMessage file(const QString& name) {
    SdkMessage m = message(6);
    m.fileElem = SdkFileElem{QString(), QStringLiteral("http://f"), name, 10};
    return m;
}

// A title wins over the abstracts. Without one the first abstract alone is used, so A: 1 and B: 2
// give [聊天记录] A: 1; with neither, the bare label remains.
SdkMessage merger(const QString& title, const QStringList& abstracts) {
    SdkMessage m = message(10);
    m.mergerElem = SdkMergerElem{title, abstracts};
    return m;
}

// The member 小红 differs from the sender 小明, so the expected title proves that the name comes from
// the tips element and not from the message.
SdkMessage tips(bool withElem) {
    SdkMessage m = message(9);
    if (withElem) {
        SdkGroupTipsElem e;
        e.type = 3;  // left
        e.opMember.userID = QStringLiteral("u3");
        e.opMember.nickName = QStringLiteral("小红");
        m.groupTipsElem = e;
    }
    return m;
}

// The data field is JSON text inside JSON, hence the escaped quotes: it takes a second parse to
// reach call_type and cmd. Action type 2 gives the cancelled title here, and 1 in the next
// constant gives the start title.
const QString kCall1v1Cancel =
    QStringLiteral(R"({"data":"{\"call_type\":1,\"data\":{\"cmd\":\"audioCall\"}}","inviter":"u2","actionType":2,"groupID":""})");
const QString kGroupCallStart =
    QStringLiteral(R"({"data":"{\"call_type\":2,\"data\":{\"cmd\":\"videoCall\"}}","inviter":"u2","actionType":1,"groupID":"g"})");

}  // namespace

TEST(ConversationLastMessageTest, TitlesByKindInAOneToOneConversation) {
    struct Case {
        const char* name;
        SdkMessage message;
        QString title;
    };
    SdkMessage noText = message(1);
    SdkMessage fileNoElem = message(6);
    // Custom payloads that can't be shown fall back to [自定义消息]: no pieces, a damaged piece, an
    // empty video URL, an unknown type or text that is no JSON. Two cases stand apart. A heartbeat
    // gives an empty title, and a file payload without a name says 未知文件, whereas a plain file
    // message without its element leaves the name blank.
    const Case cases[] = {
        {"text", text(QStringLiteral("你好")), QStringLiteral("你好")},
        {"text without element", noText, QString()},
        {"rich text", custom(QStringLiteral(R"({"type":"richText","pieces":[{"type":"text","text":"看"},)"
                                            R"({"type":"image","imageUrl":"http://i"},{"type":"file","fileName":"a.pdf"}]})")),
         QStringLiteral("看[图片][文件] a.pdf")},
        {"rich text without pieces", custom(QStringLiteral(R"({"type":"richText","pieces":[]})")),
         QStringLiteral("[自定义消息]")},
        {"damaged rich text", custom(QStringLiteral(R"({"type":"richText","pieces":[{"imageWidth":12.5}]})")),
         QStringLiteral("[自定义消息]")},
        {"file payload", custom(QStringLiteral(R"({"type":"file","fileName":"报告.pdf","fileSize":10})")),
         QStringLiteral("[文件] 报告.pdf")},
        {"file payload without a name", custom(QStringLiteral(R"({"type":"file"})")), QStringLiteral("[文件] 未知文件")},
        {"call record", custom(kCall1v1Cancel), QStringLiteral("[通话] 已取消")},
        {"video payload", custom(QStringLiteral(R"({"type":"video","videoUrl":"http://v"})")), QStringLiteral("[视频]")},
        {"video payload without url", custom(QStringLiteral(R"({"type":"video","videoUrl":""})")),
         QStringLiteral("[自定义消息]")},
        {"unknown payload", custom(QStringLiteral(R"({"type":"sticker"})")), QStringLiteral("[自定义消息]")},
        {"not json", custom(QStringLiteral("hello")), QStringLiteral("[自定义消息]")},
        {"heartbeat", custom(QStringLiteral(R"({"type":"call_heartbeat","callId":"c"})")), QString()},
        {"image", message(3), QStringLiteral("[图片]")},
        {"sound", message(4), QStringLiteral("[语音]")},
        {"video", message(5), QStringLiteral("[视频]")},
        {"file", file(QStringLiteral("a.zip")), QStringLiteral("[文件] a.zip")},
        {"file without element", fileNoElem, QStringLiteral("[文件] ")},
        {"location", message(7), QStringLiteral("[位置]")},
        {"face", message(8), QStringLiteral("[表情]")},
        {"group tips", tips(true), QStringLiteral("小红 退出了群聊")},
        {"group tips without data", tips(false), QStringLiteral("[群消息]")},
        {"merged with title", merger(QStringLiteral("聊天记录标题"), {QStringLiteral("A")}),
         QStringLiteral("[聊天记录] 聊天记录标题")},
        {"merged without title", merger(QString(), {QStringLiteral("A: 1"), QStringLiteral("B: 2")}),
         QStringLiteral("[聊天记录] A: 1")},
        {"merged empty", merger(QString(), {}), QStringLiteral("[聊天记录]")},
        {"merged without element", message(10), QStringLiteral("[聊天记录]")},
        {"unknown kind", message(0), QStringLiteral("[消息]")},
        {"future kind", message(42), QStringLiteral("[消息]")},
    };
    for (const Case& c : cases)
        EXPECT_EQ(ConversationLastMessage::fromSdkMessage(c.message, kC2c).title, c.title) << c.name;
}

TEST(ConversationLastMessageTest, GroupPrefixes) {
    // Names are tried in the order friend remark, name card, nickname, 未知用户. Each message also
    // keeps the names ranked below its own, so the expected one has to beat them and not merely be
    // the one present.
    SdkMessage own = message(3);
    own.isSelf = true;
    SdkMessage remark = message(3);
    remark.friendRemark = QStringLiteral("老王");
    remark.nameCard = QStringLiteral("群名片");
    SdkMessage card = message(3);
    card.nameCard = QStringLiteral("群名片");
    SdkMessage nameless = message(3);
    nameless.nickName.clear();
    SdkMessage ownTips = tips(true);
    ownTips.isSelf = true;

    struct Case {
        const char* name;
        SdkMessage message;
        QString title;
    };
    // The own prefix 我 takes a full-width colon, the others an ASCII colon and a space. Group tips
    // get no prefix even when isSelf is set. An empty text still gets its prefix, while a
    // heartbeat stays wholly empty, so the prefix can't be decided by the empty title alone.
    const Case cases[] = {
        {"own", own, QStringLiteral("我：[图片]")},
        {"remark first", remark, QStringLiteral("老王: [图片]")},
        {"then name card", card, QStringLiteral("群名片: [图片]")},
        {"then nickname", message(3), QStringLiteral("小明: [图片]")},
        {"else unknown", nameless, QStringLiteral("未知用户: [图片]")},
        {"tips never", ownTips, QStringLiteral("小红 退出了群聊")},
        {"group call", custom(kGroupCallStart), QStringLiteral("小明: [通话] 小明 发起视频通话")},
        {"empty text", text(QString()), QStringLiteral("小明: ")},
        {"heartbeat stays empty", custom(QStringLiteral(R"({"type":"call_heartbeat"})")), QString()},
    };
    for (const Case& c : cases)
        EXPECT_EQ(ConversationLastMessage::fromSdkMessage(c.message, kGroup).title, c.title) << c.name;
}

TEST(ConversationLastMessageTest, RevokedMessages) {
    SdkMessage own = text(QStringLiteral("secret"));
    own.status = 6;
    own.isSelf = true;
    SdkMessage other = text(QStringLiteral("secret"));
    other.status = 6;
    other.friendRemark = QStringLiteral("老王");
    // Status 5 must read as revoked just like 6, here on an image instead of a text.
    SdkMessage marked = message(3);
    marked.status = 5;

    // An own revoke reads the same in both conversation types. For another sender, one-to-one says
    // 对方 even though a remark is set; the group puts the name into the sentence, without the colon
    // prefix of normal messages.
    EXPECT_EQ(ConversationLastMessage::fromSdkMessage(own, kC2c).title, QStringLiteral("你撤回了一条消息"));
    EXPECT_EQ(ConversationLastMessage::fromSdkMessage(own, kGroup).title, QStringLiteral("你撤回了一条消息"));
    EXPECT_EQ(ConversationLastMessage::fromSdkMessage(other, kC2c).title, QStringLiteral("对方撤回了一条消息"));
    EXPECT_EQ(ConversationLastMessage::fromSdkMessage(other, kGroup).title, QStringLiteral("老王 撤回了一条消息"));
    EXPECT_EQ(ConversationLastMessage::fromSdkMessage(marked, kC2c).title, QStringLiteral("对方撤回了一条消息"));
}
