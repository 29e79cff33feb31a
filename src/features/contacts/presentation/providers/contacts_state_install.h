#pragma once

namespace velora {

class ProviderContainer;

// Registers the contact list and the friend requests where the layers around
// them look for them: as the IM core's state holders, as the post-sign-in
// contacts load, and as the desktop shell's contacts-tab badge. Call once at
// start-up, before the sign-in holder is first read. Without a container
// the registrations use the root state container of the moment they run.
void installContactsState(ProviderContainer* mainContainer = nullptr);

}  // namespace velora
