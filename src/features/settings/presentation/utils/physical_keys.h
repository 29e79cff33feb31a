#pragma once

#include "features/settings/data/models/shortcut_config.h"

#include <QList>

#include <optional>

class QKeyEvent;

namespace velora::physical_keys {

// Linux input-event codes (evdev) of the labelled keys and the modifiers, and
// their USB HID usages.
std::optional<quint32> usageForEvdev(quint32 evdevCode);
std::optional<quint32> evdevForUsage(quint32 usageCode);
// Every evdev code the table knows.
QList<quint32> knownEvdevCodes();

// The physical key of a key event: on X11 the native scan code less 8 is the
// evdev code; where the platform gives no scan code, the Qt key of letters,
// digits, function keys and the named keys. Nothing for any other key.
std::optional<PhysicalKey> keyOf(const QKeyEvent& event);

// The held modifiers of a key event (Ctrl, Alt, Shift, Super), in the
// modifiers' fixed order.
QList<HotKeyModifier> heldModifiers(const QKeyEvent& event);

}  // namespace velora::physical_keys
