#include "shared/media/raster_picture.h"

#include <QFile>
#include <QIODevice>
#include <QImageReader>

#include <algorithm>
#include <cmath>
#include <utility>

namespace velora {

namespace {

// The format name set on a reader whose bytes are no raster picture: no
// handler answers to it, so a read by mistake fails without reading.
constexpr char kNoFormat[] = "velora-refused";

// Bytes of the picture by offset from its start: a view of what is there
// (shorter at the end), valid until the next call.
class Bytes {
public:
    virtual ~Bytes() = default;
    virtual QByteArrayView at(qint64 offset, qsizetype length) = 0;
};

class ViewBytes final : public Bytes {
public:
    explicit ViewBytes(QByteArrayView bytes) : bytes_(bytes) {}
    QByteArrayView at(qint64 offset, qsizetype length) override {
        if (offset < 0 || offset >= bytes_.size()) return {};
        return bytes_.sliced(offset, std::min<qint64>(length, bytes_.size() - offset));
    }

private:
    QByteArrayView bytes_;
};

// A random-access device read in windows of kWindow bytes where the walk
// goes; its position is put back when done.
class DeviceBytes final : public Bytes {
public:
    static constexpr qsizetype kWindow = 4096;
    explicit DeviceBytes(QIODevice* device) : device_(device), start_(device->pos()) {}
    ~DeviceBytes() override { device_->seek(start_); }
    DeviceBytes(const DeviceBytes&) = delete;
    DeviceBytes& operator=(const DeviceBytes&) = delete;

