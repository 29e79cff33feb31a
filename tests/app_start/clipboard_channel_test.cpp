/*
 * Tests the clipboard channel at three levels: its handler over a fake clipboard, the same handler
 * over the application's clipboard, and the channel as the HostClipboard client reaches it from a
 * main and a settings window. A request is a method name with JSON arguments; the reply is a
 * value, an error with a code and a message, or "not implemented". Reads answer with a path or
 * with a JSON array written out as a string. A bitmap has no path, so it is first saved to the
 * temp folder, and tests that read one delete the file themselves.
 */
#include "host/clipboard_channel.h"
#include "host/main_app_window.h"
#include "platform/windows/multi_window.h"
#include "platform/windows/ui_turn.h"
#include "shared/services/desktop_window_manager.h"
#include "shared/services/host_clipboard.h"
#include "shared/utils/temp_dir.h"
#include "picture_kinds.h"
#include "test_util.h"

#include <gtest/gtest.h>

#include <QClipboard>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <QImage>
#include <QJsonArray>
#include <QJsonDocument>
#include <QLabel>
#include <QMimeData>
#include <QTemporaryDir>

#include <sys/stat.h>

#include <memory>

using namespace velora;

namespace {

// The clipboard as plain fields: what the channel reads, and the last
// contents it wrote with the number of writes.
class FakeClipboard : public ClipboardAccess {
public:
    QList<QUrl> fileUrls() override { return urls; }
    QImage image() override { return bitmap; }
    // Takes ownership of the new contents and destroys the old ones, so a single call replaces
    // everything and nothing is merged.
    void replaceContents(std::unique_ptr<QMimeData> data) override {
        contents = std::move(data);
        ++writes;
    }

