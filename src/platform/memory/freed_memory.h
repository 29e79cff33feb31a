#pragma once

#include <QtGlobal>

namespace velora {

// Hands the freed pages of the allocator's heap back to the system once the
// events queued now have run (a page let go is deleted by then), when what
// was let go since it last did comes to kWorthReturningBytes. The allocator
// keeps what is freed inside its heap resident for later use: after a large
// amount is let go at once (the texts of a chat left) the process would
// otherwise stay as large as at its peak. Handing back walks every free
// block of the whole heap, tens of milliseconds in a large process whatever
// comes back: for a few megabytes the pages stay, to be used again.
// `bytesLetGo`: about how much the caller let go. Calls made before it ran
// count as one. A burst that raised the heap's high-water mark for a moment
// and left what it freed below what it kept (a catch-up of hundreds of
// messages) passes kWorthReturningBytes itself.
//
// What is freed after the hand-back, in whatever order (a page or a bubble
// deleted later, a late answer's copy let go), goes back too: for a while
// after each hand-back the heap is looked at, at growing intervals (the
// allocator's count of the bytes in use, a walk of its free lists that
// touches no page, beside the resident size), and once
// the pages it keeps beyond what it kept right after the hand-back come to
// kWorthReturningBytes and stopped growing, they are handed back as well.
// Called on the application's thread.
void returnFreedMemory(qint64 bytesLetGo);

inline constexpr qint64 kWorthReturningBytes = qint64(32) << 20;

// Start-up is over: what it let go goes back to the system once the events
// queued now have run, and what is freed after it once that settled, from a
// megabyte on (the heap is small then: the walk costs well under a
// millisecond), so that the idle client holds no more than it uses.
void returnStartUpMemory();

// Raises the allocator's thresholds for the process (called once, early),
// leaving them free to rise further. By default a block of 128 KiB or more
// is mapped on its own (fresh pages, faulted in one by one, handed back as it
// is freed) and the heap's top hands back what is freed there beyond 128 KiB;
// freeing a block that was mapped on its own raises both, to its size and
// twice that (up to 32 MiB), so that later blocks of that size come from the
// heap and reuse its pages: a download's body, a picture editor's buffers, a
// large picture's decoding, each after the first. Here they start at
// kOwnMappingBytes and twice that, so that the first blocks of a megabyte or
// so reuse pages too: a large text's copies as its chat opens, several in one
// step. (Thresholds fixed by mallopt would rise no further, and every larger
// block would be mapped afresh each time.) A block beyond 32 MiB (a
// 12-megapixel photo's pixels) is always mapped on its own; what the heap
// keeps goes back through returnFreedMemory and returnStartUpMemory.
void tuneHeap();

inline constexpr qint64 kOwnMappingBytes = qint64(4) << 20;

}  // namespace velora
