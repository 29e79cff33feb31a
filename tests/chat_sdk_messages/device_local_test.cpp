// Device-local fields (the path of a file chosen on a device, the local
// integer and text) are never taken from the network, never sent to it, and
// a forward of a received message uploads nothing from this disk.
#include "devserver/core/message_inject.h"
#include "devserver/core/message_store.h"
#include "msg_fixture.h"
#include "op_faults.h"
#include "platform/chat_sdk/sdk_message_wire.h"
#include "test_util.h"

#include <QFile>
#include <QImage>
#include <QJsonArray>
#include <QJsonDocument>
#include <QTemporaryDir>

namespace velora::test {

namespace {

// Paths a hostile peer or service may put where a device keeps its own.
QStringList hostilePaths(const QString& existingFile) {
    return {QStringLiteral("/etc/passwd"), QStringLiteral("file:///root/.ssh/id_rsa"), QStringLiteral("../../x"),
            existingFile};
}

struct Shape {
    int elemType;
    const char* key;
    QJsonObject element;
};

// One message of every kind that has a device-local path, naming `path` there.
QList<Shape> shapesNaming(const QString& path) {
    const QJsonObject image{{"type", 0}, {"url", "http://127.0.0.1:9/i.png"}, {"width", 4}, {"height", 3}, {"size", 9}};
    return {
        {SDK_ELEM_TYPE_IMAGE, "imageElem", {{"path", path}, {"imageList", QJsonArray{image}}}},
        {SDK_ELEM_TYPE_SOUND, "soundElem", {{"path", path}, {"url", "http://127.0.0.1:9/s.m4a"}, {"duration", 2}}},
        {SDK_ELEM_TYPE_VIDEO,
         "videoElem",
         {{"videoPath", path}, {"videoUrl", "http://127.0.0.1:9/v.mp4"}, {"snapshotUrl", "http://127.0.0.1:9/c.png"}}},
        {SDK_ELEM_TYPE_FILE, "fileElem", {{"path", path}, {"url", "http://127.0.0.1:9/f.txt"}, {"fileName", "f.txt"}}},
    };
}

// The device-local fields a message holds, as "field=value" lines.
QStringList deviceLocal(const SdkMessage& m) {
    QStringList found;
    if (m.imageElem && !m.imageElem->path.isEmpty()) found << "imageElem.path=" + m.imageElem->path;
    if (m.soundElem && !m.soundElem->path.isEmpty()) found << "soundElem.path=" + m.soundElem->path;
    if (m.videoElem && !m.videoElem->videoPath.isEmpty()) found << "videoElem.videoPath=" + m.videoElem->videoPath;
    if (m.fileElem && !m.fileElem->path.isEmpty()) found << "fileElem.path=" + m.fileElem->path;
    if (m.localCustomInt != 0) found << "localCustomInt=" + QString::number(m.localCustomInt);
    if (!m.localCustomData.isEmpty()) found << "localCustomData=" + m.localCustomData;
    return found;
}

std::string describe(const QStringList& fields) { return fields.join(QStringLiteral(", ")).toStdString(); }

// Adds hostile device-local values to every message object of an answer.
QJsonValue withLocalValues(const QJsonValue& v, const QString& path) {
    if (v.isArray()) {
        QJsonArray out;
        for (const QJsonValue& e : v.toArray()) out.append(withLocalValues(e, path));
        return out;
    }
    if (!v.isObject()) return v;
    QJsonObject o = v.toObject();
    for (auto it = o.begin(); it != o.end(); ++it) it.value() = withLocalValues(it.value(), path);
    if (o.contains(QStringLiteral("msgID"))) {
        o.insert(QStringLiteral("localCustomInt"), 7);
        o.insert(QStringLiteral("localCustomData"), QString(QStringLiteral(R"({"localFilePath":")") + path + "\"}"));
    }
    return o;
}

}  // namespace

class DeviceLocalTest : public MsgFixture {
protected:
    void SetUp() override {
        MsgFixture::SetUp();
        // A real file of this device that a hostile message names.
        secret_ = dir_.filePath(QStringLiteral("secret.png"));
        QImage image(6, 6, QImage::Format_RGB32);
        image.fill(Qt::red);
        ASSERT_TRUE(image.save(secret_));
    }