    QList<QUrl> urls;
    QImage bitmap;
    std::unique_ptr<QMimeData> contents;
    int writes = 0;
};

// fromLocalFile() only builds a URL, so the paths need not exist on disk.
QList<QUrl> fileUrls(std::initializer_list<const char*> paths) {
    QList<QUrl> urls;
    for (const char* p : paths) urls.append(QUrl::fromLocalFile(QString::fromUtf8(p)));
    return urls;
}

// Without args the call carries a JSON null, which is also what the refused cases use for a
// missing argument.
MethodReply call(FakeClipboard& clipboard, const char* method, QJsonValue args = QJsonValue()) {
    return ClipboardChannel::handle(MethodCall{QString::fromLatin1(method), std::move(args)}, clipboard);
}

// A single red pixel on green lets a check of (0, 0) tell this picture from an evenly filled one.
// PNG is lossless, so the colour can be compared exactly after saving.
QImage sampleImage() {
    QImage image(6, 4, QImage::Format_ARGB32);
    image.fill(QColor(10, 200, 30));
    image.setPixelColor(0, 0, Qt::red);
    return image;
}

// A folder with a PNG image, a text file and pictures of kinds Qt reads but
// a chat does not show, under a PNG's name.
struct Files {
    // The initializers of the members below run before this body, so the paths are set by the time
    // the files are written.
    Files() {
        EXPECT_TRUE(sampleImage().save(png));
        // The local QFile flushes and closes when the lambda returns, so the bytes are on disk
        // before a test reads them.
        const auto write = [](const QString& path, const QByteArray& bytes) {
            QFile file(path);
            EXPECT_TRUE(file.open(QIODevice::WriteOnly));
            file.write(bytes);
        };
        write(textFile, "not an image\n");
        write(svg, test::pictureOf("svg", QSize(6, 4), Qt::red));
        write(svgz, test::pictureOf("svgz", QSize(6, 4), Qt::red));
        write(bmp, test::pictureOf("bmp", QSize(6, 4), Qt::red));
    }
    // Must stay the first member: the paths below are built from it in order of declaration. Its
    // destructor removes the folder with its files.
    QTemporaryDir dir;
    QString png = dir.filePath(QStringLiteral("pic.png"));
    QString textFile = dir.filePath(QStringLiteral("notes.png"));  // an image's name, a text's content
    QString svg = dir.filePath(QStringLiteral("shape.png"));
    QString svgz = dir.filePath(QStringLiteral("packed.png"));
    QString bmp = dir.filePath(QStringLiteral("bitmap.png"));
    // Gets a path but no file, for the cases where a file doesn't exist.
    QString missing = dir.filePath(QStringLiteral("gone.png"));
};

void expectPastedImage(const QString& path) {
    const QFileInfo info(path);
    EXPECT_EQ(info.absolutePath(), QDir(TempDir::path()).absolutePath()) << path.toStdString();
    EXPECT_TRUE(info.fileName().startsWith(QLatin1String("paste_"))) << path.toStdString();
    EXPECT_EQ(info.suffix(), QStringLiteral("png"));
    const QImage read(path, "PNG");
    // A file that can't be read gives a null image, which fails here because its size isn't 6 × 4.
    EXPECT_EQ(read.size(), sampleImage().size());
    EXPECT_EQ(read.pixelColor(0, 0), QColor(Qt::red));
}

// Sorting goes by the name's suffix, whatever its case: Pic.PNG and icon.IcO are images, while an
// svg and a name without a suffix count as other files. Each path lands in just one of the two
// lists.
TEST(ClipboardChannel, FileUrlsAreSortedIntoImagesAndOtherFilesInClipboardOrder) {
    FakeClipboard clipboard;
    clipboard.urls = fileUrls({"/a/Pic.PNG", "/b/doc.pdf", "/c/x.jpg", "/d/README", "/e/shape.svg", "/f/icon.IcO"});
    clipboard.bitmap = sampleImage();  // file URLs come first
    EXPECT_EQ(call(clipboard, "readImage").value(), QJsonValue(QStringLiteral("/a/Pic.PNG")));
    // The answer is the text of a JSON array, so it is compared as a string, and a change in
    // spacing or order would fail.
    EXPECT_EQ(call(clipboard, "readAllImages").value(), QJsonValue(QStringLiteral(R"(["/a/Pic.PNG","/c/x.jpg","/f/icon.IcO"])")));
    EXPECT_EQ(call(clipboard, "readAllFiles").value(),
              QJsonValue(QStringLiteral(R"(["/b/doc.pdf","/d/README","/e/shape.svg"])")));
    EXPECT_EQ(clipboard.writes, 0);
}

TEST(ClipboardChannel, ACopiedBitmapIsSavedAsANewPrivatePngOnEveryRead) {
    FakeClipboard clipboard;
    clipboard.bitmap = sampleImage();
    // Two reads of an unchanged clipboard must give two files, so deleting or changing one pasted
    // picture leaves the other alone.
    const QString first = call(clipboard, "readImage").value().toString();
    const QString second = call(clipboard, "readImage").value().toString();
    EXPECT_NE(first, second);
    expectPastedImage(first);
    expectPastedImage(second);

    // The optional tells an answer that can't be decoded from an empty list, so it is checked
    // before the size.
    const std::optional<QStringList> all = HostClipboard::decodePaths(call(clipboard, "readAllImages").value());
    ASSERT_TRUE(all.has_value());
    ASSERT_EQ(all->size(), 1);
    EXPECT_NE(all->first(), first);
    expectPastedImage(all->first());
    // A bitmap counts as an image only and adds nothing to the list of other files.
    EXPECT_EQ(call(clipboard, "readAllFiles").value(), QJsonValue(QStringLiteral("[]")));

    struct stat st {};
    ASSERT_EQ(::stat(QFile::encodeName(TempDir::path()).constData(), &st), 0);
    // The mask 0077 keeps the permission bits of group and others: a folder with mode 0700 gives
    // 0, while 0755 would give 055 and fail.
    EXPECT_EQ(st.st_mode & 0077, 0u);
    for (const QString& path : {first, second, all->first()}) QFile::remove(path);
}

// An empty clipboard is an answer and not an error: a single path reads as null, and a list as the
// text of an empty array.
TEST(ClipboardChannel, NothingUsableReadsAsNullAndEmptyArrays) {
    FakeClipboard clipboard;
    EXPECT_TRUE(call(clipboard, "readImage").value().isNull());
    EXPECT_EQ(call(clipboard, "readAllImages").value(), QJsonValue(QStringLiteral("[]")));
    EXPECT_EQ(call(clipboard, "readAllFiles").value(), QJsonValue(QStringLiteral("[]")));
}

TEST(ClipboardChannel, PathsAreWrittenAsExactJsonTexts) {
    FakeClipboard clipboard;
    // The literal is split after \x01 because a hex escape takes in every hex digit that follows,
    // and the next letter, e, is one. Unsplit, it would be read as \x01e.
    const QString odd = QStringLiteral("/tmp/a\"b\\c\td\x01" "e/报告 1.pdf");
    clipboard.urls = {QUrl::fromLocalFile(odd), QUrl::fromLocalFile(QStringLiteral("/x/y"))};
    const QJsonValue answer = call(clipboard, "readAllFiles").value();
    EXPECT_EQ(answer.toString().toStdString(), R"(["/tmp/a\"b\\c\td\u0001e/报告 1.pdf","/x/y"])");
    // The client's decoder must give back the very same paths, so both ends agree on the escaping.
    EXPECT_EQ(HostClipboard::decodePaths(answer), (QStringList{odd, QStringLiteral("/x/y")}));
}

