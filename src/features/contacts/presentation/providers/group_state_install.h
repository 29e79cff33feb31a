#pragma once

namespace velora {

class ProviderContainer;

// Registers the joined-group list, the group details and the member lists as
// the state holders the IM core feeds, on `container` (the main window's) or,
// without one, on the root container of the moment a call arrives. Call once
// at start-up.
void installGroupsState(ProviderContainer* container = nullptr);

}  // namespace velora
