// The core's frame handling, driven with raw frames.
#include "chat_fixture.h"
#include "devserver/core/message_inject.h"
#include "devserver/core/user_store.h"

#include <QBuffer>
#include <QImage>
#include <QJsonArray>
#include <QJsonDocument>

namespace velora::test {

using devserver::ChatCore;

namespace {
// Stands in for a client connection. Every frame the core sends is parsed and kept in arrival
// order, so answers have to be picked out by their id, as request() does.
class RecordingLink : public devserver::CoreLink {
public:
    // A frame that is not a JSON object is kept as an empty one: it still counts in the list but
    // carries no id to match.
    void sendFrame(const QByteArray& frame) override { frames.append(QJsonDocument::fromJson(frame).object()); }
    QList<QJsonObject> frames;
};
// Drives the core through one link without an SDK client. The link is given the address of
// recorder_, so it is detached in TearDown, which runs before the fixture's members are destroyed.
class CoreFramesTest : public ChatFixture {
protected:
    void SetUp() override {
        // The base comes first because core_ is used on the next line; TearDown goes the other way
        // round.
        ChatFixture::SetUp();
        link_ = core_->attach(&recorder_);
    }
    void TearDown() override {
        core_->detach(link_);
        ChatFixture::TearDown();
    }
    // Sends one request and returns its answer.
    QJsonObject request(const QString& op, const QJsonObject& args) {
        // Ids start at 1 and rise by one per request, so an earlier answer still in the recorder
        // cannot be taken for this one.
        const qint64 id = nextId_++;
        const QJsonObject frame{{"id", id}, {"op", op}, {"args", args}};
        // Handled means the frame was well formed, not that the operation worked; that is told by
        // the answer's code. No event loop runs before the search below, so the answer has to be
        // sent within this call.
        EXPECT_EQ(core_->handleFrame(link_, QJsonDocument(frame).toJson()), ChatCore::FrameResult::Handled);
        // A frame without a numeric id reads as -1 here, which no request uses.
        for (const auto& f : recorder_.frames)
            if (f.value("id").toInteger(-1) == id) return f;
        // The test goes on after this failure with an empty object, whose code would read as 0
        // through a plain toInt().
        ADD_FAILURE() << "no answer to " << op.toStdString();
        return {};
    }
    // Signs in on the shared link. A second call with another name changes who the later requests
    // act for, without a logout between.
    void login(const QString& user) {
        // The default of -1 keeps a missing code from passing as success.
        ASSERT_EQ(request("login", {{"userID", user}, {"userSig", sigFor(user)}, {"appID", kAppID}})
                      .value("code")
                      .toInt(-1),
                  0);
    }

