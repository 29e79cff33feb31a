/*
 * Checks the two ends of the editor's picture path: loading a file into an upright image of
 * bounded size, and scaling and encoding the result as JPEG. The output tests read the JPEG's
 * headers as well as its decoded pixels, because the sampling and the quality can't be told
 * reliably from the colours. The loading tests write real files into a temporary folder and expect
 * a null image for whatever must not open.
 */
#include "jpeg_headers.h"
#include "picture_kinds.h"

#include "shared/widgets/image_editor/image_output.h"

#include <gtest/gtest.h>

#include <QBuffer>
#include <QImage>
#include <QImageWriter>
#include <QPainter>
#include <QFile>
#include <QTemporaryDir>

namespace velora::test {
namespace {

TEST(ImageOutputTest, OutputFitsTheBoxAndIsNeverEnlarged) {
    const struct {
        // The long side comes down to 2000 and the other follows, rounded: 10 × 2000 / 4096 = 4.88
        // becomes 5. For 10000 × 1 the short side would be 0.2, but it stays at 1 so that the
        // picture is never empty.
        QSize source, expected;
    } cases[] = {
        {{3000, 1500}, {2000, 1000}}, {{1500, 3000}, {1000, 2000}}, {{2000, 2000}, {2000, 2000}},
        {{640, 480}, {640, 480}},     {{4096, 10}, {2000, 5}},      {{10000, 1}, {2000, 1}},
    };
    for (const auto& c : cases) EXPECT_EQ(fittedSize(c.source, kEditorOutputBound), c.expected) << c.source.width();
}

// Left half transparent, right half opaque red.
QImage halfTransparent(QSize size) {
    QImage image(size, QImage::Format_ARGB32);
    image.fill(Qt::transparent);
    // The painter is a temporary, so it is gone, and painting has ended, before the image is
    // returned.
    QPainter(&image).fillRect(QRect(size.width() / 2, 0, size.width() / 2, size.height()), Qt::red);
    return image;
}

TEST(ImageOutputTest, JpegIsFullChromaQualityNinetyOnWhite) {
    const std::optional<QByteArray> jpeg = renderEditorOutput(halfTransparent({3000, 1500}), {});
    ASSERT_TRUE(jpeg);
    const JpegHeaders headers = readJpegHeaders(*jpeg);
    ASSERT_TRUE(headers.ok);
    EXPECT_EQ(headers.width, 2000);
    EXPECT_EQ(headers.height, 1000);
    // A sampling byte holds the horizontal factor in its high half and the vertical one in its low
    // half. With 1 by 1 for all three components, colour is stored at the same resolution as
    // brightness.
    EXPECT_EQ(headers.sampling, (QList<int>{0x11, 0x11, 0x11}));
    ASSERT_TRUE(headers.tables.contains(0));
    EXPECT_EQ(headers.tables.value(0), luminanceTableAt(90));

    const QImage decoded = QImage::fromData(*jpeg, "JPEG");
    ASSERT_EQ(decoded.size(), QSize(2000, 1000));
    // The seam between the halves falls at x = 1000 after scaling. Both samples stay far from it,
    // and the limits leave room for JPEG loss.
    const QColor transparentPart = decoded.pixelColor(300, 500);
    EXPECT_GE(transparentPart.red(), 250);
    EXPECT_GE(transparentPart.green(), 250);
    EXPECT_GE(transparentPart.blue(), 250);
    const QColor redPart = decoded.pixelColor(1700, 500);
    EXPECT_GE(redPart.red(), 240);
    EXPECT_LE(redPart.green(), 15);
}

TEST(ImageOutputTest, EncoderTakesAnyFormatWithTransparencyAsWhite) {
    // This format orders its bytes differently from ARGB32, so an encoder that took them as they
    // lie would swap red and blue. The red and blue checks on the right half would catch that.
    QImage rgba = halfTransparent({64, 32}).convertToFormat(QImage::Format_RGBA8888);
    const std::optional<QByteArray> jpeg = encodeJpeg444(rgba);
    ASSERT_TRUE(jpeg);
    const QImage decoded = QImage::fromData(*jpeg, "JPEG");
    EXPECT_GE(decoded.pixelColor(5, 16).blue(), 250);
    EXPECT_GE(decoded.pixelColor(60, 16).red(), 240);
    EXPECT_LE(decoded.pixelColor(60, 16).blue(), 15);
    EXPECT_FALSE(encodeJpeg444(QImage()));
}

TEST(ImageOutputTest, InputIsTurnedUprightAndCapped) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    // Stored 40 × 20 with the "turn a quarter to the right" mark.
    const QString turned = dir.filePath(QStringLiteral("turned.jpg"));
    QImageWriter writer(turned, "jpeg");
    writer.setTransformation(QImageIOHandler::TransformationRotate90);
    QImage wide(40, 20, QImage::Format_RGB32);
    wide.fill(Qt::green);
    ASSERT_TRUE(writer.write(wide));
    EXPECT_EQ(loadEditorImage(turned).size(), QSize(20, 40));

    const QString huge = dir.filePath(QStringLiteral("huge.png"));
    QImage long_(5000, 100, QImage::Format_RGB32);
    long_.fill(Qt::gray);
    ASSERT_TRUE(long_.save(huge));
    // The height follows the cap: 100 × 4096 / 5000 = 81.92, so 82. A caller's own limit of 1000
    // gives exactly 20.
    EXPECT_EQ(loadEditorImage(huge).size(), QSize(4096, 82));
    EXPECT_EQ(loadEditorImage(huge, 1000).size(), QSize(1000, 20));

    EXPECT_TRUE(loadEditorImage(dir.filePath(QStringLiteral("none.png"))).isNull());
    const QString notAPicture = dir.filePath(QStringLiteral("text.png"));
    QFile file(notAPicture);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("hello");
    file.close();
    EXPECT_TRUE(loadEditorImage(notAPicture).isNull());
}

// A received picture opens only as PNG, JPEG or GIF, told by its bytes:
// another kind Qt reads (an SVG that would inflate without bound among them)
// does not open, whatever its name.
TEST(ImageOutputTest, OnlyRasterPicturesOpenWhateverTheirName) {
    QTemporaryDir dir;
    const auto write = [&dir](const QString& name, const QByteArray& bytes) {
        const QString path = dir.filePath(name);
        QFile file(path);
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(bytes);
        return path;
    };
    for (const char* kind : {"svg", "svgz", "bmp", "xpm", "ico", "ppm"}) {
        // The file name claims PNG while the bytes are of another kind; the second loop does the
        // reverse and must still open the picture.
        const QString path = write(QStringLiteral("%1.png").arg(QLatin1String(kind)), pictureOf(kind, QSize(30, 20), Qt::red));
        EXPECT_TRUE(loadEditorImage(path).isNull()) << kind;
    }
    for (const char* kind : {"png", "jpeg", "gif"}) {
        const QString path = write(QStringLiteral("%1.svg").arg(QLatin1String(kind)), pictureOf(kind, QSize(30, 20), Qt::red));
        EXPECT_EQ(loadEditorImage(path).size(), QSize(30, 20)) << kind;
    }
}

}  // namespace
}  // namespace velora::test
