/*
 * Pins the index letter of a name: A to Z, or # when the name is blank or its first character
 * after any leading spaces yields no Latin letter. One test runs a table of names through the
 * lookup; the other reads a creation counter to check that repeated lookups share a single
 * transliterator.
 */
#include "domain/contacts/pinyin_index.h"

#include <gtest/gtest.h>

using velora::PinyinIndex;

TEST(PinyinIndexTest, IndexLetters) {
    struct Case {
        QString name;
        QString letter;
    };
    // Leading spaces are skipped, but symbols are not: "_x" and an emoji before a Han character
    // both give #, whatever follows. Accented and full-width letters fold to the plain one.
    const Case cases[] = {
        {QStringLiteral("alice"), QStringLiteral("A")},
        {QStringLiteral("Zoe Smith"), QStringLiteral("Z")},
        {QStringLiteral("  bob"), QStringLiteral("B")},
        {QStringLiteral("Émile"), QStringLiteral("E")},
        {QStringLiteral("Ｍａｘ"), QStringLiteral("M")},
        {QStringLiteral("张三"), QStringLiteral("Z")},
        {QStringLiteral("李四"), QStringLiteral("L")},
        {QStringLiteral("阿明"), QStringLiteral("A")},
        {QStringLiteral("欧阳娜娜"), QStringLiteral("O")},
        {QStringLiteral("王 Wang"), QStringLiteral("W")},
        {QStringLiteral("123"), QStringLiteral("#")},
        {QStringLiteral("😀笑"), QStringLiteral("#")},
        {QStringLiteral("Жанна"), QStringLiteral("#")},
        {QStringLiteral("_x"), QStringLiteral("#")},
        {QString(), QStringLiteral("#")},
        {QStringLiteral("   "), QStringLiteral("#")},
        {QString(QChar(0xD83D)), QStringLiteral("#")},
        // Polyphonic surnames are read as surnames, on the first character only.
        {QStringLiteral("曾小贤"), QStringLiteral("Z")},
        {QStringLiteral("单田芳"), QStringLiteral("S")},
        {QStringLiteral("重阳"), QStringLiteral("C")},
        {QStringLiteral("仇英"), QStringLiteral("Q")},
        {QStringLiteral("解缙"), QStringLiteral("X")},
        {QStringLiteral("朴树"), QStringLiteral("P")},
        {QStringLiteral("查良镛"), QStringLiteral("Z")},
        {QStringLiteral("区永"), QStringLiteral("O")},
        {QStringLiteral("小曾"), QStringLiteral("X")},
    };
    for (const Case& c : cases) EXPECT_EQ(PinyinIndex::indexLetter(c.name), c.letter) << c.name.toStdString();
}

TEST(PinyinIndexTest, OneTransliteratorIsBuiltAndReused) {
    PinyinIndex::indexLetter(QStringLiteral("张"));
    PinyinIndex::indexLetter(QStringLiteral("李"));
    // The expected value is a total, not an increase: lookups in an earlier test may already have
    // caused the one creation, and the two calls above cause it when this test runs alone.
    EXPECT_EQ(PinyinIndex::transliteratorCreations(), 1);
}
