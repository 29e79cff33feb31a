#pragma once

#include <QColor>
#include <QPixmap>

namespace velora {

// The small pictures of the account pages, drawn in code at any size.
enum class AuthIcon {
    backArrow,
    person,
    lock,
    eyeOpen,
    eyeClosed,
    clear,       // a filled grey circle with a white cross
    tickBoxOn,   // a filled square with a white tick
    tickBoxOff,  // an empty square
    greenTick,   // a bare tick
    logo,        // the application logo
};

// `icon` drawn `size` logical pixels square for the device pixel ratio `dpr`.
// `color` tints the glyph (ignored by the logo).
QPixmap authIcon(AuthIcon icon, int size, qreal dpr, const QColor& color);

}  // namespace velora
