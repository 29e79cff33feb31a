// A strip of the image and video bubbles and the file card in their states,
// on a real display. Not a test: run it under Xvfb and look at the picture.
//
//   xvfb-run -s "-screen 0 1280x1024x24" media_bubbles_screenshots <out-dir>
#include "features/chat/presentation/providers/chat_upload_progress.h"
#include "features/chat/presentation/widgets/shared_widgets/bubble_content/file_message.h"
#include "features/chat/presentation/widgets/shared_widgets/bubble_content/image_message.h"
#include "features/chat/presentation/widgets/shared_widgets/bubble_content/video_message.h"
#include "core/theme/app_theme.h"
#include "platform/state/provider_container.h"
#include "shared/media/media_storage_service.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QGridLayout>
#include <QHostAddress>
#include <QImage>
#include <QLabel>
#include <QLinearGradient>
#include <QPainter>
#include <QPalette>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTimer>
#include <QVBoxLayout>

#include "../support/media_cache_names.h"
#include "../support/screenshot_tool.h"

#include <cstdio>

using namespace velora;

namespace {

// Sets up sample messages, shows each as a bubble or card in one grid, and saves a grab of that
// grid as a PNG. What a view shows is decided outside it: by files in the media cache, by
// downloads that a loopback server holds open, and by the upload progress of the conversation. So
// the cache files are written and the joined downloads started before the views are built, and the
// upload progress is set before the strip is shown. Cache folders, downloads and messages share
// this one timestamp, because the date folder is derived from it.
constexpr qint64 kTs = 1'700'000'000;

// Gives the path category/date/name in the media storage and creates its folder, but not the file.
// The name must be the one the cache looks up, or the view behaves as if nothing were stored.
QString cached(const QString& category, const QString& name) {
    const QString dir = *MediaStorageService::getStorageDir() + QLatin1Char('/') + category + QLatin1Char('/') +
                        MediaStorageService::timestampToDate(kTs);
    QDir().mkpath(dir);
    return dir + QLatin1Char('/') + name;
}

// Writes a JPEG with a gradient from the top left to the bottom right corner. The painter is ended
// before saving, so that no painting is pending on the image when it is encoded.
void savePicture(const QString& path, QSize size, QColor from, QColor to) {
    QImage image(size, QImage::Format_RGB32);
    QPainter p(&image);
    QLinearGradient g(0, 0, size.width(), size.height());
    g.setColorAt(0, from);
    g.setColorAt(1, to);
    p.fillRect(image.rect(), g);
    p.end();
    image.save(path, "JPG");
}

// The common values are set first and `fill` runs after them, so it can replace any of them:
// videoView, for one, overwrites status 2 with its own. The conversation ID must stay the one
// whose upload progress main() sets.
ChatMessage message(const std::function<void(ChatMessageFields&)>& fill) {
    ChatMessageFields f;
    f.conversationID = QStringLiteral("c2c_bob");
    f.timestamp = kTs;
    f.status = 2;
    fill(f);
    return ChatMessage(f);
}

// The layout makes `view` a child of the box, and the grid makes the box a child of the strip, so
// the strip deletes them all.
QWidget* captioned(const QString& caption, QWidget* view) {
    auto* box = new QWidget;
    auto* column = new QVBoxLayout(box);
    column->setContentsMargins(6, 4, 6, 4);
    auto* label = new QLabel(caption);
    label->setStyleSheet(QStringLiteral("color: #555; font-size: 11px;"));
    column->addWidget(label);
    column->addWidget(view, 0, Qt::AlignLeft | Qt::AlignTop);
    // The stretch takes the spare height of a row, which keeps a low view directly under its
    // caption.
    column->addStretch();
    return box;
}

// Answers every request with a head and part of a body, then holds it open.
class HoldingServer {
public:
    // `length` is the size announced and `sent` the bytes really written: 10000 and 4200 leave a
    // client at 42 %. A negative length leaves the header out, so the client cannot work out a
    // percentage. Port 0 lets the system pick a free port, which url() reads back.
    HoldingServer(qint64 length, int sent) {
        server_.listen(QHostAddress::LocalHost, 0);
        QObject::connect(&server_, &QTcpServer::newConnection, &server_, [this, length, sent] {
            while (QTcpSocket* s = server_.nextPendingConnection()) {
                QObject::connect(s, &QTcpSocket::readyRead, s, [s, length, sent] {
                    if (!s->readAll().contains("\r\n\r\n")) return;
                    QByteArray head = "HTTP/1.1 200 OK\r\n";
                    if (length >= 0) head += "Content-Length: " + QByteArray::number(length) + "\r\n";
                    // The socket is neither closed nor written to again, so the download stays
                    // unfinished for as long as the server object lives.
                    s->write(head + "\r\n" + QByteArray(sent, 'x'));
                });
            }
        });
    }
    QString url(const QString& path) const {
        return QStringLiteral("http://127.0.0.1:%1").arg(server_.serverPort()) + path;
    }

private:
    QTcpServer server_;
};

}  // namespace

