// A peer's pictures, however many and of whatever kind, hold back no other
// picture and cost the client little memory: six rich texts of flat pictures
// on hosts that trickle leave a place to another group's new face and to a
// picture sent afterwards; a rich text of progressive CMYK pictures of 40
// megapixels holds back no face and does not swell the client; a compressed
// SVG, as a rich text's piece, a picture message and a group's face, is
// refused at once and not fetched or decoded again; forty video covers on
// hosts that trickle never hold more connections open than the picture
// cache may.
#include "e2e_fixture.h"
#include "costly_pictures.h"
#include "hostile_media_server.h"
#include "picture_kinds.h"
#include "resident_memory.h"
#include "test_images.h"

#include "features/chat/presentation/widgets/shared_widgets/bubble_content/image_message.h"
#include "features/chat/presentation/widgets/shared_widgets/bubble_content/rich_text_content.h"
#include "features/chat/presentation/widgets/shared_widgets/bubble_content/video_message.h"
#include "shared/media/media_limits.h"
#include "shared/widgets/network_image_cache.h"
#include "shared/widgets/picture_wants.h"

#include <QElapsedTimer>
#include <QTemporaryDir>

#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace velora::test {
namespace {

using namespace std::chrono_literals;

class PeerPicturesE2E : public ClientE2ETest {
protected:
    // How long a view that waits may wait to be asked of its host, a small
    // picture whose bytes came to show, a refused picture to show refused: a
    // busy machine's slack, a small part of the time a download may take.
    static constexpr std::chrono::milliseconds kPromptly = 5s;
    static_assert(kPromptly * 10 <= kMaxPictureFetchTime);
    static constexpr int kPromptlyMs = int(kPromptly.count());

    // The rich-text content of the message's row in the open chat, once it shows.
    static RichTextContent* shownContent(DesktopChatPage* page, const QString& msgID) {
        QWidget* row = page->messageList()->messageRow(msgID);
        auto* content = row ? row->findChild<RichTextContent*>() : nullptr;
        return content && content->isVisible() ? content : nullptr;
    }

    // The picture view of the message's bubble of kind `View`, once its row is built.
    template <typename View>
    static CachedNetworkImage* builtPicture(DesktopChatPage* page, const QString& msgID) {
        QWidget* row = page->messageList()->messageRow(msgID);
        return pictureOf<View>(row ? row->findChild<MessageBubble*>() : nullptr);
    }

    // How the content's `count` pieces show: how many a picture, how many
    // still loading, how many broken.
    static std::string piecesShown(const RichTextContent* content, int count) {
        if (!content) return "no content";
        int shows[4] = {0, 0, 0, 0};
        for (int i = 0; i < count; ++i) ++shows[int(content->imageShows(i))];
        using Shows = RichTextContent::ImageShows;
        return std::to_string(shows[int(Shows::Picture)]) + " pictures, " + std::to_string(shows[int(Shows::Loading)]) +
               " loading, " + std::to_string(shows[int(Shows::Broken)]) + " broken";
    }

    // Signed in beside the friend's device, with his group `groupID`, where
    // he wrote, listed.
    DemoChat signInWithTheFriendsGroup(const QString& groupID) {
        const DemoChat demo = signInBesideTheFriendsDevice();
        if (HasFatalFailure()) return demo;
        friendsGroupWithMe(groupID, demo.me);
        if (HasFatalFailure()) return demo;
        EXPECT_TRUE(waitUntil([&] { return listsGroup(groupID); }, kStepMs)) << "the group is not listed";
        return demo;
    }