    QByteArrayView at(qint64 offset, qsizetype length) override {
        if (offset < 0) return {};
        const qint64 windowEnd = windowStart_ + window_.size();
        // The window holds what is asked, or all that is left of it.
        const bool held = offset >= windowStart_ && (offset + length <= windowEnd || ended_);
        if (!held) {
            if (!device_->seek(start_ + offset)) return {};
            window_ = device_->read(std::max(length, kWindow));
            windowStart_ = offset;
            ended_ = window_.size() < std::max(length, kWindow);
        }
        const qint64 from = offset - windowStart_;
        if (from >= window_.size()) return {};
        return QByteArrayView(window_).sliced(from, std::min<qint64>(length, window_.size() - from));
    }

private:
    QIODevice* device_;
    qint64 start_;
    QByteArray window_;
    qint64 windowStart_ = 0;
    bool ended_ = false;
};

int byteAt(QByteArrayView view, qsizetype i) { return i < view.size() ? quint8(view[i]) : -1; }
int big16(QByteArrayView view, qsizetype i) { return (byteAt(view, i) << 8) | byteAt(view, i + 1); }
quint32 big32(QByteArrayView view, qsizetype i) {
    return (quint32(byteAt(view, i)) << 24) | (quint32(byteAt(view, i + 1)) << 16) |
           (quint32(byteAt(view, i + 2)) << 8) | quint32(byteAt(view, i + 3));
}
int little16(QByteArrayView view, qsizetype i) { return byteAt(view, i) | (byteAt(view, i + 1) << 8); }

// ---- JPEG ----

// The segments Qt's reader keeps while it decodes (jpeg_save_markers): COM,
// APP1 (Exif) and APP2 (ICC profile).
bool keptSegment(int marker) { return marker == 0xFE || marker == 0xE1 || marker == 0xE2; }

// A segment that may stand between the start of the picture and its scans,
// skipped by its length.
bool skippedSegment(int marker) {
    return marker == 0xC4 || marker == 0xCC || marker == 0xDB || marker == 0xDD || marker == 0xDC ||
           (marker >= 0xE0 && marker <= 0xEF) || marker == 0xFE;
}

// Whether the Exif data of a JPEG's first APP1 segment (`body`, after its
// length) orders it turned or mirrored, as Qt's reader reads it: the
// orientation tag of the first image directory that has one, a short of 2 to
// 8. Data that does not parse, or points beyond the segment, counts as
// turned.
bool exifTurns(QByteArrayView body) {
    if (!body.startsWith(QByteArrayView("Exif\0\0", 6))) return false;
    const QByteArrayView tiff = body.sliced(6);
    const bool little = tiff.startsWith(QByteArrayView("II"));
    if (!little && !tiff.startsWith(QByteArrayView("MM"))) return false;
    const auto u16 = [&tiff, little](qint64 at) -> qint64 {
        if (at < 0 || at + 2 > tiff.size()) return -1;
        return little ? little16(tiff, at) : big16(tiff, at);
    };
    const auto u32 = [&u16, little](qint64 at) -> qint64 {
        const qint64 a = u16(at);
        const qint64 b = u16(at + 2);
        if (a < 0 || b < 0) return -1;
        return little ? a | (b << 16) : (a << 16) | b;
    };
    if (u16(2) != 0x2A) return false;
    qint64 directory = u32(4);
    for (int directories = 0; directories < 8 && directory != 0; ++directories) {
        const qint64 entries = u16(directory);
        if (entries < 0) return true;
        for (qint64 i = 0; i < entries; ++i) {
            const qint64 entry = directory + 2 + 12 * i;
            const qint64 tag = u16(entry);
            if (tag < 0) return true;
            if (tag != 0x0112) continue;
            const qint64 value = u16(entry + 8);
            return u16(entry + 2) == 3 && u32(entry + 4) == 1 && value >= 2 && value <= 8;
        }
        directory = u32(directory + 2 + 12 * entries);
        if (directory < 0) return true;
    }
    return false;
}

// Counts the scans after the first one, whose header ends at `pos`: the
// entropy-coded data is searched for markers (an FF not followed by 00, a
// restart marker or another FF), each segment between scans skipped by its
// length. Nothing when a marker there is not one a decoder takes.
std::optional<int> countScans(Bytes& bytes, qint64 pos, RasterHeader& header) {
    int scans = 1;
    while (true) {
        const QByteArrayView window = bytes.at(pos, DeviceBytes::kWindow);
        if (window.size() < 2) return scans;  // the end: the decoder ends the picture there
        // Every FF of the window is looked at in it: the stuffed ones and the
        // restart markers of the entropy-coded data ask for no read.
        const QByteArrayView searched = window.first(window.size() - 1);
        qsizetype ff = searched.indexOf('\xFF');
        int marker = -1;
        for (; ff >= 0; ff = searched.indexOf('\xFF', ff + 1)) {
            marker = byteAt(window, ff + 1);
            if (marker != 0x00 && marker != 0xFF && (marker < 0xD0 || marker > 0xD7)) break;
        }
        if (ff < 0) {
            // The last byte is looked at again as the next window's first.
            pos += window.size() - 1;
            continue;
        }
        pos += ff;
        if (marker == 0xD9) return scans;
        if (marker != 0xDA && !skippedSegment(marker)) return std::nullopt;
        const QByteArrayView head = bytes.at(pos + 2, 2);
        if (head.size() < 2) return scans;
        const int length = big16(head, 0);
        if (length < 2) return std::nullopt;
        if (keptSegment(marker)) header.textBytes += length - 2;
        if (marker == 0xDA && ++scans > kMaxJpegScans) return scans;  // enough to refuse it
        pos += 2 + length;
    }
}

std::optional<RasterHeader> readJpeg(Bytes& bytes) {
    RasterHeader header;
    header.format = RasterFormat::Jpeg;
    bool frame = false;
    bool exif = false;
    qint64 pos = 2;
    for (int segments = 0; segments < kMaxHeaderSegments; ++segments) {
        const QByteArrayView head = bytes.at(pos, 4);
        if (head.size() < 2 || byteAt(head, 0) != 0xFF) return std::nullopt;
        const int marker = byteAt(head, 1);
        if (marker == 0xFF) {  // a fill byte before the marker
            pos += 1;
            continue;
        }
        if (head.size() < 4) return std::nullopt;
        const int length = big16(head, 2);
        if (length < 2) return std::nullopt;
        const qint64 body = pos + 4;
        switch (marker) {
        // Baseline, extended, progressive (Huffman or arithmetic coding):
        // what the decoder here reads. Lossless, hierarchical and the
        // reserved frame kinds it refuses.
        case 0xC0:
        case 0xC1:
        case 0xC2:
        case 0xC9:
        case 0xCA: {
            if (frame || length < 8) return std::nullopt;
            const QByteArrayView sof = bytes.at(body, length - 2);
            if (sof.size() < length - 2) return std::nullopt;
            const int precision = byteAt(sof, 0);
            const int height = big16(sof, 1);
            const int width = big16(sof, 3);
            const int components = byteAt(sof, 5);
            // 8-bit samples only; a height left to a DNL segment is refused too.
            if (precision != 8 || height <= 0 || width <= 0 || height > 65500 || width > 65500) return std::nullopt;
            if ((components != 1 && components != 3 && components != 4) || length != 8 + 3 * components)
                return std::nullopt;
            for (int c = 0; c < components; ++c) {
                const int factors = byteAt(sof, 6 + 3 * c + 1);
                const int h = factors >> 4;
                const int v = factors & 0x0F;
                if (h < 1 || h > 4 || v < 1 || v > 4) return std::nullopt;
                header.sampling[size_t(c)] = quint8(factors);
            }
            frame = true;
            header.size = QSize(width, height);
            header.components = components;
            header.progressive = marker == 0xC2 || marker == 0xCA;
            break;
        }
        case 0xDA: {
            if (!frame) return std::nullopt;
            const int inScan = byteAt(bytes.at(body, 1), 0);
            if (inScan < 1 || inScan > header.components || length != 6 + 2 * inScan) return std::nullopt;
            header.wholeCoefficients = header.progressive || inScan < header.components;
            if (!header.wholeCoefficients) {
                header.scans = 1;
                return header;
            }
            const std::optional<int> scans = countScans(bytes, pos + 2 + length, header);
            if (!scans) return std::nullopt;
            header.scans = *scans;
            return header;
        }
        default:
            if (!skippedSegment(marker)) return std::nullopt;
            if (keptSegment(marker)) header.textBytes += length - 2;
            // The reader reads the orientation at the start of the APP1 data.
            if (marker == 0xE1 && !std::exchange(exif, true)) header.turned = exifTurns(bytes.at(body, length - 2));
            break;
        }
        pos += 2 + length;
    }
    return std::nullopt;
}

// ---- PNG ----

// libpng inflates a compressed chunk to at most this (its chunk allocation
// limit), and deflate makes at most about 1032 bytes of one.
constexpr qint64 kPngChunkLimit = 8'000'000;
constexpr qint64 kDeflateRatio = 1032;

qint64 inflatedAtMost(qint64 compressed) { return std::min(kPngChunkLimit, compressed * kDeflateRatio); }

std::optional<RasterHeader> readPng(Bytes& bytes) {
    const QByteArrayView ihdr = bytes.at(8, 8 + 13);
    if (ihdr.size() < 21 || big32(ihdr, 0) != 13 || ihdr.sliced(4, 4) != QByteArrayView("IHDR")) return std::nullopt;
    const quint32 width = big32(ihdr, 8);
    const quint32 height = big32(ihdr, 12);
    const int depth = byteAt(ihdr, 16);
    const int colour = byteAt(ihdr, 17);
    // libpng's own bound on either side is a million pixels.
    if (width == 0 || height == 0 || width > 1'000'000 || height > 1'000'000) return std::nullopt;
    if (byteAt(ihdr, 18) != 0 || byteAt(ihdr, 19) != 0 || byteAt(ihdr, 20) > 1) return std::nullopt;
    int components = 0;
    bool depthFits = false;
    switch (colour) {
    case 0:
        components = 1;
        depthFits = depth == 1 || depth == 2 || depth == 4 || depth == 8 || depth == 16;
        break;
    case 3:
        components = 1;
        depthFits = depth == 1 || depth == 2 || depth == 4 || depth == 8;
        break;
    case 2:
    case 4:
    case 6:
        components = colour == 2 ? 3 : colour == 4 ? 2 : 4;
        depthFits = depth == 8 || depth == 16;
        break;
    default: break;
    }
    if (!depthFits) return std::nullopt;
    RasterHeader header;
    header.format = RasterFormat::Png;
    header.size = QSize(int(width), int(height));
    header.components = components;
    header.bitDepth = depth;
    header.progressive = byteAt(ihdr, 20) == 1;
    header.palette = colour == 3;
    header.transparency = colour == 4 || colour == 6;
    // The chunks after IHDR, to the end: libpng reads the texts before and
    // after the picture's data, and Qt's reader keeps them all.
    qint64 pos = 8 + 12 + 13;
    for (int chunks = 0; chunks < kMaxPngChunks; ++chunks) {
        const QByteArrayView head = bytes.at(pos, 8);
        if (head.size() < 8) return header;  // cut short: the reader fails where the data does
        const qint64 length = big32(head, 0);
        if (length > 0x7FFFFFFF) return std::nullopt;
        const QByteArrayView type = head.sliced(4, 4);
        if (type == QByteArrayView("IEND")) return header;
        if (type == QByteArrayView("tRNS")) {
            header.transparency = true;
        } else if (type == QByteArrayView("tEXt")) {
            header.textBytes += length;
        } else if (type == QByteArrayView("zTXt") || type == QByteArrayView("iCCP")) {
            header.textBytes += inflatedAtMost(length);
        } else if (type == QByteArrayView("iTXt")) {
            // keyword (1-79 bytes), NUL, compression flag, …
            const QByteArrayView start = bytes.at(pos + 8, std::min<qint64>(length, 81));
            const qsizetype nul = start.indexOf('\0');
            const bool compressed = nul < 0 || byteAt(start, nul + 1) != 0;
            header.textBytes += compressed ? inflatedAtMost(length) : length;
        }
        pos += 12 + length;
    }
    return std::nullopt;
}

// ---- GIF ----

std::optional<RasterHeader> readGif(Bytes& bytes) {
    const QByteArrayView screen = bytes.at(6, 7);
    if (screen.size() < 7) return std::nullopt;
    RasterHeader header;
    header.format = RasterFormat::Gif;
    header.components = 1;
    int width = little16(screen, 0);
    int height = little16(screen, 2);
    const int flags = byteAt(screen, 4);
    qint64 pos = 13 + ((flags & 0x80) ? 3 * (2 << (flags & 0x07)) : 0);
    // Up to the first frame: its graphic control (transparency, disposal)
    // and, when the screen names no size, its extent (Qt's reader then draws
    // on that).
    bool transparent = false;
    bool restores = false;
    for (int steps = 0; steps < kMaxHeaderSegments; ++steps) {
        const QByteArrayView block = bytes.at(pos, 10);
        const int introducer = byteAt(block, 0);
        if (introducer == 0x2C) {
            if (block.size() < 10) return std::nullopt;
            if (width == 0) width = little16(block, 1) + little16(block, 5);
            if (height == 0) height = little16(block, 3) + little16(block, 7);
            if (width <= 0 || height <= 0) return std::nullopt;
            header.size = QSize(width, height);
            header.transparency = transparent;
            header.restoresFrame = restores;
            return header;
        }
        if (introducer != 0x21 || block.size() < 3) return std::nullopt;
        const int label = byteAt(block, 1);
        pos += 2;
        if (label == 0xF9) {
            const QByteArrayView control = bytes.at(pos, 3);
            if (byteAt(control, 0) >= 2) {
                const int packed = byteAt(control, 1);
                transparent = packed & 0x01;
                restores = ((packed >> 2) & 0x07) == 3;
            }
        }
        // The extension's sub-blocks, each a length byte and that many bytes.
        for (; steps < kMaxHeaderSegments; ++steps) {
            const int length = byteAt(bytes.at(pos, 1), 0);
            if (length < 0) return std::nullopt;
            pos += 1 + length;
            if (length == 0) break;
        }
    }
    // Too far to the first frame: the screen's size, and the dearest frame.
    if (width == 0 || height == 0) return std::nullopt;
    header.size = QSize(width, height);
    header.transparency = true;
    header.restoresFrame = true;
    return header;
}

std::optional<RasterHeader> readHeader(Bytes& bytes) {
    const std::optional<RasterFormat> format = rasterFormatOf(bytes.at(0, 8));
    if (!format) return std::nullopt;
    switch (*format) {
    case RasterFormat::Png: return readPng(bytes);
    case RasterFormat::Jpeg: return readJpeg(bytes);
    case RasterFormat::Gif: return readGif(bytes);
    }
    return std::nullopt;
}

// ---- cost ----

qint64 pixelsOf(QSize size) { return qint64(std::max(0, size.width())) * std::max(0, size.height()); }

// The reader's own state whatever the picture (zlib's window, libjpeg's
// tables, libpng's rows): under 1 MB.
constexpr qint64 kReaderBytes = 1'000'000;

// Qt's reader hands its texts out as QStrings and a description besides:
// measured, 790 MB of PNG text took 2.32 GB at the peak (2.94 times).
constexpr qint64 kTextCostFactor = 3;

// libjpeg keeps every coefficient in 8 × 8 blocks of 2-byte values (128
// bytes a block), each component's blocks rounded up to its sampling
// factors.
qint64 jpegCoefficientBytes(const RasterHeader& header) {
    int maxH = 1;
    int maxV = 1;
    for (int c = 0; c < header.components; ++c) {
        maxH = std::max(maxH, header.sampling[size_t(c)] >> 4);
        maxV = std::max(maxV, header.sampling[size_t(c)] & 0x0F);
    }
    qint64 bytes = 0;
    for (int c = 0; c < header.components; ++c) {
        const qint64 h = header.sampling[size_t(c)] >> 4;
        const qint64 v = header.sampling[size_t(c)] & 0x0F;
        const qint64 wide = (qint64(header.size.width()) * h + maxH * 8 - 1) / (maxH * 8);
        const qint64 high = (qint64(header.size.height()) * v + maxV * 8 - 1) / (maxV * 8);
        bytes += ((wide + h - 1) / h * h) * ((high + v - 1) / v * v) * 128;
    }
    return bytes;
}

// Measured (peak RSS over the decode, Qt 6.4.2, libjpeg-turbo 2.1.5, 6300 ×
// 6300): baseline 4:2:0, 4:4:4 or CMYK to 200 × 200 3.4 MB, to 2048 × 2048
// 40 MB; progressive 4:2:0 (or sequential with a scan per component) 122 MB
// to 200 × 200, 142 MB to 2048 × 2048; progressive CMYK with C and M halved
// 201 MB, all four full (a 783 KB file) 320 MB to 200 × 200 and 339 MB to
// 2048 × 2048. Arithmetic coding costs what Huffman coding does. Its size
// as stored is beyond Qt's allocation limit (128 MiB) and never decodes.
qint64 jpegCost(const RasterHeader& header, QSize target, bool scaled) {
    const qint64 width = header.size.width();
    const qint64 height = header.size.height();
    // Qt asks libjpeg for M/8 of the size, M = ceil(8 / f) within 1..8, f the
    // smaller ratio of stored to target side; libjpeg scales as it decodes.
    qint64 num = 8;
    if (scaled) {
        const double f = std::min(double(width) / target.width(), double(height) / target.height());
        num = std::clamp<qint64>(qint64(std::ceil(8.0 / f)), 1, 8);
    }
    const qint64 outWidth = (width * num + 7) / 8;
    const qint64 outHeight = (height * num + 7) / 8;
    const bool grey = header.components == 1;
    qint64 cost = outWidth * outHeight * (grey ? 1 : 4);
    // libjpeg's rows of samples (about 0.7 MB for 6300 pixels across).
    cost += width * header.components * 32;
    if (header.wholeCoefficients) cost += jpegCoefficientBytes(header);
    const qint64 targetBytes = pixelsOf(target) * 4;
    if (scaled && (outWidth != target.width() || outHeight != target.height())) {
        // Smooth scaling turns a grey picture into 32 bits first.
        if (grey) cost += outWidth * outHeight * 4;
        cost += targetBytes;
    }
    // The turned copy an Exif orientation makes.
    return header.turned ? cost + targetBytes : cost;
}

// Measured (Qt 6.4.2, libpng 1.6.39, 4000 × 4000, 61 MiB at 4 bytes a
// pixel): 8-bit RGB or RGBA at its size 61 MiB, to 2048 × 2048 16 MiB (the
// reader scales rows as they come); grey or palette scaled 92 MiB at any
// size (1 byte a pixel, a 32-bit copy to scale and one more copy of the
// source); interlaced RGBA scaled 123 MiB; 16-bit RGB scaled 155 MiB,
// 16-bit RGBA 277 MiB, 16-bit grey 183 MiB at any size.
qint64 pngCost(const RasterHeader& header, QSize target, bool scaled) {
    const qint64 pixels = pixelsOf(header.size);
    const qint64 targetPixels = pixelsOf(target);
    const bool sixteen = header.bitDepth == 16;
    const bool grey = !header.palette && (header.components == 1);
    // What Qt's handler decodes into, in bytes a pixel, and whether smooth
    // scaling copies it into another format first.
    qint64 bytesPerPixel = 4;
    bool copiedToScale = false;
    if (header.palette || (grey && !sixteen)) {
        bytesPerPixel = 1;  // Mono, Indexed8 or Grayscale8
        copiedToScale = true;
    } else if (grey && sixteen && !header.transparency) {
        bytesPerPixel = 2;  // Grayscale16, scaled as RGBA64
        copiedToScale = true;
    } else if (sixteen) {
        bytesPerPixel = 8;  // RGBA64 (copied premultiplied to scale) or RGBX64
        copiedToScale = header.transparency;
    } else {
        copiedToScale = header.transparency;  // ARGB32 is premultiplied to scale
    }
    qint64 cost = header.textBytes * kTextCostFactor;
    if (!scaled) return cost + pixels * bytesPerPixel;
    // 8-bit colour not interlaced, scaled down: read row by row into the
    // target (three rows of 4 bytes a pixel, one of them 4-byte sums).
    if (bytesPerPixel == 4 && !header.palette && !header.progressive && target.width() <= header.size.width() &&
        target.height() <= header.size.height())
        return cost + targetPixels * 4 + qint64(header.size.width()) * 24;
    const qint64 scaledBytesPerPixel = sixteen ? 8 : 4;
    cost += pixels * bytesPerPixel;
    if (copiedToScale) cost += pixels * scaledBytesPerPixel;
    // Grey and palette pictures are copied once more on their way.
    if (copiedToScale && bytesPerPixel < 4) cost += pixels * bytesPerPixel;
    return cost + targetPixels * scaledBytesPerPixel;
}

// Measured (Qt 6.4.2, 4000 × 4000): 61 MiB at its size; scaled 62 MiB
// opaque, 123 MiB with a transparent index (premultiplied to scale).
qint64 gifCost(const RasterHeader& header, QSize target, bool scaled) {
    const qint64 screen = pixelsOf(header.size) * 4;
    qint64 cost = screen;
    if (header.restoresFrame) cost += screen;
    if (scaled) {
        if (header.transparency) cost += screen;
        cost += pixelsOf(target) * 4;
    }
    return cost;
}

}  // namespace

QByteArray qtFormatName(RasterFormat format) {
    switch (format) {
    case RasterFormat::Png: return QByteArrayLiteral("png");
    case RasterFormat::Jpeg: return QByteArrayLiteral("jpeg");
    case RasterFormat::Gif: return QByteArrayLiteral("gif");
    }
    return {};
}

QString mimeTypeOf(RasterFormat format) { return QStringLiteral("image/") + QString::fromLatin1(qtFormatName(format)); }

std::optional<RasterFormat> rasterFormatOf(QByteArrayView head) {
    if (head.startsWith(QByteArrayView("\x89PNG\r\n\x1a\n", 8))) return RasterFormat::Png;
    if (head.startsWith(QByteArrayView("\xFF\xD8\xFF", 3))) return RasterFormat::Jpeg;
    if (head.startsWith(QByteArrayView("GIF87a")) || head.startsWith(QByteArrayView("GIF89a"))) return RasterFormat::Gif;
    return std::nullopt;
}

std::optional<RasterHeader> readRasterHeader(QByteArrayView bytes) {
    ViewBytes view(bytes);
    return readHeader(view);
}

std::optional<RasterHeader> readRasterHeader(QIODevice* device) {
    if (!device || !device->isReadable()) return std::nullopt;
    // The signature alone first: nothing else is read of another kind.
    if (!rasterFormatOf(device->peek(8))) return std::nullopt;
    if (device->isSequential()) {
        const QByteArray head = device->peek(kSequentialProbeBytes);
        return readRasterHeader(QByteArrayView(head));
    }
    DeviceBytes bytes(device);
    return readHeader(bytes);
}

std::optional<RasterHeader> readRasterFileHeader(const QString& path) {
    QFile file(path);
    if (path.isEmpty() || !file.open(QIODevice::ReadOnly)) return std::nullopt;
    return readRasterHeader(&file);
}

qint64 decodeCostBytes(const RasterHeader& header, QSize target) {
    const bool scaled = target.isValid() && !target.isEmpty() && target != header.size;
    if (!scaled) target = header.size;
    switch (header.format) {
    case RasterFormat::Jpeg: return kReaderBytes + jpegCost(header, target, scaled) + header.textBytes * kTextCostFactor;
    case RasterFormat::Png: return kReaderBytes + pngCost(header, target, scaled);
    case RasterFormat::Gif: return kReaderBytes + gifCost(header, target, scaled);
    }
    return 0;
}

bool decodeAffordable(const RasterHeader& header, QSize target) {
    if (pixelsOf(header.size) > kMaxRasterPixels) return false;
    if (header.wholeCoefficients && header.scans > kMaxJpegScans) return false;
    return decodeCostBytes(header, target) <= kMaxDecodeBytes;
}

std::optional<RasterHeader> restrictToRaster(QImageReader& reader) {
    QIODevice* device = reader.device();
    std::optional<RasterHeader> header;
    if (device && (device->isOpen() || device->open(QIODevice::ReadOnly))) header = readRasterHeader(device);
    reader.setDecideFormatFromContent(false);
    reader.setAutoDetectImageFormat(false);
    reader.setFormat(header ? qtFormatName(header->format) : QByteArray(kNoFormat));
    return header;
}

std::optional<QImage> readRaster(QImageReader& reader, const std::function<QSize(QSize)>& target) {
    const std::optional<RasterHeader> header = restrictToRaster(reader);
    if (!header) return std::nullopt;
    QSize size = target ? target(header->size) : header->size;
    if (!size.isValid() || size.isEmpty()) size = header->size;
    if (!decodeAffordable(*header, size)) return std::nullopt;
    if (size != header->size) reader.setScaledSize(size);
    QImage image = reader.read();
    if (image.isNull()) return std::nullopt;
    return image;
}

bool sendableAsPicture(const QString& path) {
    const std::optional<RasterHeader> header = readRasterFileHeader(path);
    return header &&
           decodeAffordable(*header, header->size.scaled(kPictureCheckSide, kPictureCheckSide, Qt::KeepAspectRatio));
}

std::optional<QImage> readRasterFile(const QString& path, const std::function<QSize(QSize)>& target) {
    if (path.isEmpty()) return std::nullopt;
    QImageReader reader(path);
    reader.setAutoTransform(true);
    return readRaster(reader, target);
}

}  // namespace velora
