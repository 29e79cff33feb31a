/*
 * Finds the physical key behind a Qt key event and translates between evdev codes and HID usages.
 * Both lookup directions are hashes built on first use from the one table kPairs, so a new pair
 * takes effect in both. keyOf goes by the native scan code and turns to the Qt key only when that
 * code is 0. Either way it yields a full usage, the form by which HotKeyDisplay looks up labels
 * and modifiers. heldModifiers reads only the event's modifier flags and does not use the table.
 */
#include "features/settings/presentation/utils/physical_keys.h"

#include <QHash>
#include <QKeyEvent>

namespace velora::physical_keys {

namespace {
constexpr quint32 kPage = HidUsage::kKeyboardPage;
// Must equal the constant of the same name in hotkey_display.cpp, or an Fn key found here would
// get neither label nor modifier there.
constexpr quint32 kFnUsage = 0x00FF0003;

// One key in both numberings. For keyboard-page keys usageId lacks the page, so it has to pass
// through fullUsage before it is compared with a PhysicalKey's code.
struct Pair {
    quint32 evdev;
    quint32 usageId;  // in the keyboard page, or the full usage for Fn
};

// Linux input-event codes against HID usage ids, for the keys the label
// table knows and the modifiers.
constexpr Pair kPairs[] = {
    // Letters.
    {30, 0x04}, {48, 0x05}, {46, 0x06}, {32, 0x07}, {18, 0x08}, {33, 0x09}, {34, 0x0A}, {35, 0x0B}, {23, 0x0C},
    {36, 0x0D}, {37, 0x0E}, {38, 0x0F}, {50, 0x10}, {49, 0x11}, {24, 0x12}, {25, 0x13}, {16, 0x14}, {19, 0x15},
    {31, 0x16}, {20, 0x17}, {22, 0x18}, {47, 0x19}, {17, 0x1A}, {45, 0x1B}, {21, 0x1C}, {44, 0x1D},
    // Digits 1 to 9, 0.
    {2, 0x1E}, {3, 0x1F}, {4, 0x20}, {5, 0x21}, {6, 0x22}, {7, 0x23}, {8, 0x24}, {9, 0x25}, {10, 0x26}, {11, 0x27},
    // Enter, Escape, Backspace, Tab, Space.
    {28, 0x28}, {1, 0x29}, {14, 0x2A}, {15, 0x2B}, {57, 0x2C},
    // - = [ ] \ ; ' ` , . /
    {12, 0x2D}, {13, 0x2E}, {26, 0x2F}, {27, 0x30}, {43, 0x31}, {39, 0x33}, {40, 0x34}, {41, 0x35}, {51, 0x36},
    {52, 0x37}, {53, 0x38},
    // Caps Lock, F1 to F12.
    {58, 0x39}, {59, 0x3A}, {60, 0x3B}, {61, 0x3C}, {62, 0x3D}, {63, 0x3E}, {64, 0x3F}, {65, 0x40}, {66, 0x41},
    {67, 0x42}, {68, 0x43}, {87, 0x44}, {88, 0x45},
    // Home, Page Up, Delete, End, Page Down, Right, Left, Down, Up.
    {102, 0x4A}, {104, 0x4B}, {111, 0x4C}, {107, 0x4D}, {109, 0x4E}, {106, 0x4F}, {105, 0x50}, {108, 0x51},
    {103, 0x52},
    // Left and right Control, Shift, Alt, Super.
    {29, 0xE0}, {42, 0xE1}, {56, 0xE2}, {125, 0xE3}, {97, 0xE4}, {54, 0xE5}, {100, 0xE6}, {126, 0xE7},
    // Fn.
    {464, kFnUsage},
};

// Adds the page to a bare id, so 0x04 becomes kPage | 0x04; Fn already carries its page and is
// returned as it is.
quint32 fullUsage(quint32 usageId) { return usageId == kFnUsage ? kFnUsage : (kPage | usageId); }

const QHash<quint32, quint32>& byEvdev() {
    static const QHash<quint32, quint32> table = [] {
        QHash<quint32, quint32> t;
        // insert overwrites, so an evdev code listed twice in kPairs would silently keep only its
        // last usage.
        for (const Pair& p : kPairs) t.insert(p.evdev, fullUsage(p.usageId));
        return t;
    }();
    return table;
}

const QHash<quint32, quint32>& byUsage() {
    static const QHash<quint32, quint32> table = [] {
        QHash<quint32, quint32> t;
        // The reverse lookup needs each usage to occur once in kPairs; two codes for one usage
        // would leave only the later one reachable.
        for (const Pair& p : kPairs) t.insert(fullUsage(p.usageId), p.evdev);
        return t;
    }();
    return table;
}

// Where no scan code is given: the usage of a Qt key (letters, digits,
// function keys and the named keys; shifted symbols are not keys).
std::optional<quint32> usageForQtKey(int key) {
    // Relies on Qt numbering the letters without gaps: Key_C is Key_A + 2 and gives 'C'.
    if (key >= Qt::Key_A && key <= Qt::Key_Z) return HidUsage::letter(char('A' + (key - Qt::Key_A)));
    if (key >= Qt::Key_1 && key <= Qt::Key_9) return kPage | quint32(0x1E + (key - Qt::Key_1));
    // Qt places 0 before 1 but HID places it after 9, so it cannot join the range above.
    if (key == Qt::Key_0) return kPage | 0x27u;
    // F5 gives 0x3A + 4 = 0x3E.
    if (key >= Qt::Key_F1 && key <= Qt::Key_F12) return kPage | quint32(0x3A + (key - Qt::Key_F1));
    switch (key) {
    case Qt::Key_Return:
    // Key_Enter is the keypad's key; on this path it counts as the main Enter.
    case Qt::Key_Enter: return kPage | 0x28u;
    case Qt::Key_Escape: return kPage | 0x29u;
    case Qt::Key_Backspace: return kPage | 0x2Au;
    case Qt::Key_Tab:
    // Qt reports Shift+Tab as Backtab, though the same physical key is pressed.
    case Qt::Key_Backtab: return kPage | 0x2Bu;
    case Qt::Key_Space: return kPage | 0x2Cu;
    case Qt::Key_Minus: return kPage | 0x2Du;
    case Qt::Key_Equal: return kPage | 0x2Eu;
    case Qt::Key_BracketLeft: return kPage | 0x2Fu;
    case Qt::Key_BracketRight: return kPage | 0x30u;
    case Qt::Key_Backslash: return kPage | 0x31u;
    case Qt::Key_Semicolon: return kPage | 0x33u;
    case Qt::Key_Apostrophe: return kPage | 0x34u;
    case Qt::Key_QuoteLeft: return kPage | 0x35u;
    case Qt::Key_Comma: return kPage | 0x36u;
    case Qt::Key_Period: return kPage | 0x37u;
    case Qt::Key_Slash: return kPage | 0x38u;
    case Qt::Key_CapsLock: return kPage | 0x39u;
    case Qt::Key_Home: return kPage | 0x4Au;
    case Qt::Key_PageUp: return kPage | 0x4Bu;
    case Qt::Key_Delete: return kPage | 0x4Cu;
    case Qt::Key_End: return kPage | 0x4Du;
    case Qt::Key_PageDown: return kPage | 0x4Eu;
    case Qt::Key_Right: return kPage | 0x4Fu;
    case Qt::Key_Left: return kPage | 0x50u;
    case Qt::Key_Down: return kPage | 0x51u;
    case Qt::Key_Up: return kPage | 0x52u;
    // These Qt keys do not tell left from right, so the left usage is used. Only Super has a
    // separate right-hand key below.
    case Qt::Key_Control: return kPage | 0xE0u;
    case Qt::Key_Shift: return kPage | 0xE1u;
    case Qt::Key_Alt: return kPage | 0xE2u;
    case Qt::Key_Meta:
    case Qt::Key_Super_L: return kPage | 0xE3u;
    case Qt::Key_Super_R: return kPage | 0xE7u;
    default: return std::nullopt;
    }
}
}  // namespace

std::optional<quint32> usageForEvdev(quint32 evdevCode) {
    // Each byEvdev() call returns the same static hash, so the iterator may be compared with
    // constEnd() of a later call.
    const auto it = byEvdev().constFind(evdevCode);
    if (it == byEvdev().constEnd()) return std::nullopt;
    return *it;
}

std::optional<quint32> evdevForUsage(quint32 usageCode) {
    // The keys are full usages, so a bare id such as 0x04 is not found.
    const auto it = byUsage().constFind(usageCode);
    if (it == byUsage().constEnd()) return std::nullopt;
    return *it;
}

QList<quint32> knownEvdevCodes() {
    QList<quint32> codes;
    // The codes come in table order, not sorted by number.
    for (const Pair& p : kPairs) codes.append(p.evdev);
    return codes;
}

std::optional<PhysicalKey> keyOf(const QKeyEvent& event) {
    // Scan code 38 gives evdev 30, the letter A. Codes 1 to 7 yield nothing, as subtracting 8
    // would wrap around in unsigned arithmetic. A nonzero code the table lacks also yields
    // nothing, without trying the Qt key.
    const quint32 scanCode = event.nativeScanCode();
    // X11 key codes are evdev codes offset by 8.
    const std::optional<quint32> usage = scanCode >= 8 ? usageForEvdev(scanCode - 8)
                                         : scanCode == 0 ? usageForQtKey(event.key())
                                                         : std::nullopt;
    if (!usage) return std::nullopt;
    return PhysicalKey{*usage};
}

QList<HotKeyModifier> heldModifiers(const QKeyEvent& event) {
    // Qt has no flag here for Caps Lock or Fn, so neither is ever in the result, and the flags do
    // not tell left from right.
    const Qt::KeyboardModifiers held = event.modifiers();
    QList<HotKeyModifier> modifiers;
    if (held & Qt::AltModifier) modifiers.append(HotKeyModifier::alt);
    if (held & Qt::ControlModifier) modifiers.append(HotKeyModifier::control);
    if (held & Qt::MetaModifier) modifiers.append(HotKeyModifier::meta);
    if (held & Qt::ShiftModifier) modifiers.append(HotKeyModifier::shift);
    return modifiers;
}

}  // namespace velora::physical_keys
