/*
 * Makes sample media in memory and files it under an owner in the media store. Pictures are
 * painted pixel by pixel and encoded as JPEG, the video wraps a run of such frames in AVI, and
 * voice clips are synthesised as PCM samples in WAV. Both containers are built from the inside out
 * by the same chunk helpers, because a chunk's size stands before its body. store() picks the
 * generator by name and answers nothing for a name it does not know, while image() returns the
 * bytes without storing them.
 */
#include "devserver/core/seed_media.h"

#include "devserver/core/chat_core.h"
#include "devserver/core/media_store.h"

#include <QBuffer>
#include <QImage>
#include <QtEndian>

#include <cmath>

namespace velora::devserver {

namespace {
struct Picture {
    int width;
    int height;
    QRgb from;
    QRgb to;
};

const Picture kPictures[SeedMedia::kImageCount] = {
    {640, 480, qRgb(255, 183, 77), qRgb(229, 57, 53)},   {480, 640, qRgb(129, 212, 250), qRgb(21, 101, 192)},
    {800, 450, qRgb(165, 214, 167), qRgb(46, 125, 50)},  {500, 500, qRgb(206, 147, 216), qRgb(106, 27, 154)},
    {1024, 576, qRgb(255, 245, 157), qRgb(255, 111, 0)}, {360, 640, qRgb(128, 203, 196), qRgb(0, 77, 64)}};

// Linear blend, cut toward zero: t = 0 gives a, and mix(255, 229, 0.5) gives 242.
int mix(int a, int b, double t) { return static_cast<int>(a + (b - a) * t); }

// A diagonal gradient with a soft light circle, shifted by `phase` (0–1).
QImage drawPicture(const Picture& p, double phase) {
    QImage image(p.width, p.height, QImage::Format_RGB32);
    // The phase moves the circle sideways only, from 30% to 70% of the width. In a 320 by 240
    // picture the centre goes from x = 96 to x = 224, with a radius of 60.
    const double cx = p.width * (0.3 + 0.4 * phase), cy = p.height * 0.4, radius = std::min(p.width, p.height) * 0.25;
    for (int y = 0; y < p.height; ++y) {
        // Format_RGB32 stores each pixel as one 32-bit QRgb, which is what allows this cast;
        // another format would need other access.
        auto* line = reinterpret_cast<QRgb*>(image.scanLine(y));
        for (int x = 0; x < p.width; ++x) {
            // The mean of the horizontal and vertical fractions: 0 in the top left corner and just
            // under 1 in the bottom right.
            const double t = (static_cast<double>(x) / p.width + static_cast<double>(y) / p.height) / 2;
            int r = mix(qRed(p.from), qRed(p.to), t), g = mix(qGreen(p.from), qGreen(p.to), t),
                b = mix(qBlue(p.from), qBlue(p.to), t);
            // Distance in units of the radius. The light falls from 0.6 at the centre to 0 at d =
            // 1, so the circle has no hard edge.
            const double d = std::hypot(x - cx, y - cy) / radius;
            if (d < 1) {
                const double light = (1 - d) * 0.6;
                r = mix(r, 255, light), g = mix(g, 255, light), b = mix(b, 255, light);
            }
            line[x] = qRgb(r, g, b);
        }
    }
    return image;
}

QByteArray jpegOf(const QImage& image) {
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    // The result of save() is not looked at; an encoder that writes nothing leaves the array
    // empty.
    image.save(&buffer, "JPG", 85);
    return bytes;
}

// RIFF numbers are little-endian, so the bytes are ordered explicitly and do not depend on the
// host.
void putU32(QByteArray& out, quint32 v) {
    char b[4];
    qToLittleEndian(v, b);
    out.append(b, 4);
}
void putU16(QByteArray& out, quint16 v) {
    char b[2];
    qToLittleEndian(v, b);
    out.append(b, 2);
}
// The size field counts the body alone, without the header or the padding byte that keeps the next
// chunk on an even offset. A body of 5 bytes is written as 14: 4 for the id, 4 for the size, 5 and
// 1.
QByteArray chunk(const char* id, const QByteArray& body) {
    QByteArray out(id, 4);
    putU32(out, static_cast<quint32>(body.size()));
    out += body;
    if (body.size() % 2) out.append('\0');
    return out;
}
QByteArray list(const char* type, const QByteArray& body) { return chunk("LIST", QByteArray(type, 4) + body); }

// Frames as Motion JPEG in an AVI file: a header list, the frames and their index.
QByteArray aviOf(const QList<QByteArray>& frames, int width, int height, int fps) {
    // The largest frame serves as the suggested buffer size and, times fps, as the peak data rate
    // in the headers.
    quint32 largest = 0;
    for (const auto& f : frames) largest = std::max<quint32>(largest, static_cast<quint32>(f.size()));
    const quint32 count = static_cast<quint32>(frames.size());
    QByteArray avih;
    // The first field is the time per frame in microseconds, 100000 at 10 fps, so fps must not be
    // zero. The order of the values is the layout of the AVI main header.
    for (quint32 v : {quint32(1000000 / fps), largest * fps, 0u, 0x10u /* has index */, count, 0u, 1u, largest,
                      quint32(width), quint32(height), 0u, 0u, 0u, 0u})
        putU32(avih, v);
    QByteArray strh("vidsMJPG", 8);
    // Scale 1 and rate fps together state the frame rate, and the length is counted in frames.
    for (quint32 v : {0u, 0u, 0u, 1u, quint32(fps), 0u, count, largest, 0xFFFFFFFFu, 0u}) putU32(strh, v);
    putU16(strh, 0), putU16(strh, 0), putU16(strh, static_cast<quint16>(width)), putU16(strh, static_cast<quint16>(height));
    QByteArray strf;
    // A bitmap info header follows, and 40 is its own size in bytes.
    for (quint32 v : {40u, quint32(width), quint32(height)}) putU32(strf, v);
    putU16(strf, 1), putU16(strf, 24);
    strf += "MJPG";
    for (quint32 v : {quint32(width * height * 3), 0u, 0u, 0u, 0u}) putU32(strf, v);
    const QByteArray hdrl = list("hdrl", chunk("avih", avih) + list("strl", chunk("strh", strh) + chunk("strf", strf)));
    // The list type is already part of this buffer, so index offsets count from it and the first
    // frame lies at offset 4. That is also why chunk() and not list() wraps it below.
    QByteArray movi("movi", 4), idx1;
    for (const auto& f : frames) {
        putU32(idx1, 0x63643030u);  // "00dc"
        putU32(idx1, 0x10u);        // key frame
        // The offset must be taken before the frame is appended. After a first frame of 1001 bytes
        // the second starts at 4 + 8 + 1001 + 1 = 1014.
        putU32(idx1, static_cast<quint32>(movi.size()));
        putU32(idx1, static_cast<quint32>(f.size()));
        movi += chunk("00dc", f);
    }
    const QByteArray body = QByteArray("AVI ", 4) + hdrl + chunk("LIST", movi) + chunk("idx1", idx1);
    return chunk("RIFF", body);
}

// A mono 16-bit WAV of a few soft notes, `secs` long.
QByteArray wavOf(int secs) {
    constexpr int kRate = 8000;
    constexpr double kNotes[] = {262, 330, 392, 330, 294, 349};
    QByteArray samples;
    const int total = secs * kRate;
    for (int i = 0; i < total; ++i) {
        // Each note lasts half a second, 4000 samples. A clip of 3 seconds plays the six notes
        // once; longer ones start over through the modulo below.
        const int note = i / (kRate / 2);
        const double within = static_cast<double>(i % (kRate / 2)) / (kRate / 2);
        // Half a sine wave per note, zero at both ends, so that one note passes into the next
        // without a click.
        const double envelope = std::sin(M_PI * within);
        const double v = std::sin(2 * M_PI * kNotes[note % 6] * i / kRate) * envelope * 0.3;
        // Peaks stay near 9830, well inside 16 bits. Going through qint16 first keeps the two's
        // complement form of negative samples.
        putU16(samples, static_cast<quint16>(static_cast<qint16>(v * 32767)));
    }
    QByteArray fmt;
    // PCM with one channel; the byte rate is twice the sample rate because each sample takes 2
    // bytes.
    putU16(fmt, 1), putU16(fmt, 1);
    putU32(fmt, kRate), putU32(fmt, kRate * 2);
    putU16(fmt, 2), putU16(fmt, 16);
    return chunk("RIFF", QByteArray("WAVE", 4) + chunk("fmt ", fmt) + chunk("data", samples));
}

QByteArray fileText(const QString& name) {
    if (name.endsWith(QLatin1String(".csv")))
        return QStringLiteral("项目,预算(元),已用(元)\n设计,120000,86000\n开发,450000,312500\n测试,80000,41000\n")
            .toUtf8();
    if (name.endsWith(QLatin1String(".md")))
        return QStringLiteral("# 接口说明\n\n## 登录\n\n`POST /api/auth/login`，参数 phone、password。\n\n"
                              "## 会话列表\n\n分页读取，每页 100 条。\n")
            .toUtf8();
    return QStringLiteral("会议纪要\n\n时间：周五下午三点\n参会：产品、设计、开发、测试\n\n"
                          "1. 新版本按计划周五发布。\n2. 高优先级问题本周内修复。\n3. 下周一开始下一个迭代。\n")
        .toUtf8();
}
}  // namespace

// The index wraps, so 7 gives picture 1, but it must not be negative, since the remainder would be
// negative too.
QByteArray SeedMedia::image(int index) { return jpegOf(drawPicture(kPictures[index % kImageCount], 0.5)); }

const QStringList& SeedMedia::fileNames() {
    static const QStringList names{QStringLiteral("会议纪要.txt"), QStringLiteral("预算表.csv"),
                                   QStringLiteral("接口说明.md")};
    return names;
}

const QStringList& SeedMedia::voiceNames() {
    // The number after the hyphen is the clip's length in seconds, which store() parses, so a new
    // name must keep this form.
    static const QStringList names{QStringLiteral("voice-3"), QStringLiteral("voice-8"), QStringLiteral("voice-15")};
    return names;
}

std::optional<SeedMedia::Stored> SeedMedia::store(ChatCore& core, const QString& owner, const QString& name) {
    MediaRecord record;
    record.owner = owner;
    Stored stored;
    stored.fileName = name;
    const Picture& clip = kPictures[0];
    constexpr int kFps = 10;
    if (name == QLatin1String("video")) {
        QList<QByteArray> frames;
        // Twenty frames at 10 fps make two seconds, with the phase going from 0 to 0.95.
        for (int i = 0; i < 2 * kFps; ++i)
            frames.append(jpegOf(drawPicture({320, 240, clip.from, clip.to}, static_cast<double>(i) / (2 * kFps))));
        record.data = aviOf(frames, 320, 240, kFps);
        record.mimeType = QStringLiteral("video/x-msvideo");
        stored.fileName = QStringLiteral("发布会彩排.avi");
    } else if (name == QLatin1String("cover")) {
        // Same size, colours and phase as the video's first frame, so the cover matches what
        // playback starts with.
        record.data = jpegOf(drawPicture({320, 240, clip.from, clip.to}, 0));
        record.mimeType = QStringLiteral("image/jpeg");
        record.width = 320;
        record.height = 240;
    } else if (voiceNames().contains(name)) {
        stored.durationSecs = name.section(QLatin1Char('-'), 1).toInt();
        record.data = wavOf(stored.durationSecs);
        record.mimeType = QStringLiteral("audio/wav");
    } else if (fileNames().contains(name)) {
        record.data = fileText(name);
        record.mimeType = QStringLiteral("application/octet-stream");
    } else {
        return std::nullopt;
    }
    if (record.data.isEmpty()) return std::nullopt;
    MediaStore media(core);
    if (!media.insert(record)) return std::nullopt;
    // The key is not set in this function, so the address can be asked for only after insert().
    stored.url = media.urlFor(record.key);
    stored.size = record.data.size();
    return stored;
}

}  // namespace velora::devserver
