// Only the raster kinds a chat shows (PNG, JPEG, GIF) are decoded from a
// peer's bytes, told by their own signature and fixed on the reader before it
// reads; every other kind Qt reads here is refused at its first bytes. The
// header walk stays bounded whatever a hostile header says, and the cost of a
// decode is known from the header before it starts.
#include "shared/media/raster_picture.h"

#include "picture_kinds.h"

#include <gtest/gtest.h>

#include <QBuffer>
#include <QFile>
#include <QImageReader>
#include <QSet>
#include <QTemporaryDir>

#include <turbojpeg.h>

using namespace velora;
using namespace velora::test;

namespace {

const QSize kSize(16, 12);
const QColor kColor(0x20, 0x80, 0xC0);

// A CMYK JPEG (written as YCCK, four components), progressive or not.
QByteArray cmykJpeg(QSize size, bool progressive) {
    QByteArray pixels(qsizetype(size.width()) * size.height() * 4, '\0');
    for (qsizetype i = 0; i < pixels.size(); i += 4) {
        pixels[i] = char(0xDF);  // C M Y K, stored inverted as Adobe writes them
        pixels[i + 1] = char(0x7F);
        pixels[i + 2] = char(0x3F);
        pixels[i + 3] = char(0xFF);
    }
    tjhandle handle = tjInitCompress();
    unsigned char* out = nullptr;
    unsigned long length = 0;
    const int failed = tjCompress2(handle, reinterpret_cast<const unsigned char*>(pixels.constData()), size.width(), 0,
                                   size.height(), TJPF_CMYK, &out, &length, TJSAMP_444, 90,
                                   progressive ? TJFLAG_PROGRESSIVE : 0);
    QByteArray bytes = failed ? QByteArray() : QByteArray(reinterpret_cast<const char*>(out), qsizetype(length));
    tjFree(out);
    tjDestroy(handle);
    return bytes;
}

// The start of a JPEG as far as its first scan's header: a frame of the
// given kind (0xC0 baseline, 0xC2 progressive, …) with components of the
// given sampling factors (0xHV), and a first scan of `inScan` of them.
QByteArray jpegHead(int frame, QSize size, QList<int> sampling, int inScan) {
    QByteArray out("\xFF\xD8", 2);
    out.append(char(0xFF)).append(char(frame));
    const int length = 8 + 3 * int(sampling.size());
    out.append(char(length >> 8)).append(char(length & 0xFF)).append(char(8));
    out.append(char(size.height() >> 8)).append(char(size.height() & 0xFF));
    out.append(char(size.width() >> 8)).append(char(size.width() & 0xFF));
    out.append(char(sampling.size()));
    for (qsizetype c = 0; c < sampling.size(); ++c) out.append(char(c + 1)).append(char(sampling[c])).append('\0');
    out.append("\xFF\xDA", 2).append('\0').append(char(6 + 2 * inScan)).append(char(inScan));
    for (int c = 0; c < inScan; ++c) out.append(char(c + 1)).append('\0');
    out.append("\x00\x3F\x00", 3);
    return out;
}

QByteArray pngHead(QSize size, int depth, int colourType, bool interlaced) {
    return pngSignature() + pngHeaderChunk(size, depth, colourType, interlaced) + pngChunk("IEND", {});
}

RasterHeader headerOf(const QByteArray& bytes) {
    const std::optional<RasterHeader> header = readRasterHeader(QByteArrayView(bytes));
    EXPECT_TRUE(header.has_value());
    return header.value_or(RasterHeader{});
}

constexpr qint64 kMB = 1'000'000;

}  // namespace

