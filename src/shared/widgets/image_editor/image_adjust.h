#pragma once

#include <QImage>
#include <QList>
#include <QString>

#include <array>

namespace velora {

// A colour transform on normalised RGBA (0..1): four rows (red, green, blue,
// alpha), each with the weights of r, g, b, a and a constant.
struct ColorMatrix {
    std::array<float, 20> m{1, 0, 0, 0, 0,  //
                            0, 1, 0, 0, 0,  //
                            0, 0, 1, 0, 0,  //
                            0, 0, 0, 1, 0};

    bool isIdentity() const { return *this == ColorMatrix(); }
    bool operator==(const ColorMatrix&) const = default;

    // Scales r, g and b by their gains.
    static ColorMatrix gains(float red, float green, float blue);
    // Adds the same amount to r, g and b.
    static ColorMatrix offset(float amount);
    // Scales r, g and b around `pivot`.
    static ColorMatrix contrast(float factor, float pivot = 0.5F);
    // 0: grey, 1: unchanged, above 1: more colourful.
    static ColorMatrix saturation(float factor);
    // Turns the hue by `degrees`, keeping the luminance.
    static ColorMatrix hueRotation(float degrees);
    // Mixes each colour with its sepia tone (0: none, 1: all).
    static ColorMatrix sepia(float amount);
};

// `outer` after `inner`: the matrix that does `inner` first, then `outer`.
ColorMatrix operator*(const ColorMatrix& outer, const ColorMatrix& inner);

// The sliders of the tune tool, in the order it shows them.
enum class TuneSlider { brightness, contrast, saturation, exposure, hue, temperature, sharpness, fade, lightness };
inline constexpr int kTuneSliderCount = 9;

struct TuneSliderInfo {
    TuneSlider slider;
    QString label;
    int minimum;  // 0 is always neutral
    int maximum;
};
const QList<TuneSliderInfo>& tuneSliders();

// The slider positions (each 0 when untouched).
struct TuneValues {
    std::array<int, kTuneSliderCount> values{};

    int operator[](TuneSlider s) const { return values[size_t(s)]; }
    int& operator[](TuneSlider s) { return values[size_t(s)]; }
    bool isNeutral() const { return *this == TuneValues(); }
    bool operator==(const TuneValues&) const = default;
};

// Every tune slider but sharpness as one matrix.
ColorMatrix tuneMatrix(const TuneValues& tune);

// Everything the editor does to the colours of the picture: the tune
// sliders, the filter (0: none, else the preset's place + 1) and the blur
// strength (0..100).
struct ColourEdits {
    TuneValues tune;
    int filter = 0;
    int blur = 0;

    bool isNeutral() const { return *this == ColourEdits(); }
    bool operator==(const ColourEdits&) const = default;
};
inline constexpr int kMaxBlurStrength = 100;

// The filter then the tune, as one matrix.
ColorMatrix colourMatrix(const ColourEdits& edits);

// The Gaussian blur radius (sigma, in pixels) of `strength` on a picture
// whose long side is `longSide`; blur scales with the picture.
qreal blurSigma(int strength, int longSide);

// The colour matrix, then the sharpness (-: softer, +: sharper, as a 3×3
// convolution), then a Gaussian blur of `sigma` pixels. Alpha is kept.
// Neutral edits return the pixels unchanged.
QImage applyColourEdits(const QImage& image, const ColorMatrix& matrix, int sharpness, qreal sigma);
// The same for `edits` on a picture that is `scale` times the size of the
// one the edits were made for (previews are smaller than the picture).
QImage applyColourEdits(const QImage& image, const ColourEdits& edits, int sourceLongSide, qreal scale = 1);

// The single steps, in place on an RGB32 or ARGB32 picture.
void applyColorMatrix(QImage& image, const ColorMatrix& matrix);
void applySharpness(QImage& image, int sharpness);
void gaussianBlur(QImage& image, qreal sigma);

}  // namespace velora
