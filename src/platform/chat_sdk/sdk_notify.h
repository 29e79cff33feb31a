#pragma once

#include <QList>

namespace velora {

// Calls fn for every listener of a snapshot of `listeners` that is still
// registered when its turn comes (a callback may remove others).
template <typename L, typename F>
void sdkNotify(const QList<L*>& listeners, F fn) {
    const QList<L*> snapshot = listeners;
    for (L* l : snapshot)
        if (listeners.contains(l)) fn(l);
}

}  // namespace velora