// Every kind accepted decodes through the restricted reader, to its own size
// and to a scaled one.
TEST(RasterPicture, EachAcceptedKindDecodesThroughTheRestrictedReader) {
    struct Kind {
        QByteArray name;
        QByteArray bytes;
        RasterFormat format;
        bool progressive;
        int components;
    };
    const QList<Kind> kinds = {
        {"png", pictureOf("png", kSize, kColor), RasterFormat::Png, false, 4},
        {"png 16-bit", pictureOf("png16", kSize, kColor), RasterFormat::Png, false, 4},
        {"png interlaced", pictureOf("png-interlaced", kSize, kColor), RasterFormat::Png, true, 3},
        {"jpeg baseline", pictureOf("jpeg", kSize, kColor), RasterFormat::Jpeg, false, 3},
        {"jpeg progressive", pictureOf("jpeg-progressive", kSize, kColor), RasterFormat::Jpeg, true, 3},
        {"jpeg cmyk", cmykJpeg(kSize, false), RasterFormat::Jpeg, false, 4},
        {"jpeg cmyk progressive", cmykJpeg(kSize, true), RasterFormat::Jpeg, true, 4},
        {"gif", pictureOf("gif", kSize, kColor), RasterFormat::Gif, false, 1},
    };
    for (const Kind& kind : kinds) {
        SCOPED_TRACE(kind.name.constData());
        ASSERT_FALSE(kind.bytes.isEmpty());
        const std::optional<RasterHeader> header = readRasterHeader(QByteArrayView(kind.bytes));
        ASSERT_TRUE(header);
        EXPECT_EQ(header->format, kind.format);
        EXPECT_EQ(header->size, kSize);
        EXPECT_EQ(header->progressive, kind.progressive);
        EXPECT_EQ(header->components, kind.components);
        if (kind.name == "png 16-bit") {
            EXPECT_EQ(header->bitDepth, 16);
        }
        for (const QSize target : {QSize(), QSize(8, 6)}) {
            QBuffer buffer;
            buffer.setData(kind.bytes);
            QImageReader reader(&buffer);
            const std::optional<QImage> image = readRaster(reader, [target](QSize) { return target; });
            ASSERT_TRUE(image) << reader.errorString().toStdString();
            EXPECT_EQ(image->size(), target.isValid() ? target : kSize);
            EXPECT_EQ(reader.format(), qtFormatName(kind.format));
            if (kind.format != RasterFormat::Jpeg) {
                EXPECT_EQ(image->pixelColor(3, 3).rgb(), kColor.rgb());
            }
        }
    }
}

// Every other kind a reader here knows (QImageReader::supportedImageFormats:
// bmp, cur, ico, pbm, pgm, ppm, svg, svgz, xbm, xpm with the plugins
// installed; a new plugin's kind must be added to pictureOf) is refused
// before the reader reads past its first bytes, and a read asked for all the
// same reads nothing more and answers nothing.
TEST(RasterPicture, EveryOtherKindQtReadsIsRefusedAtItsSignature) {
    const QSet<QByteArray> accepted = {"png", "jpeg", "jpg", "gif"};
    int refused = 0;
    for (const QByteArray& format : QImageReader::supportedImageFormats()) {
        if (accepted.contains(format)) continue;
        SCOPED_TRACE(format.constData());
        const QByteArray bytes = pictureOf(format, kSize, kColor);
        ASSERT_FALSE(bytes.isEmpty()) << "no sample of this kind";
        // Qt itself reads it, so a reader left to choose would decode it.
        {
            QBuffer buffer;
            buffer.setData(bytes);
            QImageReader open(&buffer);
            ASSERT_FALSE(open.read().isNull()) << open.errorString().toStdString();
        }
        EXPECT_FALSE(readRasterHeader(QByteArrayView(bytes)));
        CountingDevice device(bytes);
        QImageReader reader(&device);
        EXPECT_FALSE(restrictToRaster(reader));
        EXPECT_TRUE(reader.read().isNull());
        EXPECT_FALSE(readRaster(reader));
        EXPECT_LE(device.furthest(), 8) << "read past the signature";
        EXPECT_EQ(device.pos(), 0);
        ++refused;
    }
    EXPECT_GE(refused, 10);
}

// The kind is the bytes', never the file name's.
TEST(RasterPicture, TheKindComesFromTheBytesNotTheFileName) {
    QTemporaryDir dir;
    const QString pngNamedSvg = dir.filePath(QStringLiteral("picture.svg"));
    const QString svgNamedPng = dir.filePath(QStringLiteral("picture.png"));
    const QString svgzNamedJpg = dir.filePath(QStringLiteral("picture.jpg"));
    for (const auto& [path, bytes] : {std::pair{pngNamedSvg, pictureOf("png", kSize, kColor)},
                                      std::pair{svgNamedPng, pictureOf("svg", kSize, kColor)},
                                      std::pair{svgzNamedJpg, pictureOf("svgz", kSize, kColor)}}) {
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(bytes);
    }
    const std::optional<QImage> png = readRasterFile(pngNamedSvg);
    ASSERT_TRUE(png);
    EXPECT_EQ(png->size(), kSize);
    EXPECT_EQ(png->pixelColor(1, 1).rgb(), kColor.rgb());
    EXPECT_FALSE(readRasterFile(svgNamedPng));
    EXPECT_FALSE(readRasterFile(svgzNamedJpg));
    QImageReader reader(svgNamedPng);
    EXPECT_FALSE(restrictToRaster(reader));
    EXPECT_TRUE(reader.read().isNull());
    EXPECT_FALSE(readRasterFileHeader(svgzNamedJpg));
    EXPECT_TRUE(readRasterFileHeader(pngNamedSvg));
}

