#pragma once

// What the message list and chat page benchmarks share: the process's
// resident memory, percentiles of step times, media put where the media
// cache keeps a message's file, and a scroll tour over a positioned list.
#include "core/storage/owner_files.h"
#include "shared/media/media_storage_service.h"
#include "shared/utils/temp_dir.h"
#include "shared/widgets/positioned_list/positioned_list.h"
#include "media_cache_names.h"
#include "step_times.h"
#include "test_util.h"

#include <QAbstractItemModel>
#include <QColor>
#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QImage>
#include <QPainter>
#include <QScrollBar>
#include <QTemporaryDir>
#include <QThreadPool>

#include <algorithm>
#include <functional>
#include <limits>
#include <optional>
#include <vector>

namespace velora::bench {

// Before the application object: the offscreen platform unless another is
// chosen, and the SDK's local store, the settings, the media cache and the
// temporary files of this run below `home`.
inline void useRunFolders(const QTemporaryDir& home) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    for (const char* name : {"XDG_DATA_HOME", "XDG_CONFIG_HOME", "XDG_CACHE_HOME", "TMPDIR"}) {
        qputenv(name, (home.path() + QLatin1Char('/') + QLatin1String(name)).toLocal8Bit());
        QDir().mkpath(qEnvironmentVariable(name));
    }
}

inline double residentMb() {
    QFile status(QStringLiteral("/proc/self/statm"));
    if (!status.open(QIODevice::ReadOnly)) return 0;
    const QList<QByteArray> fields = status.readAll().split(' ');
    return fields.size() > 1 ? fields[1].toDouble() * 4096.0 / (1024 * 1024) : 0;
}

// The resident memory once what the last steps started is over: the
// pictures the pool still decodes, the events they and the steps posted, the
// deferred deletions. Read before that, it counts buffers on their way.
inline double settledResidentMb() {
    QThreadPool::globalInstance()->waitForDone(10000);
    for (int i = 0; i < 50; ++i) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
    return residentMb();
}

// Runs the event loop until `done` or `limitMs`; whether `done` came. The
// tests' wait: between checks the thread sleeps until an event comes, so the
// wait spins no core and adds no steps of its own to what is measured.
template <typename Done>
bool until(Done done, qint64 limitMs = 30000) {
    return test::waitUntil(done, int(std::min<qint64>(limitMs, std::numeric_limits<int>::max())));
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
inline void cacheMedia(const QString& category, const QString& id, const QString& address, qint64 timestamp,
                       const QString& extension, const QImage& picture) {
    const std::optional<QString> root = MediaStorageService::getStorageDir();
    if (!root) return;
    const QString dir = *root + QLatin1Char('/') + category + QLatin1Char('/') +
                        MediaStorageService::timestampToDate(timestamp);
    QDir().mkpath(dir);
    // Named as the cache names a message's own media: by its id and its address.
    picture.save(dir + QLatin1Char('/') + test::addressedCacheName(id, address) + QLatin1Char('.') + extension, "JPG");
}

// A bounded tour of the whole list: jumps to `regions` rows spread evenly
// from the first row to the last and at each takes `steps` steps of `step`
// px, towards the older rows unless too close to the oldest end, then back
// towards the newer ones. The places are rows, not scroll positions: the
// scroll range changes as measured heights replace estimates, and a tour
// taken again must cover the same rows. Each step is timed: the scroll, a
// synchronous paint of the viewport and `afterStep`. The jumps are timed
// apart, into `jumps` when given. Answers the step times in ms; `mostLive`
// keeps the most live row widgets seen. Its cost does not grow with the
// number of rows.
inline std::vector<double> regionTour(PositionedList& list, int regions, int steps, int step, int& mostLive,
                                      const std::function<void()>& afterStep = {},
                                      std::vector<double>* jumps = nullptr, StepTrace* trace = nullptr) {
    std::vector<double> times;
    times.reserve(size_t(regions) * size_t(steps));
    QScrollBar* bar = list.verticalScrollBar();
    QElapsedTimer t;
    const auto mark = [trace](const char* part) {
        if (trace) trace->mark(part);
    };
    const auto frame = [&](const std::function<void()>& move) {
        t.start();
        move();
        mark("scroll");
        list.viewport()->repaint();
        mark("paint");
        if (afterStep) afterStep();
        mark("events");
        const double ms = double(t.nsecsElapsed()) / 1e6;
        if (trace) trace->stop();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        mostLive = std::max(mostLive, list.liveRowCount());
        return ms;
    };
    const qint64 lastRow = list.model() ? std::max(0, list.model()->rowCount() - 1) : 0;
    for (int r = 0; r < regions; ++r) {
        const int row = int(lastRow * r / std::max(1, regions - 1));
        const double jump = frame([&] { list.jumpTo(row); });
        if (jumps) jumps->push_back(jump);
        const int direction = bar->value() - bar->minimum() >= steps * step ? -1 : 1;
        for (int s = 0; s < steps; ++s) {
            const int value = bar->value() + direction * step;
            if (trace) trace->begin();
            const double ms = frame([&] { bar->setValue(value); });
            if (trace)
                trace->end(ms, QStringLiteral("step %1 of place %2 (from row %3, scrolled to %4)")
                                   .arg(s + 1)
                                   .arg(r + 1)
                                   .arg(row)
                                   .arg(value));
            times.push_back(ms);
        }
    }
    return times;
}

// A person's read of the whole list: from where the list stands to the far
// end and back, a viewport's height at a time, so that every row is built and
// shown once each way. `atFarEnd` runs at the far end. Answers the number of
// steps taken.
inline int pageTour(PositionedList& list, const std::function<void()>& frame, const std::function<void()>& atFarEnd) {
    QScrollBar* bar = list.verticalScrollBar();
    const int page = std::max(1, list.viewport()->height());
    const bool towardsMinimum = bar->value() - bar->minimum() > bar->maximum() - bar->value();
    int steps = 0;
    const auto walk = [&](bool down) {
        // The range moves while measured heights replace estimates: walk until
        // a step no longer moves the bar.
        for (int guard = 0; guard < 1'000'000; ++guard) {
            const int before = bar->value();
            bar->setValue(down ? before - page : before + page);
            list.viewport()->repaint();
            if (frame) frame();
            QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
            ++steps;
            if (bar->value() == before) break;
        }
    };
    walk(towardsMinimum);
    if (atFarEnd) atFarEnd();
    walk(!towardsMinimum);
    return steps;
}

}  // namespace velora::bench
