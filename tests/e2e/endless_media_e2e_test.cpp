// A friend's media at addresses that never stop sending, or that announce
// far more than a picture may weigh: the covers of two video messages in a
// chat that is only opened, and a rich text's picture that a click opens in
// the preview. Each download of the media cache writes no more than a
// picture's bound, leaves no file behind, and the cover, the bubble's picture
// and the preview show as failed.
#include "e2e_fixture.h"
#include "hostile_media_server.h"

#include "core/storage/user_storage.h"
#include "features/chat/presentation/pages/media_preview/desktop_media_preview_page.h"
#include "features/chat/presentation/widgets/preview_views/image_preview_widget.h"
#include "features/chat/presentation/widgets/shared_widgets/bubble_content/rich_text_content.h"
#include "features/chat/presentation/widgets/shared_widgets/bubble_content/video_message.h"
#include "host/main_app_window.h"
#include "shared/media/media_limits.h"
#include "shared/media/media_storage_service.h"
#include "shared/services/desktop_window_manager.h"
#include "shared/widgets/cached_network_image.h"

#include <QDir>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

namespace velora::test {
namespace {

class EndlessMediaE2E : public ClientE2ETest {
protected:
    // The friend sends the custom message `payload` to me; its id and time.
    std::pair<QString, qint64> friendSends(const QJsonObject& payload) {
        const QString data = QString::fromUtf8(QJsonDocument(payload).toJson(QJsonDocument::Compact));
        const auto created = run(other->sdk()->messages().createCustomMessage(data, QStringLiteral("x"), QString()));
        EXPECT_TRUE(created.hasData());
        if (!created.hasData()) return {};
        const auto sent = run(other->sdk()->messages().sendMessage(*created.data, demo.me, QString()));
        EXPECT_EQ(sent.code, 0) << sent.desc.toStdString();
        if (!sent.hasData()) return {};
        return {sent.data->msgID, sent.data->timestamp};
    }

    static QJsonObject video(const QString& cover, const QString& url) {
        return {{QStringLiteral("type"), QStringLiteral("video")}, {QStringLiteral("fileName"), QStringLiteral("v.mp4")},
                {QStringLiteral("fileSize"), 4096},             {QStringLiteral("videoUrl"), url},
                {QStringLiteral("videoCoverUrl"), cover}};
    }

    static QJsonObject richTextPicture(const QString& url) {
        return {{QStringLiteral("type"), QStringLiteral("richText")},
                {QStringLiteral("pieces"), QJsonArray{QJsonObject{{QStringLiteral("type"), QStringLiteral("image")},
                                                                  {QStringLiteral("imageUrl"), url},
                                                                  {QStringLiteral("imageWidth"), 64},
                                                                  {QStringLiteral("imageHeight"), 64}}}}};
    }

    // Files (finished or being written) of the media cache's `category` for
    // the day of `timestamp` whose names begin with `msgID`.
    static QStringList cached(const QString& category, const QString& msgID, qint64 timestamp) {
        const QDir day(*MediaStorageService::getStorageDir() + QLatin1Char('/') + category + QLatin1Char('/') +
                       MediaStorageService::timestampToDate(timestamp));
        return day.entryList({msgID + QLatin1Char('*')}, QDir::Files | QDir::Hidden);
    }

