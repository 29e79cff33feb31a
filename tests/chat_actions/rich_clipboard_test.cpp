#include "features/chat/presentation/utils/clipboard_markers.h"
#include "features/chat/presentation/utils/rich_clipboard.h"
#include "shared/utils/temp_dir.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QTemporaryDir>

namespace velora {
namespace {

TEST(RichClipboardTest, EscapesTextAndGuessesTheImageType) {
    EXPECT_EQ(RichClipboard::escapeHtml(QStringLiteral("a<b & c>\nd")), QStringLiteral("a&lt;b &amp; c&gt;<br>d"));
    // An escaped entity is escaped again: "&" goes first.
    EXPECT_EQ(RichClipboard::escapeHtml(QStringLiteral("&lt;")), QStringLiteral("&amp;lt;"));

    const std::pair<const char*, const char*> cases[] = {
        {"/a/b.jpg", "image/jpeg"}, {"/a/b.JPEG", "image/jpeg"}, {"/a/b.png", "image/png"},
        {"/a/b.gif", "image/png"},  {"/a/noext", "image/png"},   {"/a.jpg/b", "image/png"},
    };
    for (const auto& [path, mime] : cases)
        EXPECT_EQ(RichClipboard::imageMimeType(QString::fromLatin1(path)), QString::fromLatin1(mime)) << path;
}

TEST(RichClipboardTest, HtmlInlinesReadableImagesAndNamesTheOthers) {
    QTemporaryDir dir;
    const QString jpg = dir.filePath(QStringLiteral("p.jpg"));
    QFile file(jpg);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("JPG!");
    file.close();
    const QList<RichCopyEntry> entries = {
        {ClipboardPiece::text(QStringLiteral("x<y")), std::nullopt},
        {ClipboardPiece::image(jpg), jpg},
        {ClipboardPiece::text(QStringLiteral("")), std::nullopt},
        {ClipboardPiece::image(QStringLiteral("/elsewhere/secret.png")), std::nullopt},
    };
    EXPECT_EQ(RichClipboard::htmlBody(entries),
              QStringLiteral("x&lt;y<br><img src=\"data:image/jpeg;base64,SlBHIQ==\" style=\"max-width:100%\"><br><br>[图片]"));
}

QString writeImage(const QTemporaryDir& dir, const QString& name, int w, int h, QColor color) {
    QImage image(w, h, QImage::Format_ARGB32);
    image.fill(color);
    const QString path = dir.filePath(name);
    EXPECT_TRUE(image.save(path));
    return path;
}

TEST(RichClipboardTest, CompositeStacksTheImagesFourPixelsApart) {
    QTemporaryDir dir;
    const QString red = writeImage(dir, QStringLiteral("r.png"), 100, 50, Qt::red);
    const QString blue = writeImage(dir, QStringLiteral("b.jpg"), 80, 30, Qt::blue);
    const std::optional<QString> path = RichClipboard::compositeImage({red, blue});
    ASSERT_TRUE(path);
    EXPECT_TRUE(QFileInfo(*path).fileName().startsWith(QStringLiteral("vr_composite")));
    EXPECT_TRUE(path->endsWith(QStringLiteral(".png")));
    EXPECT_TRUE(isInsideFolder(TempDir::path(), *path));

    const QImage composite(*path);
    ASSERT_EQ(composite.size(), QSize(100, 84));
    EXPECT_EQ(composite.pixelColor(99, 49), QColor(Qt::red));
    EXPECT_EQ(composite.pixelColor(0, 50).alpha(), 0);  // the gap
    EXPECT_EQ(composite.pixelColor(0, 53).alpha(), 0);
    EXPECT_GT(composite.pixelColor(0, 54).blue(), 240);
    EXPECT_GT(composite.pixelColor(79, 83).blue(), 240);
    EXPECT_EQ(composite.pixelColor(80, 60).alpha(), 0);  // right of the narrower image
    QFile::remove(*path);
}

TEST(RichClipboardTest, CompositeOfOneReadableImageIsThatImage) {
    QTemporaryDir dir;
    const QString red = writeImage(dir, QStringLiteral("r.png"), 10, 10, Qt::red);
    const QString broken = dir.filePath(QStringLiteral("broken.png"));
    QFile file(broken);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("not a picture");
    file.close();
    const QString gone = dir.filePath(QStringLiteral("gone.png"));

    EXPECT_FALSE(RichClipboard::compositeImage({}));
    EXPECT_FALSE(RichClipboard::compositeImage({gone}));
    EXPECT_EQ(RichClipboard::compositeImage({red}), red);
    EXPECT_EQ(RichClipboard::compositeImage({gone, red}), red);
    // The one that decodes, not the first that exists.
    EXPECT_EQ(RichClipboard::compositeImage({broken, red}), red);
    EXPECT_FALSE(RichClipboard::compositeImage({broken, gone}));
}

TEST(ClipboardMarkersTest, ContentMarkerIsCompactInKeyOrderAndReadsBack) {
    const QList<ClipboardPiece> pieces = {ClipboardPiece::text(QStringLiteral("a\"b\n")),
                                          ClipboardPiece::image(QStringLiteral("/tmp/p.png"))};
    const QString marker = ClipboardMarkers::encodeContent(pieces);
    EXPECT_EQ(marker, QStringLiteral(R"({"_vrc":1,"pieces":[{"type":"text","content":"a\"b\n"},)"
                                     R"({"type":"image","content":"/tmp/p.png"}]})"));
    EXPECT_TRUE(ClipboardMarkers::isContentMarker(marker));
    EXPECT_FALSE(ClipboardMarkers::isFileMarker(marker));
    const ClipboardMarkers::ContentReading read = ClipboardMarkers::decodeContent(marker);
    EXPECT_FALSE(read.error);
    EXPECT_EQ(read.pieces, pieces);

