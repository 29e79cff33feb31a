#pragma once

// Pictures a peer sends that weigh little on the wire and much to whatever
// decodes them: a progressive JPEG in four colour components of about 40
// megapixels, and a gzip-compressed SVG whose comment inflates to hundreds of
// megabytes. Each is made once per process.
#include <QByteArray>
#include <QString>
#include <QtGlobal>

#include <turbojpeg.h>
#include <zlib.h>

#include <memory>
#include <vector>

namespace velora::test {

// The side of the progressive CMYK picture: 6300 × 6300 is just within the
// pixels a picture may have (40 million).
inline constexpr int kCmykSide = 6300;

// A progressive JPEG of kCmykSide × kCmykSide in CMYK (stored as YCCK, each
// component at full resolution) of one colour: some hundreds of kilobytes,
// while a decoder of a progressive picture keeps every component's
// coefficients, 2 bytes a pixel each (about 320 MB here), whatever size it
// is asked for. Empty when the encoder failed.
inline const QByteArray& progressiveCmykJpeg() {
    static const QByteArray bytes = [] {
        constexpr qsizetype kPixels = qsizetype(kCmykSide) * kCmykSide;
        std::vector<unsigned char> cmyk(size_t(kPixels) * 4);
        for (qsizetype i = 0; i < kPixels; ++i) {
            cmyk[size_t(i) * 4 + 0] = 30;
            cmyk[size_t(i) * 4 + 1] = 160;
            cmyk[size_t(i) * 4 + 2] = 200;
            cmyk[size_t(i) * 4 + 3] = 20;
        }
        std::unique_ptr<void, int (*)(tjhandle)> encoder(tjInitCompress(), tjDestroy);
        unsigned char* jpeg = nullptr;
        unsigned long size = 0;
        const bool made = encoder && tjCompress2(encoder.get(), cmyk.data(), kCmykSide, 0, kCmykSide, TJPF_CMYK, &jpeg,
                                                 &size, TJSAMP_444, 90, TJFLAG_PROGRESSIVE) == 0;
        QByteArray out = made ? QByteArray(reinterpret_cast<const char*>(jpeg), qsizetype(size)) : QByteArray();
        tjFree(jpeg);
        return out;
    }();
    return bytes;
}

// What the compressed SVG's comment inflates to.
inline constexpr qint64 kSvgzInflated = 256LL * 1024 * 1024;

// A gzip-compressed SVG of 64 × 64, one rectangle of one colour, whose
// comment holds kSvgzInflated spaces: a few hundred kilobytes on the wire, a
// quarter of a gigabyte to whatever inflates it. Compressed piece by piece,
// so that making it holds no more than a megabyte. Empty when zlib failed.
inline const QByteArray& svgzBomb() {
    static const QByteArray bytes = [] {
        const QByteArray head = "<?xml version=\"1.0\"?>\n<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"64\" "
                                "height=\"64\" viewBox=\"0 0 64 64\"><!--";
        const QByteArray tail = "--><rect width=\"64\" height=\"64\" fill=\"#c03020\"/></svg>\n";
        z_stream stream{};
        // 16 + the window's bits: a gzip wrapper.
        if (deflateInit2(&stream, Z_BEST_COMPRESSION, Z_DEFLATED, 16 + 15, 9, Z_DEFAULT_STRATEGY) != Z_OK)
            return QByteArray();
        QByteArray out;
        QByteArray chunk(256 * 1024, '\0');
        bool failed = false;
        const auto feed = [&](const QByteArray& in, int flush) {
            stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(in.constData()));
            stream.avail_in = uInt(in.size());
            do {
                stream.next_out = reinterpret_cast<Bytef*>(chunk.data());
                stream.avail_out = uInt(chunk.size());
                if (deflate(&stream, flush) == Z_STREAM_ERROR) failed = true;
                out.append(chunk.constData(), chunk.size() - qsizetype(stream.avail_out));
            } while (!failed && stream.avail_out == 0);
        };
        feed(head, Z_NO_FLUSH);
        const QByteArray spaces(1024 * 1024, ' ');
        for (qint64 fed = 0; fed < kSvgzInflated && !failed; fed += spaces.size()) feed(spaces, Z_NO_FLUSH);
        feed(tail, Z_FINISH);
        deflateEnd(&stream);
        return failed ? QByteArray() : out;
    }();
    return bytes;
}

}  // namespace velora::test
