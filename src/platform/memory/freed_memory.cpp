#include "platform/memory/freed_memory.h"

#include "platform/async/next_frame.h"

#ifdef __GLIBC__
#include <malloc.h>
#endif

namespace velora {

void returnFreedMemory() {
#ifdef __GLIBC__
    static bool due = false;
    if (due) return;
    due = true;
    afterNextFrame(nullptr, [] {
        due = false;
        malloc_trim(0);
    });
#endif
}

}  // namespace velora
