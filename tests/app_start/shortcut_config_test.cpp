/*
 * Checks that a shortcut configuration survives its JSON text form and that the settings holder
 * recovers from stored text it cannot use. The codec tests work on values alone: text goes in, and
 * a variant of either a config or an error comes out. The last test goes through the process-wide
 * UserStorage instead: it stores a text, builds a notifier on it, changes one shortcut and decodes
 * what was written back.
 */
#include "core/storage/user_storage.h"
#include "features/settings/data/models/shortcut_config.h"
#include "features/settings/presentation/providers/shortcut_settings_provider.h"

#include <gtest/gtest.h>

#include <QJsonArray>
#include <QJsonDocument>

using namespace velora;

namespace {

TEST(ShortcutConfigCodec, DefaultsRoundTripWithFreshIdentifiers) {
    const ShortcutConfig a = ShortcutConfig::defaultConfig();
    const ShortcutConfig b = ShortcutConfig::defaultConfig();
    ASSERT_EQ(a.shortcuts.size(), 3);
    // Identifiers are made anew on each call, so two default configs must not share one.
    EXPECT_NE(a.shortcuts[0].hotKey->identifier, b.shortcuts[0].hotKey->identifier);

    const QJsonObject json = QJsonDocument::fromJson(a.toJsonString().toUtf8()).object();
    const QJsonObject first = json.value(QStringLiteral("shortcuts")).toArray().at(0).toObject();
    EXPECT_EQ(first.value(QStringLiteral("type")).toString(), QStringLiteral("screenshot"));
    // 458756 is 0x00070004. The next test expects L as 0x0007000F, eleven codes further on, just
    // as L is eleven letters after A.
    EXPECT_EQ(first.value(QStringLiteral("hotKey")).toObject().value(QStringLiteral("key")).toObject()
                  .value(QStringLiteral("usageCode")).toInteger(), 458756);  // A
    EXPECT_EQ(first.value(QStringLiteral("hotKey")).toObject().value(QStringLiteral("scope")).toString(),
              QStringLiteral("system"));

    const auto decoded = ShortcutConfig::fromJsonString(a.toJsonString());
    ASSERT_TRUE(std::holds_alternative<ShortcutConfig>(decoded));
    EXPECT_EQ(std::get<ShortcutConfig>(decoded), a);
}

TEST(ShortcutConfigCodec, LenientFieldsAndStoredOrder) {
    // The first item leaves out "enabled", the modifiers and the identifier, and names its key by
    // keyId alone: 108 is the character code of "l". The second repeats the type and has an
    // explicit null hot key.
    const auto decoded = ShortcutConfig::fromJsonString(QStringLiteral(
        R"({"shortcuts":[{"type":"lock","label":"锁定","hotKey":{"key":{"keyId":108}}},)"
        R"({"type":"lock","label":"again","enabled":false,"hotKey":null}]})"));
    ASSERT_TRUE(std::holds_alternative<ShortcutConfig>(decoded));
    const ShortcutConfig& config = std::get<ShortcutConfig>(decoded);
    ASSERT_EQ(config.shortcuts.size(), 2);  // nothing added or merged
    EXPECT_TRUE(config.shortcuts[0].enabled);
    EXPECT_EQ(config.shortcuts[0].hotKey->key.usageCode, 0x0007000Fu);  // logical "l" → L
    EXPECT_TRUE(config.shortcuts[0].hotKey->modifiers.isEmpty());
    EXPECT_FALSE(config.shortcuts[0].hotKey->identifier.isEmpty());
    EXPECT_FALSE(config.shortcuts[1].hotKey.has_value());
    EXPECT_FALSE(config.shortcuts[1].enabled);
}

TEST(ShortcutConfigCodec, UnreadableTextsFail) {
    // One bad key deep inside an item fails the whole text, and the error names the cause in its
    // code.
    const auto badKey = ShortcutConfig::fromJsonString(
        QStringLiteral(R"({"shortcuts":[{"type":"lock","label":"x","hotKey":{"key":{"usageCode":1}}}]})"));
    ASSERT_TRUE(std::holds_alternative<ShortcutConfigError>(badKey));
    EXPECT_EQ(std::get<ShortcutConfigError>(badKey).code, QStringLiteral("invalid_keyboard_key"));
    // In turn: no JSON at all, a list at the top, "shortcuts" that is no list, an unknown type,
    // and an item without a label.
    for (const char* text : {"", "[]", R"({"shortcuts":{}})", R"({"shortcuts":[{"type":"copy","label":"x"}]})",
                             R"({"shortcuts":[{"type":"lock"}]})"}) {
        EXPECT_TRUE(std::holds_alternative<ShortcutConfigError>(ShortcutConfig::fromJsonString(QString::fromUtf8(text))))
            << text;
    }
}

TEST(ShortcutSettings, UnknownStoredTypeFallsBackToDefaultsAndDisableLockKeepsTheKey) {
    UserStorage& storage = UserStorage::instance();
    storage.init();
    // The text has to be stored before the notifier is built, because its state is checked right
    // after construction with no loading step between.
    storage.setShortcutConfig(QStringLiteral(R"({"shortcuts":[{"type":"other","label":"x"}]})"));
    ShortcutSettingsNotifier notifier(&storage);
    EXPECT_EQ(notifier.state().shortcuts.size(), 3);

    QCoro::waitFor(notifier.disableLockShortcut());
    const ShortcutItem& lock = notifier.state().shortcuts[1];
    EXPECT_FALSE(lock.enabled);
    // Disabling clears the flag only; the key combination stays in the item.
    EXPECT_TRUE(lock.hotKey.has_value());
    const auto stored = ShortcutConfig::fromJsonString(storage.getShortcutConfig().value_or(QString()));
    ASSERT_TRUE(std::holds_alternative<ShortcutConfig>(stored));
    // The unreadable text is gone from the store: the defaults with the lock switched off have
    // replaced it.
    EXPECT_EQ(std::get<ShortcutConfig>(stored), notifier.state());
}

}  // namespace
