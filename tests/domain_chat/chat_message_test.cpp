/*
 * Checks how an SDK message becomes a ChatMessage and what can be done with that record
 * afterwards. Most tests start from the sdkMessage helper, change one part and read the result
 * through the accessors; others fill ChatMessageFields directly or use the constructors for
 * messages made locally. Many checks rest on the difference between an absent value and an empty
 * one, and on records that compare by identity, so copyWith yields a new record rather than
 * editing a shared one. Later tests cover media keys, mentions, the splitting of rich text into
 * media, and quotes of revoked messages.
 */
#include "domain/chat/chat_message.h"
#include "domain/chat/im_codes.h"
#include "domain/chat/media_item.h"
#include "domain/chat/read_member_info.h"
#include "platform/chat_sdk/sdk_message.h"

#include <QJsonArray>
#include <QJsonDocument>

#include <gtest/gtest.h>

using namespace velora;

namespace {
// This is a peer's message in a private chat: isSelf is not set and there is no groupID, so the
// conversation id comes from userID as "c2c_u2". Tests that need another sender, status or chat
// override those fields afterwards.
SdkMessage sdkMessage(int elemType) {
    SdkMessage m;
    m.msgID = QStringLiteral("m1");
    m.sender = QStringLiteral("u2");
    m.nickName = QStringLiteral("小红");
    m.faceUrl = QStringLiteral("https://h/face.png");
    m.userID = QStringLiteral("u2");
    m.status = 2;
    m.timestamp = 1700000000;
    m.seq = QStringLiteral("42");
    m.elemType = elemType;
    return m;
}

// The payload sits in customElem as unparsed text. ChatMessage::fromSdkMessage does the parsing,
// so a test can pass damaged JSON here.
SdkMessage customSdkMessage(const QString& data) {
    SdkMessage m = sdkMessage(MessageType::custom);
    m.customElem = SdkCustomElem{data, QStringLiteral("desc"), QString()};
    return m;
}

QJsonObject obj(const char* json) {
    // Text that does not parse, or is not an object, silently becomes an empty object, so a typing
    // slip in a test's JSON shows up as missing fields rather than as an error here.
    return QJsonDocument::fromJson(QByteArray(json)).object();
}
}  // namespace

TEST(ChatMessageFromSdk, CommonFields) {
    SdkMessage m = sdkMessage(MessageType::text);
    m.textElem = SdkTextElem{QStringLiteral("你好")};
    m.isPeerRead = true;
    m.groupAtUserList = {QStringLiteral("u1")};
    m.localCustomData = QStringLiteral(R"({"isAudioPlayed":true})");
    m.revokerInfo = SdkUserFullInfo{QStringLiteral("u9"), QStringLiteral("管理员"), {}, {}, 0, {}};
    const ChatMessage c = ChatMessage::fromSdkMessage(m);
    EXPECT_EQ(c.msgId(), QStringLiteral("m1"));
    EXPECT_EQ(c.conversationID(), QStringLiteral("c2c_u2"));
    EXPECT_EQ(c.type(), 1);
    EXPECT_EQ(c.text(), QStringLiteral("你好"));
    EXPECT_EQ(c.senderID(), QStringLiteral("u2"));
    EXPECT_EQ(c.senderNickname(), QStringLiteral("小红"));
    EXPECT_EQ(c.senderFaceUrl(), QStringLiteral("https://h/face.png"));
    EXPECT_FALSE(c.isSelf());
    EXPECT_EQ(c.status(), 2);
    EXPECT_EQ(c.timestamp(), 1700000000);
    // An optional without a value never equals a QString, so this line demands a value that is
    // present and empty. A text message read from the SDK has empty image and video addresses and
    // a width of 0, while the audio and file addresses below are absent altogether.
    EXPECT_EQ(c.imageUrl(), QString());
    EXPECT_EQ(c.imageWidth(), 0);
    EXPECT_EQ(c.videoUrl(), QString());
    EXPECT_EQ(c.videoCoverUrl(), QString());
    EXPECT_FALSE(c.audioUrl());
    EXPECT_FALSE(c.fileUrl());
    EXPECT_EQ(c.customData(), QJsonObject());
    EXPECT_FALSE(c.quoteMessage());
    EXPECT_FALSE(c.mergerMessage());
    EXPECT_FALSE(c.groupTipsData());
    EXPECT_EQ(c.atUserList(), QStringList{QStringLiteral("u1")});
    EXPECT_EQ(c.readCount(), 0);
    EXPECT_FALSE(c.unreadCount());
    EXPECT_EQ(c.isPeerRead(), true);
    EXPECT_TRUE(c.isAudioPlayed());
    EXPECT_EQ(c.seq(), QStringLiteral("42"));
    EXPECT_EQ(c.seqNumber(), 42);
    EXPECT_EQ(c.revokerID(), QStringLiteral("u9"));
    EXPECT_EQ(c.revokerNickname(), QStringLiteral("管理员"));
}

TEST(ChatMessageFromSdk, ConversationIdsAndSequences) {
    struct Case {
        const char* groupId;
        const char* userId;
        const char* seq;
        QString conversationId;
        qint64 seqNumber;
    };
    // The group id wins when both ids are set, and with neither the conversation id is empty. The
    // sequence text must be a number as a whole: "x12" gives 0, not 12. The value 99999999999 does
    // not fit in 32 bits, so it shows that the number is kept as 64 bits.
    const Case cases[] = {
        {"g1", "u2", "7", QStringLiteral("group_g1"), 7},
        {"", "u2", "", QStringLiteral("c2c_u2"), 0},
        {"", "", "x12", QString(), 0},
        {"", "", "99999999999", QString(), 99999999999LL},
    };
    for (const Case& c : cases) {
        SdkMessage m = sdkMessage(MessageType::text);
        m.groupID = QString::fromUtf8(c.groupId);
        m.userID = QString::fromUtf8(c.userId);
        m.seq = QString::fromUtf8(c.seq);
        const ChatMessage message = ChatMessage::fromSdkMessage(m);
        EXPECT_EQ(message.conversationID(), c.conversationId) << c.groupId << "/" << c.userId;
        EXPECT_EQ(message.seqNumber(), c.seqNumber) << c.seq;
    }
}