// A garbled or cut JPEG header is refused, after a few bytes whatever follows.
TEST(RasterPicture, AGarbledOrCutJpegHeaderIsRefusedAfterFewBytes) {
    const QByteArray junk(4 * 1024 * 1024, '\x11');
    const QByteArray frame = jpegHead(0xC0, QSize(64, 48), {0x22, 0x11, 0x11}, 3);
    const QList<std::pair<const char*, QByteArray>> cases = {
        {"no marker after a segment", QByteArray("\xFF\xD8\xFF\xE0\x00\x10", 6) + junk},
        {"a segment longer than the file", QByteArray("\xFF\xD8\xFF\xE1\xFF\xF0", 6) + QByteArray(100, '\0')},
        {"a length below its own two bytes", QByteArray("\xFF\xD8\xFF\xE0\x00\x01", 6) + junk},
        {"cut inside the frame header", frame.first(12)},
        {"a scan before the frame", QByteArray("\xFF\xD8\xFF\xDA\x00\x08\x01\x01\x00\x00\x3F\x00", 12) + junk},
        {"lossless", jpegHead(0xC3, QSize(64, 48), {0x11}, 1)},
        {"hierarchical", jpegHead(0xC5, QSize(64, 48), {0x11}, 1)},
        {"12-bit samples", frame.first(6) + QByteArray(1, char(12)) + frame.mid(7)},
        {"height left to a later segment", jpegHead(0xC0, QSize(64, 0), {0x11}, 1)},
        {"two components", jpegHead(0xC0, QSize(64, 48), {0x11, 0x11}, 2)},
        {"a sampling factor of 0", jpegHead(0xC0, QSize(64, 48), {0x10, 0x11, 0x11}, 3)},
        {"no frame before the end", QByteArray("\xFF\xD8\xFF\xD9", 4) + junk},
    };
    for (const auto& [name, bytes] : cases) {
        SCOPED_TRACE(name);
        CountingDevice device(bytes);
        EXPECT_FALSE(readRasterHeader(&device));
        EXPECT_LE(device.taken(), 16 * 1024);
        EXPECT_EQ(device.pos(), 0);
    }
    EXPECT_TRUE(readRasterHeader(QByteArrayView(frame)));
}

// Many large segments before the frame are skipped by their lengths, not
// read; beyond kMaxHeaderSegments the walk gives up.
TEST(RasterPicture, ManyLargeSegmentsBeforeTheFrameAreSkippedNotRead) {
    const QByteArray frame = jpegHead(0xC2, QSize(640, 480), {0x22, 0x11, 0x11}, 1);
    auto withSegments = [&frame](int count, int marker, int length) -> QByteArray {
        QByteArray bytes = frame.first(2);
        const QByteArray body(length - 2, 'x');
        for (int i = 0; i < count; ++i) {
            bytes.append(char(0xFF)).append(char(marker)).append(char(length >> 8)).append(char(length & 0xFF));
            bytes += body;
        }
        return bytes + frame.mid(2);
    };
    const QByteArray many = withSegments(200, 0xE3, 0xFFFF);  // 13 MB of APP3
    CountingDevice device(many);
    const std::optional<RasterHeader> header = readRasterHeader(&device);
    ASSERT_TRUE(header);
    EXPECT_EQ(header->size, QSize(640, 480));
    EXPECT_TRUE(header->progressive);
    EXPECT_LT(device.taken(), 2 * 1024 * 1024);
    EXPECT_EQ(device.pos(), 0);
    // Segments the reader keeps while it decodes count in its cost.
    const RasterHeader kept = headerOf(withSegments(20, 0xE1, 0xFFFF));
    EXPECT_EQ(kept.textBytes, 20 * 65533);
    EXPECT_GT(decodeCostBytes(kept, QSize(64, 48)), 3 * kept.textBytes);
    EXPECT_FALSE(readRasterHeader(QByteArrayView(withSegments(kMaxHeaderSegments, 0xE3, 16))));
    EXPECT_TRUE(readRasterHeader(QByteArrayView(withSegments(kMaxHeaderSegments - 2, 0xE3, 16))));
}

