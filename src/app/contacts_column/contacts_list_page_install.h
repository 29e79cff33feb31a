#pragma once

namespace velora {

// Once at start-up: the shell's contacts column becomes the contacts page.
void installContactsListPage();

}  // namespace velora
