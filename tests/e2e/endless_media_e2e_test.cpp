// A friend's media at addresses that never stop sending, or that announce
// far more than a picture may weigh: the covers of two video messages in a
// chat that is only opened, and a rich text's picture that a click opens in
// the preview. Each download writes no more than a picture's bound, leaves
// no file behind, and the cover, the bubble's picture and the preview show
// as failed, and the covers are not asked for again when the chat is opened
// again. And a chat of many videos whose covers, or of many pictures,
// weigh just under a picture's bound: each is fetched once and kept once, in
// the picture cache, which stays within its bound in total, also when the
// chat is opened again after a restart. And the storage page counts and
// clears what the picture cache keeps. And a rich text of many pictures
// fetches only those its bubble draws in view.
#include "e2e_fixture.h"
#include "hostile_media_server.h"
#include "../shell/image_server.h"
#include "resident_memory.h"

#include "features/chat/presentation/pages/media_preview/desktop_media_preview_page.h"
#include "features/chat/presentation/widgets/preview_views/image_preview_widget.h"
#include "features/chat/presentation/widgets/shared_widgets/bubble_content/image_message.h"
#include "features/chat/presentation/widgets/shared_widgets/bubble_content/rich_text_content.h"
#include "features/chat/presentation/widgets/shared_widgets/bubble_content/video_message.h"
#include "features/settings/presentation/cache/chat_record_manage_page.h"
#include "shared/media/media_limits.h"
#include "shared/media/media_storage_service.h"
#include "shared/services/desktop_window_manager.h"
#include "shared/utils/dialog_util.h"
#include "shared/widgets/cached_network_image.h"
#include "shared/widgets/network_image_cache.h"

#include <QDirIterator>

#include <QDir>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSet>
#include <QTextBlock>

#include <algorithm>
#include <functional>
#include <optional>
#include <ostream>
#include <string>

namespace velora::test {
namespace {

class EndlessMediaE2E : public ClientE2ETest {
protected:
    // The friend sends the custom message `payload` to me; its id and time.
    std::pair<QString, qint64> friendSends(const QJsonObject& payload) {
        return sendCustomFromOtherDevice(payload, demo.me);
    }

    static QJsonObject richTextPicture(const QString& url) { return richTextPictures({url}); }

    // Files (finished or being written) of the media cache's `category` for
    // the day of `timestamp` whose names begin with `msgID`.
    static QStringList cached(const QString& category, const QString& msgID, qint64 timestamp) {
        const QDir day(*MediaStorageService::getStorageDir() + QLatin1Char('/') + category + QLatin1Char('/') +
                       MediaStorageService::timestampToDate(timestamp));
        return day.entryList({msgID + QLatin1Char('*')}, QDir::Files | QDir::Hidden);
    }

    // A picture message from the friend at `url`, as the service stores one sent from a device.
    std::pair<QString, qint64> friendSendsPicture(const QString& url) { return pictureFromFriend(demo, url); }

    // Scrolls the chat up, as a person would (older pages load at the top),
    // until the message's row is built.
    bool scrollUpTo(DesktopChatPage* page, const QString& msgID) {
        PositionedList* list = page->messageList()->list();
        return waitUntil([&] {
            if (page->messageList()->rowOfMessage(msgID) >= 0) return true;
            wheelOver(list->viewport(), 120);
            return false;
        }, kStepMs);
    }

