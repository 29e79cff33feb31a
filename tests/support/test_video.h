/*
 * Builds a complete AVI file in memory, so tests need no media file on disk. The pictures are
 * encoded first, then written with the optional tone into the stream data while the index is
 * filled beside it. The headers come after that, because they carry the size of the largest chunk.
 * At the end the parts are joined in file order: headers, stream data, index.
 */
#pragma once

// A short video the platform's player plays: Motion JPEG in an AVI file, with
// a PCM sound track when asked for.
#include <QBuffer>
#include <QByteArray>
#include <QColor>
#include <QImage>
#include <QList>
#include <QSize>
#include <QtEndian>

#include <cmath>

namespace velora::test {

namespace avi_detail {

// RIFF numbers are little-endian, whatever the byte order of the machine.
inline void u32(QByteArray& out, quint32 value) {
    char bytes[4];
    qToLittleEndian(value, bytes);
    out.append(bytes, 4);
}
inline void u16(QByteArray& out, quint16 value) {
    char bytes[2];
    qToLittleEndian(value, bytes);
    out.append(bytes, 2);
}
// A chunk: its code, its length, its data padded to an even length.
inline QByteArray chunk(const char* code, const QByteArray& data) {
    QByteArray out(code, 4);
    // The length leaves out the padding: 5 bytes of data give a chunk of 4 + 4 + 5 + 1 = 14 bytes
    // whose length field says 5.
    u32(out, quint32(data.size()));
    out.append(data);
    if (data.size() % 2) out.append('\0');
    return out;
}
inline QByteArray list(const char* kind, const QByteArray& body) { return chunk("LIST", QByteArray(kind, 4) + body); }

}  // namespace avi_detail

// `seconds` of `size` frames at 10 per second, each a colour of its own; with
// `sound`, a tone of 8 kHz mono 16-bit samples beside them.
inline QByteArray aviVideoBytes(int seconds, QSize size, bool sound) {
    using namespace avi_detail;
    constexpr int kFps = 10;
    constexpr int kRate = 8000;
    constexpr int kSamplesPerFrame = kRate / kFps;
    const int frames = seconds * kFps;

    QList<QByteArray> pictures;
    for (int i = 0; i < frames; ++i) {
        QImage image(size, QImage::Format_RGB32);
        // The hue moves 36 degrees a frame, so neighbouring frames differ clearly and the colours
        // repeat after 10 frames, or one second.
        image.fill(QColor::fromHsv((i * 36) % 360, 200, 220));
        QByteArray bytes;
        QBuffer buffer(&bytes);
        buffer.open(QIODevice::WriteOnly);
        image.save(&buffer, "JPG");
        pictures.append(bytes);
    }
    QByteArray tone;
    // One frame's worth of sound, 800 samples or 1600 bytes, reused for each frame. At 440 Hz it
    // holds 440 * 800 / 8000 = 44 whole periods, so the copies join without a jump.
    for (int s = 0; s < kSamplesPerFrame; ++s) u16(tone, quint16(qint16(8000 * std::sin(s * 2 * M_PI * 440 / kRate))));

    // The stream data and its index (offsets from the "movi" code).
    QByteArray movi("movi", 4);
    QByteArray index;
    quint32 largest = 0;
    const auto add = [&](const char* code, const QByteArray& data) {
        index.append(code, 4);
        u32(index, 0x10);
        // The offset is taken before the chunk is appended. The first entry gets 4, just past the
        // "movi" code; after a picture of 5 bytes the next one gets 4 + 14 = 18.
        u32(index, quint32(movi.size()));
        u32(index, quint32(data.size()));
        movi.append(chunk(code, data));
        largest = std::max(largest, quint32(data.size()));
    };
    for (const QByteArray& picture : std::as_const(pictures)) {
        add("00dc", picture);
        // Sound follows its picture frame by frame, so a player reading straight through gets both
        // in step.
        if (sound) add("01wb", tone);
    }

    QByteArray avih;
    // Microseconds per frame: 100,000 at 10 frames a second.
    u32(avih, 1'000'000 / kFps);
    u32(avih, 0);
    u32(avih, 0);
    u32(avih, 0x10);  // has an index
    u32(avih, quint32(frames));
    u32(avih, 0);
    u32(avih, sound ? 2 : 1);
    u32(avih, largest);
    u32(avih, quint32(size.width()));
    u32(avih, quint32(size.height()));
    for (int i = 0; i < 4; ++i) u32(avih, 0);

    // A stream's speed is rate / scale, in frames or samples per second: 10 / 1 for the pictures,
    // 16000 / 2 = 8000 for the sound. `length` counts in those same units.
    const auto streamHeader = [&](const char* type, const char* handler, quint32 scale, quint32 rate,
                                  quint32 length, quint32 sampleSize) {
        QByteArray strh(type, 4);
        strh.append(handler, 4);
        u32(strh, 0);
        u16(strh, 0);
        u16(strh, 0);
        u32(strh, 0);
        u32(strh, scale);
        u32(strh, rate);
        u32(strh, 0);
        u32(strh, length);
        u32(strh, largest);
        u32(strh, 0xFFFFFFFF);
        u32(strh, sampleSize);
        for (int v : {0, 0, size.width(), size.height()}) u16(strh, quint16(v));
        return chunk("strh", strh);
    };
    QByteArray bitmap;
    u32(bitmap, 40);
    u32(bitmap, quint32(size.width()));
    u32(bitmap, quint32(size.height()));
    u16(bitmap, 1);
    u16(bitmap, 24);
    bitmap.append("MJPG", 4);
    u32(bitmap, quint32(size.width() * size.height() * 3));
    for (int i = 0; i < 4; ++i) u32(bitmap, 0);
    QByteArray header = chunk("avih", avih) +
                        list("strl", streamHeader("vids", "MJPG", 1, kFps, quint32(frames), 0) + chunk("strf", bitmap));
    if (sound) {
        QByteArray wave;
        // PCM, then one channel; the later fields follow from 16-bit mono: 2 bytes a sample, 16000
        // bytes a second.
        u16(wave, 1);
        u16(wave, 1);
        u32(wave, kRate);
        u32(wave, kRate * 2);
        u16(wave, 2);
        u16(wave, 16);
        u16(wave, 0);
        header += list("strl", streamHeader("auds", "\0\0\0\0", 2, kRate * 2,
                                             quint32(frames * kSamplesPerFrame), 2) +
                                   chunk("strf", wave));
    }
    // `movi` already begins with its own code, so it goes through chunk(); list() would write a
    // kind a second time and shift the index offsets.
    const QByteArray body = QByteArray("AVI ", 4) + list("hdrl", header) + chunk("LIST", movi) + chunk("idx1", index);
    return chunk("RIFF", body);
}

}  // namespace velora::test
