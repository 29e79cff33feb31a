/*
 * Checks how the message payload records are read from and written to JSON. Writers are held to
 * exact bytes, including key order, and readers are given damaged input to show what each one
 * tolerates. The strictness differs: rich text, file payloads and pending uploads refuse a wrong
 * field and return nothing, local data falls back to defaults, and the pinned list becomes empty.
 * Local file paths get separate attention, as they may appear in this device's own copies but not
 * in what peers receive.
 */
#include "domain/chat/file_message_payload.h"
#include "domain/chat/local_message_data.h"
#include "domain/chat/payload_json.h"
#include "domain/chat/pending_file_upload.h"
#include "domain/chat/pinned_message.h"
#include "domain/chat/rich_text_message.h"
#include "domain/chat/video_message_payload.h"

#include <QJsonDocument>

#include <gtest/gtest.h>

using namespace velora;

namespace {
// Text that does not parse, or is not an object, silently gives an empty object. A typing slip in
// a test's JSON would thus be tested as {}, so keep these literals valid.
QJsonObject obj(const char* json) {
    return QJsonDocument::fromJson(QByteArray(json)).object();
}

// Wraps the payload as text inside an object, so the reader has to decode JSON a second time.
// Other cases hand over the payload object directly, and both shapes must be accepted.
QJsonObject customElem(const char* data) {
    return QJsonObject{{QStringLiteral("custom_elem_data"), QString::fromUtf8(data)}};
}
}  // namespace

// ---- Rich text ----

TEST(RichText, RoundTripIsByteExact) {
    // The keys stand in the order the writer uses, because the text is later compared byte for
    // byte. The file size is beyond 32 bits, so it must be kept in a wider integer.
    const QByteArray text =
        R"({"type":"richText","pieces":[{"type":"text","text":"你好 @a"},)"
        R"({"type":"image","imageUrl":"https://h/x.png","imageWidth":640,"imageHeight":480},)"
        R"({"type":"video","videoUrl":"https://h/v.mp4","videoCoverUrl":"https://h/c.jpg","videoDuration":12},)"
        R"({"type":"file","fileUrl":"https://h/f.pdf","fileName":"f.pdf","fileSize":12345678901}],)"
        R"("atUserList":["a","__kImSDK_MesssageAtALL__"],"pending":true})";
    const std::optional<RichTextMessage> message = RichTextMessage::fromJson(QJsonDocument::fromJson(text).object());
    ASSERT_TRUE(message);
    ASSERT_EQ(message->pieces.size(), 4);
    EXPECT_EQ(message->pieces[3].fileSize, 12345678901LL);
    // The pending mark is written because the caller passes true here; without the argument the
    // key is left out.
    EXPECT_EQ(message->toJson(true).toJson(), text);
    // The pieces are joined with no separator. The one space before f.pdf belongs to the file
    // piece's own label.
    EXPECT_EQ(message->toDisplayText(), QStringLiteral("你好 @a[图片][视频][文件] f.pdf"));
}

// The mention list here is present but empty and is still left out, so a reader cannot tell an
// empty list from an absent one.
TEST(RichText, WriterOmitsEmptyMentionsAndPending) {
    RichTextMessage message{{RichTextPiece::textPiece(QStringLiteral("hi")),
                             RichTextPiece::imagePiece(QStringLiteral("/tmp/a.png"))},
                            QStringList{}};
    EXPECT_EQ(message.toJson().toJson(),
              QByteArray(R"({"type":"richText","pieces":[{"type":"text","text":"hi"},)"
                         R"({"type":"image","imageUrl":"/tmp/a.png"}]})"));
}