struct RefusedCase {
    const char* method;
    QJsonValue args;
    const char* code;  // "" for not implemented
    QString message;
};

// Arguments of the wrong shape give BAD_ARGS, and a path that can't be used gives READ_FAILED. An
// empty string still counts as a path, so writeImage reports it as a missing file, while null or a
// number is a bad argument. With text, a missing picture gets the "can't read" message instead.
// Method names are case-sensitive, so ReadImage and writeimage are not implemented.
TEST(ClipboardChannel, RefusedCallsLeaveTheClipboardAsItWas) {
    const Files files;
    const RefusedCase cases[] = {
        {"writeImage", 5, "BAD_ARGS", QStringLiteral("filePath is empty")},
        {"writeImage", QJsonValue(), "BAD_ARGS", QStringLiteral("filePath is empty")},
        {"writeFile", QJsonArray{files.png}, "BAD_ARGS", QStringLiteral("filePath is empty")},
        {"writeImage", files.missing, "READ_FAILED", QStringLiteral("文件不存在: ") + files.missing},
        {"writeImage", QString(), "READ_FAILED", QStringLiteral("文件不存在: ")},
        {"writeFile", files.missing, "READ_FAILED", QStringLiteral("文件不存在: ") + files.missing},
        {"writeImage", files.textFile, "READ_FAILED", QStringLiteral("无法读取图片文件")},
        // A chat's picture is read as PNG, JPEG or GIF by its bytes, nothing else.
        {"writeImage", files.svg, "READ_FAILED", QStringLiteral("无法读取图片文件")},
        {"writeImage", files.svgz, "READ_FAILED", QStringLiteral("无法读取图片文件")},
        {"writeImage", files.bmp, "READ_FAILED", QStringLiteral("无法读取图片文件")},
        {"writeImageWithText", QJsonArray{files.svgz, QStringLiteral("t")}, "READ_FAILED",
         QStringLiteral("无法读取图片文件")},
        {"writeImageWithText", QJsonArray{QStringLiteral("a")}, "BAD_ARGS", QStringLiteral("invalid arguments")},
        {"writeImageWithText", QJsonArray{files.png, 3}, "BAD_ARGS", QStringLiteral("invalid arguments")},
        {"writeImageWithText", files.png, "BAD_ARGS", QStringLiteral("invalid arguments")},
        {"writeImageWithText", QJsonArray{files.missing, QStringLiteral("t")}, "READ_FAILED",
         QStringLiteral("无法读取图片文件")},
        {"writeRichClipboard", QStringLiteral("<b>h</b>"), "BAD_ARGS", QStringLiteral("invalid arguments")},
        {"ReadImage", QJsonValue(), "", QString()},
        {"writeimage", files.png, "", QString()},
    };
    for (const RefusedCase& c : cases) {
        // Each case starts with a new clipboard that holds a known text, so a stray write or a
        // lost text can be pinned on one call.
        FakeClipboard clipboard;
        clipboard.contents = std::make_unique<QMimeData>();
        clipboard.contents->setText(QStringLiteral("x"));
        const MethodReply reply = call(clipboard, c.method, c.args);
        const std::string what = std::string(c.method) + " " + c.message.toStdString();
        ASSERT_FALSE(reply.ok()) << what;
        // An empty code marks a call refused for its method name; it is checked as "not
        // implemented" instead of by code and message.
        if (*c.code == '\0') {
            EXPECT_TRUE(reply.isNotImplemented()) << what;
        } else {
            EXPECT_EQ(reply.error().code, QString::fromLatin1(c.code)) << what;
            EXPECT_EQ(reply.error().message, c.message) << what;
            EXPECT_TRUE(reply.error().details.isNull()) << what;
        }
        EXPECT_EQ(clipboard.writes, 0) << what;
        EXPECT_EQ(clipboard.contents->text(), QStringLiteral("x")) << what;
    }
}