    DemoChat demo;
};

TEST_F(EndlessMediaE2E, e2eCoversAndAPreviewedPictureFromEndlessAddressesWriteNoMoreThanAPictureAndShowFailed) {
    demo = signInBesideTheFriendsDevice();
    ASSERT_FALSE(HasFatalFailure());
    ASSERT_FALSE(demo.me.isEmpty());

    // Each connection sends at most three pictures' worth, for a client without a bound.
    constexpr qint64 kCap = 3 * kMaxPictureBytes;
    EndlessMediaServer endless(kCap);
    EndlessMediaServer announcing(kCap, 1'500'000'000);
    DownloadWriteMeter meter;
    const auto [endlessVideo, endlessAt] =
        friendSends(videoPayload(endless.url(QStringLiteral("/cover.jpg")), endless.url(QStringLiteral("/v.mp4"))));
    const auto [announcingVideo, announcingAt] =
        friendSends(videoPayload(announcing.url(QStringLiteral("/cover.jpg")), announcing.url(QStringLiteral("/v.mp4"))));
    const auto [endlessPicture, endlessPictureAt] = friendSends(richTextPicture(endless.url(QStringLiteral("/p.jpg"))));
    const auto [announcingPicture, announcingPictureAt] =
        friendSends(richTextPicture(announcing.url(QStringLiteral("/p.jpg"))));
    ASSERT_FALSE(endlessVideo.isEmpty() || announcingVideo.isEmpty() || endlessPicture.isEmpty() ||
                 announcingPicture.isEmpty());

    // ---- The chat is only opened: each cover is fetched once by the picture
    // cache, stopped at the bound, kept nowhere and shown as failed.
    DesktopChatPage* page = openFromList(demo.chat);
    ASSERT_TRUE(page);
    // A message's media: its id and its time.
    struct Bounded {
        QString id;
        qint64 at;
    };
    const Bounded covers[] = {{endlessVideo, endlessAt}, {announcingVideo, announcingAt}};
    for (const auto& cover : covers) {
        const QString url = (cover.id == endlessVideo ? endless : announcing).url(QStringLiteral("/cover.jpg"));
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
            return thumbnail && thumbnail->status() == CachedNetworkImage::Status::Failed && files.isEmpty();
        }, kStepMs);
        EXPECT_TRUE(failed) << seen;
        EXPECT_EQ(meter.downloads(cover.id), 0) << seen;
        EXPECT_FALSE(QFileInfo::exists(NetworkImageCache::instance().diskPath(url)));
        EXPECT_TRUE(cached(QStringLiteral("thumbnails"), cover.id, cover.at).isEmpty());
    }
    EXPECT_EQ(endless.requests(QStringLiteral("/cover.jpg")), 1);
    EXPECT_EQ(announcing.requests(QStringLiteral("/cover.jpg")), 1);
    snapshot(QStringLiteral("endless-media-1-covers"));

    // ---- The chat left and opened again: the covers show as failed at
    // once, their addresses not asked again.
    ASSERT_TRUE(leaveAndReopen(demo.chat, page));
    for (const auto& cover : covers) {
        SCOPED_TRACE(cover.id.toStdString());
        EXPECT_TRUE(waitUntil([&] {
            auto* thumbnail = pictureOf<VideoMessage>(bubbleOf(page, cover.id));
            return thumbnail && thumbnail->status() == CachedNetworkImage::Status::Failed;
        }, kStepMs));
    }
    EXPECT_EQ(endless.requests(QStringLiteral("/cover.jpg")), 1);
    EXPECT_EQ(announcing.requests(QStringLiteral("/cover.jpg")), 1);

    // ---- A click on each rich text's refused picture: the preview shows it failed and keeps no copy.
    const Bounded pictures[] = {{endlessPicture, endlessPictureAt}, {announcingPicture, announcingPictureAt}};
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
            return view && view->status() == ImagePreviewWidget::Status::failed && files.isEmpty();
        }, kStepMs);
        EXPECT_TRUE(failed) << seen;
        // The preview loads through the picture cache alone, which keeps nothing of it.
        EXPECT_EQ(meter.downloads(picture.id), 0) << seen;
        const QString url = (picture.id == endlessPicture ? endless : announcing).url(QStringLiteral("/p.jpg"));
        EXPECT_FALSE(QFileInfo::exists(NetworkImageCache::instance().diskPath(url)));
        ASSERT_TRUE(preview);
        if (picture.id == endlessPicture) snapshot(QStringLiteral("endless-media-2-preview"), preview->window());
        pressKey(preview, Qt::Key_Escape);
        ASSERT_TRUE(waitUntil([&] { return !DesktopWindowManager::instance().isOpen(WindowType::mediaPreview); }, kStepMs));
    }
}