// A JPEG that keeps every coefficient is counted to its last scan: beyond
// kMaxJpegScans (each a pass over the whole picture) it is not decoded.
TEST(RasterPicture, AJpegOfTooManyScansIsNotDecoded) {
    const QByteArray progressive = pictureOf("jpeg-progressive", QSize(64, 48), kColor);
    const RasterHeader header = headerOf(progressive);
    EXPECT_TRUE(header.wholeCoefficients);
    EXPECT_GT(header.scans, 1);
    EXPECT_LE(header.scans, 20);
    EXPECT_TRUE(decodeAffordable(header, QSize(64, 48)));
    // Its last scan again and again before the end (a decoder takes them).
    const qsizetype end = progressive.lastIndexOf("\xFF\xD9");
    const qsizetype last = progressive.lastIndexOf("\xFF\xDA");
    const QByteArray repeated =
        progressive.first(end) + progressive.mid(last, end - last).repeated(kMaxJpegScans) + progressive.mid(end);
    const RasterHeader many = headerOf(repeated);
    EXPECT_GT(many.scans, kMaxJpegScans);
    EXPECT_FALSE(decodeAffordable(many, QSize(64, 48)));
    QBuffer buffer;
    buffer.setData(repeated);
    QImageReader reader(&buffer);
    EXPECT_FALSE(readRaster(reader));
    // A scan of a megabyte of stuffed FF bytes is walked in one read of each
    // byte or so, not one read per FF.
    const QByteArray stuffed = progressive.first(end) + QByteArray("\xFF\x00", 2).repeated(512 * 1024) +
                               progressive.mid(end);
    CountingDevice device(stuffed);
    const std::optional<RasterHeader> walked = readRasterHeader(&device);
    ASSERT_TRUE(walked);
    EXPECT_EQ(walked->scans, header.scans);
    EXPECT_LT(device.taken(), 2 * stuffed.size());
    // A sequential JPEG whose first scan holds one component keeps every
    // coefficient too.
    EXPECT_TRUE(headerOf(jpegHead(0xC0, QSize(64, 48), {0x22, 0x11, 0x11}, 1)).wholeCoefficients);
    EXPECT_FALSE(headerOf(jpegHead(0xC0, QSize(64, 48), {0x22, 0x11, 0x11}, 3)).wholeCoefficients);
}

// An Exif orientation makes the reader turn a copy: it counts when set.
TEST(RasterPicture, AJpegTurnedByItsExifOrientationCountsItsTurnedCopy) {
    const QByteArray upright = pictureOf("jpeg", QSize(400, 200), kColor);
    // Exif, big-endian: one directory with one entry, orientation 6 (a
    // quarter turn to the right).
    const QByteArray exif("\xFF\xE1\x00\x22"
                          "Exif\0\0MM\x00\x2A\x00\x00\x00\x08"
                          "\x00\x01\x01\x12\x00\x03\x00\x00\x00\x01\x00\x06\x00\x00"
                          "\x00\x00\x00\x00",
                          36);
    const QByteArray turned = upright.first(2) + exif + upright.mid(2);
    const RasterHeader header = headerOf(turned);
    EXPECT_TRUE(header.turned);
    EXPECT_EQ(header.size, QSize(400, 200));
    EXPECT_FALSE(headerOf(upright).turned);
    RasterHeader unturned = header;
    unturned.turned = false;
    EXPECT_EQ(decodeCostBytes(header, QSize(40, 20)) - decodeCostBytes(unturned, QSize(40, 20)), 40 * 20 * 4);
    QBuffer reading;
    reading.setData(turned);
    QImageReader reader(&reading);
    reader.setAutoTransform(true);
    const std::optional<QImage> image = readRaster(reader);
    ASSERT_TRUE(image);
    EXPECT_EQ(image->size(), QSize(200, 400));
}

// PNG: IHDR first, and every chunk walked for the texts the reader inflates
// and keeps (a zTXt of spaces inflates a thousandfold).
TEST(RasterPicture, PngTextsCountInTheCostAndABombOfThemIsNotDecoded) {
    const QByteArray plain = pictureOf("png", kSize, kColor);
    const QByteArray gammaFirst = plain.first(8) + pngChunk("gAMA", QByteArray(4, '\0')) + plain.mid(8);
    EXPECT_FALSE(readRasterHeader(QByteArrayView(gammaFirst)));
    const QByteArray spaces = zlibStream(QByteArray(7'900'000, ' '));
    QByteArray bomb = plain.first(33);
    for (int i = 0; i < 30; ++i) bomb += pngChunk("zTXt", QByteArray("k\0\0", 3) + spaces);
    bomb += plain.mid(33);
    ASSERT_LT(bomb.size(), 1024 * 1024);
    const RasterHeader header = headerOf(bomb);
    EXPECT_GE(header.textBytes, 30 * 7'900'000LL);
    EXPECT_GT(decodeCostBytes(header, kSize), kMaxDecodeBytes);
    CountingDevice device(bomb);
    QImageReader reader(&device);
    EXPECT_FALSE(readRaster(reader));
    EXPECT_LT(device.taken(), 256 * 1024);
    // An uncompressed iTXt counts as it is.
    const QByteArray itxt = plain.first(33) + pngChunk("iTXt", QByteArray("XML\0\0\0\0\0", 8) + QByteArray(5000, 'x')) +
                            plain.mid(33);
    EXPECT_EQ(headerOf(itxt).textBytes, 5008);
}

