// A chat holding a video downloaded earlier opens once the client starts
// again: two chats that fit one screen, one with the video alone and one with
// two texts before it. Each video's cover is clicked so that it downloads,
// the client quits and starts again, and a click on each chat's row opens it
// with its video shown as downloaded. A video sent from here shows as there
// at once, kept once in the media cache, and plays from that copy.
#include "e2e_fixture.h"
#include "../shell/image_server.h"
#include "media_cache_names.h"

#include "domain/chat/payload_json.h"
#include "features/chat/presentation/pages/media_preview/desktop_media_preview_page.h"
#include "features/chat/presentation/widgets/preview_views/video_preview_widget.h"
#include "features/chat/presentation/widgets/shared_widgets/bubble_content/video_message.h"
#include "platform/chat_sdk/sdk_codes.h"
#include "shared/media/media_storage_service.h"

#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QPointer>
#include <QTemporaryDir>

namespace velora::test {
namespace {

class DownloadedVideoE2E : public ClientE2ETest {
protected:
    // `sender` sends `receiver` a video as the client sends one: a custom
    // message with a video payload, the video at `url`; its id.
    QString sendVideo(const QString& sender, const QString& receiver, const QString& url) {
        const QJsonObject payload{{QStringLiteral("type"), QStringLiteral("video")},
                                  {QStringLiteral("fileName"), QStringLiteral("v.mp4")},
                                  {QStringLiteral("fileSize"), 4096},
                                  {QStringLiteral("videoUrl"), url},
                                  {QStringLiteral("videoCoverUrl"), QString()}};
        const QJsonObject element{
            {QStringLiteral("data"), QString::fromUtf8(QJsonDocument(payload).toJson(QJsonDocument::Compact))},
            {QStringLiteral("desc"), QStringLiteral("[视频]")},
            {QStringLiteral("extension"), QString()}};
        const Answer sent = control(QStringLiteral("/messages"), {{QStringLiteral("sender"), sender},
                                                                  {QStringLiteral("receiver"), receiver},
                                                                  {QStringLiteral("elemType"), SDK_ELEM_TYPE_CUSTOM},
                                                                  {QStringLiteral("element"), element}});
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
    ImageServer media;
    media.answer(QStringLiteral("/v.mp4"), {200, QByteArray(4096, 'v'), "video/mp4"});
    QList<Chat> chats{{seedAccount(QStringLiteral("13900000061")), 0, {}, {}},
                      {seedAccount(QStringLiteral("13900000062")), 2, {}, {}}};
    ASSERT_NO_FATAL_FAILURE(signInAsFirstDemoAccount());
    for (Chat& c : chats) {
        ASSERT_FALSE(c.sender.isEmpty());
        for (int i = 0; i < c.texts; ++i)
            ASSERT_NO_FATAL_FAILURE(sendTextThroughControl(c.sender, me, QStringLiteral("before the video %1").arg(i)));
        c.video = sendVideo(c.sender, me, media.url(QStringLiteral("/v.mp4")));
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

// A video dropped in the bar and sent: once its message names the uploaded
// video, the bubble shows the play mark without a download, the media cache
// keeps one copy of it, and a click plays that copy.
TEST_F(DownloadedVideoE2E, e2eAVideoSentFromHereShowsThePlayMarkAtOnceAndIsKeptOnce) {
    const DemoChat demo = demoChat();
    UserStorage::instance().setHasPromptedNotificationPermission();
    MainAppWindow::installSecondaryWindowChannels();
    ASSERT_NO_FATAL_FAILURE(signInAsFirstDemoAccount());
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QByteArray bytes(76118, 'v');
    const QString clip = dir.filePath(QStringLiteral("clip.mp4"));
    {
        QFile file(clip);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(bytes);
    }

    DesktopChatPage* page = openFromList(demo.chat);
    ASSERT_TRUE(page);
    dropFiles(page->messageArea(), {clip});
    ASSERT_TRUE(waitUntil([&] { return page->droppedFiles().size() == 1 && !page->inputBar()->isSending(); }, kStepMs));
    pressKey(page, Qt::Key_Return);

    // ---- Sent: its message names the uploaded video.
    ChatNotifier* chat = client->container()->read(chatProvider, demo.chat);
    QString id;
    ASSERT_TRUE(waitUntil([&] {
        for (const ChatMessage& m : chat->state().messages) {
            const std::optional<QJsonObject> payload =
                m.customData() ? customPayload(*m.customData()) : std::optional<QJsonObject>();
            if (m.isSelf() && payload && payload->value(QStringLiteral("type")) == QStringLiteral("video") &&
                !m.videoUrl().value_or(QString()).isEmpty() && m.status() == MessageStatus::sent)
                id = m.msgId();
        }
        return !id.isEmpty();
    }, kStepMs));

    // ---- Its bubble, once it shows that message: the play mark at once, one copy in the cache.
    MessageBubble* bubble = nullptr;
    ASSERT_TRUE(waitUntil([&] {
        return (bubble = bubbleOf(page, id)) && !bubble->message().videoUrl().value_or(QString()).isEmpty();
    }, kStepMs));
    VideoMessage* video = bubble->findChild<VideoMessage*>();
    ASSERT_TRUE(video);
    EXPECT_EQ(video->overlay(), VideoOverlay::PlayMark);
    ASSERT_TRUE(video->localVideoPath());
    EXPECT_EQ(cachedFiles(QStringLiteral("videos")), QStringList{*video->localVideoPath()});

    // ---- A click plays that copy; the cache still keeps one.
    clickThroughWindow(video);
    DesktopMediaPreviewPage* preview = nullptr;
    ASSERT_TRUE(waitUntil([&] {
        Engine* engine = secondaryWindow(WindowType::mediaPreview);
        preview = engine && engine->window() ? engine->window()->findChild<DesktopMediaPreviewPage*>() : nullptr;
        return preview && preview->isVisible() && preview->videoView();
    }, kStepMs));
    EXPECT_EQ(preview->videoView()->source(), QUrl::fromLocalFile(*video->localVideoPath()));
    QFile copy(*video->localVideoPath());
    ASSERT_TRUE(copy.open(QIODevice::ReadOnly));
    EXPECT_EQ(copy.readAll(), bytes);
    EXPECT_EQ(cachedFiles(QStringLiteral("videos")).size(), 1);
}

}  // namespace
}  // namespace velora::test
