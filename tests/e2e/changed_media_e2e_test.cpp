// A friend changes a file message and a video message after they were shown:
// the file, downloaded by a click, now points at another address and name,
// and the video at another cover. The card reads 未下载 and a click on it asks
// to receive the new file instead of offering the old download, and the
// video shows its new cover; so also after the client started again. A video
// downloaded and then pointed at another one is fetched anew and played as it
// is now; 复制, offered for it while its download is the one it shows, copies
// that; changed while the client was closed, its old copy goes once its chat
// loads. And 复制 of a changed file copies the new file, which its card then
// shows as downloaded.
#include "e2e_fixture.h"
#include "../shell/image_server.h"
#include "media_cache_names.h"

#include "features/chat/presentation/pages/media_preview/desktop_media_preview_page.h"
#include "features/chat/presentation/utils/clipboard_markers.h"
#include "features/chat/presentation/widgets/preview_views/video_preview_widget.h"
#include "features/chat/presentation/widgets/shared_widgets/bubble_content/file_message.h"
#include "features/chat/presentation/widgets/shared_widgets/bubble_content/video_message.h"
#include "shared/media/media_storage_service.h"
#include "shared/services/desktop_window_manager.h"
#include "shared/utils/dialog_util.h"
#include "shared/widgets/cached_network_image.h"

#include <QClipboard>
#include <QFile>
#include <QGuiApplication>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLabel>

namespace velora::test {
namespace {

class ChangedMediaE2E : public ClientE2ETest {
protected:
    // Each test starts signed in beside the friend's device.
    void SetUp() override {
        ClientE2ETest::SetUp();
        if (HasFatalFailure()) return;
        demo = signInBesideTheFriendsDevice();
        ASSERT_FALSE(HasFatalFailure());
        ASSERT_FALSE(demo.me.isEmpty());
    }

    // The friend sends the custom message `payload` to me; its id.
    QString friendSends(const QJsonObject& payload) {
        const auto created = run(other->sdk()->messages().createCustomMessage(json(payload), QStringLiteral("x"), QString()));
        EXPECT_TRUE(created.hasData());
        if (!created.hasData()) return {};
        const auto sent = run(other->sdk()->messages().sendMessage(*created.data, demo.me, QString()));
        EXPECT_EQ(sent.code, 0) << sent.desc.toStdString();
        return sent.hasData() ? sent.data->msgID : QString();
    }

    // The friend changes its message `msgID` to `payload`.
    void friendChanges(const QString& msgID, const QJsonObject& payload) {
        const auto found = run(other->sdk()->messages().findMessages({msgID}));
        ASSERT_TRUE(found.hasData() && found.data->size() == 1);
        SdkMessage changed = found.data->first();
        ASSERT_TRUE(changed.customElem);
        changed.customElem->data = json(payload);
        ASSERT_EQ(run(other->sdk()->messages().modifyMessage(changed)).code, 0);
    }

    static QString json(const QJsonObject& payload) {
        return QString::fromUtf8(QJsonDocument(payload).toJson(QJsonDocument::Compact));
    }

    static QJsonObject file(const QString& name, const QString& url, qint64 size) {
        return {{QStringLiteral("type"), QStringLiteral("file")}, {QStringLiteral("fileName"), name},
                {QStringLiteral("fileSize"), size},              {QStringLiteral("fileUrl"), url}};
    }

    // A video as the client sends it: a custom message with a video payload.
    static QJsonObject video(const QString& cover, const QString& url, qint64 size = 64) {
        return {{QStringLiteral("type"), QStringLiteral("video")}, {QStringLiteral("fileName"), QStringLiteral("v.mp4")},
                {QStringLiteral("fileSize"), size},             {QStringLiteral("videoUrl"), url},
                {QStringLiteral("videoCoverUrl"), cover}};
    }

