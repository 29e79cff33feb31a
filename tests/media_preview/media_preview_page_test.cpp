// The media-preview page: keys and buttons, older items through the main
// window, saving, the image menu and copying, and the reuse of the window.
#include "fake_preview_player.h"
#include "media_cache_names.h"
#include "test_util.h"

#include "features/chat/presentation/pages/media_preview/desktop_media_preview_page.h"
#include "platform/clock/clock.h"
#include "shared/media/media_storage_service.h"
#include "shared/utils/toast_utils.h"

#include <gtest/gtest.h>

#include <QAction>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QKeyEvent>
#include <QLabel>
#include <QPushButton>
#include <QToolButton>
#include <QMenu>
#include <QTemporaryDir>
#include <QTest>

namespace velora::test {
namespace {

const QString kConv = QStringLiteral("c2c_bob");

// An empty url gives a remote address derived from the id; the copy test passes a local path
// instead.
QVariantMap image(const QString& id, qint64 ts, const QString& url = QString()) {
    return {{"msgId", id}, {"conversationID", kConv}, {"type", 3}, {"timestamp", ts},
            {"imageUrl", url.isEmpty() ? QStringLiteral("https://files.test/%1.jpg").arg(id) : url},
            {"videoUrl", QVariant()}, {"videoCoverUrl", QVariant()}};
}

// The item of a video as the client sends and receives it: a custom message.
QVariantMap video(const QString& id, qint64 ts) {
    // Type 2 alone does not say video, so the page has to recognise it by its videoUrl.
    return {{"msgId", id}, {"conversationID", kConv}, {"type", 2}, {"timestamp", ts},
            {"imageUrl", QVariant()}, {"videoUrl", QStringLiteral("https://files.test/%1.mp4").arg(id)}};
}

QVariantList images(int count) {
    QVariantList list;
    // m0 gets timestamp 100, the value the load-more test expects as beforeTimestamp.
    for (int i = 0; i < count; ++i) list.append(image(QStringLiteral("m%1").arg(i), 100 + i));
    return list;
}

// Builds pages whose services are replaced by recorders: requests, saved and copied hold what the
// page asked for, and the two flags choose the outcome. The service lambdas point back at the
// fixture, so a page must not outlive it; the tests keep their pages in locals, which go first.
class MediaPreviewPageTest : public ::testing::Test {
protected:
    std::unique_ptr<DesktopMediaPreviewPage> make(QVariantList list, int index,
                                                  std::optional<QString> conversation = kConv) {
        DesktopMediaPreviewPage::Services services;
        services.sendLoadMore = [this](QJsonObject arguments) -> QCoro::Task<MethodReply> {
            // Recorded before the outcome is chosen, so failed requests are counted too.
            requests.append(arguments);
            co_return failLoadMore ? MethodReply::failure(QStringLiteral("DOWN")) : MethodReply::success();
        };
        services.saveToGallery = [this](QString source, FileDownloadUtil::SaveKind kind, QWidget*,
                                        std::optional<qint64>) -> QCoro::Task<bool> {
            // Captures live in the lambda object and not in the coroutine frame, so the fixture is
            // used before the wait and not after it.
            saved.append({source, kind});
            // Sleeping on the virtual clock keeps a save running until the test advances the clock
            // by a second, which makes the overlap of two saves repeatable.
            co_await Clock::instance().sleep(std::chrono::seconds(1));
            co_return true;
        };
        services.writeImage = [this](QString path) -> QCoro::Task<Outcome> {
            copied.append(path);
            co_return clipboardFails ? Outcome::failure(QStringLiteral("no channel")) : Outcome::success();
        };
        services.playerFactory = players.factory();
        auto page = std::make_unique<DesktopMediaPreviewPage>(
            MediaPreviewArgs{std::move(list), index, std::move(conversation), false}, services);
        page->resize(900, 700);
        // The page has to be shown, because isVisible() is false for a child of a hidden window
        // and several tests check it. The size is the base for the numbers in the zoom test.
        page->show();
        return page;
    }
    static QString shownId(const DesktopMediaPreviewPage& page) {
        return page.model().currentItem() ? page.model().currentItem()->value("msgId").toString() : QString();
    }
    static void press(QWidget* page, Qt::Key key, bool autoRepeat = false) {
        // sendEvent() delivers to the page directly and returns after handling, so key tests
        // depend neither on focus nor on an event loop.
        QKeyEvent event(QEvent::KeyPress, key, Qt::NoModifier, QString(), autoRepeat);
        QCoreApplication::sendEvent(page, &event);
    }

