#pragma once

namespace velora {

// Registers the contacts feature's pages with the main window's router.
void installContactsPages();

}  // namespace velora