    // Two videos and their covers: /v1.mp4 holds `first`, /v2.mp4 `second`;
    // /red.png and /blue.png.
    static void serveTwoVideos(ImageServer& media, const QByteArray& first, const QByteArray& second) {
        media.answer(QStringLiteral("/v1.mp4"), {200, first, "video/mp4"});
        media.answer(QStringLiteral("/v2.mp4"), {200, second, "video/mp4"});
        media.answer(QStringLiteral("/red.png"), {200, ImageServer::png(QSize(80, 60), Qt::red)});
        media.answer(QStringLiteral("/blue.png"), {200, ImageServer::png(QSize(80, 60), Qt::blue)});
    }

    // The friend's video of /v1.mp4 with the red cover, in the chat opened
    // from the list and downloaded there with a click: its id, the page, and
    // the copy the click kept (empty when something failed).
    struct DownloadedVideo {
        QString id;
        DesktopChatPage* page = nullptr;
        QString copy;
    };
    DownloadedVideo downloadWithAClick(ImageServer& media) {
        DownloadedVideo d;
        d.id = friendSends(video(media.url(QStringLiteral("/red.png")), media.url(QStringLiteral("/v1.mp4")), 8192));
        if (d.id.isEmpty() || !(d.page = openFromList(demo.chat))) return d;
        VideoMessage* view = nullptr;
        const auto shows = [&](VideoOverlay overlay) {
            return waitUntil([&] { return (view = videoOf(d.page, d.id)) && view->overlay() == overlay; }, kStepMs);
        };
        if (!shows(VideoOverlay::DownloadMark)) return d;
        clickThroughWindow(view);
        if (shows(VideoOverlay::PlayMark) && view->localVideoPath()) d.copy = *view->localVideoPath();
        return d;
    }

    VideoMessage* videoOf(DesktopChatPage* page, const QString& msgID) {
        MessageBubble* bubble = bubbleOf(page, msgID);
        return bubble ? bubble->findChild<VideoMessage*>() : nullptr;
    }

    static QByteArray bytesOf(const QString& path) {
        QFile file(path);
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }

    // The entries of the message's menu, opened by a right click and closed with Escape.
    QStringList menuOf(DesktopChatPage* page, const QString& msgID) {
        MessageBubble* bubble = bubbleOf(page, msgID);
        if (!bubble) return {};
        clickThroughWindow(bubble->bubbleContent(), Qt::RightButton);
        QStringList offered;
        EXPECT_TRUE(waitUntil([&] { return !(offered = shownMenuEntries()).isEmpty(); }, kStepMs));
        pressKey(page, Qt::Key_Escape);
        EXPECT_TRUE(waitUntil([&] { return shownMenuEntries().isEmpty(); }, kStepMs));
        return offered;
    }

    // 复制 from the message's menu: the file the clipboard's marker names.
    QString copyFromMenu(DesktopChatPage* page, const QString& msgID) {
        const int mark = toasts->shown().size();
        pickFromMessageMenu(page, msgID, QStringLiteral("复制"));
        if (!awaitToast(QStringLiteral("已复制"), mark)) return {};
        const auto marker = ClipboardMarkers::decodeFile(QGuiApplication::clipboard()->text());
        return marker ? marker->path : QString();
    }

    static DesktopMediaPreviewPage* openPreviewPage() {
        Engine* engine = secondaryWindow(WindowType::mediaPreview);
        auto* page = engine && engine->window() ? engine->window()->findChild<DesktopMediaPreviewPage*>() : nullptr;
        return page && page->isVisible() ? page : nullptr;
    }

    FileMessageWidget* cardOf(DesktopChatPage* page, const QString& msgID) {
        MessageBubble* bubble = bubbleOf(page, msgID);
        return bubble ? bubble->findChild<FileMessageWidget*>() : nullptr;
    }

