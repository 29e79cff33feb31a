/*
 * Extends a page key with a counter shared by all callers, so keys differ even if the clock steps
 * back.
 */
#include "platform/router/route.h"

#include "platform/clock/clock.h"

namespace velora {

QString perVisitPageKey(const RouteState& state) {
    static quint64 visits = 0;
    return state.pageKey + QLatin1Char('-') + QString::number(Clock::instance().nowMs()) + QLatin1Char('-') +
           QString::number(++visits);
}

}  // namespace velora
