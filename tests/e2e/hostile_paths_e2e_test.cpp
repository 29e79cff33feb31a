// A hostile peer on its own device sends messages whose locations name files
// of this machine: a file card, a video, a rich text with images. The first
// demo account forwards, merges and quotes them with mouse and keys; nothing
// of the named file is read into the client or uploaded, and what the client
// made the service store names no path of this device.
#include "e2e_fixture.h"

#include "core/storage/user_storage.h"

#include <QDirIterator>
#include <QFile>
#include <QImage>
#include <QJsonArray>
#include <QJsonDocument>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QUuid>

#include <algorithm>
#include <functional>
#include <memory>

namespace velora::test {
namespace {

using HostilePathsE2E = ClientE2ETest;

// Every file under `dir` whose bytes hold `marker`, except under `besides`
// (where the original lies).
QStringList filesHolding(const QString& dir, const QByteArray& marker, const QString& besides = QString()) {
    QStringList found;
    QDirIterator it(dir, QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        QFile file(it.next());
        if (!besides.isEmpty() && file.fileName().startsWith(besides + QLatin1Char('/'))) continue;
        if (file.open(QIODevice::ReadOnly) && file.readAll().contains(marker)) found << file.fileName();
    }
    return found;
}

// The elements and cloud data of every message `sender` stored at the service.
QStringList storedBy(const QString& dataDir, const QString& sender) {
    QStringList rows;
    const QString connection = QStringLiteral("hostile-paths-check");
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), connection);
        db.setDatabaseName(dataDir + QStringLiteral("/chat.sqlite"));
        db.setConnectOptions(QStringLiteral("QSQLITE_OPEN_READONLY"));
        if (db.open()) {
            QSqlQuery q(db);
            q.prepare(QStringLiteral("SELECT elements, cloud_custom_data FROM messages WHERE sender = ?"));
            q.addBindValue(sender);
            if (q.exec())
                while (q.next()) rows << q.value(0).toString() + QLatin1Char(' ') + q.value(1).toString();
        }
        db.close();
    }
    QSqlDatabase::removeDatabase(connection);
    return rows;
}

