/*
 * Checks the two text helpers behind the search results: one turns a text into HTML with the hits
 * coloured, the other cuts a long text down to a piece around the first hit. The highlighter
 * escapes everything it outputs, while the snippet stays plain text with its markup untouched, so
 * a snippet still has to be escaped before it is shown as HTML. Both are static and need no
 * session.
 */
#include "im/im_managers/search_manager.h"

#include "domain/chat/chat_message.h"

#include <gtest/gtest.h>

namespace velora {
namespace {

const QString H = QStringLiteral("<span style=\"color:#FF6B00\">");
const QString C = QStringLiteral("</span>");

struct HighlightCase {
    const char* name;
    QStringList keywords;
    QString text;
    QString expected;
};

TEST(SearchManagerHighlight, Table) {
    // Hits are found in the raw text, before escaping and before any span is added, so a keyword
    // such as "span" can't match the helper's own markup. Ranges that overlap become one: "aa"
    // hits "aaa" at 0 and at 1, which gives a single span over all three letters.
    const QList<HighlightCase> cases{
        {"hit takes the keyword's case", {"ab"}, "xABy", "x" + H + "ab" + C + "y"},
        {"every occurrence", {"a"}, "aXa", H + "a" + C + "X" + H + "a" + C},
        {"pattern characters are literal", {"("}, "abc", "abc"},
        {"lone parenthesis hit", {"("}, "a(b", "a" + H + "(" + C + "b"},
        {"dot is no wildcard", {"."}, "ab", "ab"},
        {"peer markup stays text", {"x"}, "<b>x</b>", "&lt;b&gt;" + H + "x" + C + "&lt;/b&gt;"},
        {"script tag escaped without hits", {"zz"}, "<script>&\"", "&lt;script&gt;&amp;&quot;"},
        {"markup in a keyword escaped", {"<i>"}, "x<i>y", "x" + H + "&lt;i&gt;" + C + "y"},
        {"later keyword never hits the markup", {"a", "span", "color"}, "a span",
         H + "a" + C + " " + H + "span" + C},
        {"overlapping hits merge", {"abc", "bcd"}, "xabcdx", "x" + H + "abcd" + C + "x"},
        {"overlaps of one keyword merge", {"aa"}, "aaa", H + "aaa" + C},
        {"empty keyword skipped", {"", "b"}, "ab", "a" + H + "b" + C},
        {"no keywords", {}, "<&>", "&lt;&amp;&gt;"},
        {"earlier keyword's case wins", {"AB", "ab"}, "ab", H + "AB" + C},
    };
    for (const auto& c : cases)
        EXPECT_EQ(SearchManager::highlightKeywords(c.keywords, c.text), c.expected) << c.name;
}

ChatMessage withText(std::optional<QString> text) {
    ChatMessageFields fields;
    fields.text = std::move(text);
    return ChatMessage(fields);
}

// `length` units of "x" with `word` placed at `at`.
QString filler(int length, const QString& word = {}, int at = 0) {
    QString text(length, QLatin1Char('x'));
    // Overwrites as many units as the word has, so the length is unchanged: filler(120, "KEY", 70)
    // is still 120 long, with KEY at 70 to 72.
    if (!word.isEmpty()) text.replace(at, word.size(), word);
    return text;
}

TEST(SearchManagerSnippet, Table) {
    const QString hit70 = filler(120, "KEY", 70);
    const QString hit10 = filler(120, "KEY", 10);
    const QString emoji = QString::fromUtf8("\xF0\x9F\x98\x80");  // one pair of UTF-16 units
    // The window would start at 50, inside the pair at 49..50.
    const QString pairAtStart = filler(49) + emoji + filler(69, "KEY", 19);
    // The first 50 units would end inside the pair at 49..50.
    const QString pairAtEnd = filler(49) + emoji + filler(9);
    struct Case {
        const char* name;
        QStringList keywords;
        std::optional<QString> text;
        QString expected;
    };
    // The piece is 50 units long and starts 20 before the earliest hit, but not below 0: a hit at
    // 70 starts it at 50, a hit at 10 at 0. "xK" hits at 69, one before "key", so its start is 49.
    // Dots mark only a side where text was cut. To keep a pair whole, the start moves back from 50
    // to 49, and the end moves on from 50 to 51.
    const QList<Case> cases{
        {"no text", {"a"}, std::nullopt, ""},
        {"empty text", {"a"}, "", ""},
        {"short text without hit whole", {"q"}, filler(40), filler(40)},
        {"long text without hit cut", {"q"}, filler(60), filler(50) + "..."},
        {"hit at 70", {"key"}, hit70, "..." + hit70.mid(50, 50) + "..."},
        {"hit at 10", {"KEY"}, hit10, hit10.left(50) + "..."},
        {"smallest hit of all keywords", {"zz", "key", "xK"}, hit70, "..." + hit70.mid(49, 50) + "..."},
        {"window reaching the end", {"key"}, filler(100, "KEY", 70), "..." + filler(100, "KEY", 70).mid(50)},
        {"start never splits a pair", {"key"}, pairAtStart, "..." + pairAtStart.mid(49, 50) + "..."},
        {"end never splits a pair", {"q"}, pairAtEnd, pairAtEnd.left(51) + "..."},
        {"markup is left as plain text", {"b"}, "<b>", "<b>"},
    };
    for (const auto& c : cases) {
        const QString snippet = SearchManager::createMessageSnippet(c.keywords, withText(c.text));
        EXPECT_EQ(snippet, c.expected) << c.name;
        // Half a surrogate pair would make the string invalid, so this catches a split in any row.
        EXPECT_TRUE(snippet.isValidUtf16()) << c.name;
    }
}

}  // namespace
}  // namespace velora