// The pictures the client fetches on its own are kept in one place, bounded
// in total: a chat of video messages whose covers, or of picture messages
// whose pictures, weigh just under a picture's bound, more of them than the
// bound holds, has each fetched once, by the bubble's picture loader, and
// kept once, in the picture cache, which stays within its bytes and its
// count; the media cache keeps none of them. Back at the newest, a picture
// whose file was let go meanwhile shows from memory. Opened again after a
// restart, the chat shows the pictures still kept without fetching them
// again.
struct AutomaticPictures {
    const char* name;
    // The media cache's category a bubble of this kind once kept a copy in.
    const char* category;
    // The message whose picture is at `url`; its id and time.
    std::function<std::pair<QString, qint64>(EndlessMediaE2E&, const EndlessMediaServer&, int)> send;
    // The picture view of the message's bubble.
    std::function<CachedNetworkImage*(MessageBubble*)> view;
    // The address of message i's picture.
    QString (*path)(int);
};

void PrintTo(const AutomaticPictures& kind, std::ostream* out) { *out << kind.name; }

class AutomaticPicturesE2E : public EndlessMediaE2E, public ::testing::WithParamInterface<AutomaticPictures> {
public:
    using EndlessMediaE2E::friendSendsPicture;
    std::pair<QString, qint64> friendSendsVideo(const QString& cover, const QString& url) {
        return friendSends(videoPayload(cover, url));
    }
};

TEST_P(AutomaticPicturesE2E, e2ePicturesOfAChatAreFetchedOnceKeptOnceAndWithinThePictureCacheBound) {
    const AutomaticPictures& kind = GetParam();
    demo = signInBesideTheFriendsDevice();
    ASSERT_FALSE(HasFatalFailure());
    ASSERT_FALSE(demo.me.isEmpty());

    // Each picture: just under a picture's bound (a small picture, then
    // what its reader never reads), announced, then the end.
    constexpr qint64 kPicture = kMaxPictureBytes - 1024;
    constexpr int kMessages = 24;  // more than the picture cache's bytes hold
    static_assert(kMessages * kPicture > NetworkImageCache::kDiskMaxBytes);
    EndlessMediaServer server(kPicture, kPicture);
    server.startWith(pngBytes(Qt::darkCyan, QSize(64, 48)));
    DownloadWriteMeter meter;
    struct Sent {
        QString id;
        qint64 at;
        QString picture;
    };
    QList<Sent> sent;
    for (int i = 0; i < kMessages; ++i) {
        const auto [id, at] = kind.send(*this, server, i);
        ASSERT_FALSE(id.isEmpty());
        sent.append({id, at, kind.path(i)});
    }
    NetworkImageCache& pictures = NetworkImageCache::instance();
    const QString folder = QFileInfo(pictures.diskPath(server.url(sent.first().picture))).absolutePath();
    // What the picture cache's folder holds, as the disk says.
    const auto folderTotal = [&] {
        std::pair<qint64, int> total{0, 0};
        QDirIterator it(folder, QDir::Files | QDir::Hidden);
        while (it.hasNext()) {
            total.first += it.nextFileInfo().size();
            ++total.second;
        }
        return total;
    };
    const auto expectWithinTheBound = [&](const char* when) {
        const auto [bytes, files] = folderTotal();
        EXPECT_LE(bytes, NetworkImageCache::kDiskMaxBytes) << when;
        EXPECT_LE(files, NetworkImageCache::kDiskMaxFiles) << when;
        for (const Sent& message : sent)
            EXPECT_TRUE(cached(QString::fromLatin1(kind.category), message.id, message.at).isEmpty()) << when;
        EXPECT_EQ(meter.downloads(), 0) << when;  // nothing of the media cache
    };
    // The picture view of the message's bubble once its picture was fetched
    // in full and shows.
    const auto settled = [&](DesktopChatPage* on, const Sent& message) {
        CachedNetworkImage* view = nullptr;
        const bool done = waitUntil([&] {
            view = kind.view(bubbleOf(on, message.id));
            return view && view->status() == CachedNetworkImage::Status::Loaded;
        }, kStepMs);
        EXPECT_TRUE(done) << message.picture.toStdString() << ": view " << (view ? int(view->status()) : -1) << ", "
                          << server.requests(message.picture) << " requests, " << server.sent(message.picture)
                          << " bytes sent";
        return done;
    };

    // ---- The chat is opened and read through, newest first, scrolling up
    // as a person would (older pages load at the top): each picture once,
    // kept once, within the bound.
    DesktopChatPage* page = openFromList(demo.chat);
    ASSERT_TRUE(page);
    for (int i = kMessages - 1; i >= 0; --i) {
        const Sent& message = sent.at(i);
        ASSERT_TRUE(scrollUpTo(page, message.id)) << message.picture.toStdString();
        ASSERT_TRUE(settled(page, message));
    }
    for (const Sent& message : sent) EXPECT_EQ(server.requests(message.picture), 1) << message.picture.toStdString();
    expectWithinTheBound("the chat read through");
    snapshot(QStringLiteral("endless-media-3-") + QString::fromLatin1(kind.name));

    // ---- Back at the newest: its file let go while reading (the least
    // recently used), its picture shows from what memory keeps of it,
    // fetched no more.
    const Sent& newest = sent.last();
    ASSERT_TRUE(settled(page, newest));
    EXPECT_EQ(server.requests(newest.picture), 1);
    expectWithinTheBound("back at the newest");

    // ---- The client started again and the chat opened: the pictures it
    // shows come from the kept copies, none is fetched again.
    QHash<QString, int> before;
    for (const Sent& message : sent) before.insert(message.picture, server.requests(message.picture));
    ASSERT_NO_FATAL_FAILURE(restartClient());
    page = openFromList(demo.chat);
    ASSERT_TRUE(page);
    ASSERT_TRUE(settled(page, newest));
    for (const Sent& message : sent) {
        if (!QFileInfo::exists(pictures.diskPath(server.url(message.picture)))) continue;
        EXPECT_EQ(server.requests(message.picture), before.value(message.picture)) << message.picture.toStdString();
    }
    expectWithinTheBound("after a restart");
}

