#pragma once

// Pictures of every kind Qt's readers know here, made as a peer would send
// them, and a device that tells how far a reader read.
#include <QBuffer>
#include <QByteArray>
#include <QColor>
#include <QIODevice>
#include <QImage>
#include <QImageWriter>
#include <QSize>
#include <QString>

#include <algorithm>
#include <array>
#include <cstdint>

namespace velora::test {

inline quint32 crc32Of(QByteArrayView bytes, quint32 crc = 0) {
    static const std::array<quint32, 256> table = [] {
        std::array<quint32, 256> t{};
        for (quint32 n = 0; n < 256; ++n) {
            quint32 c = n;
            for (int k = 0; k < 8; ++k) c = (c & 1) ? 0xEDB88320u ^ (c >> 1) : c >> 1;
            t[n] = c;
        }
        return t;
    }();
    crc = ~crc;
    for (const char b : bytes) crc = table[(crc ^ quint8(b)) & 0xFF] ^ (crc >> 8);
    return ~crc;
}

inline void appendBig32(QByteArray& out, quint32 v) {
    out.append(char(v >> 24)).append(char(v >> 16)).append(char(v >> 8)).append(char(v));
}
inline void appendLittle16(QByteArray& out, int v) { out.append(char(v & 0xFF)).append(char((v >> 8) & 0xFF)); }
inline void appendLittle32(QByteArray& out, quint32 v) {
    appendLittle16(out, int(v & 0xFFFF));
    appendLittle16(out, int(v >> 16));
}

inline QByteArray pngChunk(const char* type, const QByteArray& data) {
    QByteArray out;
    appendBig32(out, quint32(data.size()));
    const QByteArray body = QByteArray(type, 4) + data;
    out += body;
    appendBig32(out, crc32Of(body));
    return out;
}

// zlib's stream of `bytes` (qCompress's, without its length).
inline QByteArray zlibStream(const QByteArray& bytes, int level = 9) { return qCompress(bytes, level).mid(4); }

inline QByteArray pngSignature() { return QByteArray("\x89PNG\r\n\x1a\n", 8); }

inline QByteArray pngHeaderChunk(QSize size, int depth, int colourType, bool interlaced) {
    QByteArray ihdr;
    appendBig32(ihdr, quint32(size.width()));
    appendBig32(ihdr, quint32(size.height()));
    ihdr.append(char(depth)).append(char(colourType)).append('\0').append('\0').append(char(interlaced ? 1 : 0));
    return pngChunk("IHDR", ihdr);
}

// An 8-bit RGB PNG of one colour, its rows interlaced (Adam7) as some
// encoders write them.
inline QByteArray interlacedPng(QSize size, const QColor& color) {
    static constexpr int starts[7][2] = {{0, 0}, {4, 0}, {0, 4}, {2, 0}, {0, 2}, {1, 0}, {0, 1}};
    static constexpr int steps[7][2] = {{8, 8}, {8, 8}, {4, 8}, {4, 4}, {2, 4}, {2, 2}, {1, 2}};
    QByteArray raw;
    for (int pass = 0; pass < 7; ++pass) {
        const int across = (size.width() - starts[pass][0] + steps[pass][0] - 1) / steps[pass][0];
        const int down = (size.height() - starts[pass][1] + steps[pass][1] - 1) / steps[pass][1];
        if (across <= 0 || down <= 0) continue;
        for (int y = 0; y < down; ++y) {
            raw.append('\0');  // no filter
            for (int x = 0; x < across; ++x) raw.append(char(color.red())).append(char(color.green())).append(char(color.blue()));
        }
    }
    return pngSignature() + pngHeaderChunk(size, 8, 2, true) + pngChunk("IDAT", zlibStream(raw)) +
           pngChunk("IEND", {});
}

// A GIF of one colour, its codes written a byte each (a clear code before the
// code table would widen them).
inline QByteArray gifBytes(QSize size, const QColor& color) {
    QByteArray out("GIF89a");
    appendLittle16(out, size.width());
    appendLittle16(out, size.height());
    out.append(char(0x86)).append('\0').append('\0');  // a global table of 128 colours
    for (int i = 0; i < 128; ++i) {
        const QColor c = i == 0 ? color : QColor(Qt::black);
        out.append(char(c.red())).append(char(c.green())).append(char(c.blue()));
    }
    out.append(',');
    appendLittle16(out, 0);
    appendLittle16(out, 0);
    appendLittle16(out, size.width());
    appendLittle16(out, size.height());
    out.append('\0');
    out.append(char(7));  // 8-bit codes: clear 128, end 129
    QByteArray codes;
    const qint64 pixels = qint64(size.width()) * size.height();
    for (qint64 i = 0; i < pixels; ++i) {
        if (i % 100 == 0) codes.append(char(128));
        codes.append('\0');
    }
    codes.append(char(129));
    for (qsizetype at = 0; at < codes.size(); at += 255) {
        const QByteArray block = codes.mid(at, 255);
        out.append(char(block.size())).append(block);
    }
    out.append('\0').append(';');
    return out;
}

// `bytes` as a gzip file (stored deflate blocks: no compression needed).
inline QByteArray gzipped(const QByteArray& bytes) {
    QByteArray out("\x1f\x8b\x08\x00\x00\x00\x00\x00\x00\x03", 10);
    qsizetype at = 0;
    do {
        const QByteArray block = bytes.mid(at, 65535);
        at += block.size();
        out.append(char(at >= bytes.size() ? 1 : 0));
        appendLittle16(out, int(block.size()));
        appendLittle16(out, int(~block.size() & 0xFFFF));
        out += block;
    } while (at < bytes.size());
    appendLittle32(out, crc32Of(bytes));
    appendLittle32(out, quint32(bytes.size()));
    return out;
}

inline QByteArray svgBytes(QSize size, const QColor& color) {
    return QStringLiteral("<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"%1\" height=\"%2\">"
                          "<rect width=\"100%\" height=\"100%\" fill=\"%3\"/></svg>")
        .arg(size.width())
        .arg(size.height())
        .arg(color.name())
        .toUtf8();
}

// A picture of `size` in one colour as the bytes of `format` (a name Qt's
// readers know: what its writers write, and the SVG kinds, GIF and
// interlaced PNG made here); empty for a format made nowhere.
inline QByteArray pictureOf(const QByteArray& format, QSize size, const QColor& color) {
    if (format == "svg") return svgBytes(size, color);
    if (format == "svgz") return gzipped(svgBytes(size, color));
    if (format == "gif") return gifBytes(size, color);
    if (format == "png-interlaced") return interlacedPng(size, color);
    QImage image(size, format == "png16" ? QImage::Format_RGBA64 : QImage::Format_ARGB32);
    image.fill(color);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    const QByteArray writerFormat = format == "png16" ? QByteArray("png")
                                    : format == "jpeg-progressive" ? QByteArray("jpeg")
                                                                   : format;
    QImageWriter writer(&buffer, writerFormat);
    if (format == "jpeg-progressive") writer.setProgressiveScanWrite(true);
    if (!writer.canWrite() || !writer.write(image)) return {};
    return bytes;
}

// A random-access device over bytes that counts what a reader took of them:
// opened unbuffered, so that nothing is read ahead of what is asked.
class CountingDevice : public QIODevice {
public:
    explicit CountingDevice(QByteArray bytes) : bytes_(std::move(bytes)) {
        open(QIODevice::ReadOnly | QIODevice::Unbuffered);
    }
    bool isSequential() const override { return false; }
    qint64 size() const override { return bytes_.size(); }
    // The furthest byte read (its offset plus one), and all bytes read.
    qint64 furthest() const { return furthest_; }
    qint64 taken() const { return taken_; }

protected:
    qint64 readData(char* data, qint64 maxSize) override {
        const qint64 at = pos();
        const qint64 n = std::max<qint64>(0, std::min<qint64>(maxSize, bytes_.size() - at));
        std::copy_n(bytes_.constData() + at, n, data);
        taken_ += n;
        furthest_ = std::max(furthest_, at + n);
        return n;
    }
    qint64 writeData(const char*, qint64) override { return -1; }

private:
    QByteArray bytes_;
    qint64 furthest_ = 0;
    qint64 taken_ = 0;
};

}  // namespace velora::test
