// A chat holding a video downloaded earlier opens once the client starts
// again: two chats that fit one screen, one with the video alone and one with
// two texts before it. Each video's cover is clicked so that it downloads,
// the client quits and starts again, and a click on each chat's row opens it
// with its video shown as downloaded.
#include "e2e_fixture.h"

#include "features/chat/presentation/widgets/shared_widgets/bubble_content/video_message.h"
#include "platform/chat_sdk/sdk_codes.h"

#include <QJsonObject>
#include <QPointer>

namespace velora::test {
namespace {

class DownloadedVideoE2E : public ClientE2ETest {
protected:
    // `sender` sends `receiver` a video; its id.
    QString sendVideo(const QString& sender, const QString& receiver) {
        const Answer sent = control(QStringLiteral("/messages"),
                                    {{QStringLiteral("sender"), sender},
                                     {QStringLiteral("receiver"), receiver},
                                     {QStringLiteral("elemType"), SDK_ELEM_TYPE_VIDEO},
                                     {QStringLiteral("element"), QJsonObject()},
                                     {QStringLiteral("media"), QString::fromLatin1(QByteArray(4096, 'v').toBase64())},
                                     {QStringLiteral("mediaType"), QStringLiteral("video/mp4")}});
        EXPECT_TRUE(sent.ok()) << sent.msg().toStdString();
        return sent.object().value(QStringLiteral("msgID")).toString();
    }

    // The video view of the message's row, once the row is in view.
    VideoMessage* videoOf(DesktopChatPage* page, const QString& msgID) {
        MessageBubble* bubble = bubbleOf(page, msgID);
        return bubble ? bubble->findChild<VideoMessage*>() : nullptr;
    }
};

TEST_F(DownloadedVideoE2E, e2eAChatWithAVideoDownloadedBeforeARestartOpensAndShowsItDownloaded) {
    UserStorage::instance().setHasPromptedNotificationPermission();
    const QString me = imUserOf(QStringLiteral("13800000001"));
    ASSERT_FALSE(me.isEmpty());
    struct Chat {
        QString sender;
        int texts = 0;
        QString conversation;
        QString video;
    };
    QList<Chat> chats{{seedAccount(QStringLiteral("13900000061")), 0, {}, {}},
                      {seedAccount(QStringLiteral("13900000062")), 2, {}, {}}};
    ASSERT_NO_FATAL_FAILURE(signInAsFirstDemoAccount());
    for (Chat& c : chats) {
        ASSERT_FALSE(c.sender.isEmpty());
        for (int i = 0; i < c.texts; ++i)
            ASSERT_NO_FATAL_FAILURE(sendTextThroughControl(c.sender, me, QStringLiteral("before the video %1").arg(i)));
        c.video = sendVideo(c.sender, me);
        ASSERT_FALSE(c.video.isEmpty());
        c.conversation = QStringLiteral("c2c_") + c.sender;
    }

    // ---- Each chat opened from its row, its video's cover clicked: the video downloads.
    for (const Chat& c : chats) {
        SCOPED_TRACE(c.texts);
        DesktopChatPage* page = openFromList(c.conversation);
        ASSERT_TRUE(page);
        QPointer<VideoMessage> video = videoOf(page, c.video);
        ASSERT_TRUE(video);
        ASSERT_EQ(video->overlay(), VideoOverlay::DownloadMark);
        clickThroughWindow(video);
        ASSERT_TRUE(waitUntil([&] { return (video = videoOf(page, c.video)) && video->isDownloaded(); }, kStepMs))
            << "the video never downloaded";
        EXPECT_EQ(video->overlay(), VideoOverlay::PlayMark);
    }

    // ---- The client quits and starts again.
    ASSERT_NO_FATAL_FAILURE(restartClient());

    // ---- Each chat opens with every message listed and its video shown downloaded.
    for (const Chat& c : chats) {
        SCOPED_TRACE(c.texts);
        DesktopChatPage* page = openFromList(c.conversation);
        ASSERT_TRUE(page);
        ChatNotifier* chat = client->container()->read(chatProvider, c.conversation);
        ASSERT_TRUE(waitUntil([&] { return chat->state().messages.size() == c.texts + 1; }, kStepMs))
            << chat->state().messages.size() << " messages listed";
        VideoMessage* video = videoOf(page, c.video);
        ASSERT_TRUE(video);
        EXPECT_TRUE(video->isDownloaded());
        EXPECT_EQ(video->overlay(), VideoOverlay::PlayMark);
        // The chat's rows are those of its messages and nothing else.
        EXPECT_EQ(page->messageList()->model()->rowCount(), c.texts + 1);
        EXPECT_TRUE(waitUntil([&] { return chat->state().downloadedVideoPaths.contains(c.video); }, kStepMs));
    }
}

}  // namespace
}  // namespace velora::test
