#pragma once

#include <QString>

#include <functional>
#include <optional>

namespace velora {

// A key combination as the system-wide key grab sees it: a physical key by
// its USB HID usage and the modifiers that must be held.
struct KeyChord {
    enum Modifier : unsigned { Control = 1, Alt = 2, Shift = 4, Super = 8 };

    quint32 usageCode = 0;
    unsigned modifiers = 0;  // Modifier flags

    bool operator==(const KeyChord&) const = default;
};

// Takes and releases system-wide key grabs and reports presses of grabbed
// chords. Tests use a fake; the program uses the X11 one.
class HotKeyGrabber {
public:
    using PressedHandler = std::function<void(const KeyChord&)>;

    virtual ~HotKeyGrabber() = default;
    // Takes the grab; the error text when it could not be taken (another
    // client holds it, an unknown key, no X11 display).
    virtual std::optional<QString> grab(const KeyChord& chord) = 0;
    // Releases a grab taken by grab(); nothing for one not held.
    virtual void release(const KeyChord& chord) = 0;
    virtual void setPressedHandler(PressedHandler handler) = 0;
};

}  // namespace velora
