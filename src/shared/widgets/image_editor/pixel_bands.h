#pragma once

// Helpers of the full-size pixel work: splitting it into bands of rows or
// columns run on the global thread pool, and fresh pictures that keep the
// source's metadata.
#include <QColorSpace>
#include <QImage>
#include <QList>
#include <QThread>
#include <QtConcurrent/QtConcurrentMap>

#include <algorithm>
#include <utility>

namespace velora::pixel_bands {

// The bands [begin, end) that split [0, count): one band for a small
// picture, else a few per thread.
inline QList<std::pair<int, int>> bandsOf(int count, qint64 pixels) {
    const int threads = std::clamp(QThread::idealThreadCount(), 1, 8);
    if (pixels < 300'000 || threads == 1 || count < threads * 4) return {{0, count}};
    const int bands = threads * 2;
    QList<std::pair<int, int>> ranges;
    for (int i = 0; i < bands; ++i) {
        const int begin = int(qint64(count) * i / bands);
        const int end = int(qint64(count) * (i + 1) / bands);
        if (begin < end) ranges.append({begin, end});
    }
    return ranges;
}

// Runs `work(begin, end)` on each band, in parallel when there are several.
template <typename Work>
void runBands(const QList<std::pair<int, int>>& ranges, Work&& work) {
    if (ranges.size() == 1) {
        work(ranges.front().first, ranges.front().second);
        return;
    }
    QtConcurrent::blockingMap(ranges, [&work](const std::pair<int, int>& range) { work(range.first, range.second); });
}

template <typename Work>
void forBands(int count, qint64 pixels, Work&& work) {
    runBands(bandsOf(count, pixels), std::forward<Work>(work));
}

// A row to write from a band worker. The picture is detached (or fresh) on
// the calling thread; the non-const scanLine() would also bump its detach
// count from every worker at once, while the const row is the same memory.
inline uchar* rowToWrite(const QImage& image, int y) { return const_cast<uchar*>(image.constScanLine(y)); }

// An uninitialised picture of `size` in `format` with the metadata of `like`
// (resolution, colour space, text).
inline QImage blankLike(const QImage& like, QSize size, QImage::Format format) {
    QImage image(size, format);
    if (image.isNull()) return image;
    image.setDotsPerMeterX(like.dotsPerMeterX());
    image.setDotsPerMeterY(like.dotsPerMeterY());
    image.setDevicePixelRatio(like.devicePixelRatio());
    image.setOffset(like.offset());
    image.setColorSpace(like.colorSpace());
    for (const QString& key : like.textKeys()) image.setText(key, like.text(key));
    return image;
}

}  // namespace velora::pixel_bands