// A chat's messages built together hold the texts that repeat (the chat's
// id, the sender's id, name and picture) once, with the same values.
TEST(ChatMessageFromSdk, MessagesBuiltTogetherShareTheirRepeatedTexts) {
    // One pool has to serve the whole loop, since a text can be shared only with messages built
    // earlier through the same pool.
    SharedTexts shared;
    QList<ChatMessage> built;
    for (int i = 0; i < 3; ++i) {
        SdkMessage m = sdkMessage(MessageType::text);
        m.msgID = QStringLiteral("m%1").arg(i);
        // Joining two strings allocates a new buffer on each pass. A single QStringLiteral would
        // point to the same static data every time, and the pointer checks below would then pass
        // without the pool doing anything.
        m.userID = QStringLiteral("u") + QString::number(2);  // a fresh copy each time
        m.sender = QStringLiteral("u") + QString::number(2);
        m.nickName = QStringLiteral("Bo") + QStringLiteral("b");
        m.faceUrl = QStringLiteral("https://a.example/") + QStringLiteral("f.png");
        built.append(ChatMessage::fromSdkMessage(m, &shared));
        // The same message is also built without the pool, to show that sharing changes where the
        // text is stored and never what it says.
        const ChatMessage alone = ChatMessage::fromSdkMessage(m);
        EXPECT_EQ(built.last().conversationID(), alone.conversationID());
        EXPECT_EQ(built.last().senderID(), alone.senderID());
        EXPECT_EQ(built.last().senderNickname(), alone.senderNickname());
        EXPECT_EQ(built.last().senderFaceUrl(), alone.senderFaceUrl());
        EXPECT_EQ(built.last().msgId(), m.msgID);
    }
    EXPECT_EQ(built[0].conversationID(), QStringLiteral("c2c_u2"));
    for (const ChatMessage& m : built) {
        // Comparing constData() compares buffer addresses, not characters, so equal text held in
        // separate copies fails here. The message id is left out because it differs for each
        // message.
        EXPECT_EQ(m.conversationID().constData(), built[0].conversationID().constData());
        EXPECT_EQ(m.senderID()->constData(), built[0].senderID()->constData());
        EXPECT_EQ(m.senderNickname()->constData(), built[0].senderNickname()->constData());
        EXPECT_EQ(m.senderFaceUrl()->constData(), built[0].senderFaceUrl()->constData());
    }
}

TEST(ChatMessageFromSdk, EveryElementKind) {
    SdkMessage image = sdkMessage(MessageType::image);
    // Of the two pictures, the 800 by 600 one supplies the address and both sizes together. Mixing
    // the address of one with the size of the other would give a wrong layout for the picture.
    image.imageElem = SdkImageElem{QStringLiteral("/local/a.png"),
                                   {SdkImage{0, QStringLiteral("https://h/o.png"), 800, 600, 1},
                                    SdkImage{2, QStringLiteral("https://h/t.png"), 80, 60, 1}}};
    const ChatMessage i = ChatMessage::fromSdkMessage(image);
    EXPECT_EQ(i.type(), 3);
    EXPECT_EQ(i.imageUrl(), QStringLiteral("https://h/o.png"));
    EXPECT_EQ(i.imageWidth(), 800);
    EXPECT_EQ(i.imageHeight(), 600);
    // An image element with no pictures still gives a present, empty address and a height of 0,
    // the same form that a text message has.
    SdkMessage emptyImage = sdkMessage(MessageType::image);
    emptyImage.imageElem = SdkImageElem{};
    EXPECT_EQ(ChatMessage::fromSdkMessage(emptyImage).imageUrl(), QString());
    EXPECT_EQ(ChatMessage::fromSdkMessage(emptyImage).imageHeight(), 0);

    SdkMessage sound = sdkMessage(MessageType::sound);
    // With both a local path and a web address given, the path is what audioUrl returns.
    sound.soundElem = SdkSoundElem{QStringLiteral("/v/a.m4a"), QStringLiteral("https://h/a.m4a"), 7, 100};
    const ChatMessage s = ChatMessage::fromSdkMessage(sound);
    EXPECT_EQ(s.audioUrl(), QStringLiteral("/v/a.m4a"));
    EXPECT_EQ(s.audioDuration(), 7);

    SdkMessage video = sdkMessage(MessageType::video);
    video.videoElem = SdkVideoElem{{}, QStringLiteral("https://h/v.mp4"), 30, 1000, QStringLiteral("https://h/s.jpg"), 1, 1};
    const ChatMessage v = ChatMessage::fromSdkMessage(video);
    EXPECT_EQ(v.videoUrl(), QStringLiteral("https://h/v.mp4"));
    EXPECT_EQ(v.videoDuration(), 30);
    EXPECT_EQ(v.videoCoverUrl(), QStringLiteral("https://h/s.jpg"));

    SdkMessage file = sdkMessage(MessageType::file);
    // The size of 5000000000 bytes is above what 32 bits hold, so a narrower type anywhere on the
    // way would change it.
    file.fileElem = SdkFileElem{{}, QStringLiteral("https://h/f.zip"), QStringLiteral("f.zip"), 5000000000LL};
    const ChatMessage f = ChatMessage::fromSdkMessage(file);
    EXPECT_EQ(f.fileUrl(), QStringLiteral("https://h/f.zip"));
    EXPECT_EQ(f.fileName(), QStringLiteral("f.zip"));
    EXPECT_EQ(f.fileSize(), 5000000000LL);
    // A size the record does not give stays absent, not 0, through its JSON too.
    SdkMessage unsized = file;
    // The round trip through toJson and fromJson must keep "unknown" and "zero" apart. Writing a
    // missing size as 0 would make the first check fail, and dropping a size of 0 as if it were
    // missing would fail the next one.
    unsized.fileElem->fileSize.reset();
    EXPECT_FALSE(ChatMessage::fromSdkMessage(SdkMessage::fromJson(unsized.toJson())).fileSize());
    unsized.fileElem->fileSize = 0;
    EXPECT_EQ(ChatMessage::fromSdkMessage(SdkMessage::fromJson(unsized.toJson())).fileSize(), 0);
    SdkMessage unsizedSound = sound;
    unsizedSound.soundElem->dataSize.reset();
    EXPECT_FALSE(SdkMessage::fromJson(unsizedSound.toJson()).soundElem->dataSize);
    EXPECT_EQ(SdkMessage::fromJson(sound.toJson()).soundElem->dataSize, 100);

    // These two kinds have no fields of their own in a ChatMessage. Their type number still comes
    // through, the text is absent, and customData is an empty object rather than absent.
    for (int kind : {MessageType::location, MessageType::face}) {
        SdkMessage plain = sdkMessage(kind);
        if (kind == MessageType::location) plain.locationElem = SdkLocationElem{QStringLiteral("here"), 1, 2};
        if (kind == MessageType::face) plain.faceElem = SdkFaceElem{3, QStringLiteral("x")};
        const ChatMessage p = ChatMessage::fromSdkMessage(plain);
        EXPECT_EQ(p.type(), kind);
        EXPECT_FALSE(p.text());
        EXPECT_EQ(p.customData(), QJsonObject());
    }

    SdkMessage tips = sdkMessage(MessageType::groupTips);
    tips.groupID = QStringLiteral("g1");
    // The element has to exist before its members are set through the arrow, because groupTipsElem
    // is an optional. The display text is then made from the tip's type and the operator's
    // nickname.
    tips.groupTipsElem = SdkGroupTipsElem{};
    tips.groupTipsElem->type = 3;
    tips.groupTipsElem->opMember.nickName = QStringLiteral("老王");
    const ChatMessage t = ChatMessage::fromSdkMessage(tips);
    ASSERT_TRUE(t.groupTipsData());
    EXPECT_EQ(t.groupTipsData()->displayText(), QStringLiteral("老王 退出了群聊"));

    SdkMessage merger = sdkMessage(MessageType::merger);
    merger.mergerElem = SdkMergerElem{QStringLiteral("聊天记录"), {QStringLiteral("a: 1"), QStringLiteral("b: 2")}};
    const ChatMessage mg = ChatMessage::fromSdkMessage(merger);
    ASSERT_TRUE(mg.mergerMessage());
    EXPECT_EQ(mg.mergerMessage()->title, QStringLiteral("聊天记录"));
    EXPECT_EQ(mg.mergerMessage()->abstractList.size(), 2);

    const ChatMessage custom = ChatMessage::fromSdkMessage(customSdkMessage(QStringLiteral(R"({"type":"x"})")));
    // The payload is kept as the original text under "custom_elem_data", next to its description,
    // extension and element type. This is the map that CallMessageData::fromCustomData reads, so
    // renaming a key here would stop call records from being recognised.
    EXPECT_EQ(custom.customData(),
              (QJsonObject{{QStringLiteral("custom_elem_data"), QStringLiteral(R"({"type":"x"})")},
                           {QStringLiteral("custom_elem_desc"), QStringLiteral("desc")},
                           {QStringLiteral("custom_elem_ext"), QString()},
                           {QStringLiteral("elem_type"), 2}}));
}