    // bob's message to alice of the given shape, as a scripted client would
    // put it to the service.
    QString inject(const Shape& shape) {
        devserver::InjectedMessage in;
        in.sender = QStringLiteral("bob");
        in.receiver = QStringLiteral("alice");
        in.elemType = shape.elemType;
        in.element = shape.element;
        const devserver::InjectResult r = devserver::injectMessage(*core_, in);
        EXPECT_EQ(r.code, 0) << r.desc.toStdString();
        return r.message.value(QStringLiteral("msgID")).toString();
    }

    QTemporaryDir dir_;
    QString secret_;
};

TEST_F(DeviceLocalTest, AMessageReadFromJsonKeepsNoDeviceLocalFieldWhileTheLocalStoreKeepsItsOwn) {
    for (const QString& path : hostilePaths(secret_)) {
        QJsonObject o{{"msgID", "m1"}, {"localCustomInt", 7}, {"localCustomData", path}};
        for (const Shape& s : shapesNaming(path)) o.insert(QLatin1String(s.key), s.element);
        const SdkMessage read = SdkMessage::fromJson(o);
        EXPECT_TRUE(deviceLocal(read).isEmpty()) << describe(deviceLocal(read));
        // Everything else is read as before.
        ASSERT_TRUE(read.imageElem && read.soundElem && read.videoElem && read.fileElem);
        EXPECT_EQ(read.imageElem->imageList.first().url, QStringLiteral("http://127.0.0.1:9/i.png"));
        EXPECT_EQ(read.soundElem->url, QStringLiteral("http://127.0.0.1:9/s.m4a"));
        EXPECT_EQ(read.videoElem->videoUrl, QStringLiteral("http://127.0.0.1:9/v.mp4"));
        EXPECT_EQ(read.fileElem->url, QStringLiteral("http://127.0.0.1:9/f.txt"));
        // What this device stored of its own messages comes back whole.
        EXPECT_EQ(deviceLocal(SdkMessage::fromLocalJson(o)).size(), 6) << path.toStdString();
    }
}

TEST_F(DeviceLocalTest, NothingSentNamesAFileOfThisDevice) {
    for (const QString& path : hostilePaths(secret_)) {
        QJsonObject o{{"msgID", "m1"}, {"localCustomInt", 7}, {"localCustomData", path}};
        for (const Shape& s : shapesNaming(path)) o.insert(QLatin1String(s.key), s.element);
        const QByteArray wire = QJsonDocument(toWire(SdkMessage::fromLocalJson(o))).toJson(QJsonDocument::Compact);
        EXPECT_FALSE(wire.contains(path.toUtf8())) << wire.toStdString();
        for (const char* key : {"\"path\"", "\"videoPath\"", "localCustom"}) EXPECT_FALSE(wire.contains(key)) << key;
    }
}

// The service keeps no device-local field of a message a scripted client puts
// to it, and hands out none of a message stored with one before: not in the
// history, not in a forward copy.
TEST_F(DeviceLocalTest, TheServiceKeepsAndPassesOnNoDeviceLocalField) {
    auto alice = signIn(QStringLiteral("alice"));
    const auto namesAPath = [](const QJsonObject& o) {
        const QByteArray json = QJsonDocument(o).toJson(QJsonDocument::Compact);
        return json.contains("\"path\"") || json.contains("\"videoPath\"");
    };
    auto forwards = tapOp(*core_, QStringLiteral("message.createForward"));
    QList<QJsonObject> copies;
    forwards->rewrite = [&copies](const QJsonObject&, QJsonObject answer) {
        copies << answer;
        return answer;
    };
    devserver::MessageStore store(*core_);
    for (const Shape& shape : shapesNaming(secret_)) {
        SCOPED_TRACE(shape.key);
        const std::optional<devserver::StoredMessage> injected = store.find(inject(shape));
        ASSERT_TRUE(injected);
        EXPECT_FALSE(namesAPath(injected->elements));

        devserver::StoredMessage older = *injected;
        older.msgID = QStringLiteral("older-") + QLatin1String(shape.key);
        older.elements = QJsonObject{{QLatin1String(shape.key), shape.element}};
        ASSERT_TRUE(store.insert(older));
        EXPECT_FALSE(namesAPath(store.toJson(older, QStringLiteral("alice"))));
        copies.clear();
        created(run(alice->messages().createForwardMessage(older.msgID)));
        ASSERT_EQ(copies.size(), 1);
        EXPECT_FALSE(namesAPath(copies.first())) << QJsonDocument(copies.first()).toJson().toStdString();
    }
}

TEST_F(DeviceLocalTest, ReceivedMessagesCarryNoDeviceLocalFieldOnAnyWayIn) {
    auto alice = signIn(QStringLiteral("alice"));
    auto carol = signIn(QStringLiteral("carol"));
    // A hostile service adds local values to every message it answers as an
    // object (the lists of message.find and message.downloadMerger carry the
    // injected paths only).
    QList<std::shared_ptr<OpTap>> taps;
    for (const char* op : {"message.getHistory", "message.createForward", "message.createMerger",
                           "conversation.getList"}) {
        auto tap = tapOp(*core_, QLatin1String(op));
        tap->rewrite = [this](const QJsonObject&, QJsonObject answer) {
            return withLocalValues(answer, secret_).toObject();
        };
        taps << tap;
    }
    auto uploads = std::make_shared<QList<QJsonObject>>();
    recordOpArgs(*core_, QStringLiteral("message.uploadImage"), uploads);

    for (const QString& path : hostilePaths(secret_)) {
        SCOPED_TRACE(path.toStdString());
        QStringList ids;
        for (const Shape& shape : shapesNaming(path)) ids << inject(shape);
        ASSERT_TRUE(waitUntil([&] { return alice->rec->received.size() >= ids.size(); }));
        for (const SdkMessage& m : alice->rec->received) EXPECT_TRUE(deviceLocal(m).isEmpty()) << describe(deviceLocal(m));
        alice->rec->received.clear();

        const auto history = run(alice->messages().getHistoryMessageList(50, SDK_GET_CLOUD_OLDER_MSG,
                                                                          QStringLiteral("bob"), {}, {}));
        ASSERT_TRUE(history.hasData());
        for (const SdkMessage& m : *history.data) EXPECT_TRUE(deviceLocal(m).isEmpty()) << describe(deviceLocal(m));
        const auto found = run(alice->messages().findMessages(ids));
        ASSERT_TRUE(found.hasData());
        EXPECT_EQ(found.data->size(), ids.size());
        for (const SdkMessage& m : *found.data) EXPECT_TRUE(deviceLocal(m).isEmpty()) << describe(deviceLocal(m));
        const auto list = run(alice->conversations().getConversationList(QStringLiteral("0"), 50));
        ASSERT_TRUE(list.hasData());
        for (const SdkConversation& c : list.data->conversationList) {
            const QStringList local = c.lastMessage ? deviceLocal(*c.lastMessage) : QStringList();
            EXPECT_TRUE(local.isEmpty()) << describe(local);
        }

        // Forwarded one by one and as one record: the copies name nothing of
        // this device, and nothing is uploaded from its disk.
        for (const QString& id : ids) {
            const SdkMessage copy = created(run(alice->messages().createForwardMessage(id)));
            EXPECT_TRUE(deviceLocal(copy).isEmpty()) << describe(deviceLocal(copy));
            const auto sent = run(alice->messages().sendMessage(copy, QStringLiteral("carol"), {}));
            EXPECT_EQ(sent.code, 0) << sent.desc.toStdString();
        }
        const SdkMessage record = created(run(alice->messages().createMergerMessage(ids, QStringLiteral("t"), {})));
        EXPECT_TRUE(deviceLocal(record).isEmpty());
        const auto sentRecord = run(alice->messages().sendMessage(record, QStringLiteral("carol"), {}));
        ASSERT_EQ(sentRecord.code, 0) << sentRecord.desc.toStdString();
        const auto inside = run(carol->messages().downloadMergerMessage(sentRecord.data->msgID));
        ASSERT_TRUE(inside.hasData());
        EXPECT_EQ(inside.data->size(), ids.size());
        for (const SdkMessage& m : *inside.data) EXPECT_TRUE(deviceLocal(m).isEmpty()) << describe(deviceLocal(m));
    }
    EXPECT_TRUE(uploads->isEmpty()) << "a forward uploaded a file of this disk";
}

}  // namespace velora::test
