/*
 * Checks that JSON values and method replies keep their content when they pass through the codec.
 * Values are encoded to bytes and decoded again, or sent through copy() in one step. Input that
 * holds no valid value comes out as null, so callers get a value in each of these cases.
 */
#include "platform/windows/method_codec.h"

#include <gtest/gtest.h>

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

namespace velora {
namespace {

// Mixes a null member, an object inside an array, a fraction and a boolean, so nesting and types
// are checked together.
QJsonObject nested() {
    QJsonObject inner{{QStringLiteral("imageUrl"), QJsonValue()}, {QStringLiteral("type"), 3}};
    return QJsonObject{{QStringLiteral("mediaList"), QJsonArray{inner, QStringLiteral("x"), 1.25, false}},
                       {QStringLiteral("conversationID"), QStringLiteral("c2c_u1")}};
}

TEST(MethodCodecTest, EveryJsonValueSurvivesTheTrip) {
    const QJsonValue cases[] = {
        QJsonValue(),
        QJsonValue(true),
        QJsonValue(false),
        QJsonValue(0),
        QJsonValue(-42),
        QJsonValue(qint64(9007199254740993LL)),  // beyond a double's exact integers
        QJsonValue(-1.5),
        QJsonValue(QString()),
        QJsonValue(QStringLiteral("设置 ✓ 😀")),
        QJsonValue(QJsonArray{}),
        QJsonValue(QJsonObject{}),
        QJsonValue(nested()),
    };
    for (const QJsonValue& value : cases) {
        const QJsonValue back = MethodCodec::decode(MethodCodec::encode(value));
        // The value is wrapped in an array for the message because QJsonDocument takes an array or
        // an object at its top level.
        EXPECT_EQ(back, value) << QJsonDocument(QJsonArray{value}).toJson(QJsonDocument::Compact).constData();
        EXPECT_EQ(back.type(), value.type());
    }
    // Integers and doubles share one QJsonValue type, so the type check above cannot tell them
    // apart. A trip through a double would turn this number into 9007199254740992.
    EXPECT_EQ(MethodCodec::copy(QJsonValue(qint64(9007199254740993LL))).toInteger(), 9007199254740993LL);
    EXPECT_EQ(MethodCodec::copy(QJsonValue(-1.5)).toDouble(), -1.5);
}

TEST(MethodCodecTest, UndefinedAndGarbageBecomeNull) {
    EXPECT_TRUE(MethodCodec::copy(QJsonValue(QJsonValue::Undefined)).isNull());
    EXPECT_TRUE(MethodCodec::decode(QByteArray()).isNull());
    // The length is given because the data contains a zero byte, at which a plain C string would
    // end.
    EXPECT_TRUE(MethodCodec::decode(QByteArray("\xff\x00\x13", 3)).isNull());
}

TEST(MethodCodecTest, ReplyCopyKeepsCodeMessageAndDetails) {
    const MethodReply ok = MethodCodec::copy(MethodReply::success(QJsonObject{{QStringLiteral("a"), 1}}));
    EXPECT_TRUE(ok.ok());
    EXPECT_EQ(ok.value().toObject().value(QStringLiteral("a")).toInt(), 1);

    const MethodReply failed =
        MethodCodec::copy(MethodReply::failure(QStringLiteral("INVALID_ARGS"), QStringLiteral("Missing count"),
                                               QJsonArray{1, QStringLiteral("two")}));
    ASSERT_FALSE(failed.ok());
    EXPECT_EQ(failed.error().code, QStringLiteral("INVALID_ARGS"));
    EXPECT_EQ(failed.error().message, QStringLiteral("Missing count"));
    EXPECT_EQ(failed.error().details, QJsonValue(QJsonArray{1, QStringLiteral("two")}));
    // An ordinary coded failure must stay distinct from the not-implemented reply, which keeps its
    // own mark when copied.
    EXPECT_FALSE(failed.isNotImplemented());
    EXPECT_TRUE(MethodCodec::copy(MethodReply::notImplemented(QStringLiteral("x"))).isNotImplemented());
}

}  // namespace
}  // namespace velora
