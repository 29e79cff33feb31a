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
void returnFreedMemory(qint64 bytesLetGo);

inline constexpr qint64 kWorthReturningBytes = qint64(32) << 20;

// Fixes the allocator's thresholds for the process (called once, early; by
// default the allocator moves them as blocks come and go, so that whether a
// block of a few megabytes costs fresh pages depends on what came before):
// a block of kOwnMappingBytes or more is mapped on its own and goes back to
// the system as soon as it is freed (a download's body; a picture editor's
// buffers, 12 MB for a 2000 × 1500 output, which would otherwise stay in the
// heap once the editor is gone); a smaller one comes from the heap, and what
// is freed at the heap's top stays there up to kKeptTopBytes for the next
// block, rather than going back at every free and coming back as fresh pages
// that fault in one by one (a large text's copies are about a megabyte each,
// several in one step as its chat opens; a zoomed canvas's buffers, every
// repaint). What is let go in bulk goes back through returnFreedMemory.
void tuneHeap();

inline constexpr int kOwnMappingBytes = 4 << 20;
inline constexpr int kKeptTopBytes = 8 << 20;

}  // namespace velora
