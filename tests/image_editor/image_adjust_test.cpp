/*
 * Tests the pixel functions behind the colour tools on small pictures made in memory, without an
 * editor. One part checks the direction in which sliders, filters and blur move colours, with
 * loose bounds. The other holds the sharpness and blur functions, and the combined colour work, to
 * the exact pixels of slow reference versions written here. Those references copy the source
 * before each pass, so no pixel is computed from one already changed.
 */
#include "shared/widgets/image_editor/filter_presets.h"
#include "shared/widgets/image_editor/image_adjust.h"

#include <gtest/gtest.h>

#include <QColor>
#include <QImage>
#include <QPainter>

#include <algorithm>
#include <array>
#include <cmath>
#include <functional>

namespace velora::test {
namespace {

// A picture with every kind of colour in it: hue across, lightness down.
QImage colourful(int w = 64, int h = 48) {
    // Both sizes must be above 1, as the ramps divide by w - 1 and h - 1. The saturation 80 + 3y
    // reaches 221 at the default height and would pass 255 from a height of 60 on.
    QImage image(w, h, QImage::Format_RGB32);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            image.setPixelColor(x, y, QColor::fromHsl(x * 359 / (w - 1), 80 + y * 3, 20 + y * 215 / (h - 1)));
    return image;
}

// Works on a picture of one colour, so this shows what a slider does to a colour but cannot show
// an effect that depends on neighbouring pixels.
QColor tuned(const QColor& colour, TuneSlider slider, int value) {
    QImage image(4, 4, QImage::Format_RGB32);
    image.fill(colour);
    ColourEdits edits;
    edits.tune[slider] = value;
    return applyColourEdits(image, edits, 4).pixelColor(1, 1);
}

// The sharpness and blur as plain copies from one picture into another,
// to hold the in-place, banded ones to the same pixels.
void plainSharpness(QImage& image, int sharpness) {
    // Weights are in 1/4096 units and sum to exactly one, which keeps flat areas unchanged. At 100
    // the centre weighs 5 and each side neighbour -1. At -100 the nine pixels weigh about 1/9
    // each: 455 for a neighbour and 4096 - 8 * 455 = 456 for the centre, which takes up the
    // rounding.
    constexpr int one = 1 << 12;
    int centre = 0;
    int side = 0;
    int corner = 0;
    if (sharpness > 0) {
        side = -int(std::lround(sharpness / 100.0F * one));
        centre = one - 4 * side;
    } else {
        side = corner = int(std::lround(-sharpness / 100.0F / 9 * one));
        centre = one - 8 * side;
    }
    const QImage source = image.copy();
    const int w = image.width();
    const int h = image.height();
    // Coordinates past the border are clamped, so edge pixels stand in for their missing
    // neighbours and even a 1x1 picture works.
    auto at = [&](int x, int y, int c) {
        const uchar* row = source.constScanLine(std::clamp(y, 0, h - 1));
        return int(row[std::clamp(x, 0, w - 1) * 4 + c]);
    };
    for (int y = 0; y < h; ++y) {
        for (int x = 0; x < w; ++x) {
            for (int c = 0; c < 4; ++c) {
                // Byte 3 is alpha, which sharpening leaves alone. In a format without alpha it is
                // the constant filler byte, which the weights reproduce anyway.
                if (c == 3 && image.hasAlphaChannel()) continue;
                const int sum = centre * at(x, y, c) +
                                side * (at(x, y - 1, c) + at(x, y + 1, c) + at(x - 1, y, c) + at(x + 1, y, c)) +
                                corner * (at(x - 1, y - 1, c) + at(x + 1, y - 1, c) + at(x - 1, y + 1, c) +
                                          at(x + 1, y + 1, c)) +
                                one / 2;
                // Half a unit was added to the sum, so the shift rounds to nearest. The clamp is
                // needed because negative weights can push a sum below 0 or above 255.
                image.scanLine(y)[x * 4 + c] = uchar(std::clamp(sum >> 12, 0, 255));
            }
        }
    }
}

// Each pixel the mean of the 2r+1 around it along rows or columns, the
// edge pixels repeated outwards.
void plainBoxPass(QImage& image, int radius, bool alongRows) {
    const QImage source = image.copy();
    const int w = image.width();
    const int h = image.height();
    // The division is done once as a 16-bit fraction: radius 1 gives 65536 / 3 = 21845, and three
    // pixels of 255 give (765 * 21845 + 32768) >> 16 = 255. The product stays within 255 * 65536,
    // so 32 bits suffice. An exact match needs this same rounding, not a true division.
    const quint32 inverse = (1U << 16) / quint32(2 * radius + 1);
    for (int y = 0; y < h; ++y) {
        for (int x = 0; x < w; ++x) {
            for (int c = 0; c < 4; ++c) {
                quint32 sum = 0;
                for (int i = -radius; i <= radius; ++i) {
                    const int sx = alongRows ? std::clamp(x + i, 0, w - 1) : x;
                    const int sy = alongRows ? y : std::clamp(y + i, 0, h - 1);
                    sum += source.constScanLine(sy)[sx * 4 + c];
                }
                image.scanLine(y)[x * 4 + c] = uchar((sum * inverse + 32768) >> 16);
            }
        }
    }
}

// Three box passes each way, as wide as come closest to a Gaussian of `sigma`.
void plainBlur(QImage& image, qreal sigma) {
    // For sigma 4 the ideal width is sqrt(65), about 8.06, lowered to the odd 7. lowerCount is
    // then -48 / -32 = 1.5, rounded to 2, so the widths are 7, 7 and 9 with radii 3, 3 and 4.
    // Widths must be odd for a box to be centred on its pixel.
    const qreal ideal = std::sqrt(12 * sigma * sigma / 3 + 1);
    int lower = int(std::floor(ideal));
    if (lower % 2 == 0) --lower;
    const int lowerCount =
        int(std::round((12 * sigma * sigma - 3 * lower * lower - 12 * lower - 9) / (-4.0 * lower - 4)));
    for (int i = 0; i < 3; ++i) {
        const int radius = ((i < lowerCount ? lower : lower + 2) - 1) / 2;
        // A box of width 1 changes nothing. Sigma 0.9, for instance, gives widths 1, 1 and 3, so
        // just the last round does work.
        if (radius < 1) continue;
        plainBoxPass(image, radius, true);
        plainBoxPass(image, radius, false);
    }
}

// The gap between the strongest and weakest channel, used as a measure of colourfulness: 0 for a
// pure grey, 80 for the warm test colour.
int spread(const QColor& c) {
    return std::max({c.red(), c.green(), c.blue()}) - std::min({c.red(), c.green(), c.blue()});
}

TEST(ImageAdjustTest, NeutralEditsAndNoFilterLeavePixelsUnchanged) {
    const QImage image = colourful();
    EXPECT_EQ(applyColourEdits(image, ColourEdits(), 64), image);
    // The integer path itself is exact for a matrix that only rounds to one.
    QImage copy = image;
    applyColorMatrix(copy, ColorMatrix::hueRotation(0) * ColorMatrix::saturation(1));
    EXPECT_EQ(copy, image);
    for (const TuneSliderInfo& info : tuneSliders()) {
        ColourEdits edits;
        edits.tune[info.slider] = 0;
        EXPECT_EQ(applyColourEdits(image, edits, 64), image) << info.label.toStdString();
    }
}

TEST(ImageAdjustTest, EachSliderExtremeMovesATestColourTheIntendedWay) {
    // Red lies above the middle of the range and blue below it, so contrast must move the two in
    // opposite directions. The unequal channels also give saturation and hue something to act on.
    const QColor warm(160, 110, 80);
    const auto up = [](const QColor& a, const QColor& b) {
        return b.red() > a.red() && b.green() > a.green() && b.blue() > a.blue();
    };
    const auto down = [](const QColor& a, const QColor& b) {
        return b.red() < a.red() && b.green() < a.green() && b.blue() < a.blue();
    };
    struct Case {
        TuneSlider slider;
        int value;
        std::function<bool(const QColor&, const QColor&)> expected;
    };
    // Sharpness has no entry, since it does not change the flat picture that tuned() uses; the
    // edge test covers it. Hue is checked at both ends with one condition, as turning by 180 or
    // -180 degrees arrives at the same hue.
    const Case cases[] = {
        {TuneSlider::brightness, 100, up},
        {TuneSlider::brightness, -100, down},
        {TuneSlider::exposure, 100, up},
        {TuneSlider::exposure, -100, down},
        {TuneSlider::lightness, 100, up},
        {TuneSlider::lightness, -100, down},
        {TuneSlider::contrast, 100, [](auto& a, auto& b) { return b.red() > a.red() && b.blue() < a.blue(); }},
        {TuneSlider::contrast, -100, [](auto& a, auto& b) { return b.red() < a.red() && b.blue() > a.blue(); }},
        {TuneSlider::saturation, 100, [](auto& a, auto& b) { return spread(b) > spread(a) + 40; }},
        {TuneSlider::saturation, -100, [](auto&, auto& b) { return spread(b) <= 1; }},
        {TuneSlider::hue, 180, [](auto&, auto& b) { return b.blue() > b.red(); }},
        {TuneSlider::hue, -180, [](auto&, auto& b) { return b.blue() > b.red(); }},
        {TuneSlider::temperature, 100,
         [](auto& a, auto& b) { return b.red() > a.red() && b.blue() < a.blue(); }},
        {TuneSlider::temperature, -100,
         [](auto& a, auto& b) { return b.red() < a.red() && b.blue() > a.blue(); }},
        {TuneSlider::fade, 100, [](auto& a, auto& b) { return b.blue() > a.blue() && spread(b) < spread(a); }},
    };
    for (const Case& c : cases) {
        const QColor after = tuned(warm, c.slider, c.value);
        // Indexing tuneSliders() by the enum value relies on the list being in enum order;
        // otherwise the failure text would name the wrong slider.
        EXPECT_TRUE(c.expected(warm, after))
            << tuneSliders()[int(c.slider)].label.toStdString() << " " << c.value << " → " << after.red() << ","
            << after.green() << "," << after.blue();
    }
}

TEST(ImageAdjustTest, SharpnessSteepensOrSoftensAnEdge) {
    QImage edge(16, 4, QImage::Format_RGB32);
    edge.fill(QColor(80, 80, 80));
    QPainter(&edge).fillRect(8, 0, 8, 4, QColor(170, 170, 170));
    ColourEdits sharper;
    sharper.tune[TuneSlider::sharpness] = 100;
    ColourEdits softer;
    softer.tune[TuneSlider::sharpness] = -100;
    // By the weights of plainSharpness, column 7 becomes 5 * 80 - (3 * 80 + 170) = -10, clamped to
    // 0, and column 8 becomes 260, clamped to 255. Softened, they come to about 110 and 140.
    const QImage s = applyColourEdits(edge, sharper, 16);
    const QImage b = applyColourEdits(edge, softer, 16);
    // Overshoot on either side of the edge when sharper, a ramp when softer.
    EXPECT_LT(qRed(s.pixel(7, 1)), 80);
    EXPECT_GT(qRed(s.pixel(8, 1)), 170);
    EXPECT_GT(qRed(b.pixel(7, 1)), 80);
    EXPECT_LT(qRed(b.pixel(8, 1)), 170);
    // Away from the edge nothing moves.
    EXPECT_EQ(s.pixel(2, 1), edge.pixel(2, 1));
    EXPECT_EQ(b.pixel(13, 1), edge.pixel(13, 1));
}

TEST(ImageAdjustTest, MatricesComposeInnerFirst) {
    // A gain of 2 then +0.1: 0.2 → 0.5 (not 0.6).
    QImage image(1, 1, QImage::Format_RGB32);
    image.fill(QColor(51, 51, 51));
    applyColorMatrix(image, ColorMatrix::offset(0.1F) * ColorMatrix::gains(2, 2, 2));
    // Half of 255 is 127.5. Applied in the other order, the same matrices would give 0.6, or 153,
    // well outside the tolerance.
    EXPECT_NEAR(qRed(image.pixel(0, 0)), 128, 1);
}

TEST(ImageAdjustTest, ThePresetsAreThereInOrderAndEachChangesAPicture) {
    const QStringList expected{
        "AddictiveBlue", "AddictiveRed", "Aden",      "Amaro",   "Ashby",    "Brannan",  "Brooklyn", "Charmes",
        "Clarendon",     "Crema",        "Dogpatch",  "Earlybird", "1977",   "Gingham",  "Ginza",    "Hefe",
        "Helena",        "Hudson",       "Inkwell",   "Juno",    "Kelvin",   "Lark",     "Lo-Fi",    "Ludwig",
        "Maven",         "Mayfair",      "Moon",      "Nashville", "Perpetua", "Reyes",  "Rise",     "Sierra",
        "Skyline",       "Slumber",      "Stinson",   "Sutro",   "Toaster",  "Valencia", "Vesper",   "Walden",
        "Willow",        "X-Pro II"};
    QStringList names;
    for (const FilterPreset& preset : filterPresets()) names.append(preset.name);
    EXPECT_EQ(names, expected);

    const QImage image = colourful();
    QList<QImage> results;
    for (int i = 1; i <= filterPresets().size(); ++i) {
        ColourEdits edits;
        // Filter numbers start at 1, so filter i belongs to names[i - 1].
        edits.filter = i;
        const QImage filtered = applyColourEdits(image, edits, 64);
        EXPECT_NE(filtered, image) << names[i - 1].toStdString();
        // Each result is compared with those of the presets before it, so two entries sharing the
        // same values are caught, not just one that does nothing.
        EXPECT_FALSE(results.contains(filtered)) << names[i - 1].toStdString() << " repeats an earlier preset";
        results.append(filtered);
    }
    // Inkwell is black and white.
    ColourEdits inkwell;
    inkwell.filter = int(names.indexOf(QStringLiteral("Inkwell"))) + 1;
    const QColor grey = applyColourEdits(image, inkwell, 64).pixelColor(10, 20);
    EXPECT_LE(spread(grey), 1);
}

TEST(ImageAdjustTest, BlurSpreadsAnEdgeAndKeepsFlatAreas) {
    QImage image(60, 20, QImage::Format_RGB32);
    image.fill(Qt::black);
    QPainter(&image).fillRect(30, 0, 30, 20, Qt::white);
    gaussianBlur(image, 4);
    // The edge lies between columns 29 and 30, and the blur is symmetric, so what the white side
    // loses there the black side gains and the pair still adds up to about 255.
    EXPECT_NEAR(qRed(image.pixel(29, 10)) + qRed(image.pixel(30, 10)), 255, 8);
    EXPECT_GT(qRed(image.pixel(27, 10)), 20);
    EXPECT_LT(qRed(image.pixel(33, 10)), 235);
    // With radii 3, 3 and 4 the blur reaches 10 columns, so columns 2 and 58 are too far from the
    // edge to change at all.
    EXPECT_EQ(qRed(image.pixel(2, 10)), 0);
    EXPECT_EQ(qRed(image.pixel(58, 10)), 255);
    EXPECT_EQ(qAlpha(image.pixel(30, 10)), 255);

    // The strength scales with the picture: a preview at half size blurs half as far.
    EXPECT_DOUBLE_EQ(blurSigma(100, 2000), 2 * blurSigma(100, 1000));
    EXPECT_EQ(blurSigma(0, 2000), 0);
    // Strengths above the maximum count as the maximum.
    EXPECT_EQ(blurSigma(500, 2000), blurSigma(kMaxBlurStrength, 2000));
}

TEST(ImageAdjustTest, TheBandedInPlaceWorkGivesThePixelsOfPlainCopies) {
    struct Case {
        QSize size;
        bool alpha;
        // The sharpness values cover both signs, as the two signs use different weights.
        int sharpness;
        qreal sigma;
    };
    // Tiny pictures, blurs wider than the picture, and pictures large enough
    // to be cut into bands.
    const Case cases[] = {
        {QSize(1, 1), false, 100, 1.3},   {QSize(1, 6), true, -100, 2.5},   {QSize(7, 1), false, 37, 6},
        {QSize(5, 4), true, -41, 25},     {QSize(37, 23), false, 100, 0.9}, {QSize(37, 23), true, -7, 4},
        {QSize(700, 460), false, 55, 3},  {QSize(460, 700), true, -100, 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.size.width() << "x" << c.size.height() << " alpha " << c.alpha
                                        << " sharpness " << c.sharpness << " sigma " << c.sigma);
        QImage image(c.size, c.alpha ? QImage::Format_ARGB32 : QImage::Format_RGB32);
        // A fixed seed gives the same noise on each run, so a failure can be repeated. The
        // unsigned arithmetic wraps by definition. With alpha, the top byte is noise too; without
        // it, the byte is forced to 0xFF.
        quint32 seed = 12345;
        for (int y = 0; y < c.size.height(); ++y) {
            auto* line = reinterpret_cast<QRgb*>(image.scanLine(y));
            for (int x = 0; x < c.size.width(); ++x) {
                seed = seed * 1664525U + 1013904223U;
                line[x] = c.alpha ? seed : (seed | 0xFF000000U);
            }
        }
        QImage expected = image.copy();
        plainSharpness(expected, c.sharpness);
        QImage sharpened = image.copy();
        applySharpness(sharpened, c.sharpness);
        EXPECT_TRUE(sharpened == expected);

        // The blur runs on the sharpened pictures, not on fresh ones, so a mismatch in sharpness
        // above also makes this comparison fail.
        plainBlur(expected, c.sigma);
        gaussianBlur(sharpened, c.sigma);
        EXPECT_TRUE(sharpened == expected);

        // The whole colour work, the matrix written on the way into a new picture.
        ColorMatrix matrix = ColorMatrix::hueRotation(40) * ColorMatrix::contrast(1.3F);
        QImage coloured = image.copy();
        applyColorMatrix(coloured, matrix);
        // The references must run in the order matrix, sharpness, blur. Each step rounds and
        // clamps to 8 bits, so another order would give other pixels.
        plainSharpness(coloured, c.sharpness);
        plainBlur(coloured, c.sigma);
        const QImage all = applyColourEdits(image, matrix, c.sharpness, c.sigma);
        EXPECT_EQ(all.format(), image.format());
        EXPECT_TRUE(all == coloured);
    }
}

}  // namespace
}  // namespace velora::test