TEST(RichText, ReaderDefaultsAndFailures) {
    const auto read = [](const char* json) { return RichTextMessage::fromJson(obj(json)); };
    // A piece without a type is a text piece; absent pieces are an empty list.
    const auto untyped = read(R"({"pieces":[{"text":"x"}]})");
    ASSERT_TRUE(untyped);
    EXPECT_EQ(untyped->pieces[0].type, QStringLiteral("text"));
    EXPECT_FALSE(untyped->atUserList);
    const auto empty = read(R"({"type":"richText"})");
    ASSERT_TRUE(empty);
    EXPECT_TRUE(empty->pieces.isEmpty());
    // A mention list that is not a list is ignored.
    const auto oddMentions = read(R"({"pieces":[],"atUserList":"a"})");
    ASSERT_TRUE(oddMentions);
    EXPECT_FALSE(oddMentions->atUserList);
    // A whole number written as a real number is still a whole number.
    const auto real = read(R"({"pieces":[{"type":"image","imageWidth":12.0}]})");
    ASSERT_TRUE(real);
    EXPECT_EQ(real->pieces[0].imageWidth, 12);

    // One bad piece or field rejects the whole message instead of being skipped. Widths must be
    // whole numbers that fit the field: 4294967296 is 2^32, one more than 32 bits can hold. A
    // mention list that is an array but contains a non-string also fails, unlike the non-array
    // above, which is only ignored.
    for (const char* damaged : {
             R"({"pieces":[{"type":"image","imageWidth":12.5}]})",
             R"({"pieces":[{"type":"image","imageWidth":"12"}]})",
             R"({"pieces":[{"type":"image","imageWidth":1e300}]})",
             R"({"pieces":[{"type":"image","imageWidth":4294967296}]})",
             R"({"pieces":[{"type":5}]})",
             R"({"pieces":[{"text":["x"]}]})",
             R"({"pieces":["text"]})",
             R"({"pieces":{"type":"text"}})",
             R"({"pieces":[],"atUserList":["a",1]})",
         }) {
        EXPECT_FALSE(read(damaged)) << damaged;
    }
}

TEST(RichText, WhatPeersReceiveNamesNoLocation) {
    // Every location that is not an http(s) address is left empty; the rest
    // of the message stays as it was.
    const QStringList local{QStringLiteral("/etc/passwd"), QStringLiteral("file:///root/.ssh/id_rsa"),
                            QStringLiteral("../../x"), QStringLiteral("C:/x.png"), QStringLiteral("ftp://h/x"),
                            QStringLiteral("x.png")};
    for (const QString& path : local) {
        RichTextPiece image = RichTextPiece::imagePiece(path);
        image.imageWidth = 4;
        RichTextPiece video;
        video.type = QStringLiteral("video");
        video.videoUrl = path;
        video.videoCoverUrl = path;
        RichTextPiece file;
        file.type = QStringLiteral("file");
        file.fileUrl = path;
        file.fileName = QStringLiteral("f");
        // The path now stands in five places: the typed text, the image, the video, its cover and
        // the file. Four must be emptied, which leaves the single match counted below.
        const RichTextMessage message{{RichTextPiece::textPiece(path), image, video, file}, QStringList{"a"}};
        const RichTextMessage shared = message.withoutLocalFiles();
        const QByteArray wire = shared.toJson(true).toJson();
        EXPECT_EQ(wire.count(path.toUtf8()), 1) << wire.toStdString();  // only the typed text
        EXPECT_EQ(shared.pieces[1].imageUrl, QString());
        EXPECT_EQ(shared.pieces[1].imageWidth, 4);
        EXPECT_EQ(shared.pieces[2].videoUrl, QString());
        EXPECT_EQ(shared.pieces[3].fileName, QStringLiteral("f"));
    }
    // An https location has to pass through unchanged, so both forms must serialize to the same
    // bytes.
    const RichTextMessage remote{{RichTextPiece::imagePiece(QStringLiteral("https://h/x.png"))}, std::nullopt};
    EXPECT_EQ(remote.withoutLocalFiles().toJson().toJson(), remote.toJson().toJson());
}

TEST(RichText, PieceDisplayTexts) {
    RichTextPiece file;
    file.type = QStringLiteral("file");
    // The label and its space are written even when the file has no name.
    EXPECT_EQ(file.displayText(), QStringLiteral("[文件] "));
    RichTextPiece other;
    other.type = QStringLiteral("sticker");
    other.text = QStringLiteral("x");
    // A piece of an unknown type shows nothing, even though its text is filled in.
    EXPECT_EQ(other.displayText(), QString());
    EXPECT_EQ(RichTextPiece().displayText(), QString());
}

// ---- Video and file stages ----

