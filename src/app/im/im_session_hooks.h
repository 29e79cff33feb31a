#pragma once

namespace velora {

// Registers the IM core's part of sign-in and sign-out with the sign-in
// holder's hooks (AuthSessionHooks::registered()): initIm initialises the SDK
// through the IM listener, retryPendingFileUploads
// marks the uploads an earlier run left behind as failed, and disposeIm
// disposes the IM listener and discards it, so that the next sign-in starts
// with a fresh one. The hooks work in `container` (the main window's) when
// given, else in the root state container of the moment.
class ProviderContainer;
void installImSessionHooks(ProviderContainer* container = nullptr);

}  // namespace velora
