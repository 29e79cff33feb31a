// Feeds one text (and, after its first newline, a search keyword) to the span
// rules of the text bubble. The runs must cover the text exactly, in order,
// and every keyword hit and link must lie inside it. On short texts the link
// and mention scans must find exactly what the regular expressions they
// replaced find (those backtrack, so only short texts are compared), and the
// keyword hits what Qt's case-insensitive search finds restarted after each
// hit (quadratic at worst, so again only on short texts).
#include "features/chat/presentation/widgets/shared_widgets/bubble_content/text_message_rules.h"
#include "input_lengths.h"

#include <QRegularExpression>
#include <QString>

#include <cstdint>
#include <cstdio>
#include <cstdlib>

using namespace velora;

namespace {
void check(bool condition, const char* what) {
    if (!condition) {
        std::fprintf(stderr, "span rule broken: %s\n", what);
        std::abort();
    }
}

void checkCover(const QString& text, const QList<TextSpan>& spans) {
    int next = 0;
    for (const TextSpan& s : spans) {
        check(s.start == next, "runs leave a gap or overlap");
        check(s.length >= 0, "negative run");
        next = s.start + s.length;
        if (s.kind == SpanKind::link) check(isValidUrl(text.mid(s.start, s.length)), "link run not a valid url");
    }
    check(next == text.size(), "runs do not reach the end");
}

QList<std::pair<int, int>> patternRanges(const QRegularExpression& re, const QString& text) {
    QList<std::pair<int, int>> out;
    for (auto it = re.globalMatch(text); it.hasNext();) {
        const auto m = it.next();
        out.append({int(m.capturedStart()), int(m.capturedEnd())});
    }
    return out;
}

void compareWithPatterns(const QString& text) {
    static const QRegularExpression words(
        QStringLiteral(R"((https?:\/\/)?([\da-z\.-]+)\.([a-z\.]{2,6})([\/\w \.-]*)*\/?)"),
        QRegularExpression::CaseInsensitiveOption);
    static const QRegularExpression portAndPath(
        QStringLiteral(R"((https?:\/\/)?([\da-z\.-]+)\.([a-z\.]{2,6})(:\d+)?(\/[\w\.\-=?&%#+\/]*)?)"),
        QRegularExpression::CaseInsensitiveOption);
    static const QRegularExpression mention(QStringLiteral(R"(@([^@\s]+))"),
                                            QRegularExpression::UseUnicodePropertiesOption);
    check(linkCandidates(text, LinkTail::words) == patternRanges(words, text), "link scan differs (words)");
    check(linkCandidates(text, LinkTail::portAndPath) == patternRanges(portAndPath, text),
          "link scan differs (port and path)");
    check(mentionRanges(text) == patternRanges(mention, text), "mention scan differs");
}

void compareWithIndexOf(const QString& text, const QString& keyword) {
    QList<std::pair<int, int>> hits;
    if (!keyword.isEmpty())
        for (qsizetype at = text.indexOf(keyword, 0, Qt::CaseInsensitive); at >= 0;
             at = text.indexOf(keyword, at + keyword.size(), Qt::CaseInsensitive))
            hits.append({int(at), int(at + keyword.size())});
    check(keywordHits(text, keyword) == hits, "keyword hits differ from the search");
}
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    fuzz::countInput(size);
    const QString input = QString::fromUtf8(reinterpret_cast<const char*>(data), qsizetype(size));
    const qsizetype cut = input.indexOf(QLatin1Char('\n'));
    const QString text = cut < 0 ? input : input.left(cut);
    const QString keyword = cut < 0 ? QString() : input.mid(cut + 1);

    // fromUtf8 always gives valid UTF-16, as the patterns need.
    if (text.size() <= 256) compareWithPatterns(text);
    if (text.size() <= 4096 && keyword.size() <= 64) compareWithIndexOf(text, keyword);
    checkCover(text, buildTextSpans(text, false, QString()));
    checkCover(text, buildTextSpans(text, true, QString()));
    checkCover(text, buildTextSpans(text, false, keyword));
    int last = 0;
    for (const auto& [start, end] : keywordHits(text, keyword)) {
        check(start >= last && start < end && end <= text.size(), "keyword hit outside the text");
        last = end;
    }
    QString joined;
    for (const LinkSegment& segment : parseLinkSegments(text)) joined += segment.text;
    check(joined.isEmpty() || joined == text, "link segments do not rebuild the text");
    const QString url = normalizeUrl(text);
    check(url.startsWith(QLatin1String("http://"), Qt::CaseInsensitive) ||
              url.startsWith(QLatin1String("https://"), Qt::CaseInsensitive),
          "normalised url without a scheme");
    return 0;
}