INSTANTIATE_TEST_SUITE_P(
    Kinds, AutomaticPicturesE2E,
    ::testing::Values(
        AutomaticPictures{"covers", "thumbnails",
                          [](EndlessMediaE2E& test, const EndlessMediaServer& server, int i) {
                              return static_cast<AutomaticPicturesE2E&>(test).friendSendsVideo(
                                  server.url(QStringLiteral("/cover-%1.jpg").arg(i)),
                                  server.url(QStringLiteral("/v-%1.mp4").arg(i)));
                          },
                          pictureOf<VideoMessage>, [](int i) { return QStringLiteral("/cover-%1.jpg").arg(i); }},
        AutomaticPictures{"pictures", "images",
                          [](EndlessMediaE2E& test, const EndlessMediaServer& server, int i) {
                              return static_cast<AutomaticPicturesE2E&>(test).friendSendsPicture(
                                  server.url(QStringLiteral("/picture-%1.jpg").arg(i)));
                          },
                          pictureOf<ImageMessage>, [](int i) { return QStringLiteral("/picture-%1.jpg").arg(i); }}),
    [](const ::testing::TestParamInfo<AutomaticPictures>& info) { return std::string(info.param.name); });

// Covers whose addresses carry a quarter of a million characters (a fragment,
// which never reaches the host, pads each message towards its 512 KiB): the
// chat read through and left, what they took is given back, no host is
// asked for them, and each shows failed.
TEST_F(EndlessMediaE2E, e2eCoversWithAddressesOfAQuarterMillionCharactersGiveTheirMemoryBackOnceLeft) {
    demo = signInBesideTheFriendsDevice();
    ASSERT_FALSE(HasFatalFailure());
    ASSERT_FALSE(demo.me.isEmpty());
    constexpr int kCovers = 100;
    constexpr int kFragment = 250'000;
    ImageServer host;
    QStringList sent;
    for (int i = 0; i < kCovers; ++i) {
        const QString path = QStringLiteral("/cover-%1.png").arg(i);
        host.answer(path, {200, ImageServer::png(QSize(96, 72), QColor(2 * i, 120, 200))});
        const QString cover = host.url(path) + QLatin1Char('#') + QString(kFragment, QChar(u'a' + i % 26));
        const auto [id, at] = friendSends(videoPayload(cover, host.url(QStringLiteral("/v-%1.mp4").arg(i))));
        ASSERT_FALSE(id.isEmpty());
        sent.append(id);
    }
    ASSERT_TRUE(waitUntil([&] {
        for (const Conversation& c : client->container()->read(conversationProvider)->state().conversations)
            if (c.conversationID == demo.chat) return c.unreadCount >= kCovers;
        return false;
    }, kStepMs)) << "the messages did not all arrive";
    const qint64 before = residentBytes();

    // ---- The chat read through, newest first: each cover settles.
    DesktopChatPage* page = openFromList(demo.chat);
    ASSERT_TRUE(page);
    int failed = 0;
    for (int i = kCovers - 1; i >= 0; --i) {
        ASSERT_TRUE(scrollUpTo(page, sent.at(i))) << i;
        CachedNetworkImage* view = nullptr;
        ASSERT_TRUE(waitUntil([&] {
            view = pictureOf<VideoMessage>(bubbleOf(page, sent.at(i)));
            return view && view->status() != CachedNetworkImage::Status::Loading;
        }, kStepMs)) << i;
        if (view->status() == CachedNetworkImage::Status::Failed) ++failed;
    }
    const qint64 shown = residentBytes();
    snapshot(QStringLiteral("endless-media-4-long-addresses"));

    // ---- The chat left: what stays is what a chat left keeps (the heap's
    // fragments, the other chat's page), a third of what the covers'
    // addresses weigh as text (500 KB each).
    const QString group = listedDemoGroup();
    ASSERT_FALSE(group.isEmpty());
    ASSERT_TRUE(openFromList(group));
    constexpr qint64 kKept = 12LL << 20;
    static_assert(kKept < kCovers * kFragment * qint64(sizeof(QChar)) / 3);
    qint64 after = residentBytes();
    EXPECT_TRUE(waitUntil([&] { return (after = residentBytes()) < before + kKept; }, kStepMs))
        << "before " << (before >> 20) << " MiB, in the chat " << (shown >> 20) << " MiB, after " << (after >> 20)
        << " MiB";
    EXPECT_EQ(failed, kCovers);
    EXPECT_TRUE(host.seen().isEmpty()) << host.seen().size() << " requests";
}

