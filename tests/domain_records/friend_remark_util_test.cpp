/*
 * Checks how a contact's remark is cleaned, shortened and chosen. The full form is trimmed and
 * then held to 100 code points; the short form is held to 96 UTF-8 bytes, with its three dots
 * counted in. The last test builds on both: the full remark is taken from the custom fields or
 * else from the SDK's value, and it is shown only where it differs from that value.
 */
#include "domain/contacts/friend_remark_util.h"

#include <gtest/gtest.h>

using velora::FriendRemarkUtil;

namespace {

QString repeat(const QString& unit, int n) { return unit.repeated(n); }
const QString kEmoji = QStringLiteral("😀");  // 4 UTF-8 bytes, two UTF-16 units

}  // namespace

TEST(FriendRemarkUtilTest, NormalizeTrimsAndCutsAtCodePoints) {
    EXPECT_EQ(FriendRemarkUtil::normalizeFullRemark(QStringLiteral("  abc  ")), QStringLiteral("abc"));
    // An empty and a null QString compare equal, so either result passes here.
    EXPECT_EQ(FriendRemarkUtil::normalizeFullRemark(QStringLiteral(" \t\n ")), QString());
    EXPECT_EQ(FriendRemarkUtil::normalizeFullRemark(repeat(QStringLiteral("a"), 120)), repeat(QStringLiteral("a"), 100));
    // Emoji count once each and are never split.
    EXPECT_EQ(FriendRemarkUtil::normalizeFullRemark(repeat(kEmoji, 101)), repeat(kEmoji, 100));
    // One letter and 100 emoji make 101 code points, so just the last emoji goes, although the
    // text is 201 UTF-16 units long.
    EXPECT_EQ(FriendRemarkUtil::normalizeFullRemark(QStringLiteral("a") + repeat(kEmoji, 100)),
              QStringLiteral("a") + repeat(kEmoji, 99));
    // The cut text is not trimmed again.
    EXPECT_EQ(FriendRemarkUtil::normalizeFullRemark(repeat(QStringLiteral("a"), 99) + QStringLiteral(" b")),
              repeat(QStringLiteral("a"), 99) + QStringLiteral(" "));
    // An unpaired surrogate is one code point of its own.
    const QString lone = QString(QChar(0xD800));
    // Two high surrogates in a row never form a pair, so 101 of them count as 101 code points.
    EXPECT_EQ(FriendRemarkUtil::normalizeFullRemark(repeat(lone, 101)), repeat(lone, 100));
}

TEST(FriendRemarkUtilTest, ShortRemarkAtItsByteLimits) {
    struct Case {
        QString input;
        QString expected;
    };
    const QString a = QStringLiteral("a");
    const QString han = QStringLiteral("中");  // 3 bytes
    const QString lone = QString(QChar(0xDC00));  // counted as U+FFFD, 3 bytes
    // Text over 96 bytes is cut at a code point boundary to at most 93 bytes, and the dots follow.
    // So 33 Han characters (99 bytes) become 31 and the dots, exactly 96 bytes, while 25 emoji
    // (100 bytes) become 23 and the dots, 95 bytes.
    const Case cases[] = {
        {QStringLiteral("  abc  "), QStringLiteral("abc")},
        {QStringLiteral("   "), QString()},
        {repeat(a, 120), repeat(a, 93) + QStringLiteral("...")},
        {repeat(a, 96), repeat(a, 96)},
        {repeat(a, 97), repeat(a, 93) + QStringLiteral("...")},
        {repeat(han, 32), repeat(han, 32)},
        {repeat(han, 33), repeat(han, 31) + QStringLiteral("...")},
        {repeat(kEmoji, 24), repeat(kEmoji, 24)},
        {repeat(kEmoji, 25), repeat(kEmoji, 23) + QStringLiteral("...")},
        // 92 bytes, then an emoji that would cross 93: dropped whole.
        {repeat(a, 92) + repeat(kEmoji, 2), repeat(a, 92) + QStringLiteral("...")},
        {repeat(a, 91) + QStringLiteral("é") + repeat(a, 10), repeat(a, 91) + QStringLiteral("é...")},
        {repeat(lone, 33), repeat(lone, 31) + QStringLiteral("...")},
    };
    for (const Case& c : cases) {
        const QString out = FriendRemarkUtil::toShortRemark(c.input);
        EXPECT_EQ(out, c.expected) << c.input.size();
        EXPECT_LE(out.toUtf8().size(), 96);
    }
}

TEST(FriendRemarkUtilTest, ResolveAndShowFullRemark) {
    using Map = FriendRemarkUtil::CustomInfo;
    // 100 letters pass the full limit uncut but exceed the 96 bytes of the short one, so the two
    // forms differ.
    const QString longRemark = QStringLiteral("a").repeated(100);
    struct Case {
        Map info;
        QString sdk;
        QString resolved;
        bool show;
    };
    // Spaces around either value do not count as a difference, so the rows with padded names
    // expect no separate full remark.
    const Case cases[] = {
        {{}, QString(), QString(), false},
        {{}, QStringLiteral(" 老王 "), QStringLiteral("老王"), false},
        {{{QStringLiteral("Remark"), QStringLiteral(" 王大锤 ")}}, QStringLiteral("王大锤"), QStringLiteral("王大锤"), false},
        {{{QStringLiteral("Remark"), longRemark}}, FriendRemarkUtil::toShortRemark(longRemark), longRemark, true},
        // An empty "Remark" hides the older key.
        {{{QStringLiteral("Remark"), QString()}, {QStringLiteral("Tag_SNS_Custom_Remark"), QStringLiteral("旧")}},
         QStringLiteral("sdk"), QStringLiteral("sdk"), false},
        {{{QStringLiteral("Tag_SNS_Custom_Remark"), QStringLiteral("旧")}}, QStringLiteral("sdk"), QStringLiteral("旧"), true},
        {{{QStringLiteral("Remark"), QStringLiteral("   ")}}, QString(), QString(), false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(FriendRemarkUtil::resolveFullRemark(c.info, c.sdk), c.resolved) << c.sdk.toStdString();
        EXPECT_EQ(FriendRemarkUtil::shouldShowFullRemark(c.info, c.sdk), c.show) << c.sdk.toStdString();
    }
}