    ScopedVirtualClock clock;
    FakePlayers players;
    QList<QJsonObject> requests;
    QList<QPair<QString, FileDownloadUtil::SaveKind>> saved;
    QStringList copied;
    bool failLoadMore = false;
    bool clipboardFails = false;
};

TEST_F(MediaPreviewPageTest, OpensAtTheClampedIndex) {
    // Index 7 of 3 items is clamped to 2, and both the model and the image view must agree on it.
    auto page = make(images(3), 7);
    EXPECT_EQ(shownId(*page), QStringLiteral("m2"));
    ASSERT_TRUE(page->imageView());
    EXPECT_EQ(page->imageView()->message().msgId(), QStringLiteral("m2"));
}

TEST_F(MediaPreviewPageTest, NothingToShowSaysSo) {
    auto page = make({}, 0);
    EXPECT_FALSE(page->imageView());
    EXPECT_FALSE(page->videoView());
    auto* empty = page->findChild<QLabel*>(QStringLiteral("mediaEmpty"));
    ASSERT_TRUE(empty);
    EXPECT_TRUE(empty->isVisible());
    EXPECT_EQ(empty->text(), QStringLiteral("媒体加载失败"));
}

TEST_F(MediaPreviewPageTest, ArrowKeysStepOnPressesOnly) {
    auto page = make(images(3), 1);
    press(page.get(), Qt::Key_Right);
    EXPECT_EQ(shownId(*page), QStringLiteral("m2"));
    press(page.get(), Qt::Key_Left);
    // A held key repeats; only its first press counts.
    press(page.get(), Qt::Key_Left, true);
    // Had the two repeats counted, the page would have gone on from m1 to m0.
    press(page.get(), Qt::Key_Left, true);
    EXPECT_EQ(shownId(*page), QStringLiteral("m1"));
    QKeyEvent release(QEvent::KeyRelease, Qt::Key_Left, Qt::NoModifier);
    QCoreApplication::sendEvent(page.get(), &release);
    EXPECT_EQ(shownId(*page), QStringLiteral("m1"));
    EXPECT_EQ(page->imageView()->message().msgId(), QStringLiteral("m1"));
}

TEST_F(MediaPreviewPageTest, NextAtTheLastItemSaysItIsTheLast) {
    auto page = make(images(2), 1);
    page->findChild<QAbstractButton*>(QStringLiteral("previewNext"))->click();
    EXPECT_EQ(shownId(*page), QStringLiteral("m1"));
    EXPECT_EQ(ToastUtils::currentText(page.get()), QStringLiteral("已经是最后一个了"));
}

TEST_F(MediaPreviewPageTest, LeftAtTheFirstItemAsksTheMainWindowOnce) {
    auto page = make(images(3), 0);
    press(page.get(), Qt::Key_Left);
    ASSERT_EQ(requests.size(), 1);
    EXPECT_EQ(requests.first(), (QJsonObject{{"conversationID", kConv}, {"beforeTimestamp", 100}}));
    press(page.get(), Qt::Key_Left);
    // The button and the key share the one request slot: three attempts so far, one request.
    page->findChild<QAbstractButton*>(QStringLiteral("previewPrevious"))->click();
    EXPECT_EQ(requests.size(), 1);

    // Never answered: after ten seconds the request is given up.
    clock->advance(std::chrono::seconds(10));
    press(page.get(), Qt::Key_Left);
    EXPECT_EQ(requests.size(), 2);

    // The answer puts five older items in front of the one shown.
    QVariantList older;
    // Times 10 to 14 are older than the 100 of m0. With five items in front, m0 moves from index 0
    // to 5, and one step left lands on o4.
    for (int i = 0; i < 5; ++i) older.append(image(QStringLiteral("o%1").arg(i), 10 + i));
    page->prependMedia(older);
    EXPECT_EQ(page->model().items().size(), 8);
    EXPECT_EQ(page->model().currentIndex(), 5);
    EXPECT_EQ(page->imageView()->message().msgId(), QStringLiteral("m0"));
    press(page.get(), Qt::Key_Left);
    EXPECT_EQ(shownId(*page), QStringLiteral("o4"));
}

TEST_F(MediaPreviewPageTest, AFailedRequestFreesTheSlot) {
    failLoadMore = true;
    auto page = make(images(2), 0);
    press(page.get(), Qt::Key_Left);
    // The clock has not moved, so this second request is possible only because the failed reply
    // released the slot.
    press(page.get(), Qt::Key_Left);
    EXPECT_EQ(requests.size(), 2);
}

TEST_F(MediaPreviewPageTest, WithoutAConversationLeftAtTheFirstItemDoesNothing) {
    auto page = make(images(2), 0, std::nullopt);
    press(page.get(), Qt::Key_Left);
    EXPECT_TRUE(requests.isEmpty());
    EXPECT_EQ(shownId(*page), QStringLiteral("m0"));
    EXPECT_TRUE(ToastUtils::currentText(page.get()).isEmpty());
}

TEST_F(MediaPreviewPageTest, AnAnswerOfDuplicatesSaysThereIsNoMore) {
    auto page = make(images(3), 0);
    press(page.get(), Qt::Key_Left);
    // Kept to show that an answer without new items leaves the very same view in place; a rebuilt
    // one would have another address.
    ImagePreviewWidget* shown = page->imageView();
    page->prependMedia(images(2));
    EXPECT_EQ(ToastUtils::currentText(page.get()), QStringLiteral("没有更多了"));
    EXPECT_EQ(page->model().items().size(), 3);
    EXPECT_EQ(page->imageView(), shown);
    // The answer cleared the request: the next Left asks again.
    press(page.get(), Qt::Key_Left);
    EXPECT_EQ(requests.size(), 2);
}

TEST_F(MediaPreviewPageTest, ASecondSaveWhileOneRunsIsRefused) {
    auto page = make(images(1), 0);
    page->findChild<QPushButton*>(QStringLiteral("previewSave"))->click();
    // The first save is still waiting on the clock here, so this call is turned away with a toast
    // and does not reach the service.
    page->handleSave();
    ASSERT_EQ(saved.size(), 1);
    EXPECT_EQ(saved.first().first, QStringLiteral("https://files.test/m0.jpg"));
    EXPECT_EQ(saved.first().second, FileDownloadUtil::SaveKind::Image);
    EXPECT_EQ(ToastUtils::currentText(page.get()), QStringLiteral("正在保存中..."));
    clock->advance(std::chrono::seconds(1));
    page->handleSave();
    EXPECT_EQ(saved.size(), 2);
    // Lets the second save finish before the page is destroyed.
    clock->advance(std::chrono::seconds(1));
}

TEST_F(MediaPreviewPageTest, AVideoHasNoMenuAndNoSaveButton) {
    // The cached copy of the video's address is what is saved.
    const QString folder = *MediaStorageService::getStorageDir() + QStringLiteral("/videos/") +
                           MediaStorageService::timestampToDate(100);
    ASSERT_TRUE(QDir().mkpath(folder));
    const QString cached =
        folder + QLatin1Char('/') + addressedCacheName(QStringLiteral("v"), QStringLiteral("https://files.test/v.mp4")) +
        QStringLiteral(".mp4");
    QFile file(cached);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.close();
    auto page = make({video(QStringLiteral("v"), 100)}, 0);
    ASSERT_TRUE(page->videoView());
    EXPECT_FALSE(page->findChild<QPushButton*>(QStringLiteral("previewSave"))->isVisible());
    QTest::mouseClick(page->videoView(), Qt::RightButton, {}, QPoint(100, 100));
    // Calling the method directly shows that the page itself refuses the menu, whichever way the
    // click was routed.
    page->showContextMenu(QPoint(100, 100));
    EXPECT_FALSE(page->contextMenu());
    // The video view's download button saves the video.
    page->videoView()->findChild<QToolButton*>(QStringLiteral("videoDownload"))->click();
    ASSERT_EQ(saved.size(), 1);
    EXPECT_EQ(saved.first().first, cached);
    EXPECT_EQ(saved.first().second, FileDownloadUtil::SaveKind::Video);
    clock->advance(std::chrono::seconds(1));
    // The storage folder is not tied to the fixture, so a file left here would be found by later
    // tests.
    QFile::remove(cached);
}

TEST_F(MediaPreviewPageTest, TheImageMenuCopiesAndSaves) {
    auto page = make({image(QStringLiteral("i"), 100)}, 0);
    QTest::mouseClick(page->zoomView(), Qt::RightButton, {}, QPoint(200, 200));
    // The click returns with the menu still open, so its actions can be triggered from here.
    QMenu* menu = page->contextMenu();
    ASSERT_TRUE(menu);
    ASSERT_EQ(menu->actions().size(), 2);
    EXPECT_EQ(menu->actions().at(0)->text(), QStringLiteral("复制图片"));
    EXPECT_EQ(menu->actions().at(1)->text(), QStringLiteral("保存图片"));
    menu->actions().at(1)->trigger();
    EXPECT_EQ(saved.size(), 1);
    clock->advance(std::chrono::seconds(1));
    menu->close();
}

TEST_F(MediaPreviewPageTest, CopyingTellsHowItWent) {
    MediaStorageService::init();
    QTemporaryDir dir;
    const QString local = dir.filePath(QStringLiteral("mine.png"));
    QImage picture(8, 8, QImage::Format_RGB32);
    picture.fill(Qt::red);
    ASSERT_TRUE(picture.save(local));

    struct Case {
        const char* name;
        QString url;
        bool clipboardFails;
        QString toast;
        int copies;
    };
    // The two failures differ: when the host refuses, the file was found and passed on once; when
    // the file is missing, the clipboard service is not called, hence 0 copies.
    const std::vector<Case> cases = {
        {"own local file", local, false, QStringLiteral("已复制图片"), 1},
        {"host refuses", local, true, QStringLiteral("复制图片失败"), 1},
        {"no file to be had", dir.filePath(QStringLiteral("gone.png")), false, QStringLiteral("图片下载失败"), 0},
    };
    for (const Case& c : cases) {
        copied.clear();
        clipboardFails = c.clipboardFails;
        // A new page for each case, so a toast from the previous case cannot satisfy the check.
        auto page = make({image(QStringLiteral("copy"), 100, c.url)}, 0);
        run(page->copyImageToClipboard());
        EXPECT_EQ(ToastUtils::currentText(page.get()), c.toast) << c.name;
        EXPECT_EQ(copied.size(), c.copies) << c.name;
        if (c.copies) {
            EXPECT_EQ(copied.first(), local) << c.name;
        }
    }
}

TEST_F(MediaPreviewPageTest, ReuseBuildsANewVideoViewEvenForTheSameVideo) {
    const QVariantList list{image(QStringLiteral("i"), 90), video(QStringLiteral("v"), 100)};
    auto page = make(list, 1);
    // A guarded pointer, since updateMedia() may delete this view and a plain pointer would then
    // dangle.
    QPointer<VideoPreviewWidget> first = page->videoView();
    ASSERT_TRUE(first);
    // The player is created only after this delay, so players.last() is null before the clock
    // moves.
    clock->advance(VideoPreviewWidget::kPlayerDelay);
    players.last()->becomeReady(5'000);

    // Closing the window releases the player; a new preview of the same video plays again.
    page->releaseVideo();
    // Only the player is gone; the view itself still exists at this point.
    EXPECT_EQ(first->player(), nullptr);
    page->updateMedia(MediaPreviewArgs{list, 1, kConv, false});
    ASSERT_TRUE(page->videoView());
    // If the old view has been freed, first is null and the comparison still holds, as the new
    // view was just checked to exist.
    EXPECT_NE(page->videoView(), first.data());
    clock->advance(VideoPreviewWidget::kPlayerDelay);
    EXPECT_EQ(players.made.size(), 2);
    EXPECT_NE(page->videoView()->player(), nullptr);

    // Moving to the image disposes of the video view and its player.
    press(page.get(), Qt::Key_Left);
    EXPECT_FALSE(page->videoView());
    // The player object is still there right after the key press, so what has to be shown is that
    // it was stopped.
    ASSERT_TRUE(players.made.last());
    EXPECT_FALSE(players.made.last()->playing);
}

TEST_F(MediaPreviewPageTest, WheelZoomStaysWithinHalfAndFourTimes) {
    auto page = make(images(1), 0);
    auto* zoom = qobject_cast<ZoomPanView*>(page->zoomView());
    ASSERT_TRUE(zoom);
    // 1.2 to the 8th is about 4.3, so the limit of 4 is reached at the eighth step and the rest
    // must change nothing: 900x700 becomes 3600x2800.
    for (int i = 0; i < 30; ++i) zoom->zoomBy(1.2, QPointF(450, 350));
    EXPECT_DOUBLE_EQ(zoom->scale(), ZoomPanView::kMaxScale);
    EXPECT_EQ(page->imageView()->size(), QSize(3600, 2800));
    // From 4, nine steps of 0.8 give about 0.54 and the tenth would go below 0.5, where it is
    // held. The picture is then 450x350 and centred, with margins of 225 and 175, although the
    // zoom point was near a corner.
    for (int i = 0; i < 30; ++i) zoom->zoomBy(0.8, QPointF(100, 100));
    EXPECT_DOUBLE_EQ(zoom->scale(), ZoomPanView::kMinScale);
    EXPECT_EQ(page->imageView()->geometry(), QRect(225, 175, 450, 350));
}

}  // namespace
}  // namespace velora::test
