#pragma once

class QWidget;

namespace velora {

// Draws a few sample message rows off screen, in the look a chat page in
// `context`'s window gives its rows (text scale, background), once for each
// look: the fonts, their fallbacks for Chinese text, the glyph caches and the
// styles that the first rows of a chat need are then loaded ahead, not while
// a person waits for the first chat to open.
void prepareMessageRowsAhead(const QWidget* context);

}  // namespace velora
