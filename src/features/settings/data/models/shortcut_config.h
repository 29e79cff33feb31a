#pragma once

#include <QJsonObject>
#include <QList>
#include <QString>

#include <optional>
#include <variant>

namespace velora {

// The three system-wide shortcuts, in this order. Stored by name.
enum class ShortcutType { screenshot, lock, showHideWindow };

QString shortcutTypeName(ShortcutType type);
std::optional<ShortcutType> shortcutTypeFromName(const QString& name);

// Modifiers in their fixed order.
enum class HotKeyModifier { alt, capsLock, control, fn, meta, shift };

QString hotKeyModifierName(HotKeyModifier modifier);
std::optional<HotKeyModifier> hotKeyModifierFromName(const QString& name);

enum class HotKeyScope { system, inapp };

// A physical key by its USB HID usage (usage page in the upper 16 bits, usage
// id in the lower), e.g. A = 0x00070004.
struct PhysicalKey {
    quint32 usageCode = 0;
    bool operator==(const PhysicalKey&) const = default;
};

namespace HidUsage {
inline constexpr quint32 kKeyboardPage = 0x00070000;
inline constexpr quint32 letter(char c) { return kKeyboardPage | quint32(0x04 + (c - 'A')); }
}  // namespace HidUsage

// Whether the usage names a key this program knows (letters, digits,
// function keys, editing and navigation keys, punctuation, modifiers).
bool isKnownUsageCode(quint32 usageCode);

// One global hot key.
struct HotKey {
    PhysicalKey key;
    QList<HotKeyModifier> modifiers;
    HotKeyScope scope = HotKeyScope::system;
    QString identifier;  // a fresh UUID v4 when built without one

    static HotKey make(PhysicalKey key, QList<HotKeyModifier> modifiers, HotKeyScope scope = HotKeyScope::system,
                       QString identifier = {});

    bool operator==(const HotKey&) const = default;
};

struct ShortcutItem {
    ShortcutType type = ShortcutType::screenshot;
    QString label;
    bool enabled = true;
    std::optional<HotKey> hotKey;

    // The hot key goes when `clearHotKey`, else becomes `hotKey` when given.
    ShortcutItem copyWith(bool newEnabled, std::optional<HotKey> newHotKey = std::nullopt,
                          bool clearHotKey = false) const;

    bool operator==(const ShortcutItem&) const = default;
};

// Why a stored configuration could not be read.
struct ShortcutConfigError {
    QString code;
    QString message;
};

// The user's shortcuts in stored order; stored under "shortcut_config" as
// {"shortcuts": [{"type", "label", "enabled", "hotKey"}]}.
struct ShortcutConfig {
    QList<ShortcutItem> shortcuts;

    ShortcutConfig copyWith(QList<ShortcutItem> newShortcuts) const { return ShortcutConfig{std::move(newShortcuts)}; }

    // Built anew on every call, so with new identifiers.
    static ShortcutConfig defaultConfig();

    static std::variant<ShortcutConfig, ShortcutConfigError> fromJson(const QJsonObject& json);
    static std::variant<ShortcutConfig, ShortcutConfigError> fromJsonString(const QString& text);
    QJsonObject toJson() const;
    QString toJsonString() const;

    bool operator==(const ShortcutConfig&) const = default;
};

}  // namespace velora
