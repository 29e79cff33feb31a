/*
 * Checks the crop, turn and flip arithmetic of the image editor without opening an editor. The
 * tests build a geometry by chained calls that take the size of the unturned source, then compare
 * the crop rectangle, the rendered picture, the point mapping or the moved paint layers with
 * numbers worked out by hand or with one another. The order of the calls matters: a crop given
 * after a turn is in turned coordinates, while a crop given before it is carried along by the
 * turn.
 */
#include "shared/widgets/image_editor/image_geometry.h"

#include <gtest/gtest.h>

#include <QImage>

#include <cmath>

namespace velora::test {
namespace {

ImageGeometry turned(int quarterTurns, QSize source, ImageGeometry g = {}) {
    for (int i = 0; i < quarterTurns; ++i) g = rotatedClockwise(g, source);
    return g;
}

// The image's own ratio comes from the oriented size, so 3000 × 1000 after one turn gives 1000 /
// 3000 and not 3. An unknown label records a non-fatal failure, because the fatal kind can't be
// used in a function that returns a value.
std::optional<qreal> ratioNamed(const QString& label, QSize oriented) {
    for (const CropRatio& r : cropRatios())
        if (r.label == label) return r.imageOwn ? qreal(oriented.width()) / oriented.height() : r.ratio;
    ADD_FAILURE() << "no ratio " << label.toStdString();
    return std::nullopt;
}

TEST(ImageGeometryTest, RatioCropsAreTheLargestCentredRectangles) {
    struct Case {
        QSize source;
        int turns;
        QString ratio;
        QRect expected;
    };
    // The uneven ratios pin the rounding: 16:9 at height 1000 is 1777.8 wide, taken as 1778, which
    // leaves (3000 - 1778) / 2 = 611 on the left. 9:16 gives 562.5, taken as 563, and its left
    // edge of 1218.5 drops to 1218.
    const Case cases[] = {
        {{3000, 1000}, 0, "1:1", {1000, 0, 1000, 1000}},
        {{3000, 1000}, 0, "16:9", {611, 0, 1778, 1000}},
        {{3000, 1000}, 0, "9:16", {1218, 0, 563, 1000}},
        {{3000, 1000}, 0, "原始", {0, 0, 3000, 1000}},
        {{3000, 1000}, 1, "4:3", {0, 1125, 1000, 750}},
        {{3000, 1000}, 1, "原始", {0, 0, 1000, 3000}},
        {{800, 600}, 0, "3:4", {175, 0, 450, 600}},
    };
    for (const Case& c : cases) {
        const ImageGeometry g = turned(c.turns, c.source);
        const QSize oriented = orientedSize(g, c.source);
        const ImageGeometry cut = withCrop(g, c.source, centredCrop(oriented, *ratioNamed(c.ratio, oriented)));
        EXPECT_EQ(cropRect(cut, c.source), c.expected) << c.ratio.toStdString() << " after " << c.turns;
    }
    EXPECT_EQ(cropRatios().size(), 7);
    EXPECT_FALSE(cropRatios().first().ratio.has_value());  // free
}

TEST(ImageGeometryTest, TurnsAndFlipsComeBackToTheStart) {
    const QSize source(300, 100);
    // The turn takes (x, y) to (100 - y, x), so the y range 10 to 50 becomes x 50 to 90, and the x
    // range 20 to 70 becomes y. Mirroring puts the left edge at 300 - 20 - 50 = 230.
    ImageGeometry cut = withCrop({}, source, QRect(20, 10, 50, 40));
    EXPECT_EQ(flippedHorizontally(flippedHorizontally(cut, source), source), cut);
    EXPECT_EQ(turned(4, source, cut), cut);
    EXPECT_TRUE(flippedHorizontally(flippedHorizontally({}, source), source).isIdentity());
    // The crop follows the turn: a quarter turn puts it on its side.
    EXPECT_EQ(cropRect(turned(1, source, cut), source), QRect(50, 20, 40, 50));
    // Mirrored: the same strip from the other side.
    EXPECT_EQ(cropRect(flippedHorizontally(cut, source), source), QRect(230, 10, 50, 40));
}

TEST(ImageGeometryTest, ThePictureAndTheMappingAgreePixelByPixel) {
    // Tiny pictures, one large enough to be cut into bands, one with alpha
    // and one that is not 32 bits a pixel.
    struct Source {
        QSize size;
        QImage::Format format;
    };
    const Source sources[] = {{QSize(7, 4), QImage::Format_RGB32},
                              {QSize(1, 1), QImage::Format_RGB32},
                              {QSize(700, 460), QImage::Format_RGB32},
                              {QSize(33, 21), QImage::Format_ARGB32},
                              {QSize(9, 5), QImage::Format_RGB888}};
    for (const Source& from : sources) {
        QImage source(from.size, from.format);
        const QSize size = source.size();
        for (int y = 0; y < size.height(); ++y)
            for (int x = 0; x < size.width(); ++x)
                source.setPixel(x, y, qRgba(x * 30 % 256, y * 60 % 256, (x * y) % 251, 255 - x % 7));
        const ImageGeometry cases[] = {
            turned(1, size),
            turned(2, size),
            turned(3, size),
            flippedHorizontally({}, size),
            turned(1, size, flippedHorizontally({}, size)),
            flippedHorizontally(turned(1, size), size),
            withCrop({}, size, QRect(0, 0, 1, 1)),
            withCrop(turned(1, size), size, QRect(1, 2, 3, 4)),
            withCrop(flippedHorizontally(turned(3, size), size), size, QRect(0, 1, 2, 5)),
        };
        for (const ImageGeometry& g : cases) {
            SCOPED_TRACE(testing::Message() << size.width() << "x" << size.height() << " " << g.m11 << g.m12 << g.m21
                                            << g.m22);
            const QImage out = applyGeometry(source, g);
            // The expected size is read back from cropRect, since the 3 × 4 crop asked for below
            // can't fit in the 1 × 1 picture.
            ASSERT_EQ(out.size(), cropRect(g, size).size());
            EXPECT_EQ(out.format(), source.format());
            const QTransform t = imageTransform(g, size);
            int seen = 0;
            for (int y = 0; y < size.height(); ++y) {
                for (int x = 0; x < size.width(); ++x) {
                    // Pixel centres are mapped, not corners: in the 7 × 4 picture turned once, the
                    // corner (0, 0) lands on x = 4, outside the result, while the centre (0.5,
                    // 0.5) lands at (3.5, 0.5), in pixel (3, 0).
                    const QPointF at = t.map(QPointF(x + 0.5, y + 0.5));
                    const QPoint pixel(int(std::floor(at.x())), int(std::floor(at.y())));
                    if (!out.rect().contains(pixel)) continue;
                    ++seen;
                    if (out.pixel(pixel) != source.pixel(x, y)) {
                        ADD_FAILURE() << x << "," << y;
                        return;
                    }
                }
            }
            // Source pixels cut away by the crop were skipped, so this count shows that the rest
            // fill the whole result.
            EXPECT_EQ(seen, out.width() * out.height());
        }
    }
}

TEST(ImageGeometryTest, LayersMoveWithThePicture) {
    const QSize source(200, 100);
    PaintLayer layer;
    layer.path.addRect(QRectF(120, 10, 20, 20));
    layer.erased.addRect(QRectF(120, 10, 5, 5));
    // The crop moves the square to (20, 10), and the turn of the 100 × 100 rest puts its left edge
    // at 100 - 30 = 70 and its top at 20. The smaller erased part ends at y = 15, hence 100 - 15 =
    // 85.
    const ImageGeometry cut = turned(1, source, withCrop({}, source, QRect(100, 0, 100, 100)));
    const QList<PaintLayer> moved = transformLayers({layer}, geometryChange({}, cut, source));
    ASSERT_EQ(moved.size(), 1);
    EXPECT_EQ(moved.first().path.boundingRect(), QRectF(70, 20, 20, 20));
    EXPECT_EQ(moved.first().erased.boundingRect(), QRectF(85, 20, 5, 5));
    // And back, exactly, on reset.
    const QList<PaintLayer> back = transformLayers(moved, geometryChange(cut, {}, source));
    EXPECT_EQ(back.first().path.boundingRect(), QRectF(120, 10, 20, 20));
}

}  // namespace
}  // namespace velora::test
