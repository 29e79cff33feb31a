#include "platform/memory/freed_memory.h"

#include "platform/async/next_frame.h"

#include <QCoreApplication>
#include <QTimer>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <optional>

#ifdef __GLIBC__
#include <malloc.h>
#include <unistd.h>
#endif

namespace velora {

#ifdef __GLIBC__
namespace {

// The watch after a hand-back: first look this long after it, then at
// doubling intervals, this many times (about half a minute in all).
constexpr int kFirstLookMs = 250;
constexpr int kLooks = 7;
// What start-up let go is handed back from this much on.
constexpr qint64 kStartUpWorthBytes = qint64(1) << 20;

struct HandBack {
    qint64 letGo = 0;
    bool due = false;
    quint64 watch = 0;  // the hand-back the watch follows
    qint64 worth = 0;   // what the watch hands back from
    qint64 keptAfter = 0;
    qint64 keptAtLook = 0;
    int looksLeft = 0;
    int intervalMs = 0;
};

HandBack& handBack() {
    static HandBack state;
    return state;
}

std::optional<qint64> residentBytes() {
    std::FILE* statm = std::fopen("/proc/self/statm", "r");
    if (!statm) return std::nullopt;
    long long pages = 0;
    long long resident = 0;
    const bool read = std::fscanf(statm, "%lld %lld", &pages, &resident) == 2;
    std::fclose(statm);
    const long pageBytes = sysconf(_SC_PAGESIZE);
    if (!read || pageBytes <= 0) return std::nullopt;
    return qint64(resident) * pageBytes;
}

// The process's resident bytes beyond what the allocator has in use: the
// freed pages it keeps, beside what never came from it (code, stacks, mapped
// files), which stays about the same.
std::optional<qint64> keptBytes() {
    const std::optional<qint64> resident = residentBytes();
    if (!resident) return std::nullopt;
    const struct mallinfo2 heap = mallinfo2();
    return *resident - qint64(heap.uordblks + heap.hblkhd);
}

void look(quint64 watch);

void scheduleLook() {
    HandBack& state = handBack();
    QCoreApplication* app = QCoreApplication::instance();
    if (!app) return;
    QTimer::singleShot(state.intervalMs, app, [watch = state.watch] { look(watch); });
}

// Hands back now, then watches for what is freed after it, from `worth` on.
void handBackNow(qint64 worth) {
    HandBack& state = handBack();
    state.due = false;
    state.letGo = 0;
    malloc_trim(0);
    ++state.watch;
    const std::optional<qint64> kept = keptBytes();
    if (!kept) return;  // nothing to follow the heap by: no watch
    state.worth = worth;
    state.keptAfter = *kept;
    state.keptAtLook = *kept;
    state.looksLeft = kLooks;
    state.intervalMs = kFirstLookMs;
    scheduleLook();
}

void look(quint64 watch) {
    HandBack& state = handBack();
    if (watch != state.watch) return;  // a later hand-back's watch follows now
    const std::optional<qint64> kept = keptBytes();
    if (!kept) return;
    // Settled: grown by less than a quarter of the worth since the look before.
    const bool worth = *kept - state.keptAfter >= state.worth;
    const bool settled = *kept - state.keptAtLook < state.worth / 4;
    state.keptAtLook = *kept;
    --state.looksLeft;
    // Its own watch follows from kWorthReturningBytes on: start-up's lower
    // mark is for the small heap of then.
    if (worth && (settled || state.looksLeft == 0)) return handBackNow(std::max(state.worth, kWorthReturningBytes));
    if (state.looksLeft == 0) return;
    // While what is worth handing back still grows, looked at again as soon.
    if (!worth) state.intervalMs *= 2;
    scheduleLook();
}

}  // namespace
#endif

void returnFreedMemory(qint64 bytesLetGo) {
#ifdef __GLIBC__
    HandBack& state = handBack();
    state.letGo += qMax<qint64>(bytesLetGo, 0);
    if (state.due || state.letGo < kWorthReturningBytes) return;
    state.due = true;
    afterNextFrame(nullptr, [] { handBackNow(kWorthReturningBytes); });
#else
    Q_UNUSED(bytesLetGo);
#endif
}

void returnStartUpMemory() {
#ifdef __GLIBC__
    afterNextFrame(nullptr, [] { handBackNow(kStartUpWorthBytes); });
#endif
}

void tuneHeap() {
#ifdef __GLIBC__
    // One block mapped on its own, freed: the allocator raises its
    // thresholds to its size. Through a volatile pointer, which the compiler
    // cannot leave out.
    static const bool raised = [] {
        void* volatile block = std::malloc(size_t(kOwnMappingBytes));
        std::free(block);
        return true;
    }();
    Q_UNUSED(raised);
#endif
}

}  // namespace velora