TEST(ClipboardChannel, WritesReplaceTheWholeClipboardInTheirOrder) {
    const Files files;
    FakeClipboard clipboard;
    // Makes one write and checks that it answers true and replaces the contents exactly once. It
    // returns the formats in the order they were set, so the callers can check that order too.
    const auto written = [&clipboard](const char* method, QJsonValue args) {
        const int before = clipboard.writes;
        const MethodReply reply = call(clipboard, method, std::move(args));
        EXPECT_EQ(reply.value(), QJsonValue(true)) << method << " " << reply.describe().toStdString();
        EXPECT_EQ(clipboard.writes, before + 1) << method;
        return clipboard.contents ? clipboard.contents->formats() : QStringList();
    };
    // The type under which QMimeData lists an image set with setImageData().
    const QString image = QStringLiteral("application/x-qt-image");
    const QString html = QStringLiteral("text/html");
    const QString text = QStringLiteral("text/plain");

    // With no arguments the write still happens: the clipboard is replaced by contents without any
    // format, so whatever it held before is gone.
    EXPECT_EQ(written("writeRichClipboard", QJsonArray{}), QStringList{});
    // The arguments go by position: HTML, text, image path. A part that is null or empty, or a
    // path without a readable picture, is left out and the call still succeeds. Here only the HTML
    // remains, and in the next call only the text.
    EXPECT_EQ(written("writeRichClipboard", QJsonArray{QStringLiteral("<b>h</b>"), QJsonValue(), files.missing}),
              QStringList{html});
    EXPECT_EQ(clipboard.contents->html(), QStringLiteral("<b>h</b>"));
    EXPECT_EQ(written("writeRichClipboard", QJsonArray{QString(), QStringLiteral("t"), files.textFile}), QStringList{text});
    // All three parts are present, so they are listed as HTML, text, image; the fourth element is
    // ignored.
    EXPECT_EQ(written("writeRichClipboard",
                      QJsonArray{QStringLiteral("<i>h</i>"), QStringLiteral("[marker]"), files.png, QStringLiteral("extra")}),
              (QStringList{html, text, image}));
    EXPECT_EQ(clipboard.contents->text(), QStringLiteral("[marker]"));
    EXPECT_EQ(qvariant_cast<QImage>(clipboard.contents->imageData()).size(), sampleImage().size());

    EXPECT_EQ(written("writeImage", files.png), QStringList{image});
    // Here the image comes before the text, and an empty text is still written, whereas
    // writeRichClipboard leaves an empty text out.
    EXPECT_EQ(written("writeImageWithText", QJsonArray{files.png, QString()}), (QStringList{image, text}));
    EXPECT_EQ(clipboard.contents->text(), QString());

    // Any existing file or folder, as a URL and as its path.
    const QStringList urlAndText = written("writeFile", files.dir.path());
    EXPECT_EQ(urlAndText, (QStringList{QStringLiteral("text/uri-list"), text}));
    EXPECT_EQ(clipboard.contents->urls(), QList<QUrl>{QUrl::fromLocalFile(files.dir.path())});
    EXPECT_EQ(clipboard.contents->text(), files.dir.path());
}

