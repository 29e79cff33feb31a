#include "platform/memory/freed_memory.h"

#include "platform/async/next_frame.h"

#ifdef __GLIBC__
#include <malloc.h>
#endif

namespace velora {

void returnFreedMemory(qint64 bytesLetGo) {
#ifdef __GLIBC__
    static qint64 letGo = 0;
    static bool due = false;
    letGo += qMax<qint64>(bytesLetGo, 0);
    if (due || letGo < kWorthReturningBytes) return;
    due = true;
    afterNextFrame(nullptr, [] {
        due = false;
        letGo = 0;
        malloc_trim(0);
    });
#else
    Q_UNUSED(bytesLetGo);
#endif
}

void tuneHeap() {
#ifdef __GLIBC__
    static const bool tuned =
        mallopt(M_MMAP_THRESHOLD, kOwnMappingBytes) == 1 && mallopt(M_TRIM_THRESHOLD, kKeptTopBytes) == 1;
    Q_UNUSED(tuned);
#endif
}

}  // namespace velora
