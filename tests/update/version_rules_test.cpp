// The version check's rules apart from the network: version order, the
// prompt cool-down and the document's types.
#include "shared/update/app_update_util_rules.h"

#include <gtest/gtest.h>

#include <QJsonValue>

#include <variant>

using namespace velora;
using namespace std::chrono_literals;

// `order` is the sign of a compared with b, or no value when either text is not a version.
TEST(AppUpdateRules, ComparesDottedNumbersPartByPart) {
    struct Case {
        const char* a;
        const char* b;
        std::optional<int> order;
    };
    // Parts compare as numbers, so 1.10.0 is above 1.9.9 because 10 is greater than 9. A missing
    // part counts as zero, which makes 1.2 equal to 1.2.0. An empty part is not read as zero: "",
    // "1..2" and "1.2." have no order at all.
    const Case cases[] = {
        {"1.10.0", "1.9.9", 1},  {"1.2", "1.2.0", 0},   {"1.2.0", "1.2", 0},     {"1.2.0", "1.2.1", -1},
        {"2", "1.99.99", 1},     {"1.2.0.1", "1.2", 1}, {"0.9", "1.0", -1},      {"10.0.0", "9.0.0", 1},
        {"2a", "1.0", std::nullopt}, {"1.0", "1.x", std::nullopt}, {"", "1.0", std::nullopt},
        {"1..2", "1.0.2", std::nullopt}, {"1.2.", "1.2", std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.a) + " vs " + c.b);
        EXPECT_EQ(AppUpdateRules::compareVersion(QString::fromLatin1(c.a), QString::fromLatin1(c.b)), c.order);
    }
}

TEST(AppUpdateRules, PromptCooldownFromHours) {
    // 1.5 hours times 60 gives 90 minutes. A fraction of an hour is kept.
    EXPECT_EQ(AppUpdateRules::promptCooldownFromConfig(QJsonValue(1.5)), 90min);
    EXPECT_EQ(AppUpdateRules::promptCooldownFromConfig(QJsonValue(-3)), 0min);
    EXPECT_EQ(AppUpdateRules::promptCooldownFromConfig(QJsonValue(0.0125)), 1min);  // 0.75 min rounds up
    // Text is not converted, even when it looks like a number. It gets the default of 24 hours, as
    // a missing value does.
    EXPECT_EQ(AppUpdateRules::promptCooldownFromConfig(QJsonValue(QStringLiteral("2"))), 24h);
    EXPECT_EQ(AppUpdateRules::promptCooldownFromConfig(QJsonValue()), 24h);
    // Capped at 365 days, which is 525,600 minutes. Without the cap a value this large would not
    // fit the integer count of minutes.
    EXPECT_EQ(AppUpdateRules::promptCooldownFromConfig(QJsonValue(1e300)), std::chrono::minutes(365 * 24 * 60));
}

TEST(AppUpdateRules, ReadsTheDocumentWithDefaults) {
    const auto parsed = AppUpdateRules::parseVersionDocument(
        R"({"android":{"versionName":"1.3.0","versionCode":130,"url":"https://example.com/d"}})");
    ASSERT_TRUE(std::holds_alternative<VersionDocument>(parsed));
    const auto& doc = std::get<VersionDocument>(parsed);
    // The document names none of the three general fields, so these are their defaults.
    EXPECT_FALSE(doc.forceUpdate);
    EXPECT_EQ(doc.updateLog, QString());
    EXPECT_EQ(doc.promptCooldown, 24h);
    ASSERT_TRUE(doc.platform.has_value());
    EXPECT_EQ(doc.platform->versionName, QStringLiteral("1.3.0"));
    EXPECT_EQ(doc.platform->versionCode, 130);
    // Joins the general fields with those of the platform entry into the one value that callers
    // get.
    const VersionInfo info = AppUpdateRules::versionInfo(doc, *doc.platform);
    EXPECT_EQ(info.url, QStringLiteral("https://example.com/d"));

    // A document without the entry for this platform is still valid. It leaves `platform` empty,
    // where a malformed one gives the error text.
    const auto withoutEntry = AppUpdateRules::parseVersionDocument(R"({"forceUpdate":true,"ios":{}})");
    ASSERT_TRUE(std::holds_alternative<VersionDocument>(withoutEntry));
    EXPECT_FALSE(std::get<VersionDocument>(withoutEntry).platform.has_value());
}

TEST(AppUpdateRules, AValueOfTheWrongTypeFailsTheDocument) {
    // The first body is valid JSON but not an object. In the others one wrong value is enough,
    // even in a field that may be left out, and a versionCode of 1.5 is refused rather than
    // rounded.
    const char* const bodies[] = {
        "[1,2]",
        "not json",
        R"({"forceUpdate":"yes"})",
        R"({"updateLog":5})",
        R"({"android":"1.3.0"})",
        R"({"android":{"versionName":130}})",
        R"({"android":{"versionName":"1.3.0","versionCode":"130"}})",
        R"({"android":{"versionName":"1.3.0","versionCode":1.5}})",
        R"({"android":{"versionName":"1.3.0","url":true}})",
    };
    for (const char* body : bodies) {
        SCOPED_TRACE(body);
        EXPECT_TRUE(std::holds_alternative<QString>(AppUpdateRules::parseVersionDocument(body)));
    }
}