TEST(ClipboardChannel, APastedImageNeverLandsOnAFilePlantedUnderAGuessedName) {
    // Files and links planted under every name of the coming seconds in the
    // millisecond scheme, and under the prefix with a run of letters.
    const QString dir = TempDir::path();
    // With an empty folder path the names below would start with "/", and the links would be
    // planted in the root folder.
    ASSERT_FALSE(dir.isEmpty());
    QTemporaryDir elsewhere;
    const QString target = elsewhere.filePath(QStringLiteral("target"));
    {
        // The block closes the file, so its content is on disk before any link to it is used.
        QFile f(target);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("keep");
    }
    QStringList planted;
    const qint64 now = QDateTime::currentMSecsSinceEpoch();
    // One name for each millisecond of the next three seconds: a start at 5000 would give
    // paste_5000.png to paste_7999.png. A name made from the time of the read would meet one of
    // these links.
    for (qint64 ms = now; ms < now + 3000; ++ms) planted << dir + QStringLiteral("/paste_%1.png").arg(ms);
    planted << dir + QStringLiteral("/paste_AAAAAAAAAA.png");
    // On Unix this makes a symbolic link at p that points to the target. All the links share one
    // target, so a write through any of them would change that one file, which is read back below.
    for (const QString& p : planted) ASSERT_TRUE(QFile::link(target, p)) << p.toStdString();

    FakeClipboard clipboard;
    clipboard.bitmap = sampleImage();
    const QString saved = call(clipboard, "readImage").value().toString();
    expectPastedImage(saved);
    EXPECT_FALSE(planted.contains(saved));
    EXPECT_FALSE(QFileInfo(saved).isSymLink());
    QFile f(target);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    EXPECT_EQ(f.readAll(), QByteArray("keep"));
    // Removing a link deletes the link itself and not the file it points to.
    for (const QString& p : planted) QFile::remove(p);
    QFile::remove(saved);
}

// The adapter over the application's clipboard (offscreen platform).
class SystemClipboardTest : public ::testing::Test {
protected:
    // The clipboard belongs to the application and outlives the test, so its contents would
    // otherwise carry over into the next one.
    void TearDown() override { QGuiApplication::clipboard()->clear(); }
    // Within these tests this hides the free call() above. A new adapter for each call is enough,
    // because the contents live in the application's clipboard and not in the adapter.
    static MethodReply call(const char* method, QJsonValue args = QJsonValue()) {
        SystemClipboard clipboard;
        return ClipboardChannel::handle(MethodCall{QString::fromLatin1(method), std::move(args)}, clipboard);
    }
    // The clipboard takes ownership of data, so callers pass a new object each time and don't
    // delete it.
    static void put(QMimeData* data) { QGuiApplication::clipboard()->setMimeData(data); }
};

