#pragma once

#include <QObject>

#include <functional>

namespace velora {

// Runs `fn` once, after the events already queued on the UI thread - for a
// widget just shown that includes its first paint request. This is what the
// design's "after the first frame", "after the next frame" and "in a
// microtask" mean here: a zero-delay queued call, not bound to the clock.
// Nothing runs when `context` is destroyed first; without a context the
// application object is used.
void afterNextFrame(QObject* context, std::function<void()> fn);

// Same mechanism, named for the places that say "in a microtask".
inline void microtask(QObject* context, std::function<void()> fn) { afterNextFrame(context, std::move(fn)); }

}  // namespace velora
