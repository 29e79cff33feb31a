#include "domain/chat/chat_message.h"
#include "features/chat/presentation/widgets/shared_widgets/bubble_content/text_message_rules.h"

#include <gtest/gtest.h>

#include <QRandomGenerator>
#include <QRegularExpression>
#include <QStringList>

namespace velora {
namespace {

using Ranges = QList<std::pair<int, int>>;

struct Piece {
    QString text;
    SpanKind kind;
};

// The runs of `text` as (text, kind) pairs, checking that they cover it.
QList<Piece> runs(const QString& text, bool hasMentions, const QString& keyword = {}) {
    QList<Piece> out;
    int next = 0;
    for (const TextSpan& s : buildTextSpans(text, hasMentions, keyword)) {
        EXPECT_EQ(s.start, next) << text.toStdString();
        next = s.start + s.length;
        out.append({text.mid(s.start, s.length), s.kind});
    }
    EXPECT_EQ(next, text.size()) << text.toStdString();
    return out;
}

QStringList links(const QList<Piece>& rs) {
    QStringList out;
    for (const Piece& r : rs)
        if (r.kind == SpanKind::link) out << r.text;
    return out;
}

TEST(TextSpanRules, LinkCandidatesAndValidity) {
    struct Case {
        const char* text;
        bool mentions;
        QStringList links;
    };
    const Case cases[] = {
        {"see example.com", false, {"example.com"}},
        {"file.txt", false, {}},
        {"a.bc", false, {}},
        {"http://example.test:8080/p", false, {"http://example.test:8080/p"}},
        {"localhost:8080", false, {}},
        // With mentions a candidate runs on over spaces and ASCII words.
        {"go to example.com now, ok", true, {"example.com now"}},
        {"HTTPS://Example.COM/x", false, {"HTTPS://Example.COM/x"}},
        // The domain part takes at most six letters; ".co" accepts it.
        {"a.company b", false, {"a.compan"}},
        // Adjacent dots; an accepted domain at the very end, or one letter short of it.
        {"x a..com y", false, {"a..com"}},
        {"x ...a.co", false, {"...a.co"}},
        {"x ...a.c", false, {}},
        {"x ..........", false, {}},
    };
    for (const Case& c : cases) {
        const QString text = QString::fromUtf8(c.text);
        EXPECT_EQ(links(runs(text, c.mentions)), c.links) << c.text;
    }
    EXPECT_TRUE(containsLink(QStringLiteral("a.bc")));
    EXPECT_FALSE(isValidUrl(QStringLiteral("a.bc")));
    EXPECT_FALSE(containsLink(QStringLiteral("localhost:8080")));
    EXPECT_EQ(acceptedDomains().size(), 43);
}

TEST(TextSpanRules, MentionsAndTheirOverlapWithLinks) {
    // The link replaces the overlapping mention; the "@" stays plain.
    const auto at = runs(QStringLiteral("@example.com"), true);
    ASSERT_EQ(at.size(), 2);
    EXPECT_EQ(at[0].text, QStringLiteral("@"));
    EXPECT_EQ(at[0].kind, SpanKind::plain);
    EXPECT_EQ(at[1].text, QStringLiteral("example.com"));
    EXPECT_EQ(at[1].kind, SpanKind::link);

    // Unicode spaces end a mention.
    const auto spaced = runs(QStringLiteral("@张三\u3000你好 @李四\u00A0!"), true);
    QStringList mentions;
    for (const Piece& r : spaced)
        if (r.kind == SpanKind::mention) mentions << r.text;
    EXPECT_EQ(mentions, (QStringList{QStringLiteral("@张三"), QStringLiteral("@李四")}));

    // A mention overlapping an earlier link is dropped.
    const QList<MatchInfo> filtered = filterOverlaps({{0, 10, "x", MatchType::link}, {5, 8, "y", MatchType::at}});
    ASSERT_EQ(filtered.size(), 1);
    EXPECT_EQ(filtered[0].type, MatchType::link);
}

TEST(TextSpanRules, MentionWeight) {
    auto withAt = [](QStringList list) {
        ChatMessageFields f;
        f.msgId = QStringLiteral("m");
        f.type = 1;
        f.text = QStringLiteral("@a @b");
        f.atUserList = list;
        return ChatMessage(f);
    };
    const std::optional<QString> me = QStringLiteral("me");
    EXPECT_EQ(mentionWeight(withAt({QStringLiteral("all")}), me), 600);
    EXPECT_EQ(mentionWeight(withAt({QStringLiteral("me")}), me), 600);
    EXPECT_EQ(mentionWeight(withAt({QStringLiteral("other")}), me), 400);
    EXPECT_EQ(mentionWeight(withAt({QStringLiteral("other")}), std::nullopt), 400);
}

TEST(TextSpanRules, KeywordMarks) {
    const auto marked = runs(QStringLiteral("xAByab"), false, QStringLiteral("ab"));
    QStringList hits;
    for (const Piece& r : marked)
        if (r.kind == SpanKind::keyword) hits << r.text;
    EXPECT_EQ(hits, (QStringList{QStringLiteral("AB"), QStringLiteral("ab")}));

    // A keyword in a text with a link: the link view, no marks.
    const auto linked = runs(QStringLiteral("ab example.com ab"), false, QStringLiteral("ab"));
    EXPECT_EQ(links(linked), QStringList{QStringLiteral("example.com")});
    for (const Piece& r : linked) EXPECT_NE(r.kind, SpanKind::keyword);

    // Lower-casing "İ" gives two code units; hits are searched in the text
    // itself, so their offsets stay inside it.
    const QString turkish = QStringLiteral("İstanbul İ");
    for (const QString& keyword : {QStringLiteral("İ"), QStringLiteral("i̇"), QStringLiteral("istanbul İ")}) {
        for (const auto& [start, end] : keywordHits(turkish, keyword)) {
            EXPECT_GE(start, 0);
            EXPECT_LE(end, turkish.size());
            EXPECT_LT(start, end);
        }
        runs(turkish, false, keyword);
    }
    EXPECT_EQ(keywordHits(turkish, QStringLiteral("İ")).size(), 2);
}

// The hits as Qt's case-insensitive search finds them, restarted after each
// hit: the definition the single pass keeps.
Ranges indexOfHits(const QString& text, const QString& keyword) {
    Ranges hits;
    if (keyword.isEmpty()) return hits;
    for (qsizetype at = text.indexOf(keyword, 0, Qt::CaseInsensitive); at >= 0;
         at = text.indexOf(keyword, at + keyword.size(), Qt::CaseInsensitive))
        hits.append({int(at), int(at + keyword.size())});
    return hits;
}

TEST(TextSpanRules, KeywordHitsTable) {
    struct Case {
        const char* text;
        const char* keyword;
        Ranges hits;
    };
    const Case cases[] = {
        {"aaaa", "aa", {{0, 2}, {2, 4}}},  // overlapping matches: the next starts after the last
        {"aaa", "aa", {{0, 2}}},
        {"abababab", "abab", {{0, 4}, {4, 8}}},
        {"aabaabaaab", "aab", {{0, 3}, {3, 6}, {7, 10}}},  // falls back inside a partial match
        {"abcabd", "abd", {{3, 6}}},
        {"ab", "abc", {}},  // longer than the text
        {"AbC", "abc", {{0, 3}}},
        {"xAByab", "ab", {{1, 3}, {4, 6}}},
        {"Straße STRASSE", "ss", {{11, 13}}},  // one unit for one unit: "ß" is not "ss"
        {"ΣΑΣ σας", "σ", {{0, 1}, {2, 3}, {4, 5}, {6, 7}}},  // final sigma folds to σ
        {"\u212Aelvin kelvin", "KELVIN", {{0, 6}, {7, 13}}},
        {"\u01C4\u01C5\u01C6", "\u01C6", {{0, 1}, {1, 2}, {2, 3}}},  // capital, title case, small
        {"Ꭰꭰ", "ꭰ", {{0, 1}, {1, 2}}},  // Cherokee folds to its capitals
        {"𐐀𐐨x", "𐐨", {{0, 2}, {2, 4}}},  // a pair outside the basic plane
        {"İi", "i", {{1, 2}}},
        {"中文中文中", "中文中", {{0, 3}}},
    };
    for (const Case& c : cases) {
        const QString text = QString::fromUtf8(c.text);
        const QString keyword = QString::fromUtf8(c.keyword);
        EXPECT_EQ(keywordHits(text, keyword), c.hits) << c.text << " / " << c.keyword;
        EXPECT_EQ(keywordHits(text, keyword), indexOfHits(text, keyword)) << c.text << " / " << c.keyword;
    }
}

TEST(TextSpanRules, KeywordHitsAgreeWithQtsSearchOnRandomTexts) {
    // Few letters, so that hits overlap and repeat; pairs outside the basic
    // plane and letters whose folding is not ASCII's. Long texts take Qt's
    // other search path.
    const QStringList units = {QStringLiteral("a"), QStringLiteral("A"), QStringLiteral("b"), QStringLiteral("σ"),
                               QStringLiteral("Σ"), QStringLiteral("ς"), QString(QChar(0x212A)), QStringLiteral("k"),
                               QStringLiteral("𐐀"), QStringLiteral("𐐨"), QStringLiteral("ß"), QStringLiteral("中")};
    QRandomGenerator random(101);
    auto randomText = [&](int length, int alphabet) {
        QString out;
        while (out.size() < length) out += units.at(int(random.bounded(alphabet)));
        return out;
    };
    for (int round = 0; round < 4000; ++round) {
        const int alphabet = int(random.bounded(2, int(units.size()) + 1));
        const QString text = randomText(int(random.bounded(round % 8 == 0 ? 1200 : 30)), alphabet);
        const QString keyword = randomText(int(random.bounded(1, 9)), alphabet);
        ASSERT_EQ(keywordHits(text, keyword), indexOfHits(text, keyword)) << qPrintable(text) << " / " << qPrintable(keyword);
    }
}

TEST(TextSpanRules, AcceptedDomainTable) {
    struct Case {
        const char* candidate;
        bool valid;
    };
    const Case cases[] = {
        {"a.com", true},
        {"A.COM", true},
        {"a..com", true},        // adjacent dots: the second one is followed by the domain
        {"a.b..c.o.m", false},
        {"...........", false},
        {"x.y.z.co", true},      // the domain at the very end
        {"x.y.z.c", false},      // one letter short of it at the end
        {"abc.companyx", true},  // a domain is a prefix of what follows the dot
        {"abc.xcom", false},
        {"a.online", true},      // the longest domain
        {"a.onlin", false},
        {"ab.io", true},
        {"a.io", false},         // under five characters
        {"HTTP://x", true},
        {"\u212A.\u212A\u212Ax", false},
        {"ab.\u212Ar", true},  // lower-cased as a whole first: the Kelvin sign reads "k"
        {"ab.ME", true},
        {"中文.网址.cn", true},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(isValidUrl(QString::fromUtf8(c.candidate)), c.valid) << c.candidate;
    }
    // Every accepted domain, after a dot at the end of a long run of dots.
    for (const QString& domain : acceptedDomains()) {
        EXPECT_TRUE(isValidUrl(QString(4000, QLatin1Char('.')) + domain)) << qPrintable(domain);
        EXPECT_FALSE(isValidUrl(QString(4000, QLatin1Char('.')) + domain.left(1))) << qPrintable(domain);
    }
}

TEST(TextSpanRules, LongInputStaysWhole) {
    QString text;
    for (int i = 0; i < 1000; ++i) text += QStringLiteral("ab.cd @x ");  // 9000 characters
    text += QString(1000, QLatin1Char('a'));
    ASSERT_EQ(text.size(), 10000);
    runs(text, true);
    runs(text, false);
    runs(text, false, QStringLiteral("cd"));
    const QString dots = QString(10000, QLatin1Char('.'));
    runs(dots, true);
    runs(dots, false);
}

// The patterns the scans replace, kept here to compare against: on short
// texts their backtracking costs nothing.
Ranges patternRanges(const QRegularExpression& re, const QString& text) {
    Ranges out;
    for (auto it = re.globalMatch(text); it.hasNext();) {
        const auto m = it.next();
        out.append({int(m.capturedStart()), int(m.capturedEnd())});
    }
    return out;
}
const QRegularExpression& oldWordsLinkPattern() {
    static const QRegularExpression re(QStringLiteral(R"((https?:\/\/)?([\da-z\.-]+)\.([a-z\.]{2,6})([\/\w \.-]*)*\/?)"),
                                       QRegularExpression::CaseInsensitiveOption);
    return re;
}
const QRegularExpression& oldLinkPattern() {
    static const QRegularExpression re(
        QStringLiteral(R"((https?:\/\/)?([\da-z\.-]+)\.([a-z\.]{2,6})(:\d+)?(\/[\w\.\-=?&%#+\/]*)?)"),
        QRegularExpression::CaseInsensitiveOption);
    return re;
}
const QRegularExpression& oldMentionPattern() {
    static const QRegularExpression re(QStringLiteral(R"(@([^@\s]+))"), QRegularExpression::UseUnicodePropertiesOption);
    return re;
}

void expectSameAsPatterns(const QString& text) {
    EXPECT_EQ(linkCandidates(text, LinkTail::portAndPath), patternRanges(oldLinkPattern(), text)) << qPrintable(text);
    EXPECT_EQ(linkCandidates(text, LinkTail::words), patternRanges(oldWordsLinkPattern(), text)) << qPrintable(text);
    EXPECT_EQ(mentionRanges(text), patternRanges(oldMentionPattern(), text)) << qPrintable(text);
}

TEST(TextScans, FindTheSameLinksAndMentionsAsThePatternsOnOrdinaryText) {
    const char* texts[] = {
        "",
        "hello",
        "see example.com",
        "see example.com, and www.example.org/path?q=1&r=2#frag too",
        "http://example.test:8080/p/q.html?x=y",
        "HTTPS://Example.COM/x",
        "https://a.b",
        "http://localhost:8080/",
        "localhost:8080",
        "file.txt a.bc x.y",
        "a.company b",
        "go to example.com now, ok",
        "mail me at someone@example.com please",
        "@example.com",
        "@张三 @李四 你好 example.cn/路径",
        "@all 开会 http://meet.example.com/room/42 见",
        "1.2.3.4 and 10.0.0.1:80/x and v1.2.3",
        "a..com a.-b.com -a.com. .com",
        "end with dot example.com.",
        "sub.domain.example.co.uk/path/to/page.html",
        "two links a.com b.net in a row",
        "https://x.com/a b c.com/d",
        "ftp://example.com http:/example.com http//example.com",
        "价格是3.50元，网址是shop.example.com",
        "tabs\texample.com\tnewline\nexample.org",
        "@a@b@c @ @@ @ x",
        "\u212Aelvin.\u212Aom and long \u017F.\u017Fite and http\u017F://x.com",
        "email@a.b.c.d.e.f.g.h.i.j.k.com",
        "trailing https://",
        "a.aaaaaaaaaaaaaaaa",
        "x.yz:8080 x.yz:80a x.yz:/p",
    };
    for (const char* t : texts) expectSameAsPatterns(QString::fromUtf8(t));
}

TEST(TextScans, AgreeWithThePatternsOnRandomShortTexts) {
    // Letters, digits and every character the patterns treat specially.
    const QString alphabet = QString::fromUtf8("acmotpshwK1_.-:/ @?=&%#+\t\u3000中\u212A\u017F");
    QRandomGenerator random(89);
    for (int round = 0; round < 20000; ++round) {
        QString text;
        const int length = int(random.bounded(0, 24));
        for (int i = 0; i < length; ++i) text += alphabet.at(int(random.bounded(int(alphabet.size()))));
        if (random.bounded(4) == 0) text.insert(int(random.bounded(text.size() + 1)), QStringLiteral("http://"));
        if (random.bounded(4) == 0) text.insert(int(random.bounded(text.size() + 1)), QStringLiteral(".com"));
        expectSameAsPatterns(text);
        if (HasFailure()) return;
    }
}

// Shapes that make a backtracking pattern work quadratically or worse, at
// the largest size the service accepts for one message (512 KiB).
QList<QString> longShapes() {
    constexpr int kBytes = 512 * 1024;
    auto repeat = [](const QString& unit) {
        QString out;
        out.reserve(kBytes + unit.size());
        while (out.size() < kBytes) out += unit;
        return out.left(kBytes);
    };
    return {repeat(QStringLiteral("a")),          repeat(QStringLiteral("a.")),
            repeat(QStringLiteral(".")),          repeat(QStringLiteral("a-")),
            repeat(QStringLiteral("@")),          repeat(QStringLiteral("@a")),
            repeat(QStringLiteral("http://")),    repeat(QStringLiteral("http://a")),
            repeat(QStringLiteral("a.b ")),       repeat(QStringLiteral("ab.cd/ ")),
            repeat(QStringLiteral("x.com")),      repeat(QStringLiteral("1")),
            repeat(QStringLiteral("中文")),       QStringLiteral("a.com") + repeat(QStringLiteral(" a")),
            repeat(QStringLiteral("a")) + QStringLiteral(".com")};
}

TEST(TextScans, LongHostileShapesAreScannedWholeAndConsistently) {
    for (const QString& text : longShapes()) {
        const QString head = text.left(24);
        // The runs cover the text, and the scans return ranges inside it,
        // in order and without overlaps.
        runs(text, true);
        runs(text, false);
        runs(text, false, QStringLiteral("ab"));
        for (const Ranges& ranges : {linkCandidates(text, LinkTail::words), linkCandidates(text, LinkTail::portAndPath),
                                     mentionRanges(text)}) {
            int last = 0;
            for (const auto& [start, end] : ranges) {
                ASSERT_LE(last, start) << qPrintable(head);
                ASSERT_LT(start, end) << qPrintable(head);
                last = end;
            }
            EXPECT_LE(last, text.size());
        }
        // A long text agrees with the patterns on its first kilobyte, where
        // the patterns are still quick.
        const QString prefix = text.left(1024);
        EXPECT_EQ(linkCandidates(prefix, LinkTail::portAndPath), patternRanges(oldLinkPattern(), prefix)) << qPrintable(head);
        EXPECT_EQ(mentionRanges(prefix), patternRanges(oldMentionPattern(), prefix)) << qPrintable(head);
    }
    // "a" repeated and then ".com": one candidate over the whole run.
    const QString run = longShapes().last();
    EXPECT_EQ(linkCandidates(run, LinkTail::portAndPath), (Ranges{{0, int(run.size())}}));
}

TEST(TextScans, LongKeywordAgainstLongText) {
    // A keyword that nearly matches everywhere: each position gets far
    // before it fails.
    const QString text = QStringLiteral("aA").repeated(130000);
    const QString miss = QString(129999, QLatin1Char('a')) + QLatin1Char('b');
    EXPECT_TRUE(keywordHits(text, miss).isEmpty());
    const QString hit = QString(130000, QLatin1Char('A'));
    EXPECT_EQ(keywordHits(text, hit), (Ranges{{0, 130000}, {130000, 260000}}));
    const auto marked = runs(text, false, hit);
    ASSERT_EQ(marked.size(), 2);
    EXPECT_EQ(marked[1].kind, SpanKind::keyword);
}

TEST(TextSpanRules, NormalizeUrl) {
    EXPECT_EQ(normalizeUrl(QStringLiteral(" example.com ")), QStringLiteral("https://example.com"));
    EXPECT_EQ(normalizeUrl(QStringLiteral("HTTP://x.com")), QStringLiteral("HTTP://x.com"));
    EXPECT_EQ(normalizeUrl(QStringLiteral("http://x.com")), QStringLiteral("http://x.com"));
}

}  // namespace
}  // namespace velora