TEST_F(SystemClipboardTest, WritesReadBackAsHtmlTextImageAndUriList) {
    const Files files;
    ASSERT_TRUE(call("writeRichClipboard", QJsonArray{QStringLiteral("<b>h</b>"), QStringLiteral("h"), files.png}).ok());
    const QMimeData* held = QGuiApplication::clipboard()->mimeData();
    ASSERT_NE(held, nullptr);
    EXPECT_EQ(held->html(), QStringLiteral("<b>h</b>"));
    EXPECT_EQ(held->text(), QStringLiteral("h"));
    ASSERT_TRUE(held->hasImage());
    EXPECT_EQ(qvariant_cast<QImage>(held->imageData()).pixelColor(0, 0), QColor(Qt::red));

    ASSERT_TRUE(call("writeFile", files.png).ok());
    // Fetched again, because the write replaced the contents and the earlier pointer may no longer
    // be valid.
    held = QGuiApplication::clipboard()->mimeData();
    // Lines of a URI list end in a line break, which trimmed() removes before the comparison.
    EXPECT_EQ(QString::fromUtf8(held->data(QStringLiteral("text/uri-list"))).trimmed(),
              QUrl::fromLocalFile(files.png).toString());
    EXPECT_FALSE(held->hasHtml());
    // A copied file is answered with its own path, so no new picture is saved and there is nothing
    // to delete.
    EXPECT_EQ(call("readImage").value(), QJsonValue(files.png));
}

TEST_F(SystemClipboardTest, ReadsLocalFilesFromTheUriListOrTheCopiedFilesList) {
    auto* data = new QMimeData;
    // The web address ends like an image but is not a local file, so it shows up in neither list.
    data->setUrls({QUrl(QStringLiteral("https://example.org/a.png")), QUrl::fromLocalFile(QStringLiteral("/a/b c.png")),
                   QUrl::fromLocalFile(QStringLiteral("/a/d.txt"))});
    put(data);
    EXPECT_EQ(call("readAllImages").value(), QJsonValue(QStringLiteral(R"(["/a/b c.png"])")));
    EXPECT_EQ(call("readAllFiles").value(), QJsonValue(QStringLiteral(R"(["/a/d.txt"])")));

    data = new QMimeData;
    // The first line of this format names the action, copy, and is not a path. File URLs are
    // percent-decoded, so %E6%96%87 becomes 文, and the smb entry is passed over because it is not
    // a local file.
    data->setData(QStringLiteral("x-special/gnome-copied-files"),
                  "copy\nfile:///a/%E6%96%87.pdf\nfile:///a/e.jpg\nsmb://host/f.png\n");
    put(data);
    EXPECT_EQ(call("readAllFiles").value(), QJsonValue(QStringLiteral(R"(["/a/文.pdf"])")));
    EXPECT_EQ(call("readImage").value(), QJsonValue(QStringLiteral("/a/e.jpg")));

    data = new QMimeData;
    // With no URLs present, the read falls back to the image data and saves it as a new file.
    data->setImageData(sampleImage());
    put(data);
    const QString pasted = call("readImage").value().toString();
    expectPastedImage(pasted);
    QFile::remove(pasted);

    data = new QMimeData;
    // Plain text that looks like the path of an image is still text and gives no file.
    data->setText(QStringLiteral("/a/b.png"));
    put(data);
    EXPECT_TRUE(call("readImage").value().isNull());
    EXPECT_EQ(call("readAllImages").value(), QJsonValue(QStringLiteral("[]")));
}

}  // namespace

