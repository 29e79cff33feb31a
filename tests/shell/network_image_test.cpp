// The picture cache behind every network image view.
#include "shared/widgets/cached_network_image.h"
#include "shared/widgets/network_image_cache.h"
#include "shared/widgets/picture_wants.h"
#include "platform/clock/clock.h"

#include "hostile_media_server.h"
#include "image_server.h"
#include "queued_calls.h"
#include "scroll_column.h"
#include "resident_memory.h"
#include "test_util.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDir>
#include <QCryptographicHash>
#include <QFile>
#include <QSet>
#include <QFileInfo>
#include <QScrollArea>
#include <QScrollBar>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QVBoxLayout>
#include <QWidget>

#include <sys/stat.h>

#include <algorithm>
#include <memory>
#include <vector>

namespace velora {
namespace {

class NetworkImageTest : public ::testing::Test {
protected:
    QTemporaryDir dir;
    test::ImageServer server;
    NetworkImageCache cache{dir.filePath(QStringLiteral("images"))};

    std::optional<QImage> load(const QString& path, QSize bound = {}) {
        return test::run(cache.load(server.url(path), bound));
    }
};

TEST_F(NetworkImageTest, OnlyHttpAndHttpsAreLoaded) {
    for (const char* url : {"file:///etc/hosts", "ftp://127.0.0.1/a.png", "data:image/png;base64,AAAA", "javascript:x",
                            "/tmp/a.png", "http:///nohost.png", ""}) {
        EXPECT_FALSE(NetworkImageCache::isAllowedUrl(QString::fromLatin1(url))) << url;
        EXPECT_FALSE(test::run(cache.load(QString::fromLatin1(url), {}))) << url;
    }
    EXPECT_TRUE(NetworkImageCache::isAllowedUrl(QStringLiteral("https://cdn.example.com/a.png")));
    EXPECT_TRUE(server.seen().isEmpty());
}

TEST_F(NetworkImageTest, APictureIsFetchedOnceThenServedFromMemoryAndFromDisk) {
    server.answer(QStringLiteral("/face.png"), {200, test::ImageServer::png(QSize(64, 48), Qt::red)});
    const auto first = load(QStringLiteral("/face.png"));
    ASSERT_TRUE(first);
    EXPECT_EQ(first->size(), QSize(64, 48));
    EXPECT_FALSE(cache.memoryImage(server.url(QStringLiteral("/face.png")), {}).isNull());
    EXPECT_TRUE(QFile::exists(cache.diskPath(server.url(QStringLiteral("/face.png")))));

    ASSERT_TRUE(load(QStringLiteral("/face.png")));
    cache.clearMemory();
    ASSERT_TRUE(load(QStringLiteral("/face.png")));  // from disk
    EXPECT_EQ(server.count(QStringLiteral("/face.png")), 1);
}

// Chat pictures on disk are the user's alone: the folder is the owner's
// only, also one an earlier version left open, and so is each file.
TEST_F(NetworkImageTest, PicturesOnDiskAreTheOwnersAlone) {
    server.answer(QStringLiteral("/face.png"), {200, test::ImageServer::png(QSize(8, 8), Qt::red)});
    const auto mode = [](const QString& path) {
        struct stat st {};
        return ::stat(QFile::encodeName(path).constData(), &st) == 0 ? int(st.st_mode & 07777) : -1;
    };
    // The folder's modes before (0: none there yet).
    for (const int before : {0, 0755, 0777}) {
        const QString folder = dir.filePath(QStringLiteral("pictures-%1").arg(before, 0, 8));
        if (before) {
            ASSERT_TRUE(QDir().mkpath(folder));
            ASSERT_EQ(::chmod(QFile::encodeName(folder).constData(), mode_t(before)), 0);
        }
        NetworkImageCache owned(folder);
        // Closed at once, before any picture is written.
        if (before) {
            EXPECT_EQ(mode(folder), 0700) << std::oct << before;
        }
        ASSERT_TRUE(test::run(owned.load(server.url(QStringLiteral("/face.png")), {}))) << before;
        const QString file = owned.diskPath(server.url(QStringLiteral("/face.png")));
        EXPECT_EQ(mode(folder), 0700) << std::oct << before;
        EXPECT_EQ(mode(file), 0600) << std::oct << before;
    }
}

// Addresses that differ in one UTF-16 unit (an unpaired surrogate against
// another, or against "?") are kept in files of their own; the files of
// well-formed addresses keep their names.
TEST_F(NetworkImageTest, AddressesThatDifferKeepTheirOwnFiles) {
    QSet<QString> paths;
    const QStringList ends = {QString(QChar(0xD800)), QString(QChar(0xDBFF)), QStringLiteral("?"), QString(QChar(0xFFFD))};
    for (const QString& end : ends) paths.insert(cache.diskPath(QStringLiteral("https://cdn.example/a") + end));
    EXPECT_EQ(paths.size(), ends.size());
    EXPECT_EQ(QFileInfo(cache.diskPath(QStringLiteral("https://cdn.example/a?"))).fileName(),
              QString::fromLatin1(QCryptographicHash::hash("https://cdn.example/a?", QCryptographicHash::Sha256).toHex()));
}

// A disk that takes nothing (the folder lies below a device): the picture's
// bytes stay in memory, and a view shown again is not fetched again.
TEST_F(NetworkImageTest, APictureTheDiskCouldNotKeepIsNotFetchedAgain) {
    NetworkImageCache full(QStringLiteral("/dev/full/images"));
    server.answer(QStringLiteral("/kept.png"), {200, test::ImageServer::png(QSize(40, 30), Qt::red)});
    ASSERT_TRUE(test::run(full.load(server.url(QStringLiteral("/kept.png")), {})));
    EXPECT_FALSE(QFile::exists(full.diskPath(server.url(QStringLiteral("/kept.png")))));
    full.clearMemory();  // the view went away and its picture with it
    const auto again = test::run(full.load(server.url(QStringLiteral("/kept.png")), {}));
    ASSERT_TRUE(again);
    EXPECT_EQ(again->size(), QSize(40, 30));
    EXPECT_EQ(server.count(QStringLiteral("/kept.png")), 1);
}

// Every view that joins a running download gets the picture, the last of
// several as well as the first.
TEST_F(NetworkImageTest, LoadsOfTheSameUrlShareOneDownload) {
    server.answer(QStringLiteral("/shared.png"), {200, test::ImageServer::png(QSize(20, 20), Qt::blue)});
    auto a = cache.load(server.url(QStringLiteral("/shared.png")), QSize(10, 10));
    auto b = cache.load(server.url(QStringLiteral("/shared.png")), QSize(20, 20));
    auto c = cache.load(server.url(QStringLiteral("/shared.png")), QSize(16, 16));
    const auto first = test::run(std::move(a));
    const auto second = test::run(std::move(b));
    const auto third = test::run(std::move(c));
    ASSERT_TRUE(first && second && third);
    EXPECT_EQ(first->size(), QSize(10, 10));
    EXPECT_EQ(second->size(), QSize(20, 20));
    EXPECT_EQ(third->size(), QSize(16, 16));
    EXPECT_EQ(server.count(QStringLiteral("/shared.png")), 1);
}

// Loads of one picture at one bound that come together (the pieces of a
// rich text that all name it) share one decode, whether the picture is
// downloaded, read from disk (another cache object on the same folder,
// its memory empty) or decoded from the bytes a full disk could not keep.
TEST_F(NetworkImageTest, LoadsOfOnePictureAtOneBoundThatComeTogetherShareOneDecode) {
    constexpr int kLoads = 19;
    server.answer(QStringLiteral("/flat.png"), {200, test::ImageServer::png(QSize(800, 500), Qt::darkGreen)});
    const QString url = server.url(QStringLiteral("/flat.png"));
    const QSize bound(200, 2);
    // Every load asked for before any of them ends; each gets the picture.
    const auto loadTogether = [&](NetworkImageCache& c) {
        std::vector<QCoro::Task<std::optional<QImage>>> loads;
        for (int i = 0; i < kLoads; ++i) loads.push_back(c.load(url, bound));
        for (auto& load : loads) {
            const std::optional<QImage> image = test::run(std::move(load));
            ASSERT_TRUE(image);
            EXPECT_EQ(image->size(), QSize(200, 125));
        }
    };

    loadTogether(cache);
    EXPECT_EQ(cache.decodesStarted(), 1) << "downloaded";

    NetworkImageCache again(cache.diskFolder());
    loadTogether(again);
    EXPECT_EQ(again.decodesStarted(), 1) << "on disk";
    EXPECT_EQ(server.count(QStringLiteral("/flat.png")), 1);

    NetworkImageCache full(QStringLiteral("/dev/full/images"));
    ASSERT_TRUE(test::run(full.load(url, bound)));
    full.clearMemory();
    loadTogether(full);
    EXPECT_EQ(full.decodesStarted(), 2) << "kept in memory";
}

TEST_F(NetworkImageTest, FailuresGiveNothingAndAreNotKept) {
    server.answer(QStringLiteral("/missing.png"), {404, QByteArray("no")});
    server.answer(QStringLiteral("/text.png"), {200, QByteArray("not a picture"), "text/plain"});
    server.answer(QStringLiteral("/huge.png"),
                  {200, QByteArray(NetworkImageCache::kMaxDownloadBytes + 1024, 'x'), "application/octet-stream"});
    for (const QString& path : {QStringLiteral("/missing.png"), QStringLiteral("/text.png"), QStringLiteral("/huge.png")}) {
        EXPECT_FALSE(load(path)) << path.toStdString();
        EXPECT_TRUE(cache.memoryImage(server.url(path), {}).isNull());
    }
    EXPECT_FALSE(QFile::exists(cache.diskPath(server.url(QStringLiteral("/missing.png")))));
    EXPECT_FALSE(QFile::exists(cache.diskPath(server.url(QStringLiteral("/huge.png")))));
    EXPECT_FALSE(test::run(cache.load(QStringLiteral("http://127.0.0.1:1/a.png"), {})));
}

// Bytes that are no picture the cache decodes (another kind of picture, a
// header beyond the bound, or a picture whose data is broken), downloaded or
// found on disk, are refused for good: nothing shows, the file goes, and the
// address is neither asked nor decoded again.
TEST_F(NetworkImageTest, APictureRefusedOrThatDoesNotDecodeIsRememberedAndItsFileLetGo) {
    const QByteArray png = test::ImageServer::png(QSize(64, 48), Qt::red);
    QByteArray vast = png;  // its header says 10000 × 10000
    vast.replace(16, 8, QByteArray::fromHex("0000271000002710"));
    QByteArray broken = png;  // its compressed pixels garbled
    const qsizetype data = png.indexOf("IDAT") + 4;
    broken.replace(data, 8, QByteArray(8, 'x'));
    const struct {
        const char* name;
        QByteArray bytes;
        bool onDisk;  // found on disk rather than downloaded
        int decodes;  // decodes started for it
    } cases[] = {
        {"svg", "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"64\" height=\"48\"/>", false, 0},
        {"beyond the bound", vast, false, 0},
        {"broken data", broken, false, 1},
        {"svg on disk", "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"64\" height=\"48\"/>", true, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const QString path = QStringLiteral("/%1.png").arg(QString::fromLatin1(QByteArray(c.name).toHex()));
        const QString url = server.url(path);
        server.answer(path, {200, c.bytes, "image/png"});
        if (c.onDisk) {
            ASSERT_TRUE(QDir().mkpath(cache.diskFolder()));
            QFile file(cache.diskPath(url));
            ASSERT_TRUE(file.open(QIODevice::WriteOnly));
            file.write(c.bytes);
        }
        const int decodes = cache.decodesStarted();
        EXPECT_FALSE(load(path));
        EXPECT_EQ(cache.decodesStarted() - decodes, c.decodes);
        EXPECT_EQ(server.count(path), c.onDisk ? 0 : 1);
        EXPECT_TRUE(test::waitUntil([&] { return !QFile::exists(cache.diskPath(url)); }));
        for (const QSize bound : {QSize(), QSize(32, 32)}) EXPECT_FALSE(load(path, bound));
        EXPECT_EQ(server.count(path), c.onDisk ? 0 : 1) << "asked again";
        EXPECT_EQ(cache.decodesStarted() - decodes, c.decodes) << "decoded again";
    }
}

namespace {
QCoro::Task<> loadCounting(NetworkImageCache* cache, QString url, QSize bound, const QObject* view, int* done) {
    auto loading = cache->load(std::move(url), bound, nullptr, view);
    if (co_await loading) ++*done;
}
QCoro::Task<> previewCounting(NetworkImageCache* cache, QString path, QSize bound, int* done) {
    auto loading = cache->loadFile(std::move(path), bound, true);
    if (co_await loading) ++*done;
}
}  // namespace

// Costly decodes (large sources) hold back no cheap one: at most
// kCostlyDecodeThreads of them run at once, the preview the person opened
// among them, and a face asked for meanwhile decodes at once while the large
// pictures still wait their turn.
TEST_F(NetworkImageTest, CostlyDecodesRunAFewAtATimeAndHoldNoCheapOneBack) {
    constexpr int kLarge = 12;
    const QByteArray large = test::ImageServer::png(QSize(2600, 2000), Qt::blue);
    static_assert(2600 * 2000 > NetworkImageCache::kCheapSourcePixels);
    for (int i = 0; i < kLarge; ++i) server.answer(QStringLiteral("/large-%1.png").arg(i), {200, large});
    server.answer(QStringLiteral("/face.png"), {200, test::ImageServer::png(QSize(40, 40), Qt::red)});
    int mostCostly = 0;
    QTimer sampler;
    QObject::connect(&sampler, &QTimer::timeout,
                     [&] { mostCostly = std::max(mostCostly, cache.costlyDecodesRunning()); });
    sampler.start(1);

    QObject bubble;
    int largeDone = 0;
    for (int i = 0; i < kLarge; ++i)
        loadCounting(&cache, server.url(QStringLiteral("/large-%1.png").arg(i)), QSize(400, 300), &bubble, &largeDone);
    ASSERT_TRUE(test::waitUntil([&] { return cache.costlyDecodesRunning() == NetworkImageCache::kCostlyDecodeThreads; }));
    const QString previewed = dir.filePath(QStringLiteral("previewed.png"));
    {
        QFile file(previewed);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly) && file.write(large) == large.size());
    }
    int previewDone = 0;
    previewCounting(&cache, previewed, QSize(800, 600), &previewDone);
    QObject row;
    const std::optional<QImage> face = test::run(cache.load(server.url(QStringLiteral("/face.png")), QSize(40, 40),
                                                            nullptr, &row));
    ASSERT_TRUE(face);
    EXPECT_LT(largeDone, kLarge - NetworkImageCache::kCostlyDecodeThreads) << "the face waited for the large pictures";
    ASSERT_TRUE(test::waitUntil([&] { return largeDone == kLarge && previewDone == 1; }));
    EXPECT_EQ(mostCostly, NetworkImageCache::kCostlyDecodeThreads);
}

// An address that streams without end, or announces far more than a picture
// may weigh, is given up: the load ends without a picture, even while the
// sender pushes as fast as it can. The address is not asked again (a view
// shown again answers nothing at once); another address of the same host is.
TEST_F(NetworkImageTest, AStreamAnnouncedOrGrowingPastThePictureBoundIsGivenUpAndNotAskedAgain) {
    for (const qint64 announce : {qint64(-1), qint64(1'500'000'000)}) {
        SCOPED_TRACE(announce);
        test::EndlessMediaServer endless(3 * NetworkImageCache::kMaxDownloadBytes, announce);
        const QString url = endless.url(QStringLiteral("/p.jpg"));
        for (int round = 0; round < 2; ++round) {
            QCoro::Task<std::optional<QImage>> loading = cache.load(url, {});
            ASSERT_TRUE(test::waitUntil([&] { return loading.isReady(); })) << "still loading after "
                                                                             << endless.sent(QStringLiteral("/p.jpg"));
            EXPECT_FALSE(test::run(std::move(loading)));
        }
        EXPECT_EQ(endless.requests(QStringLiteral("/p.jpg")), 1);
        EXPECT_FALSE(QFile::exists(cache.diskPath(url)));
        EXPECT_FALSE(test::run(cache.load(endless.url(QStringLiteral("/other.jpg")), {})));
        EXPECT_EQ(endless.requests(QStringLiteral("/other.jpg")), 1);
    }
}

// A picture sent compressed (a few kilobytes on the wire) that inflates far
// past the picture bound is given up, and not asked again: a view shown
// again shows failed without a request, and so does a load.
TEST_F(NetworkImageTest, APictureThatInflatesPastTheBoundIsGivenUpAndNotAskedAgain) {
    for (const QByteArray& encoding : {QByteArray("gzip"), QByteArray("deflate")}) {
        SCOPED_TRACE(encoding.toStdString());
        const QString path = QStringLiteral("/cover-%1.png").arg(QString::fromLatin1(encoding));
        server.answer(path, {200, test::ImageServer::zeros(encoding, 2 * NetworkImageCache::kMaxDownloadBytes),
                             "image/png", encoding});
        for (int shown = 0; shown < 2; ++shown) {
            CachedNetworkImage view(nullptr, &cache);
            view.resize(64, 48);
            view.show();
            view.setUrl(server.url(path));
            ASSERT_TRUE(test::waitUntil([&] { return view.status() == CachedNetworkImage::Status::Failed; }));
        }
        EXPECT_FALSE(load(path));
        EXPECT_EQ(server.count(path), 1);
        EXPECT_FALSE(QFile::exists(cache.diskPath(server.url(path))));
    }
}

// A picture that trickles in steadily, never stalling, is given up once its
// time is up, and its connection closed.
TEST_F(NetworkImageTest, APictureThatTricklesIsGivenUpInTimeAndItsConnectionClosed) {
    using namespace std::chrono_literals;
    ScopedVirtualClock clock;
    test::TricklingMediaServer trickling;
    const QString url = trickling.url(QStringLiteral("/p.jpg"));
    QCoro::Task<std::optional<QImage>> loading = cache.load(url, {});
    ASSERT_TRUE(test::waitUntil([&] { return trickling.openConnections() == 1 && trickling.sent() > 0; }));
    ASSERT_TRUE(trickling.passWhileTrickling(clock.get(), kMaxPictureFetchTime - 1s, 10s));
    EXPECT_FALSE(loading.isReady());
    EXPECT_EQ(trickling.openConnections(), 1);
    ASSERT_TRUE(trickling.passWhileTrickling(clock.get(), 1s, 1s));
    ASSERT_TRUE(test::waitUntil([&] { return loading.isReady() && trickling.openConnections() == 0; }))
        << trickling.openConnections() << " open after " << trickling.sent() << " bytes";
    EXPECT_FALSE(test::run(std::move(loading)));
    EXPECT_FALSE(QFile::exists(cache.diskPath(url)));

    // Shown again: nothing, at once, and no connection.
    QCoro::Task<std::optional<QImage>> again = cache.load(url, {});
    ASSERT_TRUE(test::waitUntil([&] { return again.isReady(); }));
    EXPECT_FALSE(test::run(std::move(again)));
    EXPECT_EQ(trickling.requests(), 1);
    EXPECT_EQ(trickling.openConnections(), 0);
}

// Views of covers, each on a host of its own (a wildcard host name costs a
// peer nothing): a few are fetched at a time, whatever their hosts, and the
// others wait their turn. Each host sends all but the last byte of a picture
// just under the bound and holds on: the downloads give their places up to
// the views waiting and go on beside them, never more than the connections
// the cache holds, and none that makes headway is set back; what the
// downloads hold stays within their number times the bound.
TEST_F(NetworkImageTest, PicturesOnDistinctHostsAreFetchedAFewAtATimeWithinTheirBound) {
    constexpr qint64 kPicture = NetworkImageCache::kMaxDownloadBytes - 1024;
    constexpr int kHosts = 12;
    std::vector<std::unique_ptr<test::EndlessMediaServer>> hosts;
    for (int i = 0; i < kHosts; ++i)
        hosts.push_back(std::make_unique<test::EndlessMediaServer>(kPicture - 1, kPicture, test::loopbackHost(i)));
    const QString path = QStringLiteral("/cover.jpg");
    const auto requested = [&] {
        int asked = 0;
        for (const auto& host : hosts) asked += host->requests(path);
        return asked;
    };
    // Every host asked has sent all it sends.
    const auto sentAll = [&] {
        return std::all_of(hosts.cbegin(), hosts.cend(),
                           [&](const auto& host) { return !host->requests(path) || host->sent(path) == kPicture - 1; });
    };
    const qint64 before = test::residentBytes();

    QWidget rows;
    rows.resize(64, 64);
    for (const auto& host : hosts) {
        auto* view = new CachedNetworkImage(&rows, &cache);
        view->resize(64, 64);
        view->setUrl(host->url(path));
    }
    rows.show();
    // The downloads asked for have taken in what their hosts sent.
    const auto taken = [&] { return test::residentBytes(false) - before >= requested() * (kPicture / 10 * 9); };
    ASSERT_TRUE(test::waitUntil(
        [&] { return requested() >= NetworkImageCache::kMaxConnections && sentAll() && taken(); }, 60'000))
        << requested() << " downloads, " << (test::residentBytes(false) - before) / (1 << 20) << " MiB more resident";
    const qint64 grown = test::residentBytes() - before;
    EXPECT_EQ(requested(), NetworkImageCache::kMaxConnections);
    // Beside the bodies: the replies' buffers and the decoder's libraries.
    EXPECT_LE(grown, NetworkImageCache::kMaxConnections * NetworkImageCache::kMaxDownloadBytes + (24 << 20))
        << grown / (1 << 20) << " MiB more resident with " << requested() << " downloads";
}

// A download nothing wants any longer goes: a view that goes away (its row
// built and gone, its chat left) lets its download go, running (its
// connection closes) or waiting (it is never asked for), and the next picture
// shown starts at once. A download two views wait for runs on while either
// stays.
TEST_F(NetworkImageTest, ADownloadNoViewWantsAnyLongerIsLetGo) {
    constexpr int kHosts = NetworkImageCache::kMaxRunningDownloads + 2;
    std::vector<std::unique_ptr<test::TricklingMediaServer>> hosts;
    for (int i = 0; i < kHosts; ++i)
        hosts.push_back(
            std::make_unique<test::TricklingMediaServer>(16, std::chrono::milliseconds(20), test::loopbackHost(i)));
    const auto count = [&](int (test::TricklingMediaServer::*of)() const) {
        int total = 0;
        for (const auto& host : hosts) total += (host.get()->*of)();
        return total;
    };
    const auto requested = [&] { return count(&test::TricklingMediaServer::requests); };
    const auto open = [&] { return count(&test::TricklingMediaServer::openConnections); };
    const auto perHost = [&] {
        std::string seen;
        for (const auto& host : hosts) seen += std::to_string(host->requests()) + " ";
        return seen;
    };
    const QString path = QStringLiteral("/cover.jpg");
    const auto viewOf = [&](QWidget* row, const QString& url) {
        auto* view = new CachedNetworkImage(row, &cache);
        view->resize(64, 64);
        view->setUrl(url);
        view->show();
        row->resize(64, 64);
        row->show();
        return view;
    };

    // Two views of the first host's cover (the first fetched), one of every other's.
    auto kept = std::make_unique<QWidget>();
    auto rows = std::make_unique<QWidget>();
    viewOf(kept.get(), hosts[0]->url(path));
    ASSERT_TRUE(test::waitUntil([&] { return hosts[0]->requests() == 1; }));
    for (const auto& host : hosts) viewOf(rows.get(), host->url(path));
    ASSERT_TRUE(test::waitUntil([&] { return requested() >= NetworkImageCache::kMaxRunningDownloads; }));
    EXPECT_EQ(requested(), NetworkImageCache::kMaxRunningDownloads) << perHost();
    EXPECT_EQ(open(), NetworkImageCache::kMaxRunningDownloads);

    rows.reset();
    ASSERT_TRUE(test::waitUntil([&] { return open() == 1 && hosts[0]->openConnections() == 1; }))
        << open() << " connections open";
    server.answer(QStringLiteral("/next.png"), {200, test::ImageServer::png(QSize(16, 16), Qt::red)});
    CachedNetworkImage next(nullptr, &cache);
    next.resize(16, 16);
    next.show();
    next.setUrl(server.url(QStringLiteral("/next.png")));
    ASSERT_TRUE(test::waitUntil([&] { return next.status() == CachedNetworkImage::Status::Loaded; }));
    EXPECT_EQ(requested(), NetworkImageCache::kMaxRunningDownloads) << perHost();

    kept.reset();
    ASSERT_TRUE(test::waitUntil([&] { return open() == 0; })) << open() << " connections open";
    EXPECT_EQ(requested(), NetworkImageCache::kMaxRunningDownloads);
}

// No view holds the others back, and no download is thrown away for it: a
// view whose pictures take every place gives them up at once to views that
// hold fewer, its downloads going on beside the places; once those are
// full too, a view that waits still gets a place within the yield time, a
// download beside the places that trickles being set back for it. The
// connections open never pass kMaxConnections.
TEST_F(NetworkImageTest, ViewsThatWaitGetAPlaceAtOnceOrWithinTheYieldTimeAndDownloadsGoOnBesideThePlaces) {
    constexpr int kMany = NetworkImageCache::kMaxRunningDownloads + 2;
    constexpr int kOthers = NetworkImageCache::kMaxRunningDownloads;
    std::vector<std::unique_ptr<test::TricklingMediaServer>> hosts;
    for (int i = 0; i < kMany + kOthers + 1; ++i)
        hosts.push_back(
            std::make_unique<test::TricklingMediaServer>(16, std::chrono::milliseconds(20), test::loopbackHost(i)));
    const QString path = QStringLiteral("/p.jpg");
    const auto sum = [&](int from, int to, int (test::TricklingMediaServer::*of)() const) {
        int total = 0;
        for (int i = from; i < to; ++i) total += (hosts[size_t(i)].get()->*of)();
        return total;
    };
    const auto openOf = [&](int from, int to) { return sum(from, to, &test::TricklingMediaServer::openConnections); };
    const auto requestsOf = [&](int from, int to) { return sum(from, to, &test::TricklingMediaServer::requests); };
    // The most connections seen open at once, looked at every few milliseconds.
    int mostOpen = 0;
    QTimer sampler;
    QObject::connect(&sampler, &QTimer::timeout, [&] { mostOpen = std::max(mostOpen, openOf(0, int(hosts.size()))); });
    sampler.start(5);
    std::vector<std::unique_ptr<QObject>> views;
    const auto want = [&](QObject* view, int host) {
        cache.load(hosts[size_t(host)]->url(path), QSize(64, 64), new QObject(view), view);
    };

    // ---- One view's pictures take every place.
    views.push_back(std::make_unique<QObject>());
    for (int i = 0; i < kMany; ++i) want(views.back().get(), i);
    ASSERT_TRUE(test::waitUntil([&] { return openOf(0, kMany) == NetworkImageCache::kMaxRunningDownloads; }));

    // ---- Views of one picture each: each asked at once, the first view's
    // downloads going on beside the places, none stopped.
    for (int i = 0; i < kOthers; ++i) {
        const int host = kMany + i;
        views.push_back(std::make_unique<QObject>());
        want(views.back().get(), host);
        ASSERT_TRUE(test::waitUntil([&] { return hosts[size_t(host)]->openConnections() == 1; }))
            << "view " << i << " waits; " << openOf(0, kMany) << " of the first view's pictures downloading";
        EXPECT_EQ(openOf(0, kMany), NetworkImageCache::kMaxRunningDownloads);
        EXPECT_EQ(requestsOf(0, kMany), NetworkImageCache::kMaxRunningDownloads) << "a download was started again";
    }

    // ---- Every place and every room beside them taken: one more view gets
    // a place within the yield time, a trickling download set back for it.
    const int last = kMany + kOthers;
    views.push_back(std::make_unique<QObject>());
    want(views.back().get(), last);
    EXPECT_TRUE(test::waitUntil([&] { return hosts[size_t(last)]->openConnections() == 1; },
                                int(4 * NetworkImageCache::kYieldAfter.count())))
        << openOf(0, last) << " other downloads running";
    EXPECT_TRUE(test::waitUntil([&] { return openOf(0, kMany) == NetworkImageCache::kMaxRunningDownloads - 1; }))
        << openOf(0, kMany) << " of the first view's pictures downloading";
    EXPECT_EQ(openOf(kMany, last), kOthers) << "a view's only download was set back";
    EXPECT_EQ(requestsOf(kMany, last), kOthers);
    EXPECT_LE(mostOpen, NetworkImageCache::kMaxConnections);
}

// A view hidden (its page left in a stack, its window closed) shows
// nothing: its download is let go as if it went, and asked for again, once,
// when it shows again.
TEST_F(NetworkImageTest, AHiddenViewLetsItsDownloadGoAndAsksAgainOnceShown) {
    test::TricklingMediaServer host(16, std::chrono::milliseconds(20), test::loopbackHost(0));
    QWidget page;
    auto* view = new CachedNetworkImage(&page, &cache);
    view->resize(64, 64);
    page.show();
    view->setUrl(host.url(QStringLiteral("/cover.jpg")));
    ASSERT_TRUE(test::waitUntil([&] { return host.openConnections() == 1; }));
    page.hide();
    ASSERT_TRUE(test::waitUntil([&] { return host.openConnections() == 0; }));
    EXPECT_EQ(view->status(), CachedNetworkImage::Status::Loading);
    page.show();
    ASSERT_TRUE(test::waitUntil([&] { return host.requests() == 2; }));
    EXPECT_EQ(view->status(), CachedNetworkImage::Status::Loading);
}

// Views in a scroll area show only while some part of them lies in its
// area: those scrolled out are not asked for, or are let go, and asked for
// (once) when scrolled back into view.
TEST_F(NetworkImageTest, AViewScrolledOutOfViewLetsItsDownloadGoAndAsksAgainInView) {
    constexpr int kViews = 8;
    std::vector<std::unique_ptr<test::TricklingMediaServer>> hosts;
    for (int i = 0; i < kViews; ++i)
        hosts.push_back(
            std::make_unique<test::TricklingMediaServer>(16, std::chrono::milliseconds(20), test::loopbackHost(i)));
    const auto asked = [&] {
        std::string seen;
        for (const auto& host : hosts) seen += std::to_string(host->requests()) + " ";
        return seen;
    };
    test::ScrollColumn list;
    QScrollArea& area = list.area;
    for (const auto& host : hosts) {
        auto* view = new CachedNetworkImage(list.column, &cache);
        view->setFixedSize(64, 64);
        view->setUrl(host->url(QStringLiteral("/face.jpg")));
        list.add(view);
    }
    // The first view and part of the second in view.
    area.resize(200, 100);
    area.show();
    ASSERT_TRUE(test::waitUntil([&] { return hosts[0]->openConnections() == 1 && hosts[1]->openConnections() == 1; }))
        << asked();

    area.verticalScrollBar()->setValue(area.verticalScrollBar()->maximum());
    ASSERT_TRUE(test::waitUntil([&] { return hosts[kViews - 1]->openConnections() == 1; })) << asked();
    ASSERT_TRUE(test::waitUntil([&] { return hosts[0]->openConnections() == 0 && hosts[1]->openConnections() == 0; }))
        << "the views scrolled out still download; asked " << asked();
    for (int i = 2; i < kViews - 2; ++i) EXPECT_EQ(hosts[size_t(i)]->requests(), 0) << "view " << i << "; " << asked();

    area.verticalScrollBar()->setValue(0);
    ASSERT_TRUE(test::waitUntil([&] { return hosts[0]->requests() == 2 && hosts[0]->openConnections() == 1; }))
        << asked();
    ASSERT_TRUE(test::waitUntil([&] { return hosts[kViews - 1]->openConnections() == 0; })) << asked();
}

// Three hundred views in a scroll area, a hundred of them in view: a scroll
// step costs one queued look for all of them, not one per view in view, and
// that look still lets go of the views scrolled out while those scrolled in
// ask for theirs.
TEST(ShownWantsTest, AScrollStepCostsOneQueuedLookWhateverTheViewsInView) {
    constexpr int kViews = 300;
    constexpr int kRow = 4;
    constexpr int kInView = 100;
    test::ScrollColumn list;
    QScrollArea& area = list.area;
    std::vector<ShownWants*> wants;
    for (int i = 0; i < kViews; ++i) {
        auto* view = new QWidget(list.column);
        view->setFixedSize(64, kRow);
        list.add(view);
        wants.push_back(new ShownWants(view));
    }
    area.resize(200, kInView * kRow);
    area.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&area));
    const auto shown = [&] {
        std::vector<int> in;
        for (int i = 0; i < kViews; ++i)
            if (!wants[size_t(i)]->hidden()) in.push_back(i);
        return in;
    };
    const auto range = [](int first, int count) {
        std::vector<int> in(size_t(count), 0);
        for (int i = 0; i < count; ++i) in[size_t(i)] = first + i;
        return in;
    };
    ASSERT_TRUE(test::waitUntil([&] { return shown() == range(0, kInView); })) << shown().size();

    test::QueuedCalls calls;
    area.verticalScrollBar()->setValue(10 * kRow);
    ASSERT_TRUE(test::waitUntil([&] { return shown() == range(10, kInView); })) << shown().size();
    // What the step queued and has not run yet runs now.
    QCoreApplication::processEvents();
    EXPECT_EQ(calls.receivers(), 1) << calls.count() << " queued calls";
    EXPECT_LE(calls.count(), 2);
}

// An address longer than a host could be asked for (a fragment a message
// pads to its size, which never reaches the host) is refused before
// anything keeps it: no request, nothing in memory or on disk, the view
// shows failed. One of the longest taken still loads.
TEST_F(NetworkImageTest, AnAddressBeyondItsBoundIsRefusedBeforeAnythingKeepsIt) {
    server.answer(QStringLiteral("/face.png"), {200, test::ImageServer::png(QSize(8, 8), Qt::red)});
    const QString plain = server.url(QStringLiteral("/face.png"));
    const QString longest =
        plain + QLatin1Char('#') + QString(NetworkImageCache::kMaxAddressLength - plain.size() - 1, QLatin1Char('a'));
    ASSERT_EQ(longest.size(), NetworkImageCache::kMaxAddressLength);
    const QString tooLong[] = {longest + QLatin1Char('a'), plain + QLatin1Char('#') + QString(250'000, QLatin1Char('a'))};
    for (const QString& address : tooLong) {
        EXPECT_FALSE(NetworkImageCache::isAllowedUrl(address));
        EXPECT_FALSE(test::run(cache.load(address, {})));
        CachedNetworkImage view(nullptr, &cache);
        view.resize(8, 8);
        view.setUrl(address);
        EXPECT_EQ(view.status(), CachedNetworkImage::Status::Failed);
    }
    EXPECT_TRUE(server.seen().isEmpty());
    EXPECT_EQ(cache.memoryBytes(), 0);
    EXPECT_FALSE(QDir(cache.diskFolder()).exists() && !QDir(cache.diskFolder()).isEmpty());
    EXPECT_TRUE(test::run(cache.load(longest, {})));
    EXPECT_EQ(server.seen().size(), 1);
}

// Pictures from many hosts, each fetched once: the connections they came on
// are closed soon after, so that a flood of pictures on hosts of their own
// does not hold the descriptors that downloads and the chat link need.
TEST_F(NetworkImageTest, ConnectionsToHostsOfPicturesFetchedAreClosedSoonAfter) {
    constexpr int kHosts = 8;
    std::vector<std::unique_ptr<test::KeptAliveMediaServer>> hosts;
    for (int i = 0; i < kHosts; ++i)
        hosts.push_back(std::make_unique<test::KeptAliveMediaServer>(
            test::ImageServer::png(QSize(8, 8), Qt::blue), test::loopbackHost(i)));
    for (const auto& host : hosts) ASSERT_TRUE(test::run(cache.load(host->url(QStringLiteral("/face.png")), {})));
    const auto open = [&] {
        int total = 0;
        for (const auto& host : hosts) total += host->openConnections();
        return total;
    };
    // Within a wait of a few such times (an idle connection is otherwise kept two minutes).
    EXPECT_TRUE(test::waitUntil([&] { return open() == 0; })) << open() << " connections still open";
}

TEST_F(NetworkImageTest, MemoryKeepsTheMostRecentlyUsedPicturesWithinBothLimits) {
    const QStringList paths{QStringLiteral("/a.png"), QStringLiteral("/b.png"), QStringLiteral("/c.png")};
    for (const QString& path : paths)
        server.answer(path, {200, test::ImageServer::png(QSize(64, 64), Qt::red)});  // 16 KB decoded each
    const auto held = [&] {
        QStringList in;
        for (const QString& path : paths)
            if (!cache.memoryImage(server.url(path), {}).isNull()) in.append(path);
        return in;
    };

    // A count limit: the least recently used picture makes room.
    cache.setMemoryLimits(2'097'152'000, 2);
    ASSERT_TRUE(load(paths[0]) && load(paths[1]));
    EXPECT_FALSE(cache.memoryImage(server.url(paths[0]), {}).isNull());  // a is now the most recent
    ASSERT_TRUE(load(paths[2]));
    EXPECT_EQ(held(), (QStringList{paths[0], paths[2]}));

    // A byte limit: two pictures' worth.
    cache.clearMemory();
    cache.setMemoryLimits(40 * 1024, 20'000);
    for (const QString& path : paths) ASSERT_TRUE(load(path));
    EXPECT_EQ(held(), (QStringList{paths[1], paths[2]}));

    // Lowering the count keeps the newest.
    cache.setMemoryLimits(40 * 1024, 1);
    EXPECT_EQ(held(), (QStringList{paths[2]}));
}

TEST_F(NetworkImageTest, PicturesNoViewShowsAreKeptWithinASmallBudgetAndDecodedAgainFromDisk) {
    cache.setMemoryLimits(2'097'152'000, 20'000);
    // Pictures of a quarter of the budget decoded each (4 bytes a pixel): the
    // budget for pictures no view shows holds four of them (besides the one
    // just loaded).
    const int pixels = int(NetworkImageCache::kOffscreenBudgetBytes / 4 / 4);
    const QSize side(512, pixels / 512);
    QStringList paths;
    for (int i = 0; i < 7; ++i) {
        paths.append(QStringLiteral("/big%1.png").arg(i));
        server.answer(paths.last(), {200, test::ImageServer::png(side, QColor(40 * i, 0, 0))});
    }
    const auto inMemory = [&](int i) { return !cache.memoryImage(server.url(paths[i]), {}).isNull(); };

    std::optional<QImage> shown = load(paths[0]);  // a view keeps showing the first
    ASSERT_TRUE(shown);
    for (int i = 1; i < 6; ++i) ASSERT_TRUE(load(paths[i]));
    // The one just loaded is still in its caller's hands, as a view's that asked for it.
    const std::optional<QImage> newest = load(paths[6]);
    ASSERT_TRUE(newest);
    EXPECT_TRUE(inMemory(0));   // still shown: kept whatever its age
    EXPECT_FALSE(inMemory(1));  // the least recently used of the others made room
    for (int i = 2; i < 7; ++i) EXPECT_TRUE(inMemory(i)) << i;
    EXPECT_LE(cache.offscreenBytes(), NetworkImageCache::kOffscreenBudgetBytes);

    // Once no view shows it, the first is one of the others and the oldest.
    shown.reset();
    ASSERT_TRUE(load(paths[1]));  // decoded again from disk, not fetched again
    EXPECT_EQ(server.count(paths[1]), 1);
    EXPECT_FALSE(inMemory(0));
    EXPECT_TRUE(inMemory(1));
}

// What the disk keeps is bounded by count and by bytes: the least recently
// used file goes when a new picture is stored, also one read from disk
// since, and also as a new cache finds the folder after a restart; a picture
// let go is fetched again when it is asked for again.
TEST_F(NetworkImageTest, DiskKeepsTheMostRecentlyUsedPicturesWithinBothLimits) {
    // Each use a second after the one before, so that their order on disk is plain.
    ScopedVirtualClock clock;
    const auto load = [&](const QString& path, NetworkImageCache& c) {
        clock->advance(std::chrono::seconds(1));
        return test::run(c.load(server.url(path), {}));
    };
    QStringList paths;
    for (int i = 0; i < 5; ++i) {
        paths.append(QStringLiteral("/d%1.png").arg(i));
        server.answer(paths.last(), {200, test::ImageServer::png(QSize(32, 32), QColor(40 * i, 0, 0))});
    }
    const auto onDisk = [&](NetworkImageCache& c) {
        QStringList in;
        for (const QString& path : paths)
            if (QFile::exists(c.diskPath(server.url(path)))) in.append(path);
        return in;
    };
    const qint64 one = test::ImageServer::png(QSize(32, 32), Qt::black).size();

    // A count limit of three: a, b, c stored; a read again (from disk); d
    // stored lets b go, the least recently used.
    cache.setDiskLimits(1'000'000'000, 3);
    for (int i = 0; i < 3; ++i) ASSERT_TRUE(load(paths[i], cache));
    cache.clearMemory();
    ASSERT_TRUE(load(paths[0], cache));
    EXPECT_EQ(server.count(paths[0]), 1);
    ASSERT_TRUE(load(paths[3], cache));
    EXPECT_EQ(onDisk(cache), (QStringList{paths[0], paths[2], paths[3]}));
    EXPECT_EQ(cache.diskFiles(), 3);

    // A picture let go is fetched again when it is needed again.
    cache.clearMemory();
    ASSERT_TRUE(load(paths[1], cache));
    EXPECT_EQ(server.count(paths[1]), 2);
    EXPECT_EQ(onDisk(cache), (QStringList{paths[0], paths[1], paths[3]}));

    // A byte limit of two pictures and a half; a new cache over the same
    // folder (a restart) knows what the folder holds and its order.
    NetworkImageCache restarted(dir.filePath(QStringLiteral("images")));
    restarted.setDiskLimits(one * 5 / 2, 1000);
    EXPECT_TRUE(test::waitUntil([&] { return onDisk(restarted) == QStringList{paths[1], paths[3]}; }))
        << onDisk(restarted).join(QLatin1Char(' ')).toStdString();
    EXPECT_LE(restarted.diskBytes(), one * 5 / 2);
    ASSERT_TRUE(load(paths[4], restarted));
    EXPECT_EQ(onDisk(restarted), (QStringList{paths[1], paths[4]}));
    EXPECT_EQ(restarted.diskFiles(), 2);
}

// Clearing lets go of the pictures on disk and of what memory holds in their
// place, so that each is fetched again when it is asked for again; a
// clearing by age keeps what was stored since. Pictures that arrive while
// their files are let go still come, and the index holds what the folder
// holds, whichever landed first.
TEST_F(NetworkImageTest, ClearingLetsThePicturesGoAndTheIndexFollowsTheFolder) {
    using namespace std::chrono_literals;
    ScopedVirtualClock clock;
    QStringList paths;
    for (int i = 0; i < 6; ++i) {
        paths.append(QStringLiteral("/c%1.png").arg(i));
        server.answer(paths.last(), {200, test::ImageServer::png(QSize(24, 24), QColor(40 * i, 0, 0))});
    }
    const QDir folder(dir.filePath(QStringLiteral("images")));
    const auto onDisk = [&] {
        QStringList in;
        for (const QString& path : paths)
            if (QFile::exists(cache.diskPath(server.url(path)))) in.append(path);
        return in;
    };

    // By age: the pictures stored two days ago go, the one stored now stays.
    ASSERT_TRUE(load(paths[0]) && load(paths[1]));
    clock->advance(48h);
    ASSERT_TRUE(load(paths[2]));
    ASSERT_TRUE(test::run(cache.clearDisk(clock->nowMs() - std::chrono::milliseconds(24h).count())));
    EXPECT_EQ(onDisk(), QStringList{paths[2]});
    EXPECT_TRUE(cache.memoryImage(server.url(paths[0]), {}).isNull());
    ASSERT_TRUE(load(paths[0]));
    EXPECT_EQ(server.count(paths[0]), 2);

    // All of them, while three more arrive.
    std::vector<QCoro::Task<std::optional<QImage>>> arriving;
    for (int i = 3; i < 6; ++i) arriving.push_back(cache.load(server.url(paths[i]), {}));
    ASSERT_TRUE(test::waitUntil([&] { return server.count(paths[3]) + server.count(paths[4]) + server.count(paths[5]) == 3; }));
    QCoro::Task<bool> clearing = cache.clearDisk();
    for (auto& picture : arriving) EXPECT_TRUE(test::run(std::move(picture)));
    ASSERT_TRUE(test::run(std::move(clearing)));
    // Those stored before it went; those that arrived meanwhile may have landed after it.
    const QStringList left = onDisk();
    EXPECT_FALSE(left.contains(paths[0]) || left.contains(paths[2])) << left.join(QLatin1Char(' ')).toStdString();
    for (int i = 0; i < 3; ++i) EXPECT_TRUE(cache.memoryImage(server.url(paths[i]), {}).isNull()) << i;

    // Shown again: fetched again, and the index is what the folder holds.
    ASSERT_TRUE(load(paths[1]));
    EXPECT_EQ(server.count(paths[1]), 2);
    const QFileInfoList files = folder.entryInfoList(QDir::Files | QDir::Hidden);
    qint64 bytes = 0;
    for (const QFileInfo& file : files) bytes += file.size();
    EXPECT_EQ(cache.diskFiles(), files.size());
    EXPECT_EQ(cache.diskBytes(), bytes);
}

TEST(NetworkImageDecodeTest, DecodedSizeCoversTheBoundWithoutEnlargingOrExceedingTheCap) {
    const QByteArray wide = test::ImageServer::png(QSize(400, 200), Qt::green);
    EXPECT_EQ(NetworkImageCache::decode(wide, QSize(40, 40))->size(), QSize(80, 40));   // covers 40 × 40
    EXPECT_EQ(NetworkImageCache::decode(wide, QSize(800, 800))->size(), QSize(400, 200));  // never enlarged
    EXPECT_EQ(NetworkImageCache::decode(wide, QSize())->size(), QSize(400, 200));
    const QByteArray big = test::ImageServer::png(QSize(4096, 100), Qt::green);
    EXPECT_EQ(NetworkImageCache::decode(big, QSize())->size().width(), NetworkImageCache::kMaxDecodedSide);
    // A picture announcing more pixels than allowed is refused before decoding.
    const QByteArray vast = test::ImageServer::png(QSize(8000, 6000), Qt::green);
    EXPECT_FALSE(NetworkImageCache::decode(vast, QSize(50, 50)));
    EXPECT_FALSE(NetworkImageCache::decode(QByteArray("GIF89a broken"), QSize(50, 50)));
}

TEST_F(NetworkImageTest, TheViewShowsThePictureAndReportsFailure) {
    server.answer(QStringLiteral("/v.png"), {200, test::ImageServer::png(QSize(30, 30), Qt::red)});
    CachedNetworkImage view(nullptr, &cache);
    view.resize(30, 30);
    view.show();
    view.setUrl(server.url(QStringLiteral("/v.png")));
    EXPECT_EQ(view.status(), CachedNetworkImage::Status::Loading);
    ASSERT_TRUE(test::waitUntil([&] { return view.status() == CachedNetworkImage::Status::Loaded; }));
    EXPECT_FALSE(view.image().isNull());

    // A newer URL wins over a load still running.
    view.setUrl(server.url(QStringLiteral("/gone.png")));
    ASSERT_TRUE(test::waitUntil([&] { return view.status() == CachedNetworkImage::Status::Failed; }));
    EXPECT_TRUE(view.image().isNull());

    // Back to the first one: memory has it, no wait.
    view.setUrl(server.url(QStringLiteral("/v.png")));
    EXPECT_EQ(view.status(), CachedNetworkImage::Status::Loaded);
}

// The shared cache's network thread has to stop with the application: a
// cache that outlived it ran its downloads into the process's exit.
TEST(NetworkImageSharedCacheTest, BelongsToTheApplicationObject) {
    EXPECT_EQ(NetworkImageCache::instance().parent(), QCoreApplication::instance());
}

}  // namespace
}  // namespace velora
