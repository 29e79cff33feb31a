#pragma once

#include <QFile>
#include <QtGlobal>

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

}  // namespace velora::test