TEST(ChatMessageFromSdk, Statuses) {
    struct Case {
        int sdkStatus;
        int localInt;
        bool revoked;
    };
    // SDK statuses 5 and 6 both count as revoked. A failed message, status 3, does not, whatever
    // number is stored in localCustomInt, and both numbers come through unchanged.
    const Case cases[] = {
        {0, 0, false}, {1, 0, false}, {2, 0, false}, {3, 20009, false},
        {3, localUploadFailedMark, false}, {5, 0, true}, {6, 0, true},
    };
    for (const Case& c : cases) {
        SdkMessage m = sdkMessage(MessageType::text);
        m.status = c.sdkStatus;
        m.localCustomInt = c.localInt;
        const ChatMessage message = ChatMessage::fromSdkMessage(m);
        EXPECT_EQ(message.status(), c.sdkStatus);
        EXPECT_EQ(message.localCustomInt(), c.localInt);
        EXPECT_EQ(message.isRevoked(), c.revoked) << c.sdkStatus;
    }
    // The app's own revoke mark.
    const ChatMessage sent = ChatMessage::fromSdkMessage(sdkMessage(MessageType::text));
    EXPECT_TRUE(sent.copyWith({.status = MessageStatus::revokedByApp}).isRevoked());
}

TEST(ChatMessageFromSdk, Quotes) {
    struct Case {
        const char* cloudData;
        bool hasQuote;
    };
    // A quote needs a JSON object at the top and an object under "quote". An empty quote object is
    // enough and takes the defaults checked below, but a field of the wrong type, such as a
    // messageID of 5, discards the whole quote.
    const Case cases[] = {
        {"", false},
        {"{}", false},
        {"plain text", false},
        {R"({"quote":"m0"})", false},
        {R"({"quote":[]})", false},
        {R"({"quote":{"messageID":5}})", false},
        {R"([{"quote":{}}])", false},
        {R"({"quote":{}})", true},
        {R"({"quote":{"messageID":"m0","text":"原文","senderNickname":"甲","messageType":3,"isRevoked":true}})", true},
    };
    for (const Case& c : cases) {
        SdkMessage m = sdkMessage(MessageType::text);
        m.cloudCustomData = QString::fromUtf8(c.cloudData);
        EXPECT_EQ(ChatMessage::fromSdkMessage(m).quoteMessage().has_value(), c.hasQuote) << c.cloudData;
    }
    SdkMessage m = sdkMessage(MessageType::text);
    m.cloudCustomData = QStringLiteral(R"({"quote":{}})");
    const QuoteMessage empty = *ChatMessage::fromSdkMessage(m).quoteMessage();
    EXPECT_EQ(empty.messageID, QString());
    EXPECT_EQ(empty.text, QString());
    EXPECT_FALSE(empty.senderNickname);
    EXPECT_EQ(empty.messageType, 1);
    EXPECT_FALSE(empty.isRevoked);
    // "isRevoked" travels only as the boolean true.
    EXPECT_FALSE(QuoteMessage::fromJson(obj(R"({"isRevoked":"true"})"))->isRevoked);
}

TEST(QuoteMessage, JsonForms) {
    // The text sent with a message leaves isRevoked out, while toJson writes it in full.
    // Revocation is therefore something each reader works out locally, as syncRevokedQuoteMessages
    // does further down.
    const QString cloud = QuoteMessage::createCloudCustomData(
        {.messageID = QStringLiteral("m0"), .messageType = 3, .senderNickname = QStringLiteral("甲"),
         .text = QStringLiteral("[图片]")});
    EXPECT_EQ(cloud, QStringLiteral(R"({"quote":{"messageID":"m0","text":"[图片]","senderNickname":"甲","messageType":3}})"));
    const auto back = QuoteMessage::fromCloudCustomData(cloud);
    ASSERT_TRUE(back);
    EXPECT_EQ(back->messageType, 3);
    EXPECT_EQ(back->toJson().toJson(),
              QByteArray(R"({"messageID":"m0","text":"[图片]","senderNickname":"甲","messageType":3,"isRevoked":false})"));
    // Calling copyWith with no arguments is not a plain copy here: it marks the quote as revoked.
    EXPECT_TRUE(back->copyWith().isRevoked);
    EXPECT_EQ(QuoteMessage{}.toJson().toJson(),
              QByteArray(R"({"messageID":"","text":"","senderNickname":null,"messageType":1,"isRevoked":false})"));
    // The missing nickname is written as null and must come back as absent, not as an empty
    // string.
    EXPECT_EQ(QuoteMessage::fromJson(QuoteMessage{}.toJson().toJsonObject())->senderNickname, std::nullopt);
}

