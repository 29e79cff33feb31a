#pragma once

namespace velora {

// Hands the freed pages of the allocator's heap back to the system once the
// events queued now have run (a page let go is deleted by then). The
// allocator keeps what is freed inside its heap resident for later use: after
// a large amount is let go at once (the texts of a chat left) the process
// would otherwise stay as large as at its peak. Calls made before it ran
// count as one.
void returnFreedMemory();

}  // namespace velora
