/*
 * Checks how chat content is turned into clipboard forms: HTML with inlined pictures, one
 * composite picture, and the JSON markers for message pieces or a file. The picture tests put real
 * files into a QTemporaryDir through writeBytes or writeImage, some under names that disagree with
 * their bytes, and compare the results with exact strings, paths, sizes or pixels. The marker
 * tests encode and decode again, and use hand-written JSON for input that must be refused. The
 * last test depends on the order of its writes, because it asks after them which text still counts
 * as written here.
 */
#include "features/chat/presentation/utils/clipboard_markers.h"
#include "features/chat/presentation/utils/rich_clipboard.h"
#include "shared/utils/temp_dir.h"
#include "picture_kinds.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QTemporaryDir>

namespace velora {
namespace {

TEST(RichClipboardTest, EscapesText) {
    EXPECT_EQ(RichClipboard::escapeHtml(QStringLiteral("a<b & c>\nd")), QStringLiteral("a&lt;b &amp; c&gt;<br>d"));
    // An escaped entity is escaped again: "&" goes first.
    EXPECT_EQ(RichClipboard::escapeHtml(QStringLiteral("&lt;")), QStringLiteral("&amp;lt;"));
}

// The bytes are stored as given, whatever the suffix says, which lets a test pair a name with
// other content. The local QFile closes on return, so the data is flushed before the caller uses
// the path.
QString writeBytes(const QTemporaryDir& dir, const QString& name, const QByteArray& bytes) {
    const QString path = dir.filePath(name);
    QFile file(path);
    EXPECT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(bytes);
    return path;
}

// A picture goes inline as the kind its bytes are; any other kind (a peer's
// SVG named as a JPEG) is named, not inlined.
TEST(RichClipboardTest, HtmlInlinesRasterPicturesByTheirBytesAndNamesTheOthers) {
    QTemporaryDir dir;
    const QByteArray jpegBytes = test::pictureOf("jpeg", QSize(4, 4), Qt::red);
    const QByteArray pngBytes = test::pictureOf("png", QSize(4, 4), Qt::red);
    const QString jpg = writeBytes(dir, QStringLiteral("p.jpg"), jpegBytes);
    const QString pngNamedJpg = writeBytes(dir, QStringLiteral("q.jpg"), pngBytes);
    const QString svgNamedJpg = writeBytes(dir, QStringLiteral("s.jpg"), test::pictureOf("svg", QSize(4, 4), Qt::red));
    // Four plain bytes under a picture name: the suffix alone must not get them inlined.
    const QString text = writeBytes(dir, QStringLiteral("t.png"), "JPG!");
    // The second member is the file the picture may be read from. The last picture has a path in
    // its piece but none there, so it must be named and not inlined.
    const QList<RichCopyEntry> entries = {
        {ClipboardPiece::text(QStringLiteral("x<y")), std::nullopt},
        {ClipboardPiece::image(jpg), jpg},
        {ClipboardPiece::image(pngNamedJpg), pngNamedJpg},
        {ClipboardPiece::image(svgNamedJpg), svgNamedJpg},
        {ClipboardPiece::image(text), text},
        {ClipboardPiece::text(QStringLiteral("")), std::nullopt},
        {ClipboardPiece::image(QStringLiteral("/elsewhere/secret.png")), std::nullopt},
    };
    // Encodes the file's own bytes, so the test also fails if htmlBody decodes and saves a picture
    // again instead of passing it through.
    const auto inline_ = [](const char* mime, const QByteArray& bytes) -> QString {
        return QStringLiteral("<img src=\"data:") + QLatin1String(mime) + QStringLiteral(";base64,") +
               QString::fromLatin1(bytes.toBase64()) + QStringLiteral("\" style=\"max-width:100%\">");
    };
    // Seven entries give six <br> separators. The empty text adds nothing of its own but keeps its
    // place, hence the two breaks in a row before the last label.
    EXPECT_EQ(RichClipboard::htmlBody(entries), QStringLiteral("x&lt;y<br>") + inline_("image/jpeg", jpegBytes) +
                                                    QStringLiteral("<br>") + inline_("image/png", pngBytes) +
                                                    QStringLiteral("<br>[图片]<br>[图片]<br><br>[图片]"));
}

// QImage::save picks the format from the suffix of the name, so a .jpg name gives a lossy file
// whose colours are only close to the fill.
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
    // The composite lies in TempDir, not in this test's own folder, so QTemporaryDir will not
    // clean it up.
    EXPECT_TRUE(isInsideFolder(TempDir::path(), *path));

