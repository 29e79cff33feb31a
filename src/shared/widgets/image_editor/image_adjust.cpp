/*
 * Applies colour, sharpness and blur edits to a picture. The filter and the tune sliders are
 * folded into one matrix of four rows by five columns, which runs over the pixels first; a 3×3
 * kernel for sharpness and repeated box passes for blur follow. The pixel loops work on four-byte
 * pixels in integer arithmetic and are split into bands, so each must take care not to read what
 * it or a neighbouring band has already overwritten. Steps with nothing to do return early and
 * leave the picture shared.
 */
#include "shared/widgets/image_editor/image_adjust.h"

#include "shared/widgets/image_editor/filter_presets.h"
#include "shared/widgets/image_editor/pixel_bands.h"

#include <algorithm>
#include <cmath>
#include <vector>

namespace velora {

namespace {

// Rec. 709 luminance weights.
constexpr float kLumR = 0.2126F;
constexpr float kLumG = 0.7152F;
constexpr float kLumB = 0.0722F;

// Fixed-point scale of the integer pixel loops.
constexpr int kShift = 12;
// 4096 stands for 1.0. One unit of weight times 255 is about 1.04 million, so a sum of five terms
// fits an int easily for weights up to 100.
constexpr int kOne = 1 << kShift;

inline int clampByte(int v) { return v < 0 ? 0 : (v > 255 ? 255 : v); }

using pixel_bands::bandsOf;
using pixel_bands::forBands;
using pixel_bands::runBands;

// The three box widths whose passes come closest to a Gaussian of `sigma`.
std::array<int, 3> boxesForGaussian(qreal sigma) {
    constexpr int n = 3;
    // A box of width w has variance (w² - 1) / 12, and passes add their variances; this is the
    // width that three equal boxes would need. For a sigma of 2 it is about 4.12, giving odd
    // widths 3 and 5 and a final choice of 3, 3, 5.
    const qreal ideal = std::sqrt(12 * sigma * sigma / n + 1);
    int lower = int(std::floor(ideal));
    // Widths are odd so that a box has a middle pixel and a whole radius.
    if (lower % 2 == 0) --lower;
    const int upper = lower + 2;
    const int lowerCount =
        int(std::round((12 * sigma * sigma - n * lower * lower - 4 * n * lower - 3 * n) / (-4.0 * lower - 4)));
    std::array<int, 3> widths{};
    for (int i = 0; i < n; ++i) widths[size_t(i)] = i < lowerCount ? lower : upper;
    return widths;
}

// One box pass along rows [begin, end), in place: each pixel becomes the
// mean of the 2r+1 pixels around it, the edge pixels repeated outwards.
void boxRows(QImage& image, int radius, int begin, int end) {
    const int w = image.width();
    const int span = 2 * radius + 1;
    // Division by the span as a multiplication with a 16-bit fraction. For radius 1 it is 21845: a
    // sum of 70 gives 23 after adding 32768 to round.
    const quint32 inverse = (1U << 16) / quint32(span);
    // The row with radius + 1 copies of its edge pixels on either side.
    const int pad = radius + 1;
    // Reading from this copy is what allows writing the row in place. The window looks one pixel
    // ahead, up to index w + radius, hence radius + 1 pixels of padding.
    std::vector<uchar> padded(size_t(w + 2 * pad) * 4);
    for (int y = begin; y < end; ++y) {
        uchar* line = pixel_bands::rowToWrite(image, y);
        for (int i = 0; i < pad; ++i) {
            std::copy_n(line, 4, &padded[size_t(i) * 4]);
            std::copy_n(line + (w - 1) * 4, 4, &padded[size_t(pad + w + i) * 4]);
        }
        std::copy_n(line, size_t(w) * 4, &padded[size_t(pad) * 4]);
        const uchar* in = padded.data() + size_t(pad) * 4;
        for (int c = 0; c < 4; ++c) {
            quint32 sum = 0;
            // The full window is summed only for the first pixel; after that one value enters and
            // one leaves per step, so the cost does not grow with the radius.
            for (int i = -radius; i <= radius; ++i) sum += in[i * 4 + c];
            const uchar* add = in + (radius + 1) * 4 + c;
            const uchar* drop = in - radius * 4 + c;
            uchar* out = line + c;
            for (int x = 0; x < w; ++x) {
                out[x * 4] = uchar((sum * inverse + 32768) >> 16);
                sum += add[x * 4];
                sum -= drop[x * 4];
            }
        }
    }
}

// The same along columns [begin, end), in place, walking the rows in order;
// the last radius + 1 rows as they were before the pass are kept in a ring.
void boxColumns(QImage& image, int radius, int begin, int end) {
    const int h = image.height();
    const int span = 2 * radius + 1;
    const quint32 inverse = (1U << 16) / quint32(span);
    const int from = begin * 4;
    const int bytes = (end - begin) * 4;
    // One running sum per byte of the column range, so whole rows are handled at a time instead of
    // jumping down single columns.
    std::vector<quint32> sums(size_t(bytes), 0);
    for (int r = -radius; r <= radius; ++r) {
        const uchar* row = image.constScanLine(std::clamp(r, 0, h - 1)) + from;
        for (int i = 0; i < bytes; ++i) sums[size_t(i)] += row[i];
    }
    // The row leaving the window at y is y - radius, already overwritten in the image, so its old
    // bytes come from here. With radius 2 there are three slots: row 3 sits in slot 0 until row 6
    // replaces it, and is last needed at y = 5.
    const int slots = radius + 1;
    std::vector<uchar> ring(size_t(slots) * size_t(bytes));
    auto slot = [&](int y) { return ring.data() + size_t(y % slots) * size_t(bytes); };
    for (int y = 0; y < h; ++y) {
        uchar* out = pixel_bands::rowToWrite(image, y) + from;
        std::copy_n(out, bytes, slot(y));
        for (int i = 0; i < bytes; ++i) out[i] = uchar((sums[size_t(i)] * inverse + 32768) >> 16);
        // The row to add must still be unwritten. That holds as long as a row follows y, since the
        // index is capped at the last row.
        if (y + 1 == h) break;
        const uchar* add = image.constScanLine(std::min(y + radius + 1, h - 1)) + from;
        const uchar* drop = slot(std::max(y - radius, 0));
        for (int i = 0; i < bytes; ++i) {
            sums[size_t(i)] += add[i];
            sums[size_t(i)] -= drop[i];
        }
    }
}

// The colour matrix in fixed point: 20 weights, the constants scaled to
// bytes and rounded.
std::array<int, 20> fixedPointMatrix(const ColorMatrix& matrix) {
    std::array<int, 20> k{};
    for (size_t i = 0; i < 20; ++i) {
        const bool constant = i % 5 == 4;
        // The half added to the constant rounds the final shift at no cost per pixel. For a gain
        // of 1 and an offset of 0.05, a channel of 200 gives (819200 + 52224 + 2048) >> 12 = 213.
        k[i] = int(std::lround(matrix.m[i] * (constant ? 255.0F * kOne : float(kOne)))) + (constant ? kOne / 2 : 0);
    }
    return k;
}

// The matrix on the rows of `from` into those of `to` (the same picture for
// in place), split into bands.
void matrixInto(const QImage& from, QImage& to, const ColorMatrix& matrix) {
    const std::array<int, 20> k = fixedPointMatrix(matrix);
    const int w = from.width();
    forBands(from.height(), qint64(w) * from.height(), [&from, &to, &k, w](int begin, int end) {
        for (int y = begin; y < end; ++y) {
            const auto* in = reinterpret_cast<const QRgb*>(from.constScanLine(y));
            auto* line = reinterpret_cast<QRgb*>(pixel_bands::rowToWrite(to, y));
            for (int x = 0; x < w; ++x) {
                // The whole pixel is read before its place is written, so `from` and `to` may be
                // the same picture.
                const QRgb p = in[x];
                const int r = qRed(p);
                const int g = qGreen(p);
                const int b = qBlue(p);
                const int a = qAlpha(p);
                const int nr = (k[0] * r + k[1] * g + k[2] * b + k[3] * a + k[4]) >> kShift;
                const int ng = (k[5] * r + k[6] * g + k[7] * b + k[8] * a + k[9]) >> kShift;
                const int nb = (k[10] * r + k[11] * g + k[12] * b + k[13] * a + k[14]) >> kShift;
                const int na = (k[15] * r + k[16] * g + k[17] * b + k[18] * a + k[19]) >> kShift;
                // Clamping happens only here, after the combined matrix, so values that leave the
                // range between two colour steps can still come back into it.
                line[x] = qRgba(clampByte(nr), clampByte(ng), clampByte(nb), clampByte(na));
            }
        }
    });
}

// A copy of `image` in RGB32 (ARGB32 with alpha) with `matrix` applied on
// the way: the new picture is written once.
QImage colouredCopy(const QImage& image, const ColorMatrix& matrix) {
    const QImage::Format format = image.hasAlphaChannel() ? QImage::Format_ARGB32 : QImage::Format_RGB32;
    // Takes the in-place route when the format has to change anyway or there is no colour change.
    // convertToFormat may return shared pixels, hence the detach before they are edited.
    if (image.format() != format || matrix.isIdentity()) {
        QImage copy = image.convertToFormat(format);
        copy.detach();
        applyColorMatrix(copy, matrix);
        return copy;
    }
    QImage copy = pixel_bands::blankLike(image, image.size(), format);
    // A null picture is passed on; the sharpness and blur steps return at once for it.
    if (!copy.isNull()) matrixInto(image, copy, matrix);
    return copy;
}

}  // namespace

ColorMatrix ColorMatrix::gains(float red, float green, float blue) {
    // Entries are stored row by row, five to a row: 0, 6 and 12 scale red, green and blue by
    // themselves, and 4, 9 and 14 are their added constants.
    ColorMatrix c;
    c.m[0] = red;
    c.m[6] = green;
    c.m[12] = blue;
    return c;
}

ColorMatrix ColorMatrix::offset(float amount) {
    ColorMatrix c;
    c.m[4] = c.m[9] = c.m[14] = amount;
    return c;
}

ColorMatrix ColorMatrix::contrast(float factor, float pivot) {
    ColorMatrix c = gains(factor, factor, factor);
    // This constant keeps `pivot` where it is. With factor 2 and pivot 0.5, 0.5 stays and 0.25
    // falls to 0.
    c.m[4] = c.m[9] = c.m[14] = pivot * (1 - factor);
    return c;
}

ColorMatrix ColorMatrix::saturation(float s) {
    ColorMatrix c;
    // The luminance weights add up to 1, so each colour row does too and greys are unchanged for
    // any `s`. At 0 the three rows are equal and give grey; at 1 the matrix changes nothing; above
    // 1 the other channels count negatively.
    const float r = kLumR * (1 - s);
    const float g = kLumG * (1 - s);
    const float b = kLumB * (1 - s);
    c.m = {r + s, g, b, 0, 0,  //
           r, g + s, b, 0, 0,  //
           r, g, b + s, 0, 0,  //
           0, 0, 0, 1, 0};
    return c;
}

ColorMatrix ColorMatrix::hueRotation(float degrees) {
    const float a = float(degrees * M_PI / 180.0);
    const float cs = std::cos(a);
    const float sn = std::sin(a);
    ColorMatrix c;
    // In each colour row the cosine parts and the sine parts cancel out to zero, so greys keep
    // their value at any angle, and 0 degrees leaves colours as they are.
    c.m = {kLumR + cs * (1 - kLumR) - sn * kLumR,
           kLumG - cs * kLumG - sn * kLumG,
           kLumB - cs * kLumB + sn * (1 - kLumB),
           0,
           0,
           kLumR - cs * kLumR + sn * 0.143F,
           kLumG + cs * (1 - kLumG) + sn * 0.140F,
           kLumB - cs * kLumB - sn * 0.283F,
           0,
           0,
           kLumR - cs * kLumR - sn * (1 - kLumR),
           kLumG - cs * kLumG + sn * kLumG,
           kLumB + cs * (1 - kLumB) + sn * kLumB,
           0,
           0,
           0,
           0,
           0,
           1,
           0};
    return c;
}

ColorMatrix ColorMatrix::sepia(float amount) {
    const ColorMatrix tone{{0.393F, 0.769F, 0.189F, 0, 0,  //
                            0.349F, 0.686F, 0.168F, 0, 0,  //
                            0.272F, 0.534F, 0.131F, 0, 0,  //
                            0, 0, 0, 1, 0}};
    ColorMatrix c;
    // A straight mix of no change and the full tone. The red row of the tone adds up to 1.351, so
    // bright pixels can pass full range and are cut off when the matrix is applied.
    for (size_t i = 0; i < 20; ++i) c.m[i] = c.m[i] * (1 - amount) + tone.m[i] * amount;
    return c;
}

// The product applies `inner` first. The missing fifth row counts as 0, 0, 0, 0, 1, which is why
// the outer constant joins only in the last column. Doubling after adding 0.1 yields 2v + 0.2; the
// other way round it is 2v + 0.1.
ColorMatrix operator*(const ColorMatrix& outer, const ColorMatrix& inner) {
    ColorMatrix out;
    for (int row = 0; row < 4; ++row) {
        for (int col = 0; col < 5; ++col) {
            float v = col == 4 ? outer.m[size_t(row * 5 + 4)] : 0.0F;
            for (int k = 0; k < 4; ++k) v += outer.m[size_t(row * 5 + k)] * inner.m[size_t(k * 5 + col)];
            out.m[size_t(row * 5 + col)] = v;
        }
    }
    return out;
}

// Hue is in degrees and used as it is; the other values are divided by 100. Sharpness needs
// neighbouring pixels, so it has no part in the matrix and goes to applySharpness.
const QList<TuneSliderInfo>& tuneSliders() {
    static const QList<TuneSliderInfo> sliders{
        {TuneSlider::brightness, QStringLiteral("亮度"), -100, 100},
        {TuneSlider::contrast, QStringLiteral("对比度"), -100, 100},
        {TuneSlider::saturation, QStringLiteral("饱和度"), -100, 100},
        {TuneSlider::exposure, QStringLiteral("曝光"), -100, 100},
        {TuneSlider::hue, QStringLiteral("色相"), -180, 180},
        {TuneSlider::temperature, QStringLiteral("色温"), -100, 100},
        {TuneSlider::sharpness, QStringLiteral("锐度"), -100, 100},
        {TuneSlider::fade, QStringLiteral("褪色"), 0, 100},
        {TuneSlider::lightness, QStringLiteral("明度"), -100, 100},
    };
    return sliders;
}

// Steps act in the order written, each on the result of those before it. Sliders at zero are
// skipped, which spares the matrix needless rounding.
ColorMatrix tuneMatrix(const TuneValues& tune) {
    auto unit = [&tune](TuneSlider s) { return float(tune[s]) / 100.0F; };
    ColorMatrix m;
    if (tune[TuneSlider::exposure] != 0) {
        // The ends of the slider are one and a half stops: 100 multiplies by about 2.83, -100 by
        // about 0.35.
        const float gain = std::pow(2.0F, unit(TuneSlider::exposure) * 1.5F);
        m = ColorMatrix::gains(gain, gain, gain) * m;
    }
    if (tune[TuneSlider::brightness] != 0) m = ColorMatrix::offset(unit(TuneSlider::brightness) * 0.3F) * m;
    if (tune[TuneSlider::contrast] != 0) {
        const float v = unit(TuneSlider::contrast);
        // The negative side is gentler: -100 leaves a factor of 0.3, so the picture does not
        // become flat grey.
        m = ColorMatrix::contrast(v >= 0 ? 1 + v : 1 + v * 0.7F) * m;
    }
    if (tune[TuneSlider::saturation] != 0) m = ColorMatrix::saturation(1 + unit(TuneSlider::saturation)) * m;
    if (tune[TuneSlider::hue] != 0) m = ColorMatrix::hueRotation(float(tune[TuneSlider::hue])) * m;
    if (tune[TuneSlider::temperature] != 0) {
        const float v = unit(TuneSlider::temperature);
        m = ColorMatrix::gains(1 + 0.25F * v, 1 + 0.04F * v, 1 - 0.25F * v) * m;
    }
    if (tune[TuneSlider::fade] != 0) {
        // Lifts the shadows and flattens the tones towards a soft grey.
        const float v = unit(TuneSlider::fade) * 0.45F;
        // At 100, v is 0.45: black rises to 0.62 × 0.45 = 0.279, about 71 of 255, and saturation
        // drops to 0.775.
        m = ColorMatrix::contrast(1 - v, 0.62F) * ColorMatrix::saturation(1 - v * 0.5F) * m;
    }
    if (tune[TuneSlider::lightness] != 0) {
        const float v = unit(TuneSlider::lightness) * 0.6F;
        ColorMatrix mix;
        if (v > 0) {
            // Mixes towards white, so white stays white while black rises to v, at most 0.6. The
            // negative side scales towards black and leaves black in place.
            mix = ColorMatrix::gains(1 - v, 1 - v, 1 - v);
            mix.m[4] = mix.m[9] = mix.m[14] = v;
        } else {
            mix = ColorMatrix::gains(1 + v, 1 + v, 1 + v);
        }
        m = mix * m;
    }
    return m;
}

ColorMatrix colourMatrix(const ColourEdits& edits) {
    const QList<FilterPreset>& presets = filterPresets();
    ColorMatrix filter;
    // Filters count from 1. Zero or a number outside the list means no filter.
    if (edits.filter > 0 && edits.filter <= presets.size()) filter = presets[edits.filter - 1].matrix;
    return tuneMatrix(edits.tune) * filter;
}

qreal blurSigma(int strength, int longSide) {
    strength = std::clamp(strength, 0, kMaxBlurStrength);
    // Tied to the picture's long side so that a strength looks alike at any size: full strength on
    // 4000 pixels gives a sigma of 48.
    return qreal(strength) / kMaxBlurStrength * 0.012 * longSide;
}

void applyColorMatrix(QImage& image, const ColorMatrix& matrix) {
    if (matrix.isIdentity() || image.isNull()) return;
    image.detach();
    matrixInto(image, image, matrix);
}

void applySharpness(QImage& image, int sharpness) {
    sharpness = std::clamp(sharpness, -100, 100);
    if (sharpness == 0 || image.isNull()) return;
    // 3×3 weights in fixed point (centre, the four sides, the four corners):
    // a Laplacian boost for sharper, a box mix for softer. They add up to one.
    int centre = 0;
    int side = 0;
    int corner = 0;
    if (sharpness > 0) {
        side = -int(std::lround(sharpness / 100.0F * kOne));
        // Derived from the rounded side weight, so the sum is exactly 4096 and flat areas keep
        // their value. Sharpness 50 gives -2048 at the sides and 12288 in the centre; -100 gives
        // 455 around and 456 in the centre.
        centre = kOne - 4 * side;
    } else {
        side = corner = int(std::lround(-sharpness / 100.0F / 9 * kOne));
        centre = kOne - 8 * side;
    }
    image.detach();
    const int w = image.width();
    const int h = image.height();
    const size_t bytes = size_t(w) * 4;
    const bool keepAlpha = image.hasAlphaChannel();
    // The work is in place, band by band. Each band reads the row above it
    // and the one below it as they were, so those are copied first; inside
    // a band the rows as they were are carried along in two line buffers.
    const QList<std::pair<int, int>> bands = bandsOf(h, qint64(w) * h);
    std::vector<std::vector<uchar>> edges;
    edges.reserve(size_t(bands.size()) * 2);
    for (const auto& [begin, end] : bands) {
        // At the top and bottom of the picture the band's own edge row stands in for the missing
        // neighbour.
        const uchar* above = image.constScanLine(std::max(begin - 1, 0));
        const uchar* below = image.constScanLine(std::min(end, h - 1));
        edges.emplace_back(above, above + bytes);
        edges.emplace_back(below, below + bytes);
    }
    runBands(bands, [&](int begin, int end) {
        // The callback gets only the range, so the band's number, which locates its two saved
        // rows, is looked up from it.
        const auto band = size_t(std::find(bands.begin(), bands.end(), std::make_pair(begin, end)) - bands.begin());
        std::vector<uchar> previous = edges[band * 2];
        std::vector<uchar> current(bytes);
        for (int y = begin; y < end; ++y) {
            uchar* out = pixel_bands::rowToWrite(image, y);
            std::copy_n(out, bytes, current.data());
            const uchar* up = previous.data();
            const uchar* mid = current.data();
            // Inside the band the next row is not written yet and can be read directly; at its end
            // the saved copy is used, since the next band may have changed that row.
            const uchar* down = y + 1 == end ? edges[band * 2 + 1].data() : image.constScanLine(y + 1);
            // One flat loop over the bytes of the inner pixels; every byte
            // of a pixel is one channel.
            auto at = [&](size_t i, size_t left, size_t right) {
                const int sum = centre * mid[i] + side * (up[i] + down[i] + mid[left] + mid[right]) +
                                corner * (up[left] + up[right] + down[left] + down[right]) + kOne / 2;
                return uchar(clampByte(sum >> kShift));
            };
            for (size_t i = 4; i + 4 < bytes; ++i) out[i] = at(i, i - 4, i + 4);
            // The edge pixels repeat themselves outwards.
            for (size_t c = 0; c < 4; ++c) {
                // In a picture one pixel wide the minimum falls back to the pixel itself. The
                // right edge below is then skipped, as its left neighbour would lie before the
                // row.
                out[c] = at(c, c, std::min(c + 4, bytes - 4 + c));
                if (w > 1) out[bytes - 4 + c] = at(bytes - 4 + c, bytes - 8 + c, bytes - 4 + c);
            }
            // Alpha is kept.
            if (keepAlpha)
                for (size_t x = 3; x < bytes; x += 4) out[x] = mid[x];
            // The untouched copy of this row becomes the upper neighbour of the next, and the old
            // buffer is reused.
            std::swap(previous, current);
        }
    });
}

void gaussianBlur(QImage& image, qreal sigma) {
    // At a sigma of 0.5 the three widths all come out as 1, so smaller values have nothing to
    // blur.
    if (sigma < 0.5 || image.isNull()) return;
    const int w = image.width();
    const int h = image.height();
    const qint64 pixels = qint64(w) * h;
    // Done before the bands start, so that they write to one unshared buffer and other copies of
    // the picture keep their pixels.
    image.detach();
    for (const int width : boxesForGaussian(sigma)) {
        const int radius = (width - 1) / 2;
        if (radius < 1) continue;
        forBands(h, pixels, [&](int begin, int end) { boxRows(image, radius, begin, end); });
        // Here the bands are ranges of columns. Rows followed by columns of the same width amount
        // to a square box.
        forBands(w, pixels, [&](int begin, int end) { boxColumns(image, radius, begin, end); });
    }
}

QImage applyColourEdits(const QImage& image, const ColorMatrix& matrix, int sharpness, qreal sigma) {
    // With nothing to do the caller gets the same shared picture in its own format; otherwise the
    // result is RGB32 or ARGB32.
    if (matrix.isIdentity() && sharpness == 0 && sigma < 0.5) return image;
    QImage out = colouredCopy(image, matrix);
    applySharpness(out, sharpness);
    gaussianBlur(out, sigma);
    return out;
}

QImage applyColourEdits(const QImage& image, const ColourEdits& edits, int sourceLongSide, qreal scale) {
    // Sigma is worked out for the full-size source and then scaled to the picture at hand: 48 on a
    // source of 4000 becomes 12 on a quarter-size one, so both look equally soft.
    return applyColourEdits(image, colourMatrix(edits), edits.tune[TuneSlider::sharpness],
                            blurSigma(edits.blur, sourceLongSide) * scale);
}

}  // namespace velora