    RecordingLink recorder_;
    quint64 link_ = 0;
    qint64 nextId_ = 1;
};

TEST_F(CoreFramesTest, MalformedFramesAreReportedAndBadRequestsAnswered) {
    // In turn: no JSON, an array, no id, an id given as text, a negative id (also without an op)
    // and a fractional id. Without a usable id there is nothing an answer could refer to.
    for (const char* bad : {"not json", "[1,2]", R"({"op":"login"})", R"({"id":"7","op":"login"})", R"({"id":-1})",
                            R"({"id":1.5,"op":"login"})"})
        EXPECT_EQ(core_->handleFrame(link_, QByteArray(bad)), ChatCore::FrameResult::Malformed) << bad;
    // Malformed frames are told to the caller by the return value and put nothing on the link.
    EXPECT_TRUE(recorder_.frames.isEmpty());

    // Here the id is usable and just the op has the wrong type, so the client gets an error under
    // its own id.
    EXPECT_EQ(core_->handleFrame(link_, R"({"id":1000,"op":42})"), ChatCore::FrameResult::Handled);
    EXPECT_EQ(recorder_.frames.last().value("code").toInt(), SDK_ERR_INVALID_PARAMETERS);
    // Nobody is signed in yet: an unknown op is still reported as unsupported, while a known one
    // asks for a login.
    EXPECT_EQ(request("nobody.offersThis", {}).value("code").toInt(), SDK_ERR_NOT_SUPPORTED);
    EXPECT_EQ(request("conversation.getList", {}).value("code").toInt(), SDK_ERR_NOT_LOGGED_IN);
    // The signature is the one login() succeeds with; only the app id differs, by one, and that
    // counts as a bad signature.
    const QJsonObject wrongApp =
        request("login", {{"userID", "alice"}, {"userSig", sigFor("alice")}, {"appID", kAppID + 1}});
    EXPECT_EQ(wrongApp.value("code").toInt(), SDK_ERR_USER_SIG_INVALID) << wrongApp.value("desc").toString().toStdString();
    // Both the 200-character id and the signature are bad. The expected code is the one for
    // parameters, so the id has to be checked before the signature.
    EXPECT_EQ(request("login", {{"userID", QString(200, QLatin1Char('a'))}, {"userSig", "x"}, {"appID", kAppID}})
                  .value("code")
                  .toInt(),
              SDK_ERR_INVALID_PARAMETERS);
}

// The refused sends all use the id m-1. Bob's later send under m-1 succeeds only if none of them
// was stored; otherwise the id would already be alice's.
TEST_F(CoreFramesTest, SendsAreCheckedBeforeAnythingIsStored) {
    login("alice");
    // Both targets are present in each request; the unused one travels as an empty string.
    auto sendArgs = [](const QJsonObject& message, const QString& receiver, const QString& group = {}) {
        return QJsonObject{{"message", message}, {"receiver", receiver}, {"groupID", group}};
    };
    const QJsonObject text{{"msgID", "m-1"}, {"elemType", SDK_ELEM_TYPE_TEXT}, {"textElem", QJsonObject{{"text", "hi"}}}};
    // Exactly one of receiver and group.
    EXPECT_EQ(request("message.send", sendArgs(text, "bob", "123")).value("code").toInt(), SDK_ERR_INVALID_PARAMETERS);
    EXPECT_EQ(request("message.send", sendArgs(text, {})).value("code").toInt(), SDK_ERR_INVALID_PARAMETERS);
    // Kinds the client may not send, and malformed elements.
    QJsonObject tips = text;
    // The copy keeps its valid id and text element, so the kind alone can cause the refusal.
    tips["elemType"] = SDK_ELEM_TYPE_GROUP_TIPS;
    EXPECT_EQ(request("message.send", sendArgs(tips, "bob")).value("code").toInt(), SDK_ERR_INVALID_PARAMETERS);
    QJsonObject noText = text;
    noText["textElem"] = QJsonObject{{"text", 5}};
    EXPECT_EQ(request("message.send", sendArgs(noText, "bob")).value("code").toInt(), SDK_ERR_INVALID_PARAMETERS);
    QJsonObject huge = text;
    // 600 * 1024 is 614400 characters. The frame must still be answered, but which error code it
    // gets is left open.
    huge["cloudCustomData"] = QString(600 * 1024, QLatin1Char('x'));
    EXPECT_NE(request("message.send", sendArgs(huge, "bob")).value("code").toInt(), 0);

    // Another user's upload cannot be sent as one's own image.
    QImage image(4, 4, QImage::Format_RGB32);
    // A new QImage has undefined pixels until it is filled.
    image.fill(Qt::blue);
    QByteArray png;
    QBuffer buffer(&png);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    const QJsonObject up = request("message.uploadImage", {{"fileName", "a.png"}, {"data", QString::fromLatin1(png.toBase64())}});
    ASSERT_EQ(up.value("code").toInt(), 0);
    const QString key = up.value("data").toObject().value("mediaKey").toString();
    // The Base64 is valid here; the decoded bytes are what fails to be an image.
    EXPECT_EQ(request("message.uploadImage", {{"data", QString::fromLatin1(QByteArray("not an image").toBase64())}})
                  .value("code")
                  .toInt(),
              SDK_ERR_INVALID_PARAMETERS);
    login("bob");
    // The id m-2 is unused so far, so the refusal cannot come from a reused id.
    const QJsonObject stolen{{"msgID", "m-2"}, {"elemType", SDK_ELEM_TYPE_IMAGE}, {"imageElem", QJsonObject{{"mediaKey", key}}}};
    EXPECT_EQ(request("message.send", sendArgs(stolen, "alice")).value("code").toInt(), SDK_ERR_INVALID_PARAMETERS);

    // A message id of someone else's message cannot be reused.
    EXPECT_EQ(request("message.send", sendArgs(text, "alice")).value("code").toInt(), 0);
    login("alice");
    EXPECT_EQ(request("message.send", sendArgs(text, "bob")).value("code").toInt(), SDK_ERR_INVALID_PARAMETERS);
}

// A message id is a key its sender chose. Stored with an unpaired surrogate
// it would be read back as U+FFFD, so ids that differ only there would come
// back from history as one: the service refuses them, on every way in, and
// keeps every well-formed id exactly.
TEST_F(CoreFramesTest, MessageIdsWithUnpairedSurrogatesAreRefusedAndOthersComeBackExactly) {
    login("bob");
    const auto text = [](const QString& id) {
        return QJsonObject{{"msgID", id}, {"elemType", SDK_ELEM_TYPE_TEXT}, {"textElem", QJsonObject{{"text", "hi"}}}};
    };
    const QString m = QStringLiteral("m");
    // A high surrogate with nothing after it, a low one with nothing before it, and the two in the
    // wrong order, which do not form a pair either.
    const QStringList refused{m + QChar(0xD800), m + QChar(0xDC00), QString(QChar(0xDFFF)) + QChar(0xD800) + m};
    for (const QString& id : refused) {
        const QJsonObject answer = request("message.send", {{"message", text(id)}, {"receiver", "alice"}});
        EXPECT_EQ(answer.value("code").toInt(), SDK_ERR_INVALID_PARAMETERS);
        EXPECT_TRUE(answer.value("desc").toString().contains(QStringLiteral("msgID")));
        // The second way in: injection calls the core directly, with no link or request frame, and
        // has to apply the same rule.
        devserver::InjectedMessage injected;
        injected.msgID = id;
        injected.sender = QStringLiteral("bob");
        injected.receiver = QStringLiteral("alice");
        injected.elemType = SDK_ELEM_TYPE_TEXT;
        injected.element = QJsonObject{{"text", "hi"}};
        EXPECT_EQ(devserver::injectMessage(*core_, injected).code, SDK_ERR_INVALID_PARAMETERS);
    }
    // Well-formed ids, a surrogate pair and U+FFFD itself among them, each come back as sent.
    const QStringList kept{m + QChar(0xD83D) + QChar(0xDE00), m + QChar(0xFFFD), m};
    for (const QString& id : kept)
        ASSERT_EQ(request("message.send", {{"message", text(id)}, {"receiver", "alice"}}).value("code").toInt(), 0);
    // A count of 10 leaves room beyond the three kept ids, so a refused message that had been
    // stored would show up too.
    const QJsonObject history = request(
        "message.getHistory", {{"count", 10}, {"getType", SDK_GET_CLOUD_OLDER_MSG}, {"userID", "alice"}});
    // Older-type history answers newest first; prepending turns it back into the order of sending.
    QStringList ids;
    for (const QJsonValue& message : history.value("data").toObject().value("messageList").toArray())
        ids.prepend(message.toObject().value("msgID").toString());
    EXPECT_EQ(ids, kept);
}

}  // namespace
}  // namespace velora::test