// A rich text of 1,500 pictures (a 200 KB message) on a host that answers
// at once, each picture larger than its box: the chat opened and read up
// through the bubble, each picture the bubble draws is asked for once it
// comes into view, and no other; the chat left, memory has grown by little.
TEST_F(EndlessMediaE2E, e2eARichTextOfFifteenHundredPicturesAsksOnlyForThePiecesInViewAndCostsLittleMemory) {
    demo = signInBesideTheFriendsDevice();
    ASSERT_FALSE(HasFatalFailure());
    ASSERT_FALSE(demo.me.isEmpty());
    constexpr int kPictures = 1500;
    ImageServer host;
    const QByteArray picture = ImageServer::png(QSize(400, 400), QColor(40, 160, 90));
    QStringList urls;
    for (int i = 0; i < kPictures; ++i) {
        const QString path = QStringLiteral("/p-%1.png").arg(i);
        host.answer(path, {200, picture});
        urls.append(host.url(path));
    }
    const QString id = friendSends(richTextPictures(urls)).first;
    ASSERT_FALSE(id.isEmpty());
    ASSERT_TRUE(waitUntil([&] {
        for (const Conversation& c : client->container()->read(conversationProvider)->state().conversations)
            if (c.conversationID == demo.chat) return c.unreadCount >= 1;
        return false;
    }, kStepMs)) << "the message did not arrive";
    const qint64 before = residentBytes();
    constexpr qint64 kGrown = 60LL << 20;

    // The pieces the bubble draws whose box meets the list's viewport, once
    // each of them shows its picture; none while one does not yet.
    DesktopChatPage* page = openFromList(demo.chat);
    ASSERT_TRUE(page);
    QWidget* viewport = page->messageList()->list()->viewport();
    RichTextContent* content = nullptr;
    const auto shownInView = [&]() -> std::optional<QSet<int>> {
        QWidget* row = page->messageList()->messageRow(id);
        content = row ? row->findChild<RichTextContent*>() : nullptr;
        if (!content || !content->isVisible()) return std::nullopt;
        QSet<int> pieces;
        const DocumentTextView* text = content->textView();
        // One picture piece a paragraph.
        for (int i = 0; i < text->document()->blockCount(); ++i) {
            const QRect box = text->lineRect(text->document()->findBlockByNumber(i).position()).toAlignedRect();
            if (!QRect(text->mapTo(viewport, box.topLeft()), box.size()).intersects(viewport->rect())) continue;
            if (content->imageShows(i) != RichTextContent::ImageShows::Picture) return std::nullopt;
            pieces.insert(i);
        }
        if (pieces.isEmpty()) return std::nullopt;
        return pieces;
    };
    const auto asked = [&] {
        QSet<int> pieces;
        for (const QString& path : host.seen()) pieces.insert(path.mid(3, path.size() - 7).toInt());
        return pieces;
    };
    const auto listed = [](const QSet<int>& pieces) {
        QList<int> sorted(pieces.cbegin(), pieces.cend());
        std::sort(sorted.begin(), sorted.end());
        std::string text = std::to_string(sorted.size()) + ":";
        for (const int i : sorted.first(std::min<qsizetype>(sorted.size(), 30))) text += " " + std::to_string(i);
        return text;
    };

    // ---- The chat opened on its newest message: the pieces in view show their pictures.
    std::optional<QSet<int>> inView;
    ASSERT_TRUE(waitUntil([&] { return (inView = shownInView()).has_value(); }, kStepMs))
        << "the pictures in view did not show";
    snapshot(QStringLiteral("endless-media-5-many-rich-pictures"));
    EXPECT_TRUE(asked() == *inView) << "asked for " << listed(asked()) << "; in view " << listed(*inView);

    // ---- Read up through the bubble with the wheel to its first piece, each step once the pictures in view show.
    QSet<int> viewed = *inView;
    ASSERT_TRUE(waitUntil([&] {
        inView = shownInView();
        if (!inView) return false;
        viewed.unite(*inView);
        if (inView->contains(0)) return true;
        wheelOver(viewport, 120);
        return false;
    }, kStepMs)) << "the bubble's first piece did not come into view; viewed " << listed(viewed);
    ASSERT_TRUE(waitUntil([&] { return content->wantedPieces().isEmpty(); }, kStepMs))
        << "loads still wanted: " << content->wantedPieces().size();
    const qint64 shown = residentBytes();
    EXPECT_TRUE(asked() == viewed) << "asked for " << listed(asked()) << "; viewed " << listed(viewed);
    EXPECT_LT(shown, before + kGrown) << "before " << (before >> 20) << " MiB, in the chat " << (shown >> 20) << " MiB";

    // ---- The chat left for the demo group's.
    const QString group = listedDemoGroup();
    ASSERT_FALSE(group.isEmpty());
    ASSERT_TRUE(openFromList(group));
    qint64 after = residentBytes();
    EXPECT_TRUE(waitUntil([&] { return (after = residentBytes()) < before + kGrown; }, kStepMs))
        << "before " << (before >> 20) << " MiB, in the chat " << (shown >> 20) << " MiB, after " << (after >> 20)
        << " MiB";
    EXPECT_TRUE(asked() == viewed) << "pictures asked for after the chat was left: " << listed(asked());
}