    // The other group's owner sets a face on `host`, which answers at once:
    // it is asked of its host within kPromptly and the conversation list
    // shows it within kPromptly after. `busy` tells what else the client is at.
    void otherGroupsFaceComesPromptly(const QString& groupID, const KeptAliveMediaServer& host,
                                      const std::function<std::string()>& busy, const QString& shot) {
        otherGroupsFaceComes(groupID, host.url(QStringLiteral("/face.png")), [&host] { return host.requests(); },
                             kPromptlyMs, kPromptlyMs, busy, shot);
    }
};

// Six rich texts of three flat pictures each (100 : 1, each drawn in a
// 200 × 2 box), every picture on a host of its own that trickles: all are in
// view and wanted at once, many more than the downloads that run at once,
// six views of slow pictures. Another group's new face, and then a picture
// the friend sends, are each asked of their host promptly and shown.
TEST_F(PeerPicturesE2E, e2eSixRichTextsOfThreeFlatTricklingPicturesHoldBackNeitherAnotherGroupsFaceNorAPictureSent) {
    constexpr int kTexts = 6;
    constexpr int kEach = 3;
    static_assert(kTexts * kEach > NetworkImageCache::kMaxConnections);
    std::vector<std::unique_ptr<TricklingMediaServer>> hosts;
    for (int i = 0; i < kTexts * kEach; ++i)
        hosts.push_back(std::make_unique<TricklingMediaServer>(16, 20ms, loopbackHost(i)));
    KeptAliveMediaServer face(pngBytes(kNewFaceColour, QSize(40, 40)), loopbackHost(kTexts * kEach));
    KeptAliveMediaServer picture(pngBytes(QColor(0x20, 0x80, 0x40), QSize(64, 64)), loopbackHost(kTexts * kEach + 1));
    const auto open = [&] {
        int all = 0;
        for (const auto& host : hosts) all += host->openConnections();
        return all;
    };
    const auto downloading = [&] { return std::to_string(open()) + " flat pictures downloading"; };
    const QString next = QStringLiteral("31000011");
    const DemoChat demo = signInWithTheFriendsGroup(next);
    ASSERT_FALSE(HasFailure());

    // ---- The friend's six rich texts; the chat opened wants every picture.
    QStringList texts;
    for (int t = 0; t < kTexts; ++t) {
        QStringList urls;
        for (int k = 0; k < kEach; ++k) urls.append(hosts[size_t(t * kEach + k)]->url(QStringLiteral("/p.jpg")));
        texts.append(sendCustomFromOtherDevice(richTextPictures(urls, QSize(100, 1)), demo.me).first);
        ASSERT_FALSE(texts.last().isEmpty());
    }
    // A window tall enough for the six of them, the divider above the
    // unread and the picture to come; the chat from the list.
    QWidget* window = client->engine()->window();
    window->resize(960, 900);
    ASSERT_TRUE(waitUntil([&] { return window->height() == 900; }, kStepMs));
    DesktopChatPage* page = openFromList(demo.chat);
    ASSERT_TRUE(page);
    // The pictures each rich text wants ("-" while it does not show).
    const auto wanted = [&] {
        std::string each;
        for (const QString& id : texts) {
            RichTextContent* content = shownContent(page, id);
            each += content ? std::to_string(content->wantedPieces().size()) + " " : std::string("- ");
        }
        return each;
    };
    const auto allWanted = [&] { return wanted() == [] {
        std::string all;
        for (int t = 0; t < kTexts; ++t) all += std::to_string(kEach) + " ";
        return all;
    }(); };
    const bool shown =
        waitUntil([&] { return allWanted() && open() >= NetworkImageCache::kMaxRunningDownloads; }, kStepMs);
    snapshot(QStringLiteral("peer-pictures-1-six-rich-texts"));
    ASSERT_TRUE(shown) << downloading() << "; pictures wanted by each rich text: " << wanted();

    // ---- The other group's owner sets its face: asked of its host promptly, and shown.
    ASSERT_NO_FATAL_FAILURE(
        otherGroupsFaceComesPromptly(next, face, downloading, QStringLiteral("peer-pictures-2-face")));

    // ---- The friend sends a picture: asked of its host promptly, and shown in its bubble.
    QElapsedTimer since;
    since.start();
    const QString sent = pictureFromFriend(demo, picture.url(QStringLiteral("/sent.png"))).first;
    ASSERT_FALSE(sent.isEmpty());
    const bool asked = waitUntil([&] { return picture.requests() > 0; }, kPromptlyMs);
    EXPECT_TRUE(asked) << "the picture sent was not asked for within " << kPromptlyMs << " ms; " << downloading();
    if (asked) {
        const qint64 askedAt = since.elapsed();
        CachedNetworkImage* view = nullptr;
        EXPECT_TRUE(waitUntil([&] {
            view = builtPicture<ImageMessage>(page, sent);
            return view && view->status() == CachedNetworkImage::Status::Loaded;
        }, kPromptlyMs)) << "the bubble did not show the picture within " << kPromptlyMs << " ms of asking for it (asked "
                         << askedAt << " ms after it was sent); it shows " << (view ? int(view->status()) : -1);
    }
    snapshot(QStringLiteral("peer-pictures-3-picture-sent"));
    // The rich texts stayed in view all along: no place came free by their leaving it.
    EXPECT_TRUE(allWanted()) << "a rich text left the view; pictures wanted by each: " << wanted();
}

// A rich text of nineteen progressive CMYK pictures of 6300 × 6300 (each
// under a megabyte, each at an address of its own), which the friend says
// are flat so that every piece is in view and wanted: another group's new
// face is asked of its host promptly and shown, and while every piece is
// dealt with the client grows by less than kGrowth, a third of what one
// decode of such a picture keeps.
TEST_F(PeerPicturesE2E, e2eARichTextOfProgressiveCmykPicturesOf40MegapixelsHoldsBackNoFaceNorSwellsTheClient) {
    constexpr int kPictures = 19;
    constexpr qint64 kGrowth = 100LL << 20;
    static_assert(4LL * kCmykSide * kCmykSide * 2 > 3 * kGrowth);
    const QByteArray& jpeg = progressiveCmykJpeg();
    ASSERT_FALSE(jpeg.isEmpty());
    ASSERT_LT(jpeg.size(), 1 << 20);
    KeptAliveMediaServer pictures(jpeg, loopbackHost(0));
    KeptAliveMediaServer face(pngBytes(kNewFaceColour, QSize(40, 40)), loopbackHost(1));
    const QString next = QStringLiteral("31000012");
    const DemoChat demo = signInWithTheFriendsGroup(next);
    ASSERT_FALSE(HasFailure());
    QStringList urls;
    for (int i = 0; i < kPictures; ++i) urls.append(pictures.url(QStringLiteral("/cmyk-%1.jpg").arg(i)));
    const QString id = sendCustomFromOtherDevice(richTextPictures(urls, QSize(100, 1)), demo.me).first;
    ASSERT_FALSE(id.isEmpty());
    const qint64 before = residentBytes();
    ResidentPeak peak;

    // ---- The chat opened: its pictures are asked for.
    DesktopChatPage* page = openFromList(demo.chat);
    ASSERT_TRUE(page);
    RichTextContent* content = nullptr;
    ASSERT_TRUE(waitUntil([&] { return (content = shownContent(page, id)) && pictures.requests() > 0; }, kStepMs))
        << "the rich text's pictures were not asked for";
    snapshot(QStringLiteral("peer-pictures-4-cmyk-rich-text"));
    const auto busy = [&] {
        content = shownContent(page, id);
        return std::to_string(pictures.requests()) + " pictures asked for; pieces: " + piecesShown(content, kPictures) +
               "; the client at " + std::to_string((peak.most() - before) >> 20) + " MiB more at most";
    };

    // ---- The other group's owner sets its face: asked of its host promptly, and shown.
    ASSERT_NO_FATAL_FAILURE(otherGroupsFaceComesPromptly(next, face, busy, QStringLiteral("peer-pictures-5-cmyk-face")));

    // ---- Every piece dealt with (shown or refused): the client stayed within its bound all along.
    EXPECT_TRUE(waitUntil([&] {
        content = shownContent(page, id);
        if (!content) return false;
        for (int i = 0; i < kPictures; ++i)
            if (const auto shows = content->imageShows(i);
                shows != RichTextContent::ImageShows::Picture && shows != RichTextContent::ImageShows::Broken)
                return false;
        return true;
    }, int(kMaxPictureFetchTime.count()))) << busy();
    const qint64 most = peak.most();
    EXPECT_LT(most - before, kGrowth) << "before " << (before >> 20) << " MiB, at most " << (most >> 20) << " MiB; "
                                      << busy();
}

// A compressed SVG (a quarter of a gigabyte of spaces in a comment, a few
// hundred kilobytes on the wire) as a rich text's piece, as a picture
// message and as a group's face: each shows refused promptly, the client
// grows by less than kGrowth, and opened again, neither the chat nor the
// groups page asks the host again or decodes anything again.
TEST_F(PeerPicturesE2E, e2eACompressedSvgAsAPieceAPictureAndAGroupsFaceIsRefusedAtOnceAndNeverAgain) {
    constexpr qint64 kGrowth = 50LL << 20;
    static_assert(kSvgzInflated > 5 * kGrowth);
    const QByteArray& svgz = svgzBomb();
    ASSERT_FALSE(svgz.isEmpty());
    ASSERT_LT(svgz.size(), 1 << 20);
    KeptAliveMediaServer host(svgz, loopbackHost(0));
    const DemoChat demo = signInBesideTheFriendsDevice();
    ASSERT_FALSE(HasFatalFailure());
    const QString group = QStringLiteral("31000013");
    ASSERT_NO_FATAL_FAILURE(friendsGroupWithMe(group, demo.me, host.url(QStringLiteral("/face.svgz")), false));
    const QString piece = sendCustomFromOtherDevice(richTextPictures({host.url(QStringLiteral("/piece.svgz"))}), demo.me).first;
    const QString message = pictureFromFriend(demo, host.url(QStringLiteral("/message.svgz"))).first;
    ASSERT_FALSE(piece.isEmpty() || message.isEmpty());
    const qint64 before = residentBytes();
    ResidentPeak peak;
    const auto grown = [&] { return (peak.most() - before) >> 20; };

    // The piece and the picture message as the open chat shows them.
    DesktopChatPage* page = nullptr;
    std::string seen;
    const auto chatShowsRefused = [&] {
        RichTextContent* content = shownContent(page, piece);
        CachedNetworkImage* view = builtPicture<ImageMessage>(page, message);
        seen = "the piece shows " + std::to_string(content ? int(content->imageShows(0)) : -1) + ", the picture " +
               std::to_string(view ? int(view->status()) : -1) + "; " + std::to_string(host.requests()) +
               " requests; the client at " + std::to_string(grown()) + " MiB more at most";
        return content && content->imageShows(0) == RichTextContent::ImageShows::Broken && view &&
               view->status() == CachedNetworkImage::Status::Failed;
    };
    DesktopGroupsPage* groups = nullptr;
    const auto faceRefused = [&] {
        const auto face = groupsPageFace(groups, group);
        seen = "the face shows " + std::to_string(face ? int(*face) : -1) + "; " + std::to_string(host.requests()) +
               " requests; the client at " + std::to_string(grown()) + " MiB more at most";
        return face == CachedNetworkImage::Status::Failed;
    };

    // ---- The chat opened: the piece and the picture show refused promptly.
    page = openFromList(demo.chat);
    ASSERT_TRUE(page);
    EXPECT_TRUE(waitUntil(chatShowsRefused, kPromptlyMs)) << seen;
    snapshot(QStringLiteral("peer-pictures-6-svgz-chat"));

    // ---- The groups page: the group's face shows refused promptly.
    groups = openGroupsPage();
    ASSERT_TRUE(groups);
    EXPECT_TRUE(waitUntil(faceRefused, kPromptlyMs)) << seen;
    snapshot(QStringLiteral("peer-pictures-7-svgz-face"));
    EXPECT_EQ(host.requests(), 3);
    EXPECT_LT(grown(), kGrowth >> 20) << "before " << (before >> 20) << " MiB";

    // ---- The chat left and opened again, then the groups page again:
    // each still shows refused, nothing asked of the host, nothing decoded.
    const int decodes = NetworkImageCache::instance().decodesStarted();
    ASSERT_TRUE(openConversationsTab());
    ASSERT_TRUE(leaveAndReopen(demo.chat, page));
    EXPECT_TRUE(waitUntil(chatShowsRefused, kPromptlyMs)) << seen;
    groups = openGroupsPage();
    ASSERT_TRUE(groups);
    EXPECT_TRUE(waitUntil(faceRefused, kPromptlyMs)) << seen;
    EXPECT_EQ(host.requests(), 3);
    EXPECT_EQ(NetworkImageCache::instance().decodesStarted(), decodes);
    EXPECT_LT(grown(), kGrowth >> 20) << "before " << (before >> 20) << " MiB";
}

// Forty video messages, sent at once from the friend's device, arrive in the
// open chat, each cover on a host of its own that trickles: the covers
// scroll out of view as the next come. Across the whole arrival, until the
// covers out of view are let go, the hosts together never see more
// connections from the client open at once than the picture cache may hold,
// and no cover's download is given up ahead of the grace a download nothing
// wants keeps (each connection lives at least half of it).
TEST_F(PeerPicturesE2E, e2eFortyVideoCoversArrivingOnTricklingHostsKeepTheirGraceAndStayWithinTheConnections) {
    constexpr int kVideos = 40;
    static_assert(kVideos > 4 * NetworkImageCache::kMaxConnections);
    ConnectionTally tally{NetworkImageCache::kLetGoAfter / 2};
    std::vector<std::unique_ptr<TricklingMediaServer>> hosts;
    for (int i = 0; i < kVideos; ++i)
        hosts.push_back(std::make_unique<TricklingMediaServer>(16, 20ms, loopbackHost(i), &tally));
    const DemoChat demo = signInBesideTheFriendsDevice();
    ASSERT_FALSE(HasFatalFailure());
    ASSERT_NO_FATAL_FAILURE(sendTextThroughControl(demo.friendId, demo.me, QStringLiteral("covers coming")));
    DesktopChatPage* page = openFromList(demo.chat);
    ASSERT_TRUE(page);

    // ---- The friend's device sends the forty videos at once: they arrive
    // one after the other as fast as the service hands them on.
    std::vector<QCoro::Task<SdkResult<SdkMessage>>> sending;
    for (int i = 0; i < kVideos; ++i) {
        const TricklingMediaServer& host = *hosts[size_t(i)];
        const QJsonObject payload =
            videoPayload(host.url(QStringLiteral("/cover.jpg")), host.url(QStringLiteral("/v.mp4")));
        const auto created = run(other->sdk()->messages().createCustomMessage(
            QString::fromUtf8(QJsonDocument(payload).toJson(QJsonDocument::Compact)), QStringLiteral("[视频]")));
        ASSERT_TRUE(created.hasData());
        sending.push_back(other->sdk()->messages().sendMessage(*created.data, demo.me, QString()));
    }
    QStringList ids;
    for (auto& send : sending) {
        const auto sent = run(std::move(send));
        ASSERT_TRUE(sent.code == 0 && sent.hasData()) << sent.desc.toStdString();
        ids.append(sent.data->msgID);
    }

    // ---- The newest cover asked for, and the covers out of view let go.
    const auto openOutOfView = [&] {
        int open = 0;
        for (int i = 0; i < kVideos; ++i) {
            CachedNetworkImage* cover = builtPicture<VideoMessage>(page, ids.at(i));
            if (!cover || ShownWants::shownPart(cover).isEmpty()) open += hosts[size_t(i)]->openConnections();
        }
        return open;
    };
    const auto asked = [&] {
        int all = 0;
        for (const auto& host : hosts) all += host->requests();
        return all;
    };
    const bool settled = waitUntil([&] { return hosts.back()->requests() > 0 && openOutOfView() == 0; }, kStepMs);
    snapshot(QStringLiteral("peer-pictures-8-covers"));
    EXPECT_TRUE(settled) << openOutOfView() << " covers out of view still downloading; the newest asked for "
                         << hosts.back()->requests() << " times";
    EXPECT_LE(tally.most, NetworkImageCache::kMaxConnections)
        << "the hosts saw " << tally.most << " connections open at once; " << asked() << " covers asked for, "
        << tally.open << " open now";
    EXPECT_EQ(tally.closedSoon, 0) << tally.closedSoon << " of the " << asked()
                                   << " covers asked for were given up within " << tally.brief.count()
                                   << " ms of their asking, ahead of their grace";
}

// Files dropped on the chat: one named as a picture but of another kind (a
// BMP) waits in the bar as a file and goes as the chat's file record, the PNG
// beside it as a picture; neither fails.
TEST_F(PeerPicturesE2E, e2eADroppedFileNamedAsAPictureButOfAnotherKindGoesAsAFile) {
    const DemoChat demo = signInBesideTheFriendsDevice();
    ASSERT_FALSE(HasFatalFailure());
    Inbox inbox;
    const auto listening = listenOnOtherDevice(inbox);
    DesktopChatPage* page = openFromList(demo.chat);
    ASSERT_TRUE(page);
    QTemporaryDir dir;
    QStringList dropped;
    for (const char* kind : {"bmp", "png"}) {
        dropped << dir.filePath(QStringLiteral("holiday.") + QLatin1String(kind));
        QFile file(dropped.last());
        const QByteArray bytes = test::pictureOf(kind, QSize(64, 48), QColor(Qt::darkGreen));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size());
    }

