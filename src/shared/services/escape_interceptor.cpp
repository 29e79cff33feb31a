/*
 * Keeps one slot, shared by the whole process, for a callback that may take the Escape key; the
 * number stored beside it ties the slot to one registration.
 */
#include "shared/services/escape_interceptor.h"

#include <QtGlobal>

namespace velora {

namespace {
struct EscapeSlot {
    quint64 id = 0;
    std::function<bool()> interceptor;
};

EscapeSlot& escapeSlot() {
    static EscapeSlot slot;
    return slot;
}
}  // namespace

std::function<void()> EscapeInterceptor::registerInterceptor(std::function<bool()> interceptor) {
    static quint64 nextId = 0;
    // Ids start at 1, so the empty slot's 0 matches no unregister function; after registrations 1
    // and 2, the first function finds 2 and does nothing.
    const quint64 id = ++nextId;
    escapeSlot() = EscapeSlot{id, std::move(interceptor)};
    return [id]() {
        if (escapeSlot().id == id) escapeSlot() = EscapeSlot{};
    };
}

bool EscapeInterceptor::isRegistered() { return static_cast<bool>(escapeSlot().interceptor); }

bool EscapeInterceptor::intercept() {
    // A copy: the interceptor may unregister itself while it runs.
    const std::function<bool()> interceptor = escapeSlot().interceptor;
    return interceptor && interceptor();
}

}  // namespace velora