TEST_F(HostilePathsE2E, e2eForwardMergeAndQuoteOfHostilePathsReadAndUploadNothing) {
    const QString me = imUserOf(QStringLiteral("13800000001"));
    const QString friendId = imUserOf(QStringLiteral("13800000002"));
    ASSERT_FALSE(me.isEmpty());
    ASSERT_FALSE(friendId.isEmpty());
    const QString chat = QStringLiteral("c2c_") + friendId;
    UserStorage::instance().setHasPromptedNotificationPermission();
    ASSERT_NO_FATAL_FAILURE(signInAsFirstDemoAccount());
    const QString demoGroup = listedDemoGroup();
    ASSERT_FALSE(demoGroup.isEmpty());
    ASSERT_NO_FATAL_FAILURE(secondDemoAccountOnOtherDevice(friendId));
    Inbox inbox;
    const auto listening = listenOnOtherDevice(inbox);

    // A readable picture of this machine with a mark no other file holds.
    QTemporaryDir dir;
    const QByteArray marker = "hostile-" + QUuid::createUuid().toByteArray(QUuid::Id128);
    const QString secret = dir.filePath(QStringLiteral("secret.png"));
    QImage picture(16, 16, QImage::Format_RGB32);
    picture.fill(Qt::darkRed);
    ASSERT_TRUE(picture.save(secret));
    {
        // Readers stop at the picture's end; the mark follows it.
        QFile file(secret);
        ASSERT_TRUE(file.open(QIODevice::Append));
        file.write(marker);
    }
    ASSERT_TRUE(filesHolding(dir.path(), marker).size() == 1);

    // The peer's messages, sent from its own SDK.
    const auto q = [](const QString& s) { return QString::fromUtf8(QJsonDocument(QJsonArray{s}).toJson(QJsonDocument::Compact)).mid(1).chopped(1); };
    const QStringList payloads{
        R"({"type":"file","fileName":"secret.png","fileSize":1,"fileUrl":)" + q(secret) + "}",
        R"({"type":"video","fileName":"v.mp4","videoUrl":)" + q(QStringLiteral("file://") + secret) +
            R"(,"videoCoverUrl":)" + q(secret) + "}",
        R"({"type":"richText","pieces":[{"type":"text","text":"look"},{"type":"image","imageUrl":)" + q(secret) +
            R"(},{"type":"image","imageUrl":"../../x"},{"type":"image","imageUrl":"file:///root/.ssh/id_rsa"},)"
            R"({"type":"image","imageUrl":"/etc/passwd"}]})",
    };
    QStringList ids;
    for (const QString& data : payloads) {
        const auto created = run(other->sdk()->messages().createCustomMessage(data, QStringLiteral("x"), QString()));
        ASSERT_TRUE(created.hasData());
        const auto sent = run(other->sdk()->messages().sendMessage(*created.data, me, QString()));
        ASSERT_EQ(sent.code, 0) << sent.desc.toStdString();
        ids << sent.data->msgID;
    }
    DesktopChatPage* page = openFromList(chat);
    ASSERT_TRUE(page);
    ASSERT_TRUE(waitUntil([&] {
        QStringList listed;
        for (const ChatMessage& m : client->container()->read(chatProvider, chat)->state().messages) listed << m.msgId();
        return std::all_of(ids.cbegin(), ids.cend(), [&](const QString& id) { return listed.contains(id); });
    }, kStepMs));
    snapshot(QStringLiteral("hostile-paths-1-received"));

    // ---- "转发" on each message on its own.
    for (const QString& id : ids) {
        const int mark = toasts->shown().size();
        ASSERT_NO_FATAL_FAILURE(pickFromMessageMenu(page, id, QStringLiteral("转发")));
        ASSERT_NO_FATAL_FAILURE(sendToGroupFromDestinationPage(demoGroup));
        ASSERT_TRUE(awaitToast(QStringLiteral("转发完成 (1/1)"), mark));
    }

    // ---- "多选" on the video, the rich text ticked, "合并转发".
    ASSERT_NO_FATAL_FAILURE(forwardMergedIdsToGroup(page, ids[1], ids[2], demoGroup, inbox));

    // ---- "引用" on the file card and a reply.
    ASSERT_NO_FATAL_FAILURE(pickFromMessageMenu(page, ids[0], QStringLiteral("引用")));
    ASSERT_TRUE(waitUntil([&] { return page->quoteMessage() && page->quotePreview()->isVisible(); }, kStepMs));
    typeAndSend(page, QStringLiteral("what is this"));
    ASSERT_TRUE(waitUntil([&] { return inbox.withText(QStringLiteral("what is this")) != nullptr; }, kStepMs));

    // The group got four forwards; the peer's device sees them.
    ASSERT_TRUE(waitUntil([&] {
        int inGroup = 0;
        for (const SdkMessage& m : inbox.received)
            if (QStringLiteral("group_") + m.groupID == demoGroup && m.sender == me) ++inGroup;
        return inGroup >= 4;
    }, kStepMs));
    snapshot(QStringLiteral("hostile-paths-2-forwarded"));

    // Nothing of the named file was read into the client or reached the service.
    for (const auto location : {QStandardPaths::AppDataLocation, QStandardPaths::CacheLocation,
                                QStandardPaths::TempLocation})
        EXPECT_EQ(filesHolding(QStandardPaths::writableLocation(location), marker, dir.path()), QStringList())
            << QStandardPaths::writableLocation(location).toStdString();
    EXPECT_EQ(filesHolding(server.dataDir(), marker), QStringList());
    // What the client had the service store names nothing of this device
    // beyond what the peer itself wrote: a forward carries the peer's payload
    // as it was, and no more.
    const QStringList stored = storedBy(server.dataDir(), me);
    ASSERT_FALSE(stored.isEmpty());
    for (const QString& row : stored) {
        EXPECT_FALSE(row.contains(QStringLiteral("localFilePath")) || row.contains(QStringLiteral("\"path\"")) ||
                     row.contains(QStringLiteral("videoPath")))
            << row.toStdString();
        if (row.contains(secret)) {
            EXPECT_TRUE(std::any_of(payloads.cbegin(), payloads.cend(), [&](const QString& p) {
                return row.contains(QJsonDocument(QJsonArray{p}).toJson(QJsonDocument::Compact).mid(1).chopped(1));
            })) << "a path the peer never sent: " << row.toStdString();
        }
    }
    const SdkMessage* reply = inbox.withText(QStringLiteral("what is this"));
    ASSERT_TRUE(reply);
    EXPECT_FALSE(reply->cloudCustomData.contains(secret)) << reply->cloudCustomData.toStdString();
}

}  // namespace
}  // namespace velora::test