// The storage page counts the pictures the client fetched on its own (the
// picture loader's folder) under 图片缓存, and 清空全部缓存 → 全部清空 lets
// them go with the rest: the folder is empty, and the chat opened again
// fetches its pictures again.
TEST_F(EndlessMediaE2E, e2eTheStoragePageCountsAndClearsThePicturesShownInAChat) {
    demo = signInBesideTheFriendsDevice();
    ASSERT_FALSE(HasFatalFailure());
    ASSERT_FALSE(demo.me.isEmpty());
    ImageServer server;
    QList<std::pair<QString, QString>> sent;  // message id, picture path
    for (int i = 0; i < 3; ++i) {
        const QString path = QStringLiteral("/shown-%1.png").arg(i);
        server.answer(path, {200, ImageServer::png(QSize(96, 72), QColor(60 * i, 120, 200))});
        const auto [id, at] = friendSendsPicture(server.url(path));
        ASSERT_FALSE(id.isEmpty());
        sent.append({id, path});
    }
    const auto shown = [&](DesktopChatPage* on) {
        return std::all_of(sent.cbegin(), sent.cend(), [&](const auto& message) {
            CachedNetworkImage* view = pictureOf<ImageMessage>(bubbleOf(on, message.first));
            return view && view->status() == CachedNetworkImage::Status::Loaded;
        });
    };
    DesktopChatPage* page = openFromList(demo.chat);
    ASSERT_TRUE(page);
    ASSERT_TRUE(waitUntil([&] { return shown(page); }, kStepMs));
    const QDir folder = QFileInfo(NetworkImageCache::instance().diskPath(server.url(sent.first().second))).absoluteDir();
    const auto files = [&] { return folder.entryInfoList(QDir::Files | QDir::Hidden); };
    qint64 kept = 0;
    for (const QFileInfo& file : files()) kept += file.size();
    ASSERT_GT(kept, 0);

    // ---- 缓存管理: the pictures are counted.
    DesktopSettingsPage* settings = openSettingsFromMoreMenu();
    ASSERT_TRUE(settings);
    clickOn(settings->menuRow(DesktopSettingsPage::MenuItemType::chatRecordManage));
    ChatRecordManagePage* storage = nullptr;
    ASSERT_TRUE(waitUntil([&] {
        storage = qobject_cast<ChatRecordManagePage*>(settings->currentPane());
        return storage && storage->isVisible() && !storage->isLoading();
    }, kStepMs));
    const QString images = QStringLiteral("images");
    EXPECT_EQ(storage->rowSizeText(images), compactCacheSize(kept)) << kept << " bytes kept";
    snapshot(QStringLiteral("storage-1-counted"), storage->window());

    // ---- 清空全部缓存 → 全部清空: the folder is empty and the page reads 0 B.
    const int mark = toasts->shown().size();
    clickOn(storage->clearAllButton());
    ConfirmDialog* confirm = nullptr;
    ASSERT_TRUE(waitUntil([&] { return (confirm = DialogUtil::openDialog(storage)) != nullptr; }, kStepMs));
    EXPECT_EQ(confirm->confirmButton()->text(), QStringLiteral("全部清空"));
    clickOn(confirm->confirmButton());
    ASSERT_TRUE(awaitToast(QStringLiteral("缓存已全部清空"), mark));
    EXPECT_TRUE(waitUntil([&] { return storage->rowSizeText(images) == QStringLiteral("0B"); }, kStepMs))
        << storage->rowSizeText(images).toStdString();
    EXPECT_TRUE(files().isEmpty()) << files().size() << " files left";
    snapshot(QStringLiteral("storage-2-cleared"), storage->window());

    // ---- The chat opened again: each picture fetched again and shown.
    ASSERT_TRUE(leaveAndReopen(demo.chat, page));
    ASSERT_TRUE(waitUntil([&] { return shown(page); }, kStepMs));
    for (const auto& message : sent) EXPECT_EQ(server.count(message.second), 2) << message.second.toStdString();
}

}  // namespace
}  // namespace velora::test
