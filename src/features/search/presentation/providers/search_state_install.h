#pragma once

namespace velora {

// Once at start-up: lets the desktop shell's Escape clear the global search.
void installSearchState();

}  // namespace velora