    DemoChat demo;
};

TEST_F(EndlessMediaE2E, e2eCoversAndAPreviewedPictureFromEndlessAddressesWriteNoMoreThanAPictureAndShowFailed) {
    demo = demoChat();
    ASSERT_FALSE(demo.me.isEmpty());
    UserStorage::instance().setHasPromptedNotificationPermission();
    MainAppWindow::installSecondaryWindowChannels();
    ASSERT_NO_FATAL_FAILURE(signInAsFirstDemoAccount());
    ASSERT_NO_FATAL_FAILURE(secondDemoAccountOnOtherDevice(demo.friendId));

    // Each connection sends at most three pictures' worth, for a client without a bound.
    constexpr qint64 kCap = 3 * kMaxPictureBytes;
    EndlessMediaServer endless(kCap);
    EndlessMediaServer announcing(kCap, 1'500'000'000);
    DownloadWriteMeter meter;
    const auto [endlessVideo, endlessAt] =
        friendSends(video(endless.url(QStringLiteral("/cover.jpg")), endless.url(QStringLiteral("/v.mp4"))));
    const auto [announcingVideo, announcingAt] =
        friendSends(video(announcing.url(QStringLiteral("/cover.jpg")), announcing.url(QStringLiteral("/v.mp4"))));
    const auto [endlessPicture, endlessPictureAt] = friendSends(richTextPicture(endless.url(QStringLiteral("/p.jpg"))));
    const auto [announcingPicture, announcingPictureAt] =
        friendSends(richTextPicture(announcing.url(QStringLiteral("/p.jpg"))));
    ASSERT_FALSE(endlessVideo.isEmpty() || announcingVideo.isEmpty() || endlessPicture.isEmpty() ||
                 announcingPicture.isEmpty());

    // ---- The chat is only opened: each cover is fetched once, stopped at the bound and shown as failed.
    DesktopChatPage* page = openFromList(demo.chat);
    ASSERT_TRUE(page);
    // A message's media: its id, its time and the most its download may write.
    struct Bounded {
        QString id;
        qint64 at;
        qint64 mostWritten;
    };
    const Bounded covers[] = {{endlessVideo, endlessAt, kMaxPictureBytes}, {announcingVideo, announcingAt, 0}};
    for (const auto& cover : covers) {
        SCOPED_TRACE(cover.id.toStdString());
        std::string seen;
        const bool failed = waitUntil([&] {
            MessageBubble* bubble = bubbleOf(page, cover.id);
            auto* videoView = bubble ? bubble->findChild<VideoMessage*>() : nullptr;
            auto* thumbnail = videoView ? videoView->findChild<CachedNetworkImage*>() : nullptr;
            const QStringList files = cached(QStringLiteral("thumbnails"), cover.id, cover.at);
            seen = "cover " + std::to_string(thumbnail ? int(thumbnail->status()) : -1) + ", " +
                   std::to_string(meter.downloads(cover.id)) + " downloads, files " +
                   files.join(QLatin1Char(' ')).toStdString() + ", most written " +
                   std::to_string(meter.mostWritten(cover.id));
            return thumbnail && thumbnail->status() == CachedNetworkImage::Status::Failed &&
                   meter.downloads(cover.id) >= 1 && files.isEmpty();
        }, kStepMs);
        EXPECT_TRUE(failed) << seen;
        EXPECT_LE(meter.mostWritten(cover.id), cover.mostWritten) << seen;
        EXPECT_TRUE(cached(QStringLiteral("thumbnails"), cover.id, cover.at).isEmpty());
    }
    snapshot(QStringLiteral("endless-media-1-covers"));

    // ---- A click on each rich text's refused picture: the preview shows it failed; its copy is bounded too.
    const Bounded pictures[] = {{endlessPicture, endlessPictureAt, kMaxPictureBytes},
                                {announcingPicture, announcingPictureAt, 0}};
    for (const auto& picture : pictures) {
        SCOPED_TRACE(picture.id.toStdString());
        RichTextContent* content = nullptr;
        ASSERT_TRUE(waitUntil([&] {
            MessageBubble* bubble = bubbleOf(page, picture.id);
            content = bubble ? bubble->findChild<RichTextContent*>() : nullptr;
            return content && content->imageShows(0) == RichTextContent::ImageShows::Broken;
        }, kStepMs));
        clickThroughWindow(content, Qt::LeftButton, content->rect().center());
        DesktopMediaPreviewPage* preview = nullptr;
        std::string seen;
        const bool failed = waitUntil([&] {
            Engine* engine = secondaryWindow(WindowType::mediaPreview);
            preview = engine && engine->isVisible() ? engine->window()->findChild<DesktopMediaPreviewPage*>() : nullptr;
            const ImagePreviewWidget* view = preview ? preview->imageView() : nullptr;
            const QStringList files = cached(QStringLiteral("images"), picture.id, picture.at);
            seen = "preview " + std::to_string(view ? int(view->status()) : -1) + ", " +
                   std::to_string(meter.downloads(picture.id)) + " downloads, files " +
                   files.join(QLatin1Char(' ')).toStdString() + ", most written " +
                   std::to_string(meter.mostWritten(picture.id)) + ", requests " + std::to_string(endless.requests()) +
                   "/" + std::to_string(announcing.requests());
            return view && view->status() == ImagePreviewWidget::Status::failed && meter.downloads(picture.id) >= 1 &&
                   files.isEmpty();
        }, kStepMs);
        EXPECT_TRUE(failed) << seen;
        EXPECT_LE(meter.mostWritten(picture.id), picture.mostWritten) << seen;
        ASSERT_TRUE(preview);
        if (picture.id == endlessPicture) snapshot(QStringLiteral("endless-media-2-preview"), preview->window());
        pressKey(preview, Qt::Key_Escape);
        ASSERT_TRUE(waitUntil([&] { return !DesktopWindowManager::instance().isOpen(WindowType::mediaPreview); }, kStepMs));
    }
}

}  // namespace
}  // namespace velora::test
