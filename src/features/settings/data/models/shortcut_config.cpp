/*
 * Turns shortcut settings into JSON and back, writing types, modifiers and scopes by name so that
 * stored text doesn't depend on enum numbers. Reading goes from fromJsonString through fromJson to
 * hotKeyFromJson for each entry with a key, and the first problem found is returned as a
 * ShortcutConfigError in place of the whole configuration. Writing takes the same path the other
 * way through toJson and hotKeyToJson. Keys are written only as HID usage codes, though reading
 * also takes a logical keyId.
 */
#include "features/settings/data/models/shortcut_config.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QUuid>

namespace velora {

namespace {
// A name's position is the enum's integer value, so this list must keep the order of ShortcutType;
// a value added there without a name here would put at() out of range. modifierNames is tied to
// HotKeyModifier in the same way.
const QStringList& typeNames() {
    static const QStringList names{QStringLiteral("screenshot"), QStringLiteral("lock"),
                                   QStringLiteral("showHideWindow")};
    return names;
}

const QStringList& modifierNames() {
    static const QStringList names{QStringLiteral("alt"),  QStringLiteral("capsLock"), QStringLiteral("control"),
                                   QStringLiteral("fn"),   QStringLiteral("meta"),     QStringLiteral("shift")};
    return names;
}

// The upper half is 0x00FF, not the keyboard page, so isKnownUsageCode has to accept this value
// before it tests the page.
constexpr quint32 kFnUsage = 0x00FF0003;

// A key given by its logical id: the printable letters and digits, whose
// logical id is their lower-case character.
std::optional<quint32> usageForKeyId(qint64 keyId) {
    // keyId 99 ('c') becomes 'C', and letter('C') gives 0x00070000 | (0x04 + 2) = 0x00070006. An
    // upper-case code such as 65 matches no branch.
    if (keyId >= 'a' && keyId <= 'z') return HidUsage::letter(char('A' + (keyId - 'a')));
    if (keyId >= '1' && keyId <= '9') return HidUsage::kKeyboardPage | quint32(0x1E + (keyId - '1'));
    // Zero comes after nine in the usage table: '9' maps to 0x1E + 8 = 0x26, so '0' can't use the
    // offset from '1'.
    if (keyId == '0') return HidUsage::kKeyboardPage | 0x27u;
    return std::nullopt;
}

ShortcutConfigError invalidKey() {
    return ShortcutConfigError{QStringLiteral("invalid_keyboard_key"), QStringLiteral("Invalid keyboard key")};
}
ShortcutConfigError invalidFormat(const QString& what) {
    return ShortcutConfigError{QStringLiteral("invalid_format"), what};
}

// keyId is tried first; usageCode is read only when keyId is missing, not a number or outside the
// letters and digits. For example {"keyId": 97} gives 0x00070004, which hotKeyToJson later writes
// as usageCode 458756.
std::variant<HotKey, ShortcutConfigError> hotKeyFromJson(const QJsonObject& json) {
    HotKey hotKey;
    const QJsonValue identifier = json.value(QLatin1String("identifier"));
    hotKey.identifier = identifier.isString() ? identifier.toString() : QString();
    const QJsonObject key = json.value(QLatin1String("key")).toObject();
    std::optional<quint32> usage;
    if (key.value(QLatin1String("keyId")).isDouble()) usage = usageForKeyId(key.value(QLatin1String("keyId")).toInteger());
    if (!usage && key.value(QLatin1String("usageCode")).isDouble()) {
        // A fractional number becomes -1 here and fails the range test; the upper bound keeps the
        // cast to quint32 from wrapping a larger number onto a known key.
        const qint64 code = key.value(QLatin1String("usageCode")).toInteger(-1);
        if (code >= 0 && code <= 0xFFFFFFFFLL && isKnownUsageCode(quint32(code))) usage = quint32(code);
    }
    if (!usage) return invalidKey();
    hotKey.key = PhysicalKey{*usage};
    const QJsonValue modifiers = json.value(QLatin1String("modifiers"));
    // A missing or null list means no modifiers. Names are appended in stored order, repeats
    // included; an element that isn't a string becomes an empty name and fails the lookup.
    if (!modifiers.isUndefined() && !modifiers.isNull()) {
        if (!modifiers.isArray()) return invalidFormat(QStringLiteral("modifiers must be a list"));
        for (const QJsonValue& m : modifiers.toArray()) {
            const auto modifier = hotKeyModifierFromName(m.toString());
            if (!modifier) return invalidFormat(QStringLiteral("unknown modifier"));
            hotKey.modifiers.append(*modifier);
        }
    }
    const QJsonValue scope = json.value(QLatin1String("scope"));
    // Only a string can change or reject the scope; a missing or non-string value leaves the
    // default, system.
    if (scope.isString() && scope.toString() == QLatin1String("inapp"))
        hotKey.scope = HotKeyScope::inapp;
    else if (scope.isString() && scope.toString() != QLatin1String("system"))
        return invalidFormat(QStringLiteral("unknown scope"));
    // Without a stored identifier each read makes a new one, so two reads of the same text compare
    // unequal.
    if (hotKey.identifier.isEmpty()) hotKey.identifier = QUuid::createUuid().toString(QUuid::WithoutBraces);
    return hotKey;
}

QJsonObject hotKeyToJson(const HotKey& hotKey) {
    QJsonArray modifiers;
    for (HotKeyModifier m : hotKey.modifiers) modifiers.append(hotKeyModifierName(m));
    QJsonObject json;
    json.insert(QStringLiteral("identifier"), hotKey.identifier);
    // QJsonValue has no constructor for unsigned 32-bit numbers; widening to qint64 avoids an
    // ambiguous conversion and keeps every bit.
    json.insert(QStringLiteral("key"), QJsonObject{{QStringLiteral("usageCode"), qint64(hotKey.key.usageCode)}});
    json.insert(QStringLiteral("modifiers"), modifiers);
    json.insert(QStringLiteral("scope"),
                hotKey.scope == HotKeyScope::system ? QStringLiteral("system") : QStringLiteral("inapp"));
    return json;
}
}  // namespace

QString shortcutTypeName(ShortcutType type) { return typeNames().at(int(type)); }

std::optional<ShortcutType> shortcutTypeFromName(const QString& name) {
    const qsizetype i = typeNames().indexOf(name);
    // indexOf is case-sensitive and gives -1 for an unknown name, so only a valid position reaches
    // the enum cast.
    if (i < 0) return std::nullopt;
    return ShortcutType(i);
}

QString hotKeyModifierName(HotKeyModifier modifier) { return modifierNames().at(int(modifier)); }

std::optional<HotKeyModifier> hotKeyModifierFromName(const QString& name) {
    const qsizetype i = modifierNames().indexOf(name);
    if (i < 0) return std::nullopt;
    return HotKeyModifier(i);
}

bool isKnownUsageCode(quint32 usageCode) {
    if (usageCode == kFnUsage) return true;
    if ((usageCode & 0xFFFF0000u) != HidUsage::kKeyboardPage) return false;
    const quint32 id = usageCode & 0xFFFFu;
    // Both ends of each range count; ids in the gaps, 0x32 and 0x46 to 0x49 among them, are
    // refused.
    return (id >= 0x04 && id <= 0x31) || (id >= 0x33 && id <= 0x45) || (id >= 0x4A && id <= 0x52) ||
           (id >= 0xE0 && id <= 0xE7);
}

HotKey HotKey::make(PhysicalKey key, QList<HotKeyModifier> modifiers, HotKeyScope scope, QString identifier) {
    if (identifier.isEmpty()) identifier = QUuid::createUuid().toString(QUuid::WithoutBraces);
    return HotKey{key, std::move(modifiers), scope, std::move(identifier)};
}

ShortcutItem ShortcutItem::copyWith(bool newEnabled, std::optional<HotKey> newHotKey, bool clearHotKey) const {
    ShortcutItem next = *this;
    next.enabled = newEnabled;
    // clearHotKey wins even when a new key is passed. With neither, the current key stays, so
    // nullopt alone doesn't remove it.
    if (clearHotKey)
        next.hotKey.reset();
    else if (newHotKey)
        next.hotKey = std::move(newHotKey);
    return next;
}

// On Linux the three defaults use Control + Alt + Shift: desktops lock the
// screen with Control + Alt + L or Super + L, and menus take bare Alt + letter.
ShortcutConfig ShortcutConfig::defaultConfig() {
    const QList<HotKeyModifier> chord{HotKeyModifier::control, HotKeyModifier::alt, HotKeyModifier::shift};
    return ShortcutConfig{{
        ShortcutItem{ShortcutType::screenshot, QStringLiteral("截图"), true,
                     HotKey::make(PhysicalKey{HidUsage::letter('A')}, chord)},
        ShortcutItem{ShortcutType::lock, QStringLiteral("锁定"), true,
                     HotKey::make(PhysicalKey{HidUsage::letter('L')}, chord)},
        ShortcutItem{ShortcutType::showHideWindow, QStringLiteral("显示/隐藏窗口"), true,
                     HotKey::make(PhysicalKey{HidUsage::letter('W')}, chord)},
    }};
}

std::variant<ShortcutConfig, ShortcutConfigError> ShortcutConfig::fromJson(const QJsonObject& json) {
    const QJsonValue list = json.value(QLatin1String("shortcuts"));
    if (!list.isArray()) return invalidFormat(QStringLiteral("shortcuts must be a list"));
    ShortcutConfig config;
    // An empty array gives an empty configuration; two entries of one type are both kept, in
    // stored order.
    for (const QJsonValue& entry : list.toArray()) {
        if (!entry.isObject()) return invalidFormat(QStringLiteral("a shortcut must be an object"));
        const QJsonObject item = entry.toObject();
        const auto type = shortcutTypeFromName(item.value(QLatin1String("type")).toString());
        if (!type) return invalidFormat(QStringLiteral("unknown shortcut type"));
        const QJsonValue label = item.value(QLatin1String("label"));
        if (!label.isString()) return invalidFormat(QStringLiteral("label must be text"));
        const QJsonValue enabled = item.value(QLatin1String("enabled"));
        if (!enabled.isUndefined() && !enabled.isBool()) return invalidFormat(QStringLiteral("enabled must be boolean"));
        // A missing enabled counts as true, while a null one has already been refused above.
        ShortcutItem read{*type, label.toString(), enabled.isBool() ? enabled.toBool() : true, std::nullopt};
        const QJsonValue hotKey = item.value(QLatin1String("hotKey"));
        if (hotKey.isObject()) {
            auto decoded = hotKeyFromJson(hotKey.toObject());
            if (auto* error = std::get_if<ShortcutConfigError>(&decoded)) return *error;
            read.hotKey = std::get<HotKey>(std::move(decoded));
        } else if (!hotKey.isUndefined() && !hotKey.isNull()) {
            return invalidFormat(QStringLiteral("hotKey must be an object"));
        }
        config.shortcuts.append(std::move(read));
    }
    return config;
}

std::variant<ShortcutConfig, ShortcutConfigError> ShortcutConfig::fromJsonString(const QString& text) {
    QJsonParseError error;
    const QJsonDocument doc = QJsonDocument::fromJson(text.toUtf8(), &error);
    // A failed parse yields a null document, so broken text and valid JSON with an array at the
    // top end in the same error.
    if (!doc.isObject()) return invalidFormat(QStringLiteral("not a JSON object"));
    return fromJson(doc.object());
}

QJsonObject ShortcutConfig::toJson() const {
    QJsonArray items;
    for (const ShortcutItem& item : shortcuts) {
        QJsonObject json;
        json.insert(QStringLiteral("type"), shortcutTypeName(item.type));
        json.insert(QStringLiteral("label"), item.label);
        json.insert(QStringLiteral("enabled"), item.enabled);
        // An absent key is written as an explicit null, which fromJson reads back as no key.
        json.insert(QStringLiteral("hotKey"), item.hotKey ? QJsonValue(hotKeyToJson(*item.hotKey)) : QJsonValue());
        items.append(json);
    }
    return QJsonObject{{QStringLiteral("shortcuts"), items}};
}

QString ShortcutConfig::toJsonString() const {
    return QString::fromUtf8(QJsonDocument(toJson()).toJson(QJsonDocument::Compact));
}

}  // namespace velora
