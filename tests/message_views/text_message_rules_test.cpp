#include "features/chat/data/domain/chat_message.h"
#include "features/chat/presentation/widgets/shared_widgets/bubble_content/text_message_rules.h"

#include <gtest/gtest.h>

#include <QStringList>

namespace velora {
namespace {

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

TEST(TextSpanRules, NormalizeUrl) {
    EXPECT_EQ(normalizeUrl(QStringLiteral(" example.com ")), QStringLiteral("https://example.com"));
    EXPECT_EQ(normalizeUrl(QStringLiteral("HTTP://x.com")), QStringLiteral("HTTP://x.com"));
    EXPECT_EQ(normalizeUrl(QStringLiteral("http://x.com")), QStringLiteral("http://x.com"));
}

}  // namespace
}  // namespace velora
