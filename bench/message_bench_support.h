#pragma once

// What the message list and chat page benchmarks share: the process's
// resident memory, percentiles of step times, media put where the media
// cache keeps a message's file, and a scroll pass over a positioned list.
#include "shared/media/media_storage_service.h"
#include "shared/widgets/positioned_list/positioned_list.h"

#include <QColor>
#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QImage>
#include <QPainter>
#include <QScrollBar>

#include <algorithm>
#include <functional>
#include <optional>
#include <vector>

namespace velora::bench {

inline double residentMb() {
    QFile status(QStringLiteral("/proc/self/statm"));
    if (!status.open(QIODevice::ReadOnly)) return 0;
    const QList<QByteArray> fields = status.readAll().split(' ');
    return fields.size() > 1 ? fields[1].toDouble() * 4096.0 / (1024 * 1024) : 0;
}

inline double percentile(std::vector<double> v, double p) {
    if (v.empty()) return 0;
    std::sort(v.begin(), v.end());
    return v[std::min(v.size() - 1, size_t(p * double(v.size() - 1) + 0.5))];
}

// A 320 × 240 picture for image and video messages.
inline QImage samplePicture() {
    QImage picture(320, 240, QImage::Format_RGB32);
    picture.fill(QColor(0x88, 0xAA, 0xCC));
    QPainter p(&picture);
    p.fillRect(40, 40, 120, 80, QColor(0xEE, 0x66, 0x33));
    return picture;
}

// Puts a picture where the media cache keeps the file of this message.
inline void cacheMedia(const QString& category, const QString& id, qint64 timestamp, const QString& extension,
                       const QImage& picture) {
    const std::optional<QString> root = MediaStorageService::getStorageDir();
    if (!root) return;
    const QString dir = *root + QLatin1Char('/') + category + QLatin1Char('/') +
                        MediaStorageService::timestampToDate(timestamp);
    QDir().mkpath(dir);
    picture.save(dir + QLatin1Char('/') + id + QLatin1Char('.') + extension, "JPG");
}

// One pass towards the oldest row (`up`) or back to the newest in `step`-px
// steps; each step a scroll and a synchronous paint of the viewport, then
// `afterStep` inside the timing. Answers the step times in ms; `mostLive`
// keeps the most live row widgets seen.
inline std::vector<double> scrollPass(PositionedList& list, bool up, int step, int& mostLive,
                                      const std::function<void()>& afterStep = {}) {
    std::vector<double> steps;
    QScrollBar* bar = list.verticalScrollBar();
    QElapsedTimer t;
    for (;;) {
        const int before = bar->value();
        t.start();
        bar->setValue(up ? before - step : before + step);
        list.viewport()->repaint();
        if (afterStep) afterStep();
        steps.push_back(double(t.nsecsElapsed()) / 1e6);
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        mostLive = std::max(mostLive, list.liveRowCount());
        if (bar->value() == before) break;
    }
    return steps;
}

}  // namespace velora::bench