// The cost model against Qt 6.4's decodes as measured (peak resident memory
// over the decode; the figures are in the source beside each format): never
// below the measured peak, and not far above it.
TEST(RasterPicture, TheCostOfADecodeIsKnownFromItsHeader) {
    const QSize big(6300, 6300);
    struct Case {
        const char* name;
        QByteArray head;
        QSize target;
        qint64 measured;
        bool affordable;
    };
    const QList<Case> cases = {
        // A baseline JPEG is scaled while it decodes (1/8 of its sides here).
        {"baseline 4:2:0 to 200", jpegHead(0xC0, big, {0x22, 0x11, 0x11}, 3), QSize(200, 200), 3'370'000, true},
        {"baseline 4:2:0 to 2048", jpegHead(0xC0, big, {0x22, 0x11, 0x11}, 3), QSize(2048, 2048), 39'900'000, true},
        // A progressive one keeps every coefficient whatever the target.
        {"progressive 4:2:0 to 200", jpegHead(0xC2, big, {0x22, 0x11, 0x11}, 3), QSize(200, 200), 122'000'000, true},
        {"progressive CMYK halved to 200", jpegHead(0xC2, big, {0x22, 0x11, 0x11, 0x22}, 4), QSize(200, 200),
         201'400'000, false},
        {"progressive CMYK to 200", jpegHead(0xC2, big, {0x11, 0x11, 0x11, 0x11}, 4), QSize(200, 200), 320'400'000,
         false},
        {"sequential scan per component", jpegHead(0xC0, big, {0x22, 0x11, 0x11}, 1), QSize(200, 200), 121'800'000,
         true},
        // PNG 8-bit colour not interlaced is scaled row by row; others are
        // decoded whole, then copied to scale.
        {"png RGBA to 2048", pngHead(QSize(4000, 4000), 8, 6, false), QSize(2048, 2048), 17'230'000, true},
        {"png RGBA interlaced to 200", pngHead(QSize(4000, 4000), 8, 6, true), QSize(200, 200), 128'650'000, true},
        {"png palette to 200", pngHead(QSize(4000, 4000), 8, 3, false), QSize(200, 200), 96'080'000, true},
        {"png 16-bit RGB to 2048", pngHead(QSize(4000, 4000), 16, 2, false), QSize(2048, 2048), 162'070'000, false},
        {"png 16-bit RGBA to 200", pngHead(QSize(4000, 4000), 16, 6, false), QSize(200, 200), 256'840'000, false},
        {"png 16-bit RGB whole", pngHead(QSize(4000, 4000), 16, 2, false), QSize(), 128'460'000, true},
        {"png 16-bit grey to 200", pngHead(QSize(4000, 4000), 16, 0, false), QSize(200, 200), 192'150'000, false},
        {"gif to 200", pictureOf("gif", QSize(4000, 4000), kColor).first(13 + 384 + 10), QSize(200, 200), 64'850'000,
         true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const RasterHeader header = headerOf(c.head);
        const qint64 cost = decodeCostBytes(header, c.target);
        EXPECT_GE(cost, c.measured);
        EXPECT_LE(cost, c.measured * 3 / 2 + 2 * kMB);
        EXPECT_EQ(decodeAffordable(header, c.target), c.affordable) << cost;
    }
    // The largest picture taken, progressive 4:2:0, is affordable at any
    // target; in CMYK it is not.
    const QSize largest(8000, 5000);
    EXPECT_TRUE(decodeAffordable(headerOf(jpegHead(0xC2, largest, {0x22, 0x11, 0x11}, 3)), QSize(200, 125)));
    EXPECT_FALSE(decodeAffordable(headerOf(jpegHead(0xC2, largest, {0x11, 0x11, 0x11, 0x11}, 4)), QSize(200, 125)));
    // Beyond kMaxRasterPixels nothing is, however cheap its decode.
    EXPECT_FALSE(decodeAffordable(headerOf(jpegHead(0xC0, QSize(8000, 5001), {0x22, 0x11, 0x11}, 3)), QSize(200, 125)));
}