    const QImage composite(*path);
    // Width is the wider image, max(100, 80) = 100; height is 50 + 4 + 30 = 84. A wrong size ends
    // the test here, before pixels outside the image are probed.
    ASSERT_EQ(composite.size(), QSize(100, 84));
    // The last pixel of the red image, at its bottom right corner. It came from a PNG, so the
    // colour must match exactly.
    EXPECT_EQ(composite.pixelColor(99, 49), QColor(Qt::red));
    EXPECT_EQ(composite.pixelColor(0, 50).alpha(), 0);  // the gap
    EXPECT_EQ(composite.pixelColor(0, 53).alpha(), 0);
    // The blue image starts at row 50 + 4 = 54 and ends at row 54 + 30 - 1 = 83. It came from a
    // JPEG, so the test asks for nearly full blue instead of equality.
    EXPECT_GT(composite.pixelColor(0, 54).blue(), 240);
    EXPECT_GT(composite.pixelColor(79, 83).blue(), 240);
    EXPECT_EQ(composite.pixelColor(80, 60).alpha(), 0);  // right of the narrower image
    QFile::remove(*path);
}

// With a single usable picture there is nothing to stack, so the result is the path that was
// passed in, not a new file.
TEST(RichClipboardTest, CompositeOfOneReadableImageIsThatImage) {
    QTemporaryDir dir;
    const QString red = writeImage(dir, QStringLiteral("r.png"), 10, 10, Qt::red);
    const QString broken = dir.filePath(QStringLiteral("broken.png"));
    QFile file(broken);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("not a picture");
    // Closed by hand because file lives until the end of the test, and buffered bytes might
    // otherwise not be on disk when compositeImage reads it.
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

// A peer's picture of another kind than PNG, JPEG or GIF (whatever its name)
// is never decoded here nor handed on as a picture to decode.
TEST(RichClipboardTest, CompositeTakesOnlyRasterPictures) {
    QTemporaryDir dir;
    const QString red = writeImage(dir, QStringLiteral("r.png"), 10, 10, Qt::red);
    for (const char* kind : {"svg", "svgz", "bmp", "xpm", "ico"}) {
        SCOPED_TRACE(kind);
        // Each kind gets a .png name, so only a look at the bytes can turn it away.
        const QString other = writeBytes(dir, QStringLiteral("other-%1.png").arg(QLatin1String(kind)),
                                         test::pictureOf(kind, QSize(10, 10), Qt::blue));
        EXPECT_FALSE(RichClipboard::readablePicture(other));
        EXPECT_FALSE(RichClipboard::compositeImage({other}));
        // The refused picture drops out, which leaves one, and that one comes back as its own
        // path.
        EXPECT_EQ(RichClipboard::compositeImage({other, red}), red);
    }
    // Guards against a readablePicture that passes the loop by refusing everything.
    EXPECT_TRUE(RichClipboard::readablePicture(red));
}

TEST(ClipboardMarkersTest, ContentMarkerIsCompactInKeyOrderAndReadsBack) {
    const QList<ClipboardPiece> pieces = {ClipboardPiece::text(QStringLiteral("a\"b\n")),
                                          ClipboardPiece::image(QStringLiteral("/tmp/p.png"))};
    const QString marker = ClipboardMarkers::encodeContent(pieces);
    // The text must match to the byte. A QJsonObject would write its keys sorted, with content
    // before type, and fail here. In the raw string the backslashes are part of the JSON escapes.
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
    // The video piece is skipped, "t" is kept, and the number 3 as content stops the reading, so
    // "late" is not reached.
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
    // An unset thumb leaves its key out altogether instead of writing an empty or null value.
    EXPECT_FALSE(ClipboardMarkers::encodeFile(plain).contains(QStringLiteral("thumb")));

    QString error;
    // Another version is no marker for this reader, but no fault either: the result is empty and
    // error stays untouched. Malformed fields below must give a message.
    EXPECT_FALSE(ClipboardMarkers::decodeFile(QStringLiteral(R"({"_vrf":2,"path":"/x","name":"x","size":1,"type":"file"})"), &error));
    EXPECT_TRUE(error.isEmpty());
    for (const char* bad : {R"({"_vrf":1,"path":"/x","name":"x","size":"1","type":"file"})",
                            R"({"_vrf":1,"path":"/x","name":"x","size":1.5,"type":"file"})",
                            R"({"_vrf":1,"path":"/x","name":7,"size":1,"type":"file"})", R"({"_vrf":1,)"}) {
        // Cleared in each round, or the message of the previous bad text would satisfy the check
        // below.
        error.clear();
        EXPECT_FALSE(ClipboardMarkers::decodeFile(QString::fromLatin1(bad), &error)) << bad;
        EXPECT_FALSE(error.isEmpty()) << bad;
    }
}

TEST(ClipboardMarkersTest, RemembersTheMarkersThisProcessWrote) {
    const QString mine = ClipboardMarkers::encodeContent({ClipboardPiece::text(QStringLiteral("mine"))});
    // Encoding alone does not count as writing: this text is built in the same process but is not
    // passed to writeMarker.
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
    // The same text was remembered after writeMarker above; writing it as plain text must take
    // that back.
    ClipboardMarkers::writePlainText(mine);
    EXPECT_FALSE(ClipboardMarkers::wasWrittenHere(mine));
}

}  // namespace
}  // namespace velora