// What another program offers on the clipboard, as Qt's platform clipboard
// hands it over: its bytes by type, and as an image decoded from them by
// whichever reader takes them (QImage::fromData).
class ForeignMimeData : public QMimeData {
    Q_OBJECT
public:
    ForeignMimeData(QString type, QByteArray bytes) : type_(std::move(type)), bytes_(std::move(bytes)) {}
    // Lists Qt's image type next to the raw one, so hasImage() is true even though no image was
    // set.
    QStringList formats() const override { return {type_, QStringLiteral("application/x-qt-image")}; }

protected:
    // QMimeData calls this when data is asked for. The image type is decoded by whichever reader
    // recognizes the bytes, so a channel that asked for it could get a picture even from the kinds
    // that must be left alone.
    QVariant retrieveData(const QString& mimeType, QMetaType) const override {
        if (mimeType == type_) return bytes_;
        if (mimeType == QLatin1String("application/x-qt-image")) return QImage::fromData(bytes_);
        return {};
    }

private:
    QString type_;
    QByteArray bytes_;
};

namespace {

// A copied picture from another program is decoded only from its PNG, JPEG
// or GIF bytes, as the kind they are; any other kind it offers is left.
TEST_F(SystemClipboardTest, AnotherProgramsPictureIsDecodedOnlyAsARasterPicture) {
    struct Case {
        // The label the other program gives the bytes; kind says what they really are, and the two
        // may differ.
        const char* type;
        const char* kind;
        bool pasted;
    };
    // Two rows have labels that don't fit: PNG bytes offered as image/jpeg are pasted, while svgz
    // bytes offered as image/png are not. The bytes decide, not the label.
    const Case cases[] = {
        {"image/png", "png", true},           {"image/jpeg", "jpeg", true},
        {"image/gif", "gif", true},           {"image/jpeg", "png", true},  // the bytes' kind, not the label's
        {"image/svg+xml", "svg", false},      {"image/svg+xml-compressed", "svgz", false},
        {"image/png", "svgz", false},         {"image/bmp", "bmp", false},
        {"image/x-portable-pixmap", "ppm", false}, {"image/x-xpixmap", "xpm", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.type) + " " + c.kind);
        put(new ForeignMimeData(QString::fromLatin1(c.type), test::pictureOf(c.kind, QSize(6, 4), Qt::red)));
        const QJsonValue pasted = call("readImage").value();
        EXPECT_EQ(pasted.isString(), c.pasted);
        // A picture that was left alone reads as null, so there is no file to check or delete.
        if (!pasted.isString()) continue;
        // Only the size is compared, since JPEG is lossy and may shift the colours.
        EXPECT_EQ(QImage(pasted.toString(), "PNG").size(), QSize(6, 4));
        QFile::remove(pasted.toString());
    }
}

// The channel on the main window's engine and on a settings window, through
// the application's client.
class ClipboardOnEnginesTest : public ::testing::Test {
protected:
    // Resets before the test as well as after it, because both singletons are shared by the whole
    // process and could still hold windows from elsewhere.
    void SetUp() override { reset(); }
    void TearDown() override {
        reset();
        QGuiApplication::clipboard()->clear();
    }
    static void reset() {
        MultiWindow::instance().resetForTest();
        DesktopWindowManager::instance().resetForTest();
    }
    static QCoro::Task<bool> finished() { co_return true; }
};