    // Other types are skipped; a bad piece stops the reading with what came before.
    const auto partial = ClipboardMarkers::decodeContent(QStringLiteral(
        R"({"_vrc":1,"pieces":[{"type":"video","content":"v"},{"type":"text","content":"t"},{"type":"text","content":3},)"
        R"({"type":"text","content":"late"}]})"));
    EXPECT_EQ(partial.pieces, QList<ClipboardPiece>{ClipboardPiece::text(QStringLiteral("t"))});
    EXPECT_TRUE(partial.error);
    EXPECT_TRUE(ClipboardMarkers::decodeContent(QStringLiteral(R"({"_vrc":1,"pieces":[)")).error);
}

TEST(ClipboardMarkersTest, FileMarkerAcceptsVersionOneWithFieldsOfTheirTypes) {
    const ClipboardMarkers::FileMarker video{QStringLiteral("/d/v.mp4"), QStringLiteral("v.mp4"), 1234,
                                             QStringLiteral("video"), QStringLiteral("/d/v.jpg")};
    const QString text = ClipboardMarkers::encodeFile(video);
    EXPECT_EQ(text, QStringLiteral(
                        R"({"_vrf":1,"path":"/d/v.mp4","name":"v.mp4","size":1234,"type":"video","thumb":"/d/v.jpg"})"));
    EXPECT_EQ(ClipboardMarkers::decodeFile(text), video);
    ClipboardMarkers::FileMarker plain = video;
    plain.thumb.reset();
    EXPECT_FALSE(ClipboardMarkers::encodeFile(plain).contains(QStringLiteral("thumb")));

    QString error;
    EXPECT_FALSE(ClipboardMarkers::decodeFile(QStringLiteral(R"({"_vrf":2,"path":"/x","name":"x","size":1,"type":"file"})"), &error));
    EXPECT_TRUE(error.isEmpty());
    for (const char* bad : {R"({"_vrf":1,"path":"/x","name":"x","size":"1","type":"file"})",
                            R"({"_vrf":1,"path":"/x","name":"x","size":1.5,"type":"file"})",
                            R"({"_vrf":1,"path":"/x","name":7,"size":1,"type":"file"})", R"({"_vrf":1,)"}) {
        error.clear();
        EXPECT_FALSE(ClipboardMarkers::decodeFile(QString::fromLatin1(bad), &error)) << bad;
        EXPECT_FALSE(error.isEmpty()) << bad;
    }
}

TEST(ClipboardMarkersTest, RemembersTheMarkersThisProcessWrote) {
    const QString mine = ClipboardMarkers::encodeContent({ClipboardPiece::text(QStringLiteral("mine"))});
    const QString foreign = ClipboardMarkers::encodeContent({ClipboardPiece::text(QStringLiteral("theirs"))});
    ClipboardMarkers::writeMarker(mine);
    EXPECT_TRUE(ClipboardMarkers::wasWrittenHere(mine));
    EXPECT_FALSE(ClipboardMarkers::wasWrittenHere(foreign));
    ClipboardMarkers::writePlainText(QStringLiteral("plain"));
    EXPECT_FALSE(ClipboardMarkers::wasWrittenHere(QStringLiteral("plain")));
    // Text copied as text (a message that reads like a marker) stays text,
    // also when it is the text of a marker written before.
    ClipboardMarkers::writePlainText(foreign);
    EXPECT_FALSE(ClipboardMarkers::wasWrittenHere(foreign));
    ClipboardMarkers::writePlainText(mine);
    EXPECT_FALSE(ClipboardMarkers::wasWrittenHere(mine));
}

}  // namespace
}  // namespace velora