    dropFiles(page->messageArea(), dropped);
    ASSERT_TRUE(waitUntil([&] { return page->droppedFiles().size() == 2; }, kStepMs));
    QStringList waiting;
    for (const FilePreviewData& file : page->droppedFiles()) waiting << file.name + QLatin1Char(':') + file.type;
    EXPECT_EQ(waiting, (QStringList{QStringLiteral("holiday.bmp:file"), QStringLiteral("holiday.png:image")}));
    ASSERT_TRUE(waitUntil([&] { return !page->inputBar()->isSending(); }, kStepMs));
    pressKey(page, Qt::Key_Return);

    const auto arrived = [&inbox](bool picture) {
        for (const SdkMessage& m : inbox.received)
            if (picture ? m.elemType == SDK_ELEM_TYPE_IMAGE
                        : m.customElem && m.customElem->data.contains(QStringLiteral("holiday.bmp")))
                return true;
        return false;
    };
    EXPECT_TRUE(waitUntil([&] { return arrived(false) && arrived(true); }, kStepMs))
        << "file " << arrived(false) << ", picture " << arrived(true);
    for (const ChatMessage& m : client->container()->read(chatProvider, demo.chat)->state().messages)
        EXPECT_NE(m.status(), MessageStatus::failed) << m.msgId().toStdString();
}

}  // namespace
}  // namespace velora::test
