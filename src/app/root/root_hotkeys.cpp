/*
 * Connects the stored shortcut configuration with the global grabs. Both forms of apply() start by
 * dropping the old registrations or end in the form that does; each press then comes back through
 * run(), which picks the action by shortcut type.
 */
#include "app/root/root_hotkeys.h"

#include "platform/desktop/global_hotkeys.h"
#include "platform/logging/log_util.h"

namespace velora {

RootHotKeys::RootHotKeys(GlobalHotKeys& hotKeys, HotKeyActions actions)
    : hotKeys_(hotKeys), actions_(std::move(actions)) {}

std::optional<KeyChord> RootHotKeys::chordOf(const HotKey& hotKey) {
    KeyChord chord{hotKey.key.usageCode, 0};
    for (HotKeyModifier m : hotKey.modifiers) {
        switch (m) {
        case HotKeyModifier::alt: chord.modifiers |= KeyChord::Alt; break;
        case HotKeyModifier::control: chord.modifiers |= KeyChord::Control; break;
        case HotKeyModifier::shift: chord.modifiers |= KeyChord::Shift; break;
        case HotKeyModifier::meta: chord.modifiers |= KeyChord::Super; break;
        // One such modifier refuses the whole chord. Leaving it out would grab a different
        // combination: Fn+Control+A would become Control+A.
        case HotKeyModifier::capsLock:
        case HotKeyModifier::fn: return std::nullopt;
        }
    }
    return chord;
}

QStringList RootHotKeys::apply(const std::optional<QString>& stored) {
    if (!stored) return apply(ShortcutConfig::defaultConfig());
    auto decoded = ShortcutConfig::fromJsonString(*stored);
    if (auto* config = std::get_if<ShortcutConfig>(&decoded)) return apply(*config);
    // Unreadable text also clears the earlier registrations, so no keys of an older configuration
    // stay active.
    hotKeys_.unregisterAll();
    const QString error = QStringLiteral("快捷键配置读取失败: ") + std::get<ShortcutConfigError>(decoded).message;
    Log::w(error);
    return {error};
}

QStringList RootHotKeys::apply(const ShortcutConfig& config) {
    hotKeys_.unregisterAll();
    QStringList refused;
    for (const ShortcutItem& item : config.shortcuts) {
        // Disabled items and items without a key are skipped silently; they do not count as
        // refused.
        if (!item.enabled || !item.hotKey) continue;
        std::optional<QString> error;
        if (const auto chord = chordOf(*item.hotKey)) {
            // The type is copied because the callback outlives `item`, which refers into the
            // caller's configuration. The callback also holds `this`, so this object must exist
            // while its keys are registered.
            const ShortcutType type = item.type;
            error = hotKeys_.registerHotKey(*chord, [this, type] { run(type); });
        } else {
            error = QStringLiteral("不支持的修饰键");
        }
        if (error) {
            const QString text = QStringLiteral("注册全局快捷键失败 (") + item.label + QStringLiteral("): ") + *error;
            Log::w(text);
            refused.append(text);
        }
    }
    return refused;
}

QStringList RootHotKeys::setPaused(bool paused) {
    if (paused) {
        hotKeys_.pause();
        return {};
    }
    return hotKeys_.resume();
}

bool RootHotKeys::isPaused() const { return hotKeys_.isPaused(); }

void RootHotKeys::run(ShortcutType type) const {
    const std::function<void()>* action = nullptr;
    switch (type) {
    case ShortcutType::screenshot: action = &actions_.screenshot; break;
    case ShortcutType::lock: action = &actions_.lock; break;
    case ShortcutType::showHideWindow: action = &actions_.showHideWindow; break;
    }
    // An action left empty makes the press do nothing instead of throwing on the call.
    if (action && *action) (*action)();
}

}  // namespace velora