int main(int argc, char** argv) {
    // Comes first, ahead of the application object and of every call that asks for the storage
    // folder.
    velora::test::usePrivateFolders();
    QApplication app(argc, argv);
    const std::optional<QString> outDir = velora::test::outputFolder(argc, argv);
    if (!outDir) return 2;
    AppTheme::applyToApplication(&app);
    ProviderContainer container;
    // The views and the upload progress set further down have to meet in the same container, so it
    // becomes the root before any view is made.
    ProviderContainer::setRoot(&container);

    using test::addressedCacheName;
    // Names under .invalid are reserved and never resolve, so these addresses can only be served
    // from the cache. The cache name is made from message id and address together: f4 and f8 use
    // this address too, but only f7 has a file.
    const QString web = QStringLiteral("https://example.invalid/f");
    const QString videoWeb = QStringLiteral("https://example.invalid/v");
    savePicture(cached(QStringLiteral("images"),
                       addressedCacheName(QStringLiteral("i1"), QStringLiteral("https://example.invalid/a.jpg")) +
                           QStringLiteral(".jpg")),
                {1000, 500}, QColor(0x4F, 0x8E, 0xF7), QColor(0xF7, 0xC8, 0x4F));
    savePicture(cached(QStringLiteral("images"),
                       addressedCacheName(QStringLiteral("i2"), QStringLiteral("https://example.invalid/b.jpg")) +
                           QStringLiteral(".jpg")),
                {500, 1000}, QColor(0x3C, 0xB3, 0x71),
                QColor(0x1E, 0x3C, 0x72));
    // These messages carry no cover address, so their covers are stored under the plain id. v7
    // gets none.
    for (const char* id : {"v3", "v4", "v5", "v6"})
        savePicture(cached(QStringLiteral("thumbnails"), QString::fromLatin1(id) + QStringLiteral(".jpg")), {400, 300},
                    QColor(0x70, 0x50, 0xA0), QColor(0xE0, 0x80, 0x60));
    // This file is the only difference between v3, which shows the play mark, and v6, which has
    // the same address and shows the download mark. One byte is enough, as the file is never
    // played here.
    QFile video(cached(QStringLiteral("videos"), addressedCacheName(QStringLiteral("v3"), videoWeb) + QStringLiteral(".mp4")));
    if (video.open(QIODevice::WriteOnly)) video.write("x");
    video.close();
    QFile doc(cached(QStringLiteral("files"), addressedCacheName(QStringLiteral("f7"), web) + QStringLiteral(".pdf")));
    if (doc.open(QIODevice::WriteOnly)) doc.write("x");
    doc.close();

    // Both servers are declared before the strip and so destroyed after it, which keeps the
    // downloads open while the views exist.
    HoldingServer percent(10000, 4200);
    HoldingServer unknown(-1, 3000);
    // Downloads already running in the media cache, which the views join.
    MediaStorageService::downloadVideo(MediaKey(QStringLiteral("v5"), std::nullopt, percent.url(QStringLiteral("/v5.mp4"))),
                                       {}, kTs, percent.url(QStringLiteral("/v5.mp4")));
    // Id, address and timestamp are those of the f6 card built below; with a different id or
    // address the card would not find this download.
    MediaStorageService::downloadFile(QStringLiteral("plan.docx"),
                                      MediaKey(QStringLiteral("f6"), std::nullopt, percent.url(QStringLiteral("/f6.docx"))),
                                      {}, kTs,
                                      percent.url(QStringLiteral("/f6.docx")));

    QWidget strip;
    QPalette grey = strip.palette();
    grey.setColor(QPalette::Window, QColor(0xF3, 0xF3, 0xF3));
    strip.setPalette(grey);
    strip.setAutoFillBackground(true);
    auto* grid = new QGridLayout(&strip);
    grid->setSpacing(4);
    int cell = 0;
    // Fills rows of four from the left: cell 5 lands in row 1, column 1.
    auto add = [&](const QString& caption, QWidget* view) {
        grid->addWidget(captioned(caption, view), cell / 4, cell % 4);
        ++cell;
    };

    auto image = [](const char* id, const QString& url, std::optional<int> w, std::optional<int> h) {
        return new ImageMessage(message([&](ChatMessageFields& f) {
            f.type = 3;
            f.msgId = QString::fromLatin1(id);
            f.imageUrl = url;
            f.imageWidth = w;
            f.imageHeight = h;
        }), false, {}, false);
    };
    add(QStringLiteral("image, landscape"), image("i1", QStringLiteral("https://example.invalid/a.jpg"), 1000, 500));
    add(QStringLiteral("image, portrait"), image("i2", QStringLiteral("https://example.invalid/b.jpg"), 500, 1000));
    add(QStringLiteral("image, no URL"), image("i0", QString(), {}, {}));
    // Takes the fourth cell, so that the eight videos start a row of their own and fill two, and
    // the eight files fill the next two.
    add(QStringLiteral("(spacer)"), new QWidget);

    auto videoView = [](const char* id, int status, const QString& url) {
        return new VideoMessage(message([&](ChatMessageFields& f) {
            f.type = 5;
            f.msgId = QString::fromLatin1(id);
            f.status = status;
            // Of the videos, those still being sent (status 1) are the user's own; the others come
            // from the peer.
            f.isSelf = status == 1;
            f.videoUrl = url;
        }), false, {}, false);
    };
    add(QStringLiteral("video, upload card, preparing"), videoView("v1", 1, QString()));
    add(QStringLiteral("video, upload card 30 %"), videoView("v2", 1, QString()));
    // Same status as v1 and v2, but with an address, which turns the upload card into a veil over
    // the cover.
    add(QStringLiteral("video, upload veil 55 %"), videoView("v4", 1, QStringLiteral("https://example.invalid/v")));
    add(QStringLiteral("video, peer without URL"), videoView("v0", 2, QString()));
    add(QStringLiteral("video, play mark"), videoView("v3", 2, QStringLiteral("https://example.invalid/v")));
    add(QStringLiteral("video, download mark"), videoView("v6", 2, QStringLiteral("https://example.invalid/v")));
    add(QStringLiteral("video, downloading 42 %"), videoView("v5", 2, percent.url(QStringLiteral("/v5.mp4"))));
    // Kept in a variable because its download is started by the view itself once the strip is
    // shown, unlike that of v5.
    auto* kb = videoView("v7", 2, unknown.url(QStringLiteral("/v7.mp4")));
    add(QStringLiteral("video, downloading, size unknown"), kb);

    auto card = [](const char* id, bool self, int status, const QString& name, const QString& url, qint64 size) {
        return new FileMessageWidget(message([&](ChatMessageFields& f) {
            f.type = 2;
            f.msgId = QString::fromLatin1(id);
            f.isSelf = self;
            f.status = status;
            f.fileName = name;
            f.fileUrl = url;
            f.fileSize = size;
        }));
    };
    add(QStringLiteral("file, 发送中"), card("f1", true, 1, QStringLiteral("报告.pdf"), QString(), 123456));
    add(QStringLiteral("file, 上传中"), card("f2", true, 1, QStringLiteral("季度总结与下一阶段工作计划安排说明（最终版）.pptx"),
                                             QString(), 1'610'612'736));
    add(QStringLiteral("file, 对方上传中"), card("f3", false, 2, QStringLiteral("photo.zip"), QString(), 5'000'000));
    add(QStringLiteral("file, 发送失败"), card("f4", true, 3, QStringLiteral("notes.txt"), web, 900));
    add(QStringLiteral("file, 对方上传失败"), card("f5", false, 3, QStringLiteral("data.csv"), QString(), 2048));
    // The declared size equals the length the server announces, since it bounds what the download
    // may write.
    add(QStringLiteral("file, 下载中"), card("f6", false, 2, QStringLiteral("plan.docx"), percent.url(QStringLiteral("/f6.docx")), 10000));
    add(QStringLiteral("file, 已下载"), card("f7", false, 2, QStringLiteral("manual.pdf"), web, 3'200'000));
    // The name holds a right-to-left override, which would display the rest reversed, as
    // "invexe.ecio". The card should show it without that character.
    add(QStringLiteral("file, 未下载"), card("f8", false, 2, QString::fromUtf8("inv\u202Eoice.exe"), web, 0));

    ChatUploadProgress* uploads = container.read(chatUploadProgressProvider, QStringLiteral("c2c_bob"));
    // -1 means an upload without a percentage yet, so v1 and f1 read "发送中" while the others show
    // their number.
    uploads->updateProgress(QStringLiteral("v1"), -1);
    uploads->updateProgress(QStringLiteral("v2"), 30);
    uploads->updateProgress(QStringLiteral("v4"), 55);
    uploads->updateProgress(QStringLiteral("f1"), -1);
    uploads->updateProgress(QStringLiteral("f2"), 42);

    strip.resize(1060, strip.sizeHint().height());
    strip.show();
    kb->startDownload();

    // The wait lets cached pictures load and the loopback downloads reach their held state before
    // the grab. The references stay valid because exec() below runs inside main().
    QTimer::singleShot(1500, &app, [&] {
        const QString file = QDir(*outDir).filePath(QStringLiteral("media_bubbles.png"));
        const bool ok = strip.grab().save(file);
        std::printf("%s %s\n", ok ? "saved" : "FAILED", qPrintable(file));
        app.quit();
    });
    const int code = app.exec();
    // Cleared while the container still exists, so the root pointer never refers to a destroyed
    // one.
    ProviderContainer::setRoot(nullptr);
    return code;
}