TEST(ChatMessageCustomPayload, KindsAndFallbacks) {
    const auto fromPayload = [](const char* data) { return ChatMessage::fromSdkMessage(customSdkMessage(QString::fromUtf8(data))); };

    // The payload's own "atUserList" fills the message's mention list, since this SDK message
    // carries none of its own.
    const ChatMessage rich = fromPayload(
        R"({"type":"richText","pieces":[{"type":"text","text":"a"},{"type":"image","imageUrl":"https://h/i.png"}],"atUserList":["u1"]})");
    ASSERT_TRUE(rich.richTextPieces());
    EXPECT_EQ(rich.richTextPieces()->size(), 2);
    EXPECT_EQ(rich.atUserList(), QStringList{QStringLiteral("u1")});
    EXPECT_TRUE(rich.richTextHasImage());

    // Whole numbers may be written as 12.0, and a fractional duration is cut rather than rounded,
    // so 9.7 becomes 9. The cover address is not in the payload and stays empty.
    const ChatMessage video = fromPayload(
        R"({"type":"video","fileName":"v.mp4","fileSize":12.0,"videoUrl":"https://h/v.mp4","videoDuration":9.7,"uploading":false})");
    EXPECT_EQ(video.videoUrl(), QStringLiteral("https://h/v.mp4"));
    EXPECT_EQ(video.videoDuration(), 9);
    EXPECT_EQ(video.videoCoverUrl(), QString());
    EXPECT_EQ(video.fileName(), QStringLiteral("v.mp4"));
    EXPECT_EQ(video.fileSize(), 12);

    // A payload recognised as a file makes the address and name present but empty when they are
    // missing. That differs from the unread payloads below, where the file name stays absent.
    const ChatMessage file = fromPayload(R"({"type":"file","fileSize":10})");
    EXPECT_EQ(file.fileUrl(), QString());
    EXPECT_EQ(file.fileName(), QString());
    EXPECT_EQ(file.fileSize(), 10);

    // Call records, foreign kinds and damaged payloads leave the message as the SDK gave it.
    for (const char* untouched : {
             R"({"data":"{}","inviter":"u","actionType":1,"groupID":""})",
             R"({"type":"call_heartbeat"})",
             R"({"type":"richText","pieces":[{"imageWidth":12.5}]})",
             R"({"type":"video","videoDuration":"9"})",
             R"({"type":"video","videoDuration":1e300})",
             R"({"type":"file","fileName":{}})",
             R"({"type":7})",
             "[1,2]",
             "not json",
             "",
         }) {
        const ChatMessage c = fromPayload(untouched);
        EXPECT_FALSE(c.richTextPieces()) << untouched;
        EXPECT_FALSE(c.fileName()) << untouched;
        EXPECT_FALSE(c.videoDuration()) << untouched;
        EXPECT_EQ(c.videoUrl(), QString()) << untouched;
        EXPECT_EQ(c.customData()->value(QStringLiteral("custom_elem_data")).toString(), QString::fromUtf8(untouched));
    }
}

TEST(ChatMessageCustomPayload, RichTextWithoutMentionsKeepsTheOwnList) {
    SdkMessage m = customSdkMessage(QStringLiteral(R"({"type":"richText","pieces":[]})"));
    // The payload has no "atUserList", so the list the SDK gave must survive. Replacing it with an
    // empty list would lose the mention of u7. The empty "pieces" list still makes this a rich
    // text, with a list that is present and empty.
    m.groupAtUserList = {QStringLiteral("u7")};
    const ChatMessage c = ChatMessage::fromSdkMessage(m);
    EXPECT_EQ(c.atUserList(), QStringList{QStringLiteral("u7")});
    EXPECT_TRUE(c.richTextPieces()->isEmpty());
}

TEST(ChatMessageConstructors, OptimisticCopies) {
    // No isSelf is passed, yet the result is the user's own message: the text constructor is for
    // messages written here. It also starts with peer read as false instead of absent, and with
    // sequence number 0 because no sequence has been assigned.
    const ChatMessage text = ChatMessage::text({.conversationID = QStringLiteral("c2c_u2"),
                                                .msgId = QStringLiteral("temp_1_0"),
                                                .senderFaceUrl = QString(),
                                                .senderID = QStringLiteral("me"),
                                                .senderNickname = QStringLiteral("我"),
                                                .status = MessageStatus::sending,
                                                .text = QStringLiteral("hi"),
                                                .timestamp = 1700000000,
                                                .quoteMessage = QuoteMessage{}});
    EXPECT_EQ(text.type(), 1);
    EXPECT_TRUE(text.isSelf());
    EXPECT_EQ(text.isPeerRead(), false);
    EXPECT_EQ(text.seqNumber(), 0);
    EXPECT_TRUE(text.quoteMessage());
    EXPECT_TRUE(text.isFromThisDevice());

    // Without a given status, the image constructor uses 0, whereas the custom constructor below
    // starts at 1. Code that looks for messages still being sent cannot assume one common default.
    const ChatMessage image = ChatMessage::image({.conversationID = QStringLiteral("c2c_u2"),
                                                  .height = 20,
                                                  .imageUrl = QStringLiteral("/tmp/a.png"),
                                                  .isSelf = true,
                                                  .msgId = QStringLiteral("temp_img_1_1"),
                                                  .timestamp = 1,
                                                  .width = 10});
    EXPECT_EQ(image.type(), 3);
    EXPECT_EQ(image.status(), 0);
    EXPECT_EQ(image.imageWidth(), 10);
    EXPECT_EQ(image.imageHeight(), 20);
    EXPECT_TRUE(image.isFromThisDevice());

    // A local file payload fills the file fields at once.
    const ChatMessage file = ChatMessage::custom(
        {.conversationID = QStringLiteral("c2c_u2"),
         .customData = obj(R"({"type":"file","fileName":"a.pdf","fileSize":10,"fileUrl":"/home/me/a.pdf"})"),
         .msgId = QStringLiteral("temp_file_1_2"),
         .timestamp = 1});
    EXPECT_EQ(file.type(), 2);
    EXPECT_EQ(file.status(), 1);
    EXPECT_TRUE(file.isSelf());
    EXPECT_EQ(file.fileName(), QStringLiteral("a.pdf"));
    EXPECT_EQ(file.fileSize(), 10);
    EXPECT_EQ(file.fileUrl(), QStringLiteral("/home/me/a.pdf"));
}

// Local paths in a message are honoured only for the user's own messages made here.
TEST(ChatMessageFromSdk, FromThisDeviceMark) {
    struct Case {
        bool isSelf;
        int status;
        int localInt;
        const char* localData;
        bool expected;
    };
    // A message that is not the user's own is never marked, even with a failed upload and a local
    // path. For the user's own messages, status 1 or 3 is enough. With status 2 a local trace is
    // needed: either the failed upload mark in localCustomInt or a localFilePath in
    // localCustomData.
    const Case cases[] = {
        {false, 1, 0, "", false},
        {false, 3, localUploadFailedMark, R"({"localFilePath":"/x"})", false},
        {true, 2, 0, "", false},
        {true, 1, 0, "", true},
        {true, 3, 9523, "", true},
        {true, 2, localUploadFailedMark, "", true},
        {true, 2, 0, R"({"localFilePath":"/x"})", true},
    };
    for (const Case& c : cases) {
        SdkMessage m = sdkMessage(MessageType::text);
        m.isSelf = c.isSelf;
        m.status = c.status;
        m.localCustomInt = c.localInt;
        m.localCustomData = QString::fromUtf8(c.localData);
        EXPECT_EQ(ChatMessage::fromSdkMessage(m).isFromThisDevice(), c.expected)
            << c.isSelf << " " << c.status << " " << c.localInt;
    }
    // The lambda is called on the spot to build an own message with status 2 and no local trace,
    // the row above that gives false. The mark can then come only from copyWith.
    const ChatMessage sent = ChatMessage::fromSdkMessage([] {
        SdkMessage m = sdkMessage(MessageType::text);
        m.isSelf = true;
        return m;
    }());
    EXPECT_TRUE(sent.copyWith({.isFromThisDevice = true}).isFromThisDevice());
}

// A message read from the network never names a file of this device, whoever
// sent it and whatever its fields hold: every kind, peer's and own (sent from
// another device), with hostile paths wherever a location or local value goes.
TEST(ChatMessageFromNetwork, NamesNoFileOfThisDevice) {
    const QStringList paths{QStringLiteral("/etc/passwd"), QStringLiteral("file:///root/.ssh/id_rsa"),
                            QStringLiteral("../../x")};
    for (const QString& path : paths) {
        // QJsonDocument takes an array or an object, so the path is wrapped in an array to have it
        // quoted and escaped. Cutting the first and last character removes the brackets:
        // ["../../x"] becomes "../../x" with its quotes, ready to be spliced into the payloads.
        const QString p = QString::fromUtf8(QJsonDocument(QJsonArray{path}).toJson(QJsonDocument::Compact)).mid(1).chopped(1);
        const QStringList payloads{
            R"({"type":"file","fileName":"a","fileSize":1,"fileUrl":)" + p + "}",
            R"({"type":"video","fileName":"v","videoUrl":)" + p + R"(,"videoCoverUrl":)" + p + "}",
            R"({"type":"richText","pieces":[{"type":"text","text":"@a"},{"type":"image","imageUrl":)" + p +
                R"(},{"type":"video","videoUrl":)" + p + R"(,"videoCoverUrl":)" + p + R"(},{"type":"file","fileUrl":)" +
                p + "}]}",
        };
        // Each path is tried in three custom payloads and four SDK element kinds, each as a peer's
        // and as an own message. That makes 7 shapes times 2 owners, or 14 messages for each path.
        QList<QJsonObject> shapes;
        for (const QString& data : payloads)
            shapes << QJsonObject{{"elemType", MessageType::custom}, {"customElem", QJsonObject{{"data", data}}}};
        shapes << QJsonObject{{"elemType", MessageType::image},
                              {"imageElem", QJsonObject{{"path", path}, {"imageList", QJsonArray{QJsonObject{{"url", path}}}}}}}
               << QJsonObject{{"elemType", MessageType::sound}, {"soundElem", QJsonObject{{"path", path}, {"url", path}}}}
               << QJsonObject{{"elemType", MessageType::video},
                              {"videoElem", QJsonObject{{"videoPath", path}, {"videoUrl", path}, {"snapshotUrl", path}}}}
               << QJsonObject{{"elemType", MessageType::file}, {"fileElem", QJsonObject{{"path", path}, {"url", path}}}};
        // The loop takes each shape by value, so the inserts below change a copy and leave the
        // list as it was. Every key is written again on both passes, so nothing from the peer's
        // pass remains in the own one.
        for (QJsonObject shape : shapes) {
            for (const bool own : {false, true}) {
                shape.insert("msgID", "m1");
                shape.insert("sender", own ? "me" : "peer");
                shape.insert("userID", "peer");
                shape.insert("isSelf", own);
                shape.insert("status", 2);
                // By the rules of FromThisDeviceMark, this mark or the localFilePath below would
                // make an own message with status 2 count as made here. Reading the message
                // through SdkMessage::fromJson must therefore not let either of them take effect.
                shape.insert("localCustomInt", localUploadFailedMark);
                shape.insert("localCustomData", QString(R"({"localFilePath":)" + p + "}"));
                const ChatMessage m = ChatMessage::fromSdkMessage(SdkMessage::fromJson(shape));
                const std::string trace = QJsonDocument(shape).toJson(QJsonDocument::Compact).toStdString();
                EXPECT_FALSE(m.isFromThisDevice()) << trace;
                // value_or lets both an absent and an empty value pass, because either one names
                // no file.
                EXPECT_EQ(m.localCustomData().value_or(QString()), QString()) << trace;
                EXPECT_EQ(m.audioUrl().value_or(QString()), QString()) << trace;
                // Neither the media list of a preview nor a piece's own record
                // takes the location for a file.
                const QJsonObject item = mediaItem(m);
                for (const char* key : {"imageUrl", "videoUrl", "videoCoverUrl"})
                    EXPECT_NE(item.value(QLatin1String(key)).toString(), path) << key << " " << trace;
                for (const ChatMessage& piece : m.expandRichTextMedia()) {
                    EXPECT_FALSE(piece.isFromThisDevice()) << trace;
                    for (const char* key : {"imageUrl", "videoUrl", "videoCoverUrl"})
                        EXPECT_NE(mediaItem(piece).value(QLatin1String(key)).toString(), path) << key << " " << trace;
                }
            }
        }
    }
}

// A video is keyed by the address it plays from, whatever form its message
// takes: the client's own custom message with a video payload as much as a
// video message; a file, a rich text and a video still uploading from here
// are keyed otherwise.
TEST(MediaKeyOf, AVideoIsKeyedByItsWebAddressInEveryForm) {
    const QString web = QStringLiteral("https://h/v.mp4");
    SdkMessage native = sdkMessage(MessageType::video);
    native.videoElem = SdkVideoElem{{}, web, 3, 1, QString(), 1, 1};
    // This record is filled directly instead of being read from an SDK message, because its video
    // address is a path on this device. It still counts as a video, but its key has an empty
    // source, as the path is not a web address.
    ChatMessageFields uploading;
    uploading.msgId = QStringLiteral("m1");
    uploading.type = MessageType::custom;
    uploading.videoUrl = QStringLiteral("/home/me/clip.mp4");
    // The native and the custom video expect the same source, so both forms of one video lead to
    // the same key. A video payload with an empty address does not count as a video, and neither
    // does a file payload whose address ends in .mp4: the payload's type decides, not the file
    // ending.
    const struct {
        const char* name;
        ChatMessage message;
        bool video;
        QString key;
    } cases[] = {
        {"video message", ChatMessage::fromSdkMessage(native), true, web},
        {"custom video", ChatMessage::fromSdkMessage(customSdkMessage(R"({"type":"video","videoUrl":"https://h/v.mp4"})")),
         true, web},
        {"video placeholder", ChatMessage::fromSdkMessage(customSdkMessage(R"({"type":"video","videoUrl":""})")), false,
         QString()},
        {"uploading from here", ChatMessage(uploading), true, QString()},
        {"custom file", ChatMessage::fromSdkMessage(customSdkMessage(R"({"type":"file","fileUrl":"https://h/v.mp4"})")),
         false, QString()},
        {"rich text", ChatMessage::fromSdkMessage(customSdkMessage(
                          R"({"type":"richText","pieces":[{"type":"video","videoUrl":"https://h/v.mp4"}]})")),
         false, QString()},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(isVideoMessage(c.message), c.video) << c.name;
        // The message id is filled in for every form. Messages with an empty source can therefore
        // still be told apart by their id.
        const MediaKey key = mediaKeyOf(c.message);
        EXPECT_EQ(key.messageId, QStringLiteral("m1")) << c.name;
        EXPECT_EQ(key.source, c.key) << c.name;
    }
}

TEST(ChatMessage, CopyWithReplacesOnlyGivenFieldsAndIsIdentityEqual) {
    SdkMessage m = sdkMessage(MessageType::video);
    m.videoElem = SdkVideoElem{{}, QStringLiteral("https://h/v.mp4"), 3, 1, QStringLiteral("https://h/c.jpg"), 1, 1};
    m.groupAtUserList = {QStringLiteral("u1")};
    const ChatMessage original = ChatMessage::fromSdkMessage(m);
    // A plain C++ copy equals its original, but copyWith({}) yields a record that does not,
    // although no field was changed. Equality tells whether it is the same record, so it can be
    // used to see that a message was replaced, not to compare contents.
    const ChatMessage same = original;
    EXPECT_TRUE(same == original);

    const ChatMessage unchanged = original.copyWith({});
    EXPECT_FALSE(unchanged == original);
    EXPECT_EQ(unchanged.videoUrl(), original.videoUrl());

    // A field is replaced when the argument holds a value, even an empty one: the empty atUserList
    // here clears the mention of u1, while leaving it out would keep it. C++ requires these named
    // initialisers to follow the order in which the members are declared.
    const ChatMessage changed = original.copyWith(
        {.atUserList = QStringList{}, .fileName = QStringLiteral("n"), .fileSize = 5, .fileUrl = QStringLiteral("f"),
         .isPeerRead = true, .localCustomData = QStringLiteral("{}"), .localCustomInt = -1,
         .quoteMessage = QuoteMessage{}, .readCount = 2, .revokerID = QStringLiteral("r"),
         .revokerNickname = QStringLiteral("rn"), .richTextPieces = QList<RichTextPiece>{}, .status = 5,
         .unreadCount = 3, .videoCoverUrl = QStringLiteral("c"), .videoDuration = 8, .videoUrl = QStringLiteral("v")});
    EXPECT_EQ(changed.atUserList(), QStringList{});
    EXPECT_EQ(changed.fileName(), QStringLiteral("n"));
    EXPECT_EQ(changed.fileSize(), 5);
    EXPECT_EQ(changed.fileUrl(), QStringLiteral("f"));
    EXPECT_EQ(changed.isPeerRead(), true);
    EXPECT_EQ(changed.localCustomData(), QStringLiteral("{}"));
    EXPECT_EQ(changed.localCustomInt(), -1);
    EXPECT_TRUE(changed.quoteMessage());
    EXPECT_EQ(changed.readCount(), 2);
    EXPECT_EQ(changed.revokerID(), QStringLiteral("r"));
    EXPECT_EQ(changed.revokerNickname(), QStringLiteral("rn"));
    EXPECT_TRUE(changed.richTextPieces());
    EXPECT_EQ(changed.status(), 5);
    EXPECT_EQ(changed.unreadCount(), 3);
    EXPECT_EQ(changed.videoCoverUrl(), QStringLiteral("c"));
    EXPECT_EQ(changed.videoDuration(), 8);
    EXPECT_EQ(changed.videoUrl(), QStringLiteral("v"));
    // Everything else is kept.
    EXPECT_EQ(changed.msgId(), original.msgId());
    EXPECT_EQ(changed.timestamp(), original.timestamp());
    EXPECT_EQ(changed.seqNumber(), 42);
}

TEST(ChatMessage, Mentions) {
    // The list is optional so that a message without any mention data can be tested apart from one
    // with an empty list.
    const auto withMentions = [](std::optional<QStringList> list) {
        ChatMessageFields f;
        f.atUserList = std::move(list);
        return ChatMessage(std::move(f));
    };
    // "All" in the list addresses everyone, so u9 counts as mentioned without being listed. An
    // absent or empty user id is refused even then. The entry "@ALL" has no such meaning and
    // matches nobody here.
    const ChatMessage all = withMentions(QStringList{QStringLiteral("u1"), QStringLiteral("All")});
    EXPECT_TRUE(all.hasAtAll());
    EXPECT_TRUE(all.isAtUser(QStringLiteral("u9")));
    EXPECT_FALSE(all.isAtUser(std::nullopt));
    EXPECT_FALSE(all.isAtUser(QString()));
    const ChatMessage upperAt = withMentions(QStringList{QStringLiteral("@ALL")});
    EXPECT_FALSE(upperAt.hasAtAll());
    EXPECT_FALSE(upperAt.isAtUser(QStringLiteral("u1")));
    const ChatMessage one = withMentions(QStringList{QStringLiteral("u1")});
    EXPECT_TRUE(one.isAtUser(QStringLiteral("u1")));
    EXPECT_FALSE(one.isAtUser(QStringLiteral("u2")));
    EXPECT_FALSE(withMentions(std::nullopt).hasAtAll());
    EXPECT_FALSE(withMentions(std::nullopt).isAtUser(QStringLiteral("u1")));
}

TEST(ChatMessage, ExpandRichTextMedia) {
    ChatMessageFields f;
    f.msgId = QStringLiteral("r1");
    f.conversationID = QStringLiteral("group_g1");
    f.senderID = QStringLiteral("u2");
    f.senderNickname = QStringLiteral("小红");
    f.senderFaceUrl = QStringLiteral("https://h/f.png");
    f.timestamp = 77;
    f.status = 2;
    // The same image is put in the list twice, at places 1 and 5. Message id and address are then
    // equal for both, and only the place can tell them apart.
    RichTextPiece image = RichTextPiece::imagePiece(QStringLiteral("https://h/i.png"));
    image.imageWidth = 4;
    RichTextPiece video;
    video.type = QStringLiteral("video");
    video.videoUrl = QStringLiteral("https://h/v.mp4");
    video.videoDuration = 5;
    // An image without an address and a file are both left out of the media, yet they still take
    // up a place in the numbering.
    RichTextPiece emptyImage = RichTextPiece::imagePiece(QString());
    RichTextPiece file;
    file.type = QStringLiteral("file");
    file.fileUrl = QStringLiteral("https://h/f");
    f.richTextPieces = QList<RichTextPiece>{RichTextPiece::textPiece(QStringLiteral("a")), image, video, emptyImage,
                                            file, image};
    const QList<ChatMessage> media = ChatMessage(std::move(f)).expandRichTextMedia();
    // The six pieces are text, image, video, empty image, file and image at places 0 to 5. Those
    // that can be shown are at 1, 2 and 5, so the last result carries 5 and not its position 2 in
    // the returned list.
    ASSERT_EQ(media.size(), 3);
    // Each piece keeps its message's id and names its place.
    EXPECT_EQ(media[0].msgId(), QStringLiteral("r1"));
    EXPECT_EQ(media[0].richTextPiece(), 1);
    EXPECT_EQ(media[0].type(), 3);
    EXPECT_EQ(media[0].imageWidth(), 4);
    // A piece does not inherit everything: the message's status 2 becomes 0 and the sender's
    // picture is absent, while the conversation, nickname and time are carried over.
    EXPECT_EQ(media[0].status(), 0);
    EXPECT_EQ(media[0].conversationID(), QStringLiteral("group_g1"));
    EXPECT_EQ(media[0].senderNickname(), QStringLiteral("小红"));
    EXPECT_EQ(media[0].timestamp(), 77);
    EXPECT_FALSE(media[0].senderFaceUrl());
    EXPECT_EQ(media[1].msgId(), QStringLiteral("r1"));
    EXPECT_EQ(media[1].richTextPiece(), 2);
    EXPECT_EQ(media[1].type(), 5);
    EXPECT_EQ(media[1].videoDuration(), 5);
    EXPECT_EQ(media[2].richTextPiece(), 5);
    EXPECT_FALSE(media[0].isSameMedia(media[2]));
    EXPECT_TRUE(ChatMessage().expandRichTextMedia().isEmpty());
}

TEST(SyncRevokedQuotes, MarksQuotesOfRevokedMessages) {
    // Without a quoted id the record has no quote at all. quoteRevoked sets the state the quote
    // already had before the synchronisation.
    const auto message = [](const char* id, int status, const char* quoted = nullptr, bool quoteRevoked = false) {
        ChatMessageFields f;
        f.msgId = QString::fromUtf8(id);
        f.status = status;
        if (quoted) f.quoteMessage = QuoteMessage{QString::fromUtf8(quoted), {}, {}, 1, quoteRevoked};
        return ChatMessage(std::move(f));
    };
    const QList<ChatMessage> plain{message("a", 2), message("b", 2, "a")};
    // With nothing to change, the function must return the same shared list, not an equal copy.
    // isSharedWith looks at the storage, so even a non-const access that detaches the list would
    // fail here. An extra revoked id that no message quotes makes no difference.
    EXPECT_TRUE(syncRevokedQuoteMessages(plain).isSharedWith(plain));
    EXPECT_TRUE(syncRevokedQuoteMessages(plain, {QStringLiteral("zz")}).isSharedWith(plain));

    // Message b quotes a, which is revoked with status 6, and f quotes e, revoked with status 5.
    // Message c quotes x, which is not in the list and is known to be revoked only through the
    // second argument. Message d already has its quote marked.
    const QList<ChatMessage> list{message("a", 6), message("b", 2, "a"), message("c", 2, "x"),
                                  message("d", 2, "a", true), message("e", 5), message("f", 2, "e")};
    const QList<ChatMessage> synced = syncRevokedQuoteMessages(list, {QStringLiteral("x")});
    ASSERT_EQ(synced.size(), list.size());
    EXPECT_FALSE(synced.isSharedWith(list));
    // Equality is by identity, so this shows that an unaffected message is the very same record in
    // the new list and was not rebuilt.
    EXPECT_TRUE(synced[0] == list[0]);
    EXPECT_TRUE(synced[1].quoteMessage()->isRevoked);
    EXPECT_TRUE(synced[2].quoteMessage()->isRevoked);
    EXPECT_TRUE(synced[3] == list[3]);  // already revoked: not copied again
    EXPECT_TRUE(synced[4] == list[4]);
    EXPECT_TRUE(synced[5].quoteMessage()->isRevoked);
    // The input list still holds its old quote, because the change was made on new records.
    EXPECT_FALSE(list[1].quoteMessage()->isRevoked);

    // A revoked message whose quotes are all marked already counts as no change, so running the
    // function again on its own result costs no new list.
    const QList<ChatMessage> alreadyDone{message("a", 6), message("d", 2, "a", true)};
    EXPECT_TRUE(syncRevokedQuoteMessages(alreadyDone).isSharedWith(alreadyDone));
}

TEST(ReadMemberInfo, FromSdkAndCopyWith) {
    // No member info at all gives a usable record with an empty user id and an absent nickname, so
    // callers need no check beforehand.
    EXPECT_EQ(ReadMemberInfo::fromSdkGroupMemberInfo(std::nullopt).userID, QString());
    EXPECT_FALSE(ReadMemberInfo::fromSdkGroupMemberInfo(std::nullopt).nickName);
    const ReadMemberInfo info = ReadMemberInfo::fromSdkGroupMemberInfo(
        SdkGroupMemberInfo{QStringLiteral("u1"), QString(), QStringLiteral("card"), QString(), QStringLiteral("f")});
    EXPECT_EQ(info.nameCard, QStringLiteral("card"));
    // The nickname is filled in later while the user id and name card stay as they were.
    const ReadMemberInfo filled = info.copyWith({.nickName = QStringLiteral("甲")});
    EXPECT_EQ(filled.userID, QStringLiteral("u1"));
    EXPECT_EQ(filled.nickName, QStringLiteral("甲"));
    EXPECT_EQ(filled.nameCard, QStringLiteral("card"));
}

// A record keeps every field it was given, whichever form they take: absent,
// empty as a message read from the service has them, or set. A change to one
// record never reaches another built from the same form.
TEST(ChatMessage, EveryFieldFormComesBackAndAChangeStaysWithItsRecord) {
    ChatMessageFields bareFields;
    bareFields.msgId = QStringLiteral("a");
    const ChatMessage bare{bareFields};
    // In a record made directly from its fields, what was not set is absent. The messages read
    // from the SDK below have present, empty values for the same fields, and both forms must
    // survive storage.
    EXPECT_FALSE(bare.imageUrl());
    EXPECT_FALSE(bare.videoUrl());
    EXPECT_FALSE(bare.atUserList());

    const ChatMessage read1 = ChatMessage::fromSdkMessage(sdkMessage(MessageType::text));
    const ChatMessage read2 = ChatMessage::fromSdkMessage(sdkMessage(MessageType::text));
    EXPECT_EQ(read1.imageUrl(), QString());
    EXPECT_EQ(read1.imageWidth(), 0);
    EXPECT_EQ(read1.videoCoverUrl(), QString());
    EXPECT_FALSE(read1.audioUrl());
    EXPECT_EQ(read1.atUserList(), QStringList{});
    // read1 and read2 are built from the same input and may share whatever holds their empty
    // values. Changing the copy must therefore leave both at empty, which the next checks confirm
    // for the source and for its unrelated twin.
    const ChatMessage moved = read1.copyWith({.atUserList = QStringList{QStringLiteral("u9")}, .videoUrl = QStringLiteral("v")});
    EXPECT_EQ(moved.videoUrl(), QStringLiteral("v"));
    EXPECT_EQ(moved.atUserList(), QStringList{QStringLiteral("u9")});
    EXPECT_EQ(read1.videoUrl(), QString());
    EXPECT_EQ(read2.videoUrl(), QString());
    EXPECT_EQ(read2.atUserList(), QStringList{});

    ChatMessageFields all;
    all.msgId = QStringLiteral("m");
    all.conversationID = QStringLiteral("c2c_u2");
    // The type is file, yet image, audio, quote and merger values are set as well. The record must
    // return each of them whatever its type, so storage cannot be chosen by message kind alone.
    all.type = MessageType::file;
    all.text = QStringLiteral("t");
    all.senderID = QStringLiteral("u2");
    all.imageUrl = QStringLiteral("https://h/i.png");
    all.imageWidth = 3;
    all.audioUrl = QStringLiteral("https://h/a.m4a");
    all.audioDuration = 4;
    all.fileName = QStringLiteral("f.pdf");
    all.fileSize = 9;
    all.customData = QJsonObject{{QStringLiteral("k"), 1}};
    all.quoteMessage = QuoteMessage{.messageID = QStringLiteral("q"), .text = QStringLiteral("qt"),
                                    .senderNickname = std::nullopt};
    all.mergerMessage = MergerMessage{.title = QStringLiteral("mt"), .abstractList = {QStringLiteral("x")}};
    all.groupTipsData = GroupTipsMessageData{.type = 2, .opMember = {}, .memberList = {}, .groupChanges = {},
                                             .memberChanges = {}};
    all.richTextPieces = QList<RichTextPiece>{RichTextPiece::textPiece(QStringLiteral("r"))};
    all.readCount = 1;
    all.seq = QStringLiteral("7");
    all.seqNumber = 7;
    all.revokerNickname = QStringLiteral("rv");
    all.isFromThisDevice = true;
    // fields() turns the record back into the plain form it was built from. imageHeight and
    // revokerID were left out on purpose while imageWidth and revokerNickname were set, so a
    // record that stores such pairs together must still return the missing half as absent.
    const ChatMessageFields back = ChatMessage(all).fields();
    EXPECT_EQ(back.msgId, all.msgId);
    EXPECT_EQ(back.conversationID, all.conversationID);
    EXPECT_EQ(back.type, all.type);
    EXPECT_EQ(back.text, all.text);
    EXPECT_EQ(back.senderID, all.senderID);
    EXPECT_EQ(back.imageUrl, all.imageUrl);
    EXPECT_EQ(back.imageWidth, all.imageWidth);
    EXPECT_FALSE(back.imageHeight);
    EXPECT_EQ(back.audioUrl, all.audioUrl);
    EXPECT_EQ(back.audioDuration, all.audioDuration);
    EXPECT_EQ(back.fileName, all.fileName);
    EXPECT_EQ(back.fileSize, all.fileSize);
    EXPECT_EQ(back.customData, all.customData);
    ASSERT_TRUE(back.quoteMessage);
    EXPECT_EQ(back.quoteMessage->text, QStringLiteral("qt"));
    ASSERT_TRUE(back.mergerMessage);
    EXPECT_EQ(back.mergerMessage->abstractList, QStringList{QStringLiteral("x")});
    ASSERT_TRUE(back.groupTipsData);
    EXPECT_EQ(back.groupTipsData->type, 2);
    ASSERT_TRUE(back.richTextPieces);
    EXPECT_EQ(back.richTextPieces->size(), 1);
    EXPECT_EQ(back.readCount, 1);
    EXPECT_EQ(back.seq, all.seq);
    EXPECT_EQ(back.seqNumber, 7);
    EXPECT_FALSE(back.revokerID);
    EXPECT_EQ(back.revokerNickname, all.revokerNickname);
    EXPECT_TRUE(back.isFromThisDevice);
}
