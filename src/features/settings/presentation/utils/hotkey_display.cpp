/*
 * Turns hot keys into display text. A label table built once maps full HID usages (page in the
 * upper 16 bits, id in the lower) to glyphs, while the modifiers in a hot key's list get words
 * such as "Ctrl". displayParts and modifierPreviewParts both go through orderedLabels, which walks
 * displayOrder, so the order of the stored list does not matter. keyLabel also serves
 * ShortcutSettingsNotifier::sameHotKey, so editing a label can change which hot keys count as
 * equal.
 */
#include "features/settings/presentation/utils/hotkey_display.h"

#include <QHash>

namespace velora {

namespace {
constexpr quint32 kPage = HidUsage::kKeyboardPage;
// Fn lies outside the keyboard page, so it is matched as a whole code and never joined with kPage.
constexpr quint32 kFnUsage = 0x00FF0003;

QHash<quint32, QString> buildKeyLabels() {
    QHash<quint32, QString> labels;
    for (char c = 'A'; c <= 'Z'; ++c) labels.insert(HidUsage::letter(c), QString(QLatin1Char(c)));
    // The usages run 1 to 9 and then 0, which is why 0 stands outside the loop: 3 gives 0x1E + 2 =
    // 0x20, and 0 is 0x27.
    for (int d = 1; d <= 9; ++d) labels.insert(kPage | quint32(0x1E + d - 1), QString::number(d));
    labels.insert(kPage | 0x27, QStringLiteral("0"));
    labels.insert(kPage | 0x28, QStringLiteral("\u21A9\uFE0E"));  // Enter
    labels.insert(kPage | 0x29, QStringLiteral("\u238B"));        // Escape
    labels.insert(kPage | 0x2A, QStringLiteral("\u2190"));        // Backspace
    labels.insert(kPage | 0x2B, QStringLiteral("\u21E5"));        // Tab
    labels.insert(kPage | 0x2C, QStringLiteral("\u2423"));        // Space
    const char* punctuation = "-=[]\\";
    // Covers 0x2D for "-" up to 0x31 for the backslash. 0x32 gets no label, so the next entry
    // starts at 0x33.
    for (int i = 0; i < 5; ++i) labels.insert(kPage | quint32(0x2D + i), QString(QLatin1Char(punctuation[i])));
    labels.insert(kPage | 0x33, QStringLiteral(";"));
    labels.insert(kPage | 0x34, QStringLiteral("\""));
    labels.insert(kPage | 0x35, QStringLiteral("`"));
    labels.insert(kPage | 0x36, QStringLiteral(","));
    labels.insert(kPage | 0x37, QStringLiteral("."));
    labels.insert(kPage | 0x38, QStringLiteral("/"));
    labels.insert(kPage | 0x39, QStringLiteral("\u21EA"));  // Caps Lock
    for (int f = 1; f <= 12; ++f) labels.insert(kPage | quint32(0x3A + f - 1), QStringLiteral("F%1").arg(f));
    labels.insert(kPage | 0x4A, QStringLiteral("\u2196"));  // Home
    labels.insert(kPage | 0x4B, QStringLiteral("\u21DE"));  // Page Up
    labels.insert(kPage | 0x4C, QStringLiteral("\u232B"));  // forward Delete
    labels.insert(kPage | 0x4D, QStringLiteral("\u2198"));  // End
    labels.insert(kPage | 0x4E, QStringLiteral("\u21DF"));  // Page Down
    labels.insert(kPage | 0x4F, QStringLiteral("\u2192"));
    labels.insert(kPage | 0x50, QStringLiteral("\u2190"));
    labels.insert(kPage | 0x51, QStringLiteral("\u2193"));
    labels.insert(kPage | 0x52, QStringLiteral("\u2191"));
    // Left modifiers start at 0xE0 and right ones at 0xE4 in the same order, so both sides share a
    // label: Shift is 0xE1 and 0xE5.
    for (quint32 side : {0xE0u, 0xE4u}) {
        labels.insert(kPage | side, QStringLiteral("\u2303"));        // Control
        labels.insert(kPage | (side + 1), QStringLiteral("\u21E7"));  // Shift
        labels.insert(kPage | (side + 2), QStringLiteral("\u2325"));  // Alt
        labels.insert(kPage | (side + 3), QStringLiteral("\u2318"));  // Super
    }
    labels.insert(kFnUsage, QStringLiteral("fn"));
    return labels;
}

const QHash<quint32, QString>& keyLabels() {
    // Built on the first call and kept for the rest of the run, so the returned reference stays
    // valid.
    static const QHash<quint32, QString> labels = buildKeyLabels();
    return labels;
}

// The modifiers in display order, each once, with `extra` added.
QStringList orderedLabels(const QList<HotKeyModifier>& modifiers, std::optional<HotKeyModifier> extra) {
    QStringList parts;
    for (HotKeyModifier m : HotKeyDisplay::displayOrder()) {
        // An empty `extra` is unequal to every modifier and so adds nothing. With [shift, control]
        // and an extra alt the result is Ctrl, Alt, Shift; an extra already in the list is not
        // shown twice.
        if (!modifiers.contains(m) && extra != m) continue;
        const QString label = HotKeyDisplay::modifierLabel(m);
        if (!label.isEmpty()) parts.append(label);
    }
    return parts;
}
}  // namespace

QString HotKeyDisplay::modifierLabel(HotKeyModifier modifier) {
    switch (modifier) {
    case HotKeyModifier::alt: return QStringLiteral("Alt");
    case HotKeyModifier::capsLock: return QStringLiteral("CapsLock");
    case HotKeyModifier::control: return QStringLiteral("Ctrl");
    case HotKeyModifier::fn: return QStringLiteral("Fn");
    case HotKeyModifier::meta: return QStringLiteral("Super");
    case HotKeyModifier::shift: return QStringLiteral("Shift");
    }
    // Reached only for a value without a case above; orderedLabels drops the empty text.
    return {};
}

const QList<HotKeyModifier>& HotKeyDisplay::displayOrder() {
    // orderedLabels shows only what is listed here, so a new modifier must be added to this list
    // as well as to modifierLabel.
    static const QList<HotKeyModifier> order{HotKeyModifier::control, HotKeyModifier::alt,      HotKeyModifier::shift,
                                             HotKeyModifier::meta,    HotKeyModifier::capsLock, HotKeyModifier::fn};
    return order;
}

QString HotKeyDisplay::keyLabel(PhysicalKey key) { return keyLabels().value(key.usageCode); }

std::optional<HotKeyModifier> HotKeyDisplay::modifierForKey(PhysicalKey key) {
    const quint32 code = key.usageCode;
    // Has to come before the page test below, which would reject Fn.
    if (code == kFnUsage) return HotKeyModifier::fn;
    if (code == (kPage | 0x39)) return HotKeyModifier::capsLock;
    // Without this test a usage of another page whose low half is 0xE0 would pass for Control.
    if ((code & 0xFFFF0000u) != kPage) return std::nullopt;
    switch (code & 0xFFFFu) {
    case 0xE0:
    case 0xE4: return HotKeyModifier::control;
    case 0xE1:
    case 0xE5: return HotKeyModifier::shift;
    case 0xE2:
    case 0xE6: return HotKeyModifier::alt;
    case 0xE3:
    case 0xE7: return HotKeyModifier::meta;
    default: return std::nullopt;
    }
}

QStringList HotKeyDisplay::displayParts(const std::optional<HotKey>& hotKey) {
    if (!hotKey) return {};
    QStringList parts = orderedLabels(hotKey->modifiers, std::nullopt);
    // A modifier key as the main key adds no part. Left Control with an empty modifier list gives
    // nothing here, while modifierPreviewParts gives "Ctrl".
    if (!modifierForKey(hotKey->key)) {
        const QString label = keyLabel(hotKey->key);
        if (!label.isEmpty()) parts.append(label);
    }
    return parts;
}

QStringList HotKeyDisplay::modifierPreviewParts(const HotKey& hotKey) {
    // For an ordinary key such as A modifierForKey gives none, so only the listed modifiers appear
    // and the key itself is left out.
    return orderedLabels(hotKey.modifiers, modifierForKey(hotKey.key));
}

}  // namespace velora
