#pragma once

namespace velora {

// Registers the sign-in side of the IM core: whether a sign-out runs, the
// sign-out itself (AuthNotifier::logout) and the user's id and nickname from
// the profile state.
void installImAuthBridge();

}  // namespace velora
