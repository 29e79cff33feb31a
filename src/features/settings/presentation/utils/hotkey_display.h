#pragma once

#include "features/settings/data/models/shortcut_config.h"

#include <QList>
#include <QString>
#include <QStringList>

#include <optional>

namespace velora {

// The texts a hot key is shown with.
class HotKeyDisplay {
public:
    // Ctrl, Alt, Shift, Super, CapsLock, Fn.
    static QString modifierLabel(HotKeyModifier modifier);
    // control, alt, shift, meta, capsLock, fn.
    static const QList<HotKeyModifier>& displayOrder();
    // The key's label from the key table; empty for a key the table lacks.
    static QString keyLabel(PhysicalKey key);
    // The modifier a modifier key belongs to (left and right alike), else none.
    static std::optional<HotKeyModifier> modifierForKey(PhysicalKey key);
    // The distinct modifiers in display order, then the key unless it is a
    // modifier key itself; empty labels dropped. Nothing for no hot key.
    static QStringList displayParts(const std::optional<HotKey>& hotKey);
    // The distinct modifiers together with the key's own modifier (if any),
    // in display order: what is shown while only modifier keys are held.
    static QStringList modifierPreviewParts(const HotKey& hotKey);
};

}  // namespace velora
