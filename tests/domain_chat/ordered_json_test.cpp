/*
 * Checks a JSON writer that keeps keys in the order they were inserted, where Qt's QJsonObject
 * sorts them. Objects and arrays are filled by chained calls, may be nested, and are compared as
 * exact bytes. Strings are also compared with Qt's own output.
 */
#include "shared/utils/ordered_json.h"

#include <QJsonArray>
#include <QJsonDocument>

#include <gtest/gtest.h>

using namespace velora;

TEST(OrderedJson, KeepsInsertionOrderAndNests) {
    OrderedJsonObject inner;
    // Inserting z before a shows that the order is kept, since sorting would swap them.
    inner.insert(u"z", 1).insert(u"a", true);
    OrderedJsonArray list;
    list.append(QStringLiteral("x")).append(inner);
    OrderedJsonObject json;
    // 9007199254740993 is 2^53 + 1, which a double cannot hold. A detour through double would
    // change the last digit.
    json.insert(u"type", "t").insert(u"list", list).insert(u"big", qint64(9007199254740993)).insert(u"n", false);
    json.insert(u"ids", QStringList{QStringLiteral("a"), QStringLiteral("b")});
    json.insertValue(u"null", QJsonValue::Null);
    EXPECT_EQ(json.toJson(),
              QByteArray(R"({"type":"t","list":["x",{"z":1,"a":true}],"big":9007199254740993,"n":false,)"
                         R"("ids":["a","b"],"null":null})"));
    EXPECT_EQ(OrderedJsonObject().toJson(), "{}");
    EXPECT_EQ(OrderedJsonArray().toJson(), "[]");
}

// Strings are escaped as Qt's own writer escapes them, so a text written by
// either is byte-for-byte the same and any JSON reader reads it back.
TEST(OrderedJson, EscapesLikeQtAndRoundTrips) {
    const QString tricky = QStringLiteral("q\"b\\s/\n\r\t\b\f") + QChar(0x01) + QChar(0x1f)
        + QStringLiteral("中文😀") + QChar(0x7f);
    OrderedJsonObject json;
    json.insert(u"k", tricky);
    // A single key keeps Qt's sorting out of the comparison, so only the escaping can differ.
    const QByteArray qt = QJsonDocument(QJsonObject{{QStringLiteral("k"), tricky}}).toJson(QJsonDocument::Compact);
    EXPECT_EQ(json.toJson(), qt);
    EXPECT_EQ(json.toJsonObject().value(QStringLiteral("k")).toString(), tricky);
}
