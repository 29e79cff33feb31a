/*
 * Walks a JPEG's marker segments up to the start of the scan, gathering size, sampling and
 * quantisation, and computes the luminance table expected at a given quality. Both kinds of table
 * are in row-major order, so a test can compare them entry by entry. Pixel data is not decoded.
 */
#pragma once

// Reads the frame header and quantisation tables of a JPEG file.

#include <QByteArray>
#include <QList>
#include <QMap>

#include <algorithm>
#include <array>
#include <cstdint>

namespace velora::test {

struct JpegHeaders {
    int width = 0;
    int height = 0;
    // Sampling factors per component, as 0xHV.
    QList<int> sampling;
    // Quantisation tables by id, in natural (row-major) order.
    QMap<int, std::array<int, 64>> tables;
    // Set only when a scan header is reached with a width already read; while false, the other
    // fields may be partly filled.
    bool ok = false;
};

// The index is the position in the file, the value the row-major cell: entry 2 is 8, the first
// cell of the second row.
inline constexpr std::array<int, 64> kZigzag = {
    0,  1,  8,  16, 9,  2,  3,  10, 17, 24, 32, 25, 18, 11, 4,  5,  12, 19, 26, 33, 40, 48,
    41, 34, 27, 20, 13, 6,  7,  14, 21, 28, 35, 42, 49, 56, 57, 50, 43, 36, 29, 22, 15, 23,
    30, 37, 44, 51, 58, 59, 52, 45, 38, 31, 39, 46, 53, 60, 61, 54, 47, 55, 62, 63};

inline JpegHeaders readJpegHeaders(const QByteArray& data) {
    JpegHeaders h;
    auto byte = [&](qsizetype i) { return i < data.size() ? int(uint8_t(data[i])) : -1; };
    if (byte(0) != 0xFF || byte(1) != 0xD8) return h;
    qsizetype i = 2;
    while (i + 4 <= data.size()) {
        if (byte(i) != 0xFF) return h;
        const int marker = byte(i + 1);
        // The length counts its own two bytes but not the marker: one 8-bit table gives 2 + 1 + 64
        // = 67, and the next segment starts at i + 69.
        const int length = (byte(i + 2) << 8) | byte(i + 3);
        const qsizetype body = i + 4;
        if (marker == 0xDB) {
            for (qsizetype p = body; p < i + 2 + length;) {
                const int info = byte(p++);
                std::array<int, 64> table{};
                for (int k = 0; k < 64; ++k) {
                    int v = byte(p++);
                    // A non-zero high nibble means two-byte entries, high byte first; the low
                    // nibble is the table's id.
                    if (info >> 4) v = (v << 8) | byte(p++);
                    table[size_t(kZigzag[size_t(k)])] = v;
                }
                h.tables.insert(info & 0x0F, table);
            }
        } else if (marker >= 0xC0 && marker <= 0xC2) {
            h.height = (byte(body + 1) << 8) | byte(body + 2);
            h.width = (byte(body + 3) << 8) | byte(body + 4);
            const int components = byte(body + 5);
            for (int c = 0; c < components; ++c) h.sampling.append(byte(body + 6 + c * 3 + 1));
        } else if (marker == 0xDA) {
            h.ok = h.width > 0;
            return h;
        }
        i += 2 + length;
    }
    return h;
}

// The baseline luminance table at a quality (the reference scaling).
inline std::array<int, 64> luminanceTableAt(int quality) {
    static constexpr std::array<int, 64> base = {
        16, 11, 10, 16, 24,  40,  51,  61,  12, 12, 14, 19, 26,  58,  60,  55,  14, 13, 16, 24,  40,  57,
        69, 56, 14, 17, 22,  29,  51,  87,  80, 62, 18, 22, 37,  56,  68,  109, 103, 77, 24, 35, 55,  64,
        81, 104, 113, 92, 49, 64, 78, 87, 103, 121, 120, 101, 72, 92, 95, 98, 112, 100, 103, 99};
    // Quality has to be at least 1, as it is the divisor below 50; 50 gives a scale of 100, which
    // leaves the base table unchanged.
    const int scale = quality < 50 ? 5000 / quality : 200 - quality * 2;
    std::array<int, 64> table{};
    // At quality 75 the scale is 50, so 16 becomes (800 + 50) / 100 = 8; at 100 the scale is 0 and
    // the clamp raises each entry to 1.
    for (size_t k = 0; k < 64; ++k) table[k] = std::clamp((base[k] * scale + 50) / 100, 1, 255);
    return table;
}

}  // namespace velora::test