TEST(MediaPayloads, StagesAreWrittenInWireOrder) {
    // The file name is taken from the last part of the path. The local copy has no size, cover or
    // duration keys, unlike the later stages.
    EXPECT_EQ(VideoMessagePayload::localCopy(QStringLiteral("/home/u/clip 1.mp4")).toJson(),
              QByteArray(R"({"type":"video","fileName":"clip 1.mp4","videoUrl":"/home/u/clip 1.mp4","uploading":true})"));
    // The placeholder peers receive has no location yet.
    EXPECT_EQ(VideoMessagePayload::placeholder(QStringLiteral("c.mp4"), 2048).toJson(),
              QByteArray(R"({"type":"video","fileName":"c.mp4","fileSize":2048,"videoUrl":"",)"
                         R"("videoCoverUrl":"","videoDuration":0,"uploading":true})"));
    // The finished stage has the same keys in the same order as the placeholder. Only the two
    // locations are filled in and uploading turns false.
    EXPECT_EQ(VideoMessagePayload::uploaded(QStringLiteral("c.mp4"), 2048, QStringLiteral("https://h/c.mp4"),
                                            QStringLiteral("https://h/c.jpg"))
                  .toJson(),
              QByteArray(R"({"type":"video","fileName":"c.mp4","fileSize":2048,"videoUrl":"https://h/c.mp4",)"
                         R"("videoCoverUrl":"https://h/c.jpg","videoDuration":0,"uploading":false})"));
    // A length that could not be read keeps its place.
    EXPECT_EQ(VideoMessagePayload::placeholder(QStringLiteral("c.mp4"), std::nullopt).toJson(),
              QByteArray(R"({"type":"video","fileName":"c.mp4","fileSize":null,"videoUrl":"",)"
                         R"("videoCoverUrl":"","videoDuration":0,"uploading":true})"));
    // Unlike the video's local copy, the file's local copy has no uploading key.
    EXPECT_EQ(FileMessagePayload::localCopy(QStringLiteral("a.pdf"), 10, QStringLiteral("/p/a.pdf")).toJson(),
              QByteArray(R"({"type":"file","fileName":"a.pdf","fileSize":10,"fileUrl":"/p/a.pdf"})"));
    EXPECT_EQ(FileMessagePayload::placeholder(QStringLiteral("a.pdf"), 10).toJson(),
              QByteArray(R"({"type":"file","fileName":"a.pdf","fileSize":10,"fileUrl":"","uploading":true})"));
    // The path stays in this device's local data.
    EXPECT_EQ(localFilePathData(QStringLiteral("/p/a \"b\".pdf")), QStringLiteral(R"({"localFilePath":"/p/a \"b\".pdf"})"));
    EXPECT_EQ(localFilePathOf(localFilePathData(QStringLiteral("/p/a.pdf"))), QStringLiteral("/p/a.pdf"));
    // Broken text, a non-object, a path of the wrong type, an empty path and local data about
    // something else all count as having no path.
    for (const char* none : {"", "{", "[]", R"({"localFilePath":3})", R"({"localFilePath":""})", R"({"isAudioPlayed":true})"})
        EXPECT_FALSE(localFilePathOf(QString::fromUtf8(none))) << none;
    EXPECT_FALSE(localFilePathOf(std::nullopt));
    EXPECT_EQ(FileMessagePayload::uploaded(QStringLiteral("a.pdf"), 10, QStringLiteral("https://h/a")).toJson(),
              QByteArray(R"({"type":"file","fileName":"a.pdf","fileSize":10,"fileUrl":"https://h/a","uploading":false})"));
}

TEST(CustomFileMessageData, ReadsOnlyFilePayloads) {
    // An empty fileName means that the reader must refuse the payload, not that the name is
    // missing.
    struct Case {
        QJsonObject customData;
        std::optional<QString> fileName;
    };
    // A missing name is replaced by 未知文件, but a name of the wrong type refuses the payload. A size
    // of 3.0 is accepted as the whole number 3, whereas 3.5 and the string "3" are refused.
    const Case cases[] = {
        {customElem(R"({"type":"file","fileName":"a.pdf","fileSize":3})"), QStringLiteral("a.pdf")},
        {obj(R"({"type":"file","fileSize":3})"), QStringLiteral("未知文件")},
        {obj(R"({"type":"file","fileName":"b","fileSize":3.0})"), QStringLiteral("b")},
        {customElem(R"({"type":"video","fileName":"v.mp4"})"), std::nullopt},
        {customElem(R"({"data":"{}","inviter":"a"})"), std::nullopt},
        {obj(R"({"type":"file","fileSize":"3"})"), std::nullopt},
        {obj(R"({"type":"file","fileSize":3.5})"), std::nullopt},
        {obj(R"({"type":"file","fileName":7})"), std::nullopt},
        {customElem("not json"), std::nullopt},
        {customElem(R"(["type","file"])"), std::nullopt},
        {QJsonObject{{QStringLiteral("custom_elem_data"), 5}}, std::nullopt},
        {QJsonObject{}, std::nullopt},
    };
    for (const Case& c : cases) {
        const auto data = CustomFileMessageData::fromCustomData(c.customData);
        const auto label = QJsonDocument(c.customData).toJson(QJsonDocument::Compact);
        // Asserting that both sides agree on presence also guards the next step: once data holds a
        // value, the expected name does too and can be dereferenced.
        ASSERT_EQ(data.has_value(), c.fileName.has_value()) << label.constData();
        if (data) {
            EXPECT_EQ(data->fileName, *c.fileName) << label.constData();
        }
    }
}

// ---- Local data ----

TEST(LocalMessageData, ReadsLeniently) {
    struct Case {
        const char* text;
        bool played;
        std::optional<QString> voiceText;
    };
    // Reading never reports failure; unusable input gives an unplayed record without voice text. A
    // voiceText of the wrong type spoils the whole record, so the played flag falls back to false
    // even though it was true. A null voiceText only counts as absent and leaves the flag alone.
    const Case cases[] = {
        {R"({"isAudioPlayed":true,"voiceText":"你好"})", true, QStringLiteral("你好")},
        {R"({"voiceText":"x","isAudioPlayed":true})", true, QStringLiteral("x")},
        {R"({"isAudioPlayed":"true"})", false, std::nullopt},
        {R"({"isAudioPlayed":1})", false, std::nullopt},
        {R"({"isAudioPlayed":true,"voiceText":5})", false, std::nullopt},
        {R"({"isAudioPlayed":true,"voiceText":null})", true, std::nullopt},
        {R"([true])", false, std::nullopt},
        {R"(true)", false, std::nullopt},
        {"{\"isAudioPlayed\":tru", false, std::nullopt},
        {"", false, std::nullopt},
    };
    for (const Case& c : cases) {
        const LocalMessageData data = LocalMessageData::fromJsonString(QString::fromUtf8(c.text));
        EXPECT_EQ(data.isAudioPlayed, c.played) << c.text;
        EXPECT_EQ(data.voiceText, c.voiceText) << c.text;
    }
}

TEST(LocalMessageData, WritesAndChanges) {
    // The loading state has no field of its own: it is this special text in voiceText. Replacing
    // or clearing the text therefore ends the state.
    const LocalMessageData loading =
        LocalMessageData::fromJsonString(QStringLiteral(R"({"voiceText":"__voice_text_loading__"})"));
    EXPECT_TRUE(loading.isVoiceTextLoading());
    EXPECT_FALSE(loading.isAudioPlayed);
    // The played flag is written even though the input did not have it.
    EXPECT_EQ(loading.toJsonString(), QStringLiteral(R"({"isAudioPlayed":false,"voiceText":"__voice_text_loading__"})"));

    // Fields not named in the change keep their values, so this copy still carries the loading
    // text.
    const LocalMessageData played = loading.copyWith({.isAudioPlayed = true});
    // Clearing wins over a new text given in the same call. The separate flag is needed because an
    // unset voiceText means "keep the old one".
    const LocalMessageData cleared = played.copyWith({.voiceText = QStringLiteral("x"), .clearVoiceText = true});
    EXPECT_FALSE(cleared.voiceText);
    EXPECT_TRUE(cleared.isAudioPlayed);
    EXPECT_FALSE(cleared.isVoiceTextLoading());
    // An unset voice text is left out of the output, not written as null.
    EXPECT_EQ(cleared.toJsonString(), QStringLiteral(R"({"isAudioPlayed":true})"));
    EXPECT_EQ(played.copyWith({.voiceText = QStringLiteral("t")}).voiceText, QStringLiteral("t"));
}

// ---- Pinned list ----

TEST(PinnedMessage, ListCodec) {
    const QString text = QStringLiteral(R"([{"msgID":"m1","text":"置顶"},{"msgID":"m2","text":""}])");
    const QList<PinnedMessage> list = PinnedMessage::listFromJsonString(text);
    ASSERT_EQ(list.size(), 2);
    EXPECT_EQ(list[0], (PinnedMessage{QStringLiteral("m1"), QStringLiteral("置顶")}));
    EXPECT_EQ(PinnedMessage::listToJsonString(list), text);
    EXPECT_EQ(PinnedMessage::listToJsonString({}), QStringLiteral("[]"));

    // Missing or odd fields read as empty texts.
    const QList<PinnedMessage> partial = PinnedMessage::listFromJsonString(QStringLiteral(R"([{"text":3},{}])"));
    ASSERT_EQ(partial.size(), 2);
    EXPECT_EQ(partial[0], PinnedMessage{});

    // An element that is not an object empties the whole list, including the good entry before it.
    // An object with missing fields, as above, still keeps its place.
    for (const char* bad : {"", "not json", "{}", R"({"msgID":"m"})", R"([{"msgID":"m"},1])", "[[]]", "\"[]\""}) {
        EXPECT_TRUE(PinnedMessage::listFromJsonString(QString::fromUtf8(bad)).isEmpty()) << bad;
    }
}

// ---- Pending upload ----

TEST(PendingFileUpload, RoundTripAndRequiredKeys) {
    // The size of 5000000000 does not fit in 32 bits, so the round trip also shows that no
    // narrower integer is used on the way.
    const PendingFileUpload upload{QStringLiteral("msg-1"), QStringLiteral("c2c_u2"), QStringLiteral("报告.pdf"),
                                   QStringLiteral("/home/u/报告.pdf"), 5000000000LL, 1700000000123LL};
    const QByteArray text = upload.toJson().toJson();
    EXPECT_EQ(text, QByteArray(R"({"id":"msg-1","conversationID":"c2c_u2","fileName":"报告.pdf",)"
                               R"("filePath":"/home/u/报告.pdf","fileSize":5000000000,"createdAt":1700000000123})"));
    EXPECT_EQ(PendingFileUpload::fromJson(QJsonDocument::fromJson(text).object()), upload);
    EXPECT_EQ(upload.toString(), QStringLiteral("PendingFileUpload(报告.pdf, c2c_u2)"));

    // Each round starts from a fresh, complete object and removes one key, so a failure points at
    // that key alone. None of the six has a default.
    for (const char* key : {"id", "conversationID", "fileName", "filePath", "fileSize", "createdAt"}) {
        QJsonObject missing = upload.toJson().toJsonObject();
        missing.remove(QLatin1String(key));
        EXPECT_FALSE(PendingFileUpload::fromJson(missing)) << key;
    }
    // A size given as text is refused, even though "5" could be converted to a number.
    QJsonObject wrong = upload.toJson().toJsonObject();
    wrong.insert(QStringLiteral("fileSize"), QStringLiteral("5"));
    EXPECT_FALSE(PendingFileUpload::fromJson(wrong));
}

// ---- Shared decoding ----

TEST(PayloadJson, DecodesOnlyWholeJsonValues) {
    // Spaces around the object are allowed; anything else after it is not.
    EXPECT_TRUE(decodeJsonObject(QStringLiteral(" {\"a\":1} ")));
    // "[{}]" is valid JSON but not an object, so it is refused as well. "1,2" and "[1],[2]" would
    // parse if a decoder simply put brackets around the text, so they must fail on their own.
    for (const char* bad : {"", "{", "{} {}", "1,2", "[1],[2]", "{\"a\":1}]", "[{}]"}) {
        EXPECT_FALSE(decodeJsonObject(QString::fromUtf8(bad))) << bad;
    }
    // 5000 opening brackets that are never closed test very deep nesting. The decoder has to
    // return a failure with a message, not exhaust the stack.
    QString deep;
    for (int i = 0; i < 5000; ++i) deep += QLatin1Char('[');
    QString error;
    EXPECT_FALSE(decodeJson(deep, &error));
    EXPECT_FALSE(error.isEmpty());
}
