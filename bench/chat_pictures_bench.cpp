// Thirty video messages whose covers weigh 10 MiB − 1 KiB each (pictures,
// each at its own address of a host of this benchmark) come from a peer on
// their own SDK device into the open chat, against the chat-service core in
// process: three at a time, the next three once those show their covers (a
// person reading as they come). The client fetches each cover, keeps it in
// the picture cache's folder and shows it. Then the peer sends a rich text
// of nineteen pieces that all name one picture of 40 megapixels (the most a
// picture may have; a flat one, 100 : 1, so that every piece is in view),
// which its host sends without announcing its length: each piece turns its
// ring until its picture shows. Last, the peer sends a rich text of nineteen
// progressive CMYK JPEGs of 6300 × 6300 (each under a megabyte, each at an
// address of its own, each said to be flat so that every piece is in view),
// whose decoding keeps about 320 MB each: each piece turns its ring until it
// shows its picture or shows it refused. The window holds the conversation
// list (320 px) beside the chat pane (880 × 900), with the client's IM
// listeners running as in the application.
//
// A step is one event the UI thread handles from its event loop (timed
// around QApplication::notify at the outermost level). Events of the peer's
// device, of the in-process service and of the picture host are not the
// client's and are left out. Measured: the longest step from the first send
// until the last cover shows, from the rich text's send until every piece
// shows its picture, and from the CMYK rich text's send until every piece
// shows its picture or its refusal. Target: under 16 ms each.
#include "features/chat/presentation/pages/desktop/desktop_chat_page.h"
#include "features/chat/presentation/pages/desktop/desktop_message_list.h"
#include "features/chat/presentation/widgets/shared_widgets/bubble_content/rich_text_content.h"
#include "features/chat/presentation/widgets/shared_widgets/bubble_content/video_message.h"
#include "platform/chat_sdk/chat_sdk.h"
#include "platform/router/router.h"
#include "shared/media/media_limits.h"
#include "shared/services/page_locations.h"
#include "shared/widgets/cached_network_image.h"
#include "shared/widgets/network_image_cache.h"

#include "bench_report.h"
#include "client_world.h"
#include "costly_pictures.h"

#include <QBuffer>
#include <QCoroTask>
#include <QDir>
#include <QFileInfo>
#include <QHostAddress>
#include <QImage>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRandomGenerator>
#include <QTcpServer>
#include <QTcpSocket>

#include <cstdio>
#include <memory>
#include <string>

using namespace velora;

