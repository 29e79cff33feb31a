// Numbers in the service's records: a value that is not a whole number in
// the integer's range is an invalid field and reads like an absent one.
#include "platform/chat_sdk/sdk_conversation.h"
#include "platform/chat_sdk/sdk_group.h"
#include "platform/chat_sdk/sdk_json_util.h"
#include "platform/chat_sdk/sdk_message.h"

#include <gtest/gtest.h>

#include <QJsonDocument>

#include <limits>

namespace velora {
namespace {

// `{"v": <json>}` as the network delivers it.
QJsonObject record(const char* json) {
    QJsonParseError error{};
    // Parsing real text matters: a number built in C++ would skip the parser's own choice between
    // integer and double.
    const QJsonDocument doc = QJsonDocument::fromJson(QByteArray("{\"v\":") + json + "}", &error);
    // A typing mistake in a case would give an empty object, which reads as absent and would
    // satisfy the rows that expect nothing.
    EXPECT_EQ(error.error, QJsonParseError::NoError) << json;
    return doc.object();
}

// Runs each literal through three readers: one that reports absence, and two that fall back to a
// given default.
TEST(SdkJsonNumbers, WholeNumbersInRangeReadAndEverythingElseReadsAsAbsent) {
    struct Case {
        const char* json;
        std::optional<qint64> integer;
        // Kept apart from the 64-bit result, since a value can fit one and not the other.
        std::optional<int> int32;
    };
    // 2147483648 is one past the largest int, so the 64-bit reader returns it and int32 treats it
    // as absent. 2^53 + 1 would become 9007199254740992 if it passed through a double. The value
    // counts, not the spelling: 1e3 is 1000, and digits inside a string are read under the same
    // range rule.
    const Case cases[] = {
        {"0", 0, 0},
        {"-0.0", 0, 0},
        {"42", 42, 42},
        {"-7", -7, -7},
        {"2147483647", 2147483647, 2147483647},
        {"2147483648", 2147483648LL, std::nullopt},
        {"-2147483649", -2147483649LL, std::nullopt},
        {"9007199254740993", 9007199254740993LL, std::nullopt},  // 2^53 + 1, kept exact
        {"9223372036854775807", 9223372036854775807LL, std::nullopt},
        {"9223372036854775808", std::nullopt, std::nullopt},  // 2^63
        {"-9223372036854775808", std::numeric_limits<qint64>::min(), std::nullopt},  // -2^63 fits
        {"-1e19", std::nullopt, std::nullopt},
        {"18446744073709551616", std::nullopt, std::nullopt},
        {"1e300", std::nullopt, std::nullopt},
        {"-1e300", std::nullopt, std::nullopt},
        {"1e19", std::nullopt, std::nullopt},
        {"3.5", std::nullopt, std::nullopt},
        {"-0.5", std::nullopt, std::nullopt},
        {"1e3", 1000, 1000},
        {"\"123\"", 123, 123},
        {"\"1e300\"", std::nullopt, std::nullopt},
        {"\"99999999999999999999\"", std::nullopt, std::nullopt},
        {"\"3.5\"", std::nullopt, std::nullopt},
        {"\"abc\"", std::nullopt, std::nullopt},
        {"\"\"", std::nullopt, std::nullopt},
        {"null", std::nullopt, std::nullopt},
        {"[1]", std::nullopt, std::nullopt},
        {"{}", std::nullopt, std::nullopt},
    };
    for (const Case& c : cases) {
        const QJsonObject o = record(c.json);
        EXPECT_EQ(SdkJson::optInteger(o, "v"), c.integer) << c.json;
        // No row expects -99, so seeing it can only mean that the default was used.
        EXPECT_EQ(SdkJson::integer(o, "v", -99), c.integer.value_or(-99)) << c.json;
        EXPECT_EQ(SdkJson::int32(o, "v", -99), c.int32.value_or(-99)) << c.json;
    }
    // A number read as a text: whole numbers as digits, anything else empty.
    EXPECT_EQ(SdkJson::str(record("1234567890123"), "v"), QStringLiteral("1234567890123"));
    // Empty text, not a rounded or exponent form, so such a number cannot pass for an id.
    EXPECT_EQ(SdkJson::str(record("1e300"), "v"), QString());
    EXPECT_EQ(SdkJson::str(record("3.5"), "v"), QString());
}

// Checks that whole records follow the same rule: one bad number leaves its field at the absent
// value and the record is still built.
TEST(SdkJsonNumbers, RecordsTreatOutOfRangeNumbersAsAbsentFields) {
    for (const char* bad : {"1e300", "-1e300", "9223372036854775808", "3.5", "1e19"}) {
        // Pasted without quotes, so the parser sees a number and not a string.
        const QByteArray n(bad);
        const QJsonObject conversation =
            QJsonDocument::fromJson("{\"conversationID\":\"c2c_a\",\"unreadCount\":" + n + ",\"recvOpt\":" + n +
                                    ",\"draftTimestamp\":" + n + ",\"c2cReadTimestamp\":" + n + "}")
                .object();
        const SdkConversation c = SdkConversation::fromJson(conversation);
        EXPECT_EQ(c.unreadCount, 0) << bad;
        EXPECT_EQ(c.recvOpt, 0) << bad;
        // Optional fields stay without a value, which is distinct from a 0 that was really sent;
        // plain integers fall back to 0.
        EXPECT_FALSE(c.draftTimestamp.has_value()) << bad;
        EXPECT_EQ(c.c2cReadTimestamp, 0) << bad;

        const SdkGroupMemberFullInfo member =
            SdkGroupMemberFullInfo::fromJson(QJsonDocument::fromJson("{\"userID\":\"u\",\"muteUntil\":" + n +
                                                                     ",\"role\":" + n + "}")
                                                 .object());
        EXPECT_FALSE(member.muteUntil.has_value()) << bad;

        const SdkMessage m = SdkMessage::fromJson(
            QJsonDocument::fromJson("{\"msgID\":\"m\",\"timestamp\":" + n + ",\"status\":" + n + ",\"elemType\":" + n +
                                    ",\"textElem\":{\"text\":\"x\"}}")
                .object());
        EXPECT_EQ(m.timestamp, 0) << bad;
        EXPECT_EQ(m.status, 0) << bad;
        // The kind stays 0 although a text element is present: it is not worked out from the
        // element.
        EXPECT_EQ(m.elemType, 0) << bad;
    }
}

}  // namespace
}  // namespace velora
