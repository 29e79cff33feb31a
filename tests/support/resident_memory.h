#pragma once

#include <QFile>
#include <QTimer>
#include <QtGlobal>

#include <algorithm>

#include <malloc.h>
#include <unistd.h>

namespace velora::test {

// The resident memory of this process in bytes; with `trimmed`, once the
// allocator handed back what is free.
inline qint64 residentBytes(bool trimmed = true) {
    if (trimmed) ::malloc_trim(0);
    QFile statm(QStringLiteral("/proc/self/statm"));
    if (!statm.open(QIODevice::ReadOnly)) return -1;
    return statm.readAll().split(' ').value(1).toLongLong() * ::sysconf(_SC_PAGESIZE);
}

// The most resident memory this process held while it lives, looked at each
// 10 ms of the event loop (untrimmed: what the system holds for it, freed
// heap the allocator kept included), so that what a moment's work took and
// gave back counts.
class ResidentPeak {
public:
    ResidentPeak() : most_(residentBytes(false)) {
        timer_.setTimerType(Qt::PreciseTimer);
        QObject::connect(&timer_, &QTimer::timeout, &timer_, [this] { look(); });
        timer_.start(10);
    }
    qint64 most() {
        look();
        return most_;
    }

private:
    void look() { most_ = std::max(most_, residentBytes(false)); }

    QTimer timer_;
    qint64 most_;
};

}  // namespace velora::test