namespace {

constexpr int kCovers = 30;
constexpr int kAtATime = 3;
constexpr qint64 kCoverBytes = kMaxPictureBytes - 1024;
constexpr int kPieces = 19;
// 100 : 1 and just within the pixels a picture may have.
constexpr QSize kFlatSize(63'200, 632);
static_assert(qint64(kFlatSize.width()) * kFlatSize.height() <= NetworkImageCache::kMaxSourcePixels);
const std::string kCoversFigure =
    "the UI thread's longest step while 30 pictures of 10 MiB − 1 KiB are fetched, stored and shown in the open chat";
const std::string kPiecesFigure = "the UI thread's longest step while a rich text of 19 pieces of one 40-megapixel "
                                  "picture arrives in the open chat";
// What the peer says the CMYK pictures measure: flat, so that every piece is in view.
constexpr QSize kSaidFlat(100, 1);
const std::string kCmykFigure = "the UI thread's longest step while a rich text of 19 progressive CMYK JPEGs of about "
                                "40 megapixels arrives in the open chat";
constexpr double kLimitMs = 16;
const QString kBob = QStringLiteral("bob");
const QString kBobChat = QStringLiteral("c2c_bob");

using bench::app;
using bench::until;

// A JPEG of noise, as large as fits in `bytes`, its file filled up to exactly
// `bytes` after its end (which decoders pass over).
QByteArray coverOf(qint64 bytes) {
    for (int side = 2600;; side -= 100) {
        QImage noise(side, side * 3 / 4, QImage::Format_RGB32);
        QRandomGenerator random(side);
        for (int y = 0; y < noise.height(); ++y) {
            auto* line = reinterpret_cast<quint32*>(noise.scanLine(y));
            for (int x = 0; x < noise.width(); ++x) line[x] = random.generate() | 0xff000000u;
        }
        QByteArray jpeg;
        QBuffer buffer(&jpeg);
        buffer.open(QIODevice::WriteOnly);
        noise.save(&buffer, "JPG", 100);
        if (jpeg.size() <= bytes) return jpeg + QByteArray(bytes - jpeg.size(), '\0');
    }
}

// A PNG of one colour, of `size`: a few hundred kilobytes at most.
QByteArray flatPng(QSize size) {
    QImage flat(size, QImage::Format_RGB32);
    flat.fill(QColor(0x4a, 0x90, 0xd9));
    QByteArray png;
    QBuffer buffer(&png);
    buffer.open(QIODevice::WriteOnly);
    flat.save(&buffer, "PNG");
    return png;
}

// A picture host on this machine: every GET is answered with the same cover,
// whatever its path, fed as the client takes it. Unless `announced`, the
// answer does not say its length and the connection closes after it.
class CoverHost {
public:
    explicit CoverHost(QByteArray cover, bool announced = true) : cover_(std::move(cover)), announced_(announced) {
        server_.listen(QHostAddress::LocalHost, 0);
        QObject::connect(&server_, &QTcpServer::newConnection, &server_, [this] {
            while (QTcpSocket* socket = server_.nextPendingConnection()) {
                auto head = std::make_shared<QByteArray>();
                auto sent = std::make_shared<qint64>(-1);  // -1: no request yet
                QObject::connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
                QObject::connect(socket, &QTcpSocket::readyRead, socket, [this, socket, head, sent] {
                    *head += socket->readAll();
                    const qsizetype end = head->indexOf("\r\n\r\n");
                    if (end < 0 || *sent >= 0) return;
                    head->remove(0, end + 4);
                    ++requests_;
                    socket->write(announced_ ? "HTTP/1.1 200 OK\r\nContent-Type: image/jpeg\r\nContent-Length: " +
                                                   QByteArray::number(cover_.size()) + "\r\n\r\n"
                                             : QByteArray("HTTP/1.1 200 OK\r\nContent-Type: image/png\r\n"
                                                          "Connection: close\r\n\r\n"));
                    *sent = 0;
                    feed(socket, *sent);
                });
                QObject::connect(socket, &QTcpSocket::bytesWritten, socket, [this, socket, sent] {
                    if (*sent >= 0) feed(socket, *sent);
                });
            }
        });
    }

    QString url(int i) const {
        return QStringLiteral("http://127.0.0.1:%1/cover-%2.jpg").arg(server_.serverPort()).arg(i);
    }
    QString url(const QString& path) const {
        return QStringLiteral("http://127.0.0.1:%1%2").arg(server_.serverPort()).arg(path);
    }
    QObject* server() { return &server_; }
    int requests() const { return requests_; }

private:
    // The next chunk once the socket took the one before; a request on the
    // same connection after the cover is answered anew, an answer without
    // its length ends with the connection.
    void feed(QTcpSocket* socket, qint64& sent) {
        constexpr qint64 kChunk = 256 * 1024;
        if (socket->bytesToWrite() > kChunk) return;
        if (sent >= cover_.size()) {
            sent = -1;
            if (!announced_) socket->disconnectFromHost();
            return;
        }
        const qint64 chunk = std::min(kChunk, cover_.size() - sent);
        socket->write(cover_.constData() + sent, chunk);
        sent += chunk;
    }

    QTcpServer server_;
    QByteArray cover_;
    bool announced_;
    int requests_ = 0;
};

QString videoOf(const QString& cover, int i) {
    const QJsonObject payload{{QStringLiteral("type"), QStringLiteral("video")},
                              {QStringLiteral("fileName"), QStringLiteral("v%1.mp4").arg(i)},
                              {QStringLiteral("fileSize"), 4096},
                              {QStringLiteral("videoUrl"), QStringLiteral("http://127.0.0.1:9/v%1.mp4").arg(i)},
                              {QStringLiteral("videoCoverUrl"), cover}};
    return QString::fromUtf8(QJsonDocument(payload).toJson(QJsonDocument::Compact));
}

// A rich text of a piece for each of `urls`, each said to be of `size`, as
// a device sends it.
QString richTextOf(const QStringList& urls, QSize size) {
    QJsonArray all;
    for (const QString& url : urls)
        all.append(QJsonObject{{QStringLiteral("type"), QStringLiteral("image")},
                               {QStringLiteral("imageUrl"), url},
                               {QStringLiteral("imageWidth"), size.width()},
                               {QStringLiteral("imageHeight"), size.height()}});
    const QJsonObject payload{{QStringLiteral("type"), QStringLiteral("richText")}, {QStringLiteral("pieces"), all}};
    return QString::fromUtf8(QJsonDocument(payload).toJson(QJsonDocument::Compact));
}

struct World : bench::ClientWorld {
    World(std::initializer_list<CoverHost*> hosts) : ClientWorld({kBob}, {kBob}) {
        for (CoverHost* host : hosts) foreign.append(host->server());
        // One earlier message, so that the chat is listed before the covers come.
        if (sends(QStringLiteral("在吗"), kAlice, QString())) showWindow();
    }

    // The cover of the message `id` shows.
    bool coverShows(const QString& id) const {
        DesktopChatPage* p = page();
        QWidget* row = p ? p->messageList()->messageRow(id) : nullptr;
        auto* video = row ? row->findChild<VideoMessage*>() : nullptr;
        auto* cover = video ? video->findChild<CachedNetworkImage*>() : nullptr;
        return cover && cover->status() == CachedNetworkImage::Status::Loaded;
    }

    // How many pieces of the rich text `id` show their picture (or, with
    // `refused`, show it refused).
    int piecesShown(const QString& id, bool refused = false) const {
        DesktopChatPage* p = page();
        QWidget* row = p ? p->messageList()->messageRow(id) : nullptr;
        auto* content = row ? row->findChild<RichTextContent*>() : nullptr;
        int shown = 0;
        for (int i = 0; content && i < kPieces; ++i) {
            const RichTextContent::ImageShows shows = content->imageShows(i);
            shown += shows == RichTextContent::ImageShows::Picture ||
                     (refused && shows == RichTextContent::ImageShows::Broken);
        }
        return shown;
    }
};

// The peer sends the thirty video messages, three at a time; the figure's
// line. False when they did not all show their covers.
bool coversArrive(bench::SteppedApp& application, World& w, CoverHost& host) {
    const std::string& what = kCoversFigure;
    application.reset();
    application.setMeasuring(true);
    QElapsedTimer took;
    took.start();
    QString failure;
    for (int first = 0; first < kCovers && failure.isEmpty(); first += kAtATime) {
        QStringList ids;
        for (int i = first; i < first + kAtATime && i < kCovers; ++i) {
            ChatSdk& peer = *w.peer();
            const auto created =
                QCoro::waitFor(peer.messages().createCustomMessage(videoOf(host.url(i), i), QStringLiteral("[视频]")));
            if (!created.hasData()) {
                failure = QStringLiteral("the peer's video message %1 was not created").arg(i);
                break;
            }
            const auto sent = QCoro::waitFor(peer.messages().sendMessage(*created.data, World::kAlice, {}));
            if (sent.code != 0 || !sent.hasData()) {
                failure = QStringLiteral("the peer's video message %1 was not sent").arg(i);
                break;
            }
            ids.append(sent.data->msgID);
        }
        if (failure.isEmpty() && !until([&] {
                for (const QString& id : ids)
                    if (!w.coverShows(id)) return false;
                return true;
            }, 120'000))
            failure = QStringLiteral("the covers from %1 on did not show").arg(first);
    }
    const double showMs = double(took.elapsed());
    application.setMeasuring(false);
    std::printf("the UI thread's CPU time by receiver and event:\n");
    application.printShares(stdout, 40);
    const bench::Phase phase = bench::endPhase(application);

    const QDir folder = QFileInfo(NetworkImageCache::instance().diskPath(host.url(0))).absoluteDir();
    std::printf("%d steps, longest %.2f ms (event type %d to %s), longest by CPU time %.2f ms; the covers shown "
                "after %.0f ms; %d covers asked for, %lld files kept\n",
                phase.steps, phase.longestMs, phase.longestType, phase.longestReceiver, phase.longestCpuMs, showMs,
                host.requests(), qlonglong(folder.entryList(QDir::Files).size()));
    if (!failure.isEmpty()) {
        bench::printFailedFigure(what, kLimitMs, false, "ms", failure.toStdString());
        return false;
    }
    bench::printFigure(what, phase.longestMs, "ms", kLimitMs);
    return true;
}

// The peer sends a rich text of `urls`, each said to be of `size`; the
// figure's line for `what`. The phase ends once every piece shows its
// picture (or, with `refused`, shows it refused), within `bound`. False when
// not every piece did.
bool richTextArrives(bench::SteppedApp& application, World& w, CoverHost& host, const std::string& what,
                     const QStringList& urls, QSize size, bool refused, int bound) {
    const auto created = QCoro::waitFor(
        w.peer()->messages().createCustomMessage(richTextOf(urls, size), QStringLiteral("[图片]")));
    if (!created.hasData()) {
        bench::printFailedFigure(what, kLimitMs, false, "ms", "the peer's rich text was not created");
        return false;
    }
    application.reset();
    application.setMeasuring(true);
    QElapsedTimer took;
    took.start();
    const auto sent = QCoro::waitFor(w.peer()->messages().sendMessage(*created.data, World::kAlice, {}));
    const QString id = sent.code == 0 && sent.hasData() ? sent.data->msgID : QString();
    const bool shown = !id.isEmpty() && until([&] { return w.piecesShown(id, refused) == kPieces; }, bound);
    const double showMs = double(took.elapsed());
    application.setMeasuring(false);
    std::printf("the UI thread's CPU time by receiver and event:\n");
    application.printShares(stdout, 40);
    const bench::Phase phase = bench::endPhase(application);
    std::printf("%d steps, longest %.2f ms (event type %d to %s), longest by CPU time %.2f ms; %d of %d pieces shown "
                "(%d refused) after %.0f ms; the pictures asked for %d times\n",
                phase.steps, phase.longestMs, phase.longestType, phase.longestReceiver, phase.longestCpuMs,
                id.isEmpty() ? 0 : w.piecesShown(id), kPieces,
                id.isEmpty() ? 0 : w.piecesShown(id, true) - w.piecesShown(id), showMs, host.requests());
    if (id.isEmpty()) {
        bench::printFailedFigure(what, kLimitMs, false, "ms", "the peer's rich text was not sent");
        return false;
    }
    if (!shown) {
        bench::printFailedFigure(what, kLimitMs, false, "ms",
                                 refused ? "not every piece showed its picture or its refusal"
                                         : "not every piece showed its picture");
        return false;
    }
    bench::printFigure(what, phase.longestMs, "ms", kLimitMs);
    return true;
}

}  // namespace

int main(int argc, char** argv) {
    QTemporaryDir home;
    bench::useRunFolders(home);
    bench::SteppedApp application(argc, argv);
    CoverHost host(coverOf(kCoverBytes));
    CoverHost flatHost(flatPng(kFlatSize), false);
    CoverHost cmykHost(velora::test::progressiveCmykJpeg());
    World w({&host, &flatHost, &cmykHost});
    const auto failed = [](const std::string& why) {
        for (const std::string& what : {kCoversFigure, kPiecesFigure, kCmykFigure})
            bench::printFailedFigure(what, kLimitMs, false, "ms", why);
        return 1;
    };
    if (!w.failure.isEmpty()) return failed(w.failure.toStdString());
    w.router->push(chatLocation(kBobChat));
    if (!until([&w] { return w.listedAtNewest(kBobChat) == 1; })) return failed("the chat did not open");
    const bool covers = coversArrive(application, w, host);
    const bool pieces = richTextArrives(application, w, flatHost, kPiecesFigure,
                                        QStringList(kPieces, flatHost.url(QStringLiteral("/flat.png"))), kFlatSize,
                                        false, 120'000);
    QStringList cmyk;
    for (int i = 0; i < kPieces; ++i) cmyk.append(cmykHost.url(QStringLiteral("/cmyk-%1.jpg").arg(i)));
    // Decoded one after the other, each takes seconds on a busy machine.
    const bool cmykPieces =
        richTextArrives(application, w, cmykHost, kCmykFigure, cmyk, kSaidFlat, true, 300'000);
    return velora::bench::exitStatus(covers && pieces && cmykPieces ? 0 : 1);
}