    // The colour in the middle of the video's cover as shown, if one is.
    std::optional<QColor> coverShown(DesktopChatPage* page, const QString& msgID) {
        MessageBubble* bubble = bubbleOf(page, msgID);
        auto* view = bubble ? bubble->findChild<VideoMessage*>() : nullptr;
        auto* cover = view ? view->findChild<CachedNetworkImage*>() : nullptr;
        if (!cover || !cover->isVisible() || cover->status() != CachedNetworkImage::Status::Loaded) return std::nullopt;
        const QImage& image = cover->image();
        return image.pixelColor(image.width() / 2, image.height() / 2);
    }

    static QString dialogText(ConfirmDialog* dialog) {
        QStringList texts;
        for (const QLabel* label : dialog->findChildren<QLabel*>()) texts << label->text();
        return texts.join(QLatin1Char('|'));
    }

    DemoChat demo;
};

TEST_F(ChangedMediaE2E, e2eAChangedFileIsNotOfferedFromTheOldDownloadAndAChangedVideoShowsItsNewCover) {
    ImageServer media;
    const QByteArray oldBytes(3000, 'o');
    media.answer(QStringLiteral("/contract.avi"), {200, oldBytes});
    media.answer(QStringLiteral("/contract-v2.avi"), {200, QByteArray(5000, 'n')});
    media.answer(QStringLiteral("/red.png"), {200, ImageServer::png(QSize(80, 60), Qt::red)});
    media.answer(QStringLiteral("/blue.png"), {200, ImageServer::png(QSize(80, 60), Qt::blue)});
    const QString fileID =
        friendSends(file(QStringLiteral("contract.avi"), media.url(QStringLiteral("/contract.avi")), oldBytes.size()));
    const QString videoID =
        friendSends(video(media.url(QStringLiteral("/red.png")), media.url(QStringLiteral("/v.mp4"))));
    ASSERT_FALSE(fileID.isEmpty() || videoID.isEmpty());

    DesktopChatPage* page = openFromList(demo.chat);
    ASSERT_TRUE(page);
    // The folder the download opens is recorded, not shown on the machine running the test.
    QStringList opened;
    const auto recordOpens = [&](FileMessageWidget* card) {
        card->setFolderOpener([&opened](const QUrl& url) {
            opened << url.toLocalFile();
            return true;
        });
    };

    // ---- The file is received by a click: its card reads 已下载.
    FileMessageWidget* card = nullptr;
    ASSERT_TRUE(waitUntil([&] { return (card = cardOf(page, fileID)) && card->isVisible(); }, kStepMs));
    recordOpens(card);
    EXPECT_EQ(card->cardStatus().text, QStringLiteral("未下载"));
    clickThroughWindow(card, Qt::LeftButton, card->rect().center());
    ConfirmDialog* dialog = nullptr;
    ASSERT_TRUE(waitUntil([&] { return (dialog = DialogUtil::openDialog(page)) != nullptr; }, kStepMs));
    EXPECT_TRUE(dialogText(dialog).contains(QStringLiteral("接收文件")));
    clickOn(dialog->confirmButton());
    ASSERT_TRUE(waitUntil([&] { return (card = cardOf(page, fileID)) && card->cardStatus().text == QStringLiteral("已下载"); },
                          kStepMs));
    const std::optional<QString> oldDownload = card->effectiveLocalPath();
    ASSERT_TRUE(oldDownload);
    ASSERT_TRUE(waitUntil([&] { return coverShown(page, videoID) == QColor(Qt::red); }, kStepMs));
    ASSERT_TRUE(waitUntil([&] { return !DialogUtil::openDialog(page); }, kStepMs));

    // ---- The friend points the file at another address and name, and the video at another cover.
    ASSERT_NO_FATAL_FAILURE(friendChanges(
        fileID, file(QStringLiteral("contract-v2.avi"), media.url(QStringLiteral("/contract-v2.avi")), 5000)));
    ASSERT_NO_FATAL_FAILURE(friendChanges(videoID, video(media.url(QStringLiteral("/blue.png")), media.url(QStringLiteral("/v.mp4")))));

    const auto expectChangedShown = [&](const char* when) {
        SCOPED_TRACE(when);
        std::string seen;
        const bool changed = waitUntil([&] {
            card = cardOf(page, fileID);
            if (!card) return false;
            seen = card->displayName().toStdString() + " " + card->cardStatus().text.toStdString();
            return card->displayName() == QStringLiteral("contract-v2.avi") &&
                   card->cardStatus().text == QStringLiteral("未下载");
        }, kStepMs);
        ASSERT_TRUE(changed) << seen;
        EXPECT_NE(card->effectiveLocalPath(), oldDownload);
        EXPECT_TRUE(waitUntil([&] { return coverShown(page, videoID) == QColor(Qt::blue); }, kStepMs));

        // A click asks to receive the new file; it does not offer the old download.
        recordOpens(card);
        const qsizetype openedBefore = opened.size();
        clickThroughWindow(card, Qt::LeftButton, card->rect().center());
        ASSERT_TRUE(waitUntil([&] { return (dialog = DialogUtil::openDialog(page)) != nullptr; }, kStepMs));
        EXPECT_TRUE(dialogText(dialog).contains(QStringLiteral("接收文件"))) << dialogText(dialog).toStdString();
        EXPECT_FALSE(dialogText(dialog).contains(QStringLiteral("已下载"))) << dialogText(dialog).toStdString();
        clickOn(dialog->cancelButton());
        ASSERT_TRUE(waitUntil([&] { return !DialogUtil::openDialog(page); }, kStepMs));
        EXPECT_EQ(opened.size(), openedBefore);
    };
    ASSERT_NO_FATAL_FAILURE(expectChangedShown("changed while shown"));
    snapshot(QStringLiteral("changed-media-1-changed"));

    // ---- The client started again: the same.
    ASSERT_NO_FATAL_FAILURE(restartClient());
    page = openFromList(demo.chat);
    ASSERT_TRUE(page);
    ASSERT_NO_FATAL_FAILURE(expectChangedShown("after a restart"));
}

// A video as the client receives it, downloaded with a click, then pointed
// by its sender at another video and cover: the bubble shows the new cover
// with the download mark, a click fetches the new video and the preview plays
// it; the file of the old address goes. Pointed at an address that answers
// 404, it still offers the download, also after the client started again.
TEST_F(ChangedMediaE2E, e2eAChangedVideoIsFetchedFromItsNewAddressAndThePreviewPlaysTheNewOne) {
    ImageServer media;
    const QByteArray before(3000, '1');
    const QByteArray after(4000, '2');
    serveTwoVideos(media, before, after);

    // ---- Downloaded with a click.
    const DownloadedVideo downloaded = downloadWithAClick(media);
    ASSERT_FALSE(downloaded.copy.isEmpty());
    const QString videoID = downloaded.id;
    DesktopChatPage* page = downloaded.page;
    const QString oldDownload = downloaded.copy;
    EXPECT_EQ(bytesOf(oldDownload), before);
    EXPECT_EQ(copyFromMenu(page, videoID), oldDownload);
    VideoMessage* view = nullptr;
    const auto shows = [&](VideoOverlay overlay) {
        return waitUntil([&] { return (view = videoOf(page, videoID)) && view->overlay() == overlay; }, kStepMs);
    };

    // ---- The friend points it at another video and cover: the new cover, with the download mark.
    ASSERT_NO_FATAL_FAILURE(friendChanges(
        videoID, video(media.url(QStringLiteral("/blue.png")), media.url(QStringLiteral("/v2.mp4")), 8192)));
    ASSERT_TRUE(waitUntil([&] { return coverShown(page, videoID) == QColor(Qt::blue); }, kStepMs));
    ASSERT_TRUE(shows(VideoOverlay::DownloadMark)) << "shown as " << (view ? int(view->overlay()) : -1);
    EXPECT_EQ(media.count(QStringLiteral("/v2.mp4")), 0);
    // The file of the old address is let go, and 复制 no longer offers it.
    EXPECT_TRUE(waitUntil([&] { return !QFileInfo::exists(oldDownload); }, kStepMs));
    const QStringList offered = menuOf(page, videoID);
    EXPECT_TRUE(offered.contains(QStringLiteral("转发")) && !offered.contains(QStringLiteral("复制")))
        << offered.join(u',').toStdString();

    // ---- A click fetches the new video; another opens the preview, which plays it.
    clickThroughWindow(view);
    ASSERT_TRUE(shows(VideoOverlay::PlayMark));
    EXPECT_GE(media.count(QStringLiteral("/v2.mp4")), 1);
    EXPECT_EQ(bytesOf(copyFromMenu(page, videoID)), after);
    clickThroughWindow(view);
    DesktopMediaPreviewPage* preview = nullptr;
    ASSERT_TRUE(waitUntil([&] { return (preview = openPreviewPage()) && preview->videoView(); }, kStepMs));
    const QUrl playing = preview->videoView()->source();
    ASSERT_TRUE(playing.isLocalFile()) << playing.toString().toStdString();
    EXPECT_EQ(bytesOf(playing.toLocalFile()), after);
    EXPECT_EQ(cachedFiles(QStringLiteral("videos"), videoID), QStringList{playing.toLocalFile()});
    QTest::keyClick(preview->window()->windowHandle(), Qt::Key_Escape);
    ASSERT_TRUE(waitUntil([&] { return !DesktopWindowManager::instance().isOpen(WindowType::mediaPreview); }, kStepMs));

    // ---- Pointed at an address that answers 404: the download mark, and a click says it failed.
    ASSERT_NO_FATAL_FAILURE(friendChanges(
        videoID, video(media.url(QStringLiteral("/red.png")), media.url(QStringLiteral("/gone.mp4")), 8192)));
    ASSERT_TRUE(waitUntil([&] { return coverShown(page, videoID) == QColor(Qt::red); }, kStepMs));
    ASSERT_TRUE(shows(VideoOverlay::DownloadMark)) << "shown as " << (view ? int(view->overlay()) : -1);
    const int mark = toasts->shown().size();
    clickThroughWindow(view);
    ASSERT_TRUE(awaitToast(QStringLiteral("视频下载失败"), mark));
    ASSERT_TRUE(shows(VideoOverlay::DownloadMark));

    // ---- The client started again: still the download mark.
    ASSERT_NO_FATAL_FAILURE(restartClient());
    page = openFromList(demo.chat);
    ASSERT_TRUE(page);
    ASSERT_TRUE(shows(VideoOverlay::DownloadMark)) << "shown as " << (view ? int(view->overlay()) : -1);
}

// A file received with a click and copied, then pointed by its sender at
// another address under the same name: 复制 fetches the new file and copies
// its bytes; the copy of the old address goes, and the card reads 已下载.
TEST_F(ChangedMediaE2E, e2eACopiedFileThatItsSenderChangedCopiesTheNewFile) {
    ImageServer media;
    const QByteArray oldBytes(3000, 'o');
    const QByteArray newBytes(3000, 'n');
    media.answer(QStringLiteral("/v1/report.pdf"), {200, oldBytes, "application/pdf"});
    media.answer(QStringLiteral("/v2/report.pdf"), {200, newBytes, "application/pdf"});
    const QString fileID =
        friendSends(file(QStringLiteral("report.pdf"), media.url(QStringLiteral("/v1/report.pdf")), 3000));
    ASSERT_FALSE(fileID.isEmpty());

    DesktopChatPage* page = openFromList(demo.chat);
    ASSERT_TRUE(page);
    FileMessageWidget* card = nullptr;
    ASSERT_TRUE(waitUntil([&] { return (card = cardOf(page, fileID)) && card->isVisible(); }, kStepMs));
    card->setFolderOpener([](const QUrl&) { return true; });

    // ---- Received with a click, then copied: the clipboard names its bytes.
    clickThroughWindow(card, Qt::LeftButton, card->rect().center());
    ConfirmDialog* dialog = nullptr;
    ASSERT_TRUE(waitUntil([&] { return (dialog = DialogUtil::openDialog(page)) != nullptr; }, kStepMs));
    clickOn(dialog->confirmButton());
    ASSERT_TRUE(waitUntil([&] { return (card = cardOf(page, fileID)) && card->cardStatus().text == QStringLiteral("已下载"); },
                          kStepMs));
    ASSERT_TRUE(waitUntil([&] { return !DialogUtil::openDialog(page); }, kStepMs));
    const QString oldCopy = copyFromMenu(page, fileID);
    ASSERT_FALSE(oldCopy.isEmpty());
    EXPECT_EQ(bytesOf(oldCopy), oldBytes);

    // ---- The friend points it at another address, same name: 复制 copies the new bytes.
    ASSERT_NO_FATAL_FAILURE(
        friendChanges(fileID, file(QStringLiteral("report.pdf"), media.url(QStringLiteral("/v2/report.pdf")), 3000)));
    ASSERT_TRUE(waitUntil([&] { return (card = cardOf(page, fileID)) && card->cardStatus().text == QStringLiteral("未下载"); },
                          kStepMs));
    const QString newCopy = copyFromMenu(page, fileID);
    ASSERT_FALSE(newCopy.isEmpty());
    EXPECT_EQ(bytesOf(newCopy), newBytes);
    EXPECT_GE(media.count(QStringLiteral("/v2/report.pdf")), 1);
    EXPECT_FALSE(QFileInfo::exists(oldCopy)) << "the copy of the old address was kept";
    // The card shows the file 复制 fetched, without the chat being opened again.
    EXPECT_TRUE(waitUntil([&] { return (card = cardOf(page, fileID)) && card->cardStatus().text == QStringLiteral("已下载"); },
                          kStepMs))
        << (card ? card->cardStatus().text.toStdString() : "no card");
    EXPECT_EQ(card ? card->effectiveLocalPath() : std::nullopt, std::optional<QString>(newCopy));
}

// A video downloaded with a click, then pointed by its sender at another
// video and cover while the client was closed: signed in again, the chat
// shows it as it now stands, with the download mark, and the copy of the
// old address goes without any change being heard.
TEST_F(ChangedMediaE2E, e2eAVideoChangedWhileTheClientWasClosedLetsItsOldCopyGoOnceItsChatLoads) {
    ImageServer media;
    const QByteArray before(3000, '1');
    serveTwoVideos(media, before, QByteArray(4000, '2'));
    const DownloadedVideo downloaded = downloadWithAClick(media);
    ASSERT_FALSE(downloaded.copy.isEmpty());
    const QString videoID = downloaded.id;
    const QString oldDownload = downloaded.copy;
    EXPECT_EQ(bytesOf(oldDownload), before);

    ASSERT_NO_FATAL_FAILURE(restartClient([&] {
        friendChanges(videoID, video(media.url(QStringLiteral("/blue.png")), media.url(QStringLiteral("/v2.mp4")), 8192));
    }));
    DesktopChatPage* page = openFromList(demo.chat);
    ASSERT_TRUE(page);
    VideoMessage* view = nullptr;
    const auto shows = [&](VideoOverlay overlay) {
        return waitUntil([&] { return (view = videoOf(page, videoID)) && view->overlay() == overlay; }, kStepMs);
    };
    ASSERT_TRUE(waitUntil([&] { return coverShown(page, videoID) == QColor(Qt::blue); }, kStepMs));
    ASSERT_TRUE(shows(VideoOverlay::DownloadMark)) << "shown as " << (view ? int(view->overlay()) : -1);
    EXPECT_TRUE(waitUntil([&] { return !QFileInfo::exists(oldDownload); }, kStepMs)) << "the old copy was kept";
    EXPECT_EQ(cachedFiles(QStringLiteral("videos"), videoID), QStringList{});
    EXPECT_EQ(media.count(QStringLiteral("/v2.mp4")), 0);
}

}  // namespace
}  // namespace velora::test
