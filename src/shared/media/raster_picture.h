#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QImage>
#include <QSize>
#include <QString>
#include <QtGlobal>

#include <array>
#include <functional>
#include <optional>

class QIODevice;
class QImageReader;

namespace velora {

// The picture kinds a chat shows, and the only ones decoded from bytes that
// came from the network, a peer or the clipboard: what every client a peer
// may use sends as a picture, each read by a decoder whose cost the header
// tells. Every other kind Qt could read here (SVG and its compressed form,
// BMP, ICO and CUR, XPM, XBM, PBM, PGM and PPM) is refused at its first
// bytes: none of them is a chat picture, and an SVG's cost (a compressed one
// inflates its whole body to tell its size) is unknown until it is paid.
enum class RasterFormat { Png, Jpeg, Gif };

// What a picture's header says of the decode Qt's reader makes of it.
struct RasterHeader {
    RasterFormat format = RasterFormat::Png;
    // As stored (before any orientation); a GIF's: the canvas its reader
    // draws the first frame on.
    QSize size;
    // Per pixel as stored: JPEG from its frame header (1, 3, or 4 for CMYK
    // and YCCK), PNG from its colour type (a palette index counts as 1),
    // GIF 1 (a palette index).
    int components = 0;
    // PNG: 1, 2, 4, 8 or 16 (16 decodes to 8 bytes a pixel); JPEG and GIF: 8.
    int bitDepth = 8;
    // JPEG progressive (SOF2, SOF10), PNG interlaced (Adam7).
    bool progressive = false;
    // JPEG: the decoder keeps every coefficient of the picture until its last
    // scan, whatever the size asked (progressive, or a first scan without
    // every component), and each scan passes over all of them.
    bool wholeCoefficients = false;
    // JPEG: the scans counted (with wholeCoefficients, all of them; else 1).
    int scans = 0;
    // JPEG: each component's sampling factors as stored (0xHV).
    std::array<quint8, 4> sampling{};
    // JPEG: its Exif orientation turns or mirrors it (the reader, told to
    // apply it, makes a turned copy).
    bool turned = false;
    // PNG: an alpha channel or a tRNS chunk; GIF: the first frame has a
    // transparent index.
    bool transparency = false;
    // PNG: a palette picture (colour type 3).
    bool palette = false;
    // GIF: the first frame's disposal restores what was under it (the reader
    // keeps a copy of that area).
    bool restoresFrame = false;
    // What the reader makes of the picture's texts at most, in bytes: PNG
    // tEXt, zTXt, iTXt and iCCP as inflated (each within libpng's 8 MB), JPEG
    // COM, APP1 and APP2 segments (all kept while it decodes).
    qint64 textBytes = 0;
};

// The most pixels of a picture decoded from such bytes: a 40-megapixel photo.
inline constexpr qint64 kMaxRasterPixels = 40'000'000;
// The most memory one decode may take at its peak: the largest picture taken
// (kMaxRasterPixels) decoded whole at 4 bytes a pixel. A decode the client
// allows never needs more than that picture at its own size; a 40-megapixel
// progressive JPEG in CMYK (320 MB of coefficients) or 16-bit PNG scaled down
// (16 bytes a pixel) is refused.
inline constexpr qint64 kMaxDecodeBytes = kMaxRasterPixels * 4;
// The most scans of a JPEG that keeps every coefficient: an encoder writes
// ten or so (up to about 60 for a tuned script); each scan passes over the
// whole picture, so a few thousand tiny ones hold a decode for minutes.
inline constexpr int kMaxJpegScans = 100;

// "png", "jpeg", "gif": the name Qt's reader knows the format by.
QByteArray qtFormatName(RasterFormat format);
// "image/png", "image/jpeg", "image/gif".
QString mimeTypeOf(RasterFormat format);

// The format the first bytes are the signature of: PNG's 8 bytes, JPEG's
// FF D8 FF, "GIF87a" or "GIF89a". Nothing for anything else.
std::optional<RasterFormat> rasterFormatOf(QByteArrayView head);

// The header of the raster picture `bytes` hold; nothing when they are no
// raster picture, or its header does not parse as one Qt's reader decodes
// (a JPEG lossless, hierarchical or of 12-bit samples, a PNG whose first
// chunk is no IHDR, …). The work is linear in the bytes and bounded: a JPEG
// is walked by its segments' lengths up to its first scan (at most
// kMaxHeaderSegments of them), and to its end only when it keeps every
// coefficient (to count its scans); a PNG by its chunks' (at most
// kMaxPngChunks); a GIF up to its first frame.
std::optional<RasterHeader> readRasterHeader(QByteArrayView bytes);
// The same of a readable device's bytes from its position on, which it keeps:
// a random-access device is read in small windows where the walk goes (a
// segment's body is skipped, not read), a sequential one is only peeked at,
// within its first kSequentialProbeBytes.
std::optional<RasterHeader> readRasterHeader(QIODevice* device);
// The same of a file.
std::optional<RasterHeader> readRasterFileHeader(const QString& path);

inline constexpr int kMaxHeaderSegments = 1024;
inline constexpr int kMaxPngChunks = 65536;
inline constexpr qsizetype kSequentialProbeBytes = 64 * 1024;

// The peak memory of Qt's decode of the picture to `target` (the scaled size
// set on the reader; an invalid or empty size, or the stored size: not
// scaled), its texts included. Measured against Qt 6.4's handlers (see the
// figures beside each format in the source).
qint64 decodeCostBytes(const RasterHeader& header, QSize target);
// Whether the client affords decoding the picture to `target`: at most
// kMaxRasterPixels, at most kMaxDecodeBytes at its peak, and for a JPEG
// that keeps every coefficient at most kMaxJpegScans scans.
bool decodeAffordable(const RasterHeader& header, QSize target);

// Sets `reader` (it has its device or file name, and has read nothing yet)
// up to read only the raster kind its bytes are: the format fixed from the
// signature, neither the content nor the file name's suffix consulted
// (autoDetectImageFormat and decideFormatFromContent off), before it reads
// anything. Nothing for anything else: the reader is then left with no
// format it can read, and the caller does not read.
std::optional<RasterHeader> restrictToRaster(QImageReader& reader);

// The raster picture of `reader` (as restrictToRaster takes it) decoded to
// the size `target` gives for its stored size (an invalid or empty size, or
// no `target`: its own size), when the client affords it (decodeAffordable).
// Nothing for any other picture, a decode beyond the bounds, or a failed
// read. The reader's other settings (its orientation) are the caller's.
std::optional<QImage> readRaster(QImageReader& reader, const std::function<QSize(QSize)>& target = {});
// The same of a file, with its orientation applied.
std::optional<QImage> readRasterFile(const QString& path, const std::function<QSize(QSize)>& target = {});
// Whether the file at `path` may go as a chat picture: a raster picture every
// peer decodes within the bounds at the size a bubble shows it (up to
// kPictureCheckSide on a side).
bool sendableAsPicture(const QString& path);
inline constexpr int kPictureCheckSide = 512;

}  // namespace velora