TEST_F(ClipboardOnEnginesTest, MainAndSecondaryWindowsAnswerAndAWindowWithoutTheChannelFails) {
    int entries = 0;
    // Each window's entry adds one to the counter, and the wait for 2 below relies on that. The
    // entries are set before the windows are created, so that they are there when a window starts.
    MultiWindow::instance().setMainWindowEntry([&entries](Engine*) {
        ++entries;
        return finished();
    });
    DesktopWindowManager::registerWindowKind(WindowType::settings, [&entries](Engine* engine) {
        // The channel is there before the window's entry runs.
        EXPECT_TRUE(engine->channelHandler(QString::fromLatin1(HostClipboard::kChannel)));
        engine->setRoot(new QLabel(QStringLiteral("settings")));
        ++entries;
        return finished();
    });
    Engine* main = MultiWindow::instance().createMainWindow();
    ASSERT_NE(main, nullptr);
    MainAppWindow host(*main, nullptr, {});
    // Has to come before open(), because a new window gets its channels from the hook at creation.
    // The settings entry above checks that the channel is already there.
    MainAppWindow::installSecondaryWindowChannels();
    DesktopWindowManager::instance().setMainWindowId(main->id());
    test::run(DesktopWindowManager::instance().open(WindowType::settings));
    ASSERT_TRUE(test::waitUntil([&entries] { return entries == 2; }));
    const std::optional<QString> settingsId = DesktopWindowManager::instance().getWindowId(WindowType::settings);
    ASSERT_TRUE(settingsId.has_value());
    Engine* settings = MultiWindow::instance().engine(*settingsId);
    ASSERT_NE(settings, nullptr);
    // The settings window answers on the clipboard channel but has neither the badge nor the
    // splash channel.
    EXPECT_FALSE(settings->channelHandler(QString::fromLatin1(BadgeChannel::kName)));
    EXPECT_FALSE(settings->channelHandler(QString::fromLatin1(MainAppWindow::kSplashChannel)));

    // The steps build on each other: the reads need the URLs set at the start of the round, the
    // refused write must come while they are there, and the rich write then replaces them for the
    // last read. The second round fills the clipboard anew.
    for (Engine* engine : {main, settings}) {
        auto* data = new QMimeData;
        data->setUrls(fileUrls({"/a/x.pdf", "/a/y.GIF", "/a/z"}));
        QGuiApplication::clipboard()->setMimeData(data);
        const HostClipboard client(engine);
        const auto image = test::run(client.readImage());
        EXPECT_TRUE(image.ok);
        EXPECT_EQ(image.value, std::optional<QString>(QStringLiteral("/a/y.GIF")));
        const auto images = test::run(client.readAllImages());
        EXPECT_EQ(images.value, QStringList{QStringLiteral("/a/y.GIF")});
        const auto others = test::run(client.readAllFiles());
        EXPECT_TRUE(others.ok);
        EXPECT_EQ(others.value, (QStringList{QStringLiteral("/a/x.pdf"), QStringLiteral("/a/z")}));
        // The client turns the handler's error into ok = false, with the error code as part of the
        // message.
        const Outcome refused = test::run(client.writeImage(QStringLiteral("/a/missing.png")));
        EXPECT_FALSE(refused.ok);
        EXPECT_TRUE(refused.message.contains(QStringLiteral("READ_FAILED"))) << refused.message.toStdString();
        const Outcome rich = test::run(client.writeRichClipboard(QStringLiteral("<b>h</b>"), QStringLiteral("h"), {}));
        EXPECT_TRUE(rich.ok) << rich.message.toStdString();
        EXPECT_EQ(QGuiApplication::clipboard()->mimeData()->html(), QStringLiteral("<b>h</b>"));
        // The clipboard now holds only HTML and text. Finding no image is a successful read
        // without a value, which callers must tell apart from a failed call.
        const auto none = test::run(client.readImage());
        EXPECT_TRUE(none.ok);
        EXPECT_FALSE(none.value.has_value());
    }

    // Without the hook a new window has no channel: every call fails.
    MultiWindow::instance().setWindowCreatedHook({});
    const std::optional<QString> bare =
        test::run(MultiWindow::instance().createWindow(QStringLiteral(R"({"type":"imageEditor"})")));
    ASSERT_TRUE(bare.has_value());
    const HostClipboard without(MultiWindow::instance().engine(*bare));
    const auto failed = test::run(without.readAllFiles());
    EXPECT_FALSE(failed.ok);
    // A window without the channel fails with the not-implemented code, the kind of failure that
    // an unknown method gives too.
    EXPECT_TRUE(failed.error.contains(QLatin1String(MethodErrorCode::kNotImplemented)));
    EXPECT_FALSE(test::run(without.writeImage(QStringLiteral("/a/y.GIF"))).ok);
}

}  // namespace

#include "clipboard_channel_test.moc"
