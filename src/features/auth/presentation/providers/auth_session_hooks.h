#pragma once

#include <QCoroTask>

#include <functional>

namespace velora {

// The parts of sign-in and sign-out owned by subsystems built later (the IM
// listener, the contacts list, the floating notice view, the chat page). Each is optional:
// an unset hook is skipped (the IM start falls back to initialising the chat
// SDK directly).
struct AuthSessionHooks {
    std::function<QCoro::Task<bool>()> initIm;
    std::function<QCoro::Task<>()> loadContacts;
    std::function<void()> retryPendingFileUploads;
    std::function<void()> closeFloatingNotice;
    std::function<QCoro::Task<>()> disposeIm;
    // Writes the drafts of the chats shown to the service; a sign-out (and so
    // a quit) runs it first, while the session still stands.
    std::function<QCoro::Task<>()> writeOpenDrafts;

    // The hooks the owning subsystems registered at start-up; the main
    // window's sign-in holder is created with a copy of them. Each owner sets
    // only its own members.
    static AuthSessionHooks& registered() {
        static AuthSessionHooks hooks;
        return hooks;
    }
};

}  // namespace velora
