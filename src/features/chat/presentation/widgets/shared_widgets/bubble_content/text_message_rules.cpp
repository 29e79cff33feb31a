#include "features/chat/presentation/widgets/shared_widgets/bubble_content/text_message_rules.h"

#include "domain/chat/chat_message.h"

#include <algorithm>
#include <functional>
#include <string_view>
#include <unordered_set>
#include <vector>

namespace velora {

namespace {
// Letters read without case, as link candidates read them.
char16_t folded(char16_t c) {
    if (c >= u'A' && c <= u'Z') return char16_t(c + 32);
    if (c == 0x212A) return u'k';  // KELVIN SIGN
    if (c == 0x017F) return u's';  // LATIN SMALL LETTER LONG S
    return c;
}
bool isLetter(char16_t c) {
    const char16_t f = folded(c);
    return f >= u'a' && f <= u'z';
}
bool isDigit(char16_t c) { return c >= u'0' && c <= u'9'; }
bool isWord(char16_t c) {
    return isDigit(c) || (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z') || c == u'_';
}
bool isHostChar(char16_t c) { return isLetter(c) || isDigit(c) || c == u'.' || c == u'-'; }
bool isDomainChar(char16_t c) { return isLetter(c) || c == u'.'; }
bool isPathChar(char16_t c) {
    return isWord(c) || c == u'.' || c == u'-' || c == u'=' || c == u'?' || c == u'&' || c == u'%' || c == u'#' ||
           c == u'+' || c == u'/';
}
bool isWordsTailChar(char16_t c) { return isWord(c) || c == u'/' || c == u' ' || c == u'.' || c == u'-'; }
// White space as mentions end at it: Unicode separators, tabs, line ends and
// the Mongolian vowel separator.
bool isMentionStop(char16_t c) { return c == u'@' || c == 0x180E || QChar::isSpace(c); }

// "http://" or "https://" (without case) at `p`: its length, else 0.
qsizetype schemeLength(const char16_t* s, qsizetype n, qsizetype p) {
    static constexpr char16_t http[] = u"http";
    if (n - p < 7) return 0;
    for (int i = 0; i < 4; ++i)
        if (folded(s[p + i]) != http[i]) return 0;
    qsizetype at = p + 4;
    if (folded(s[at]) == u's') ++at;
    if (n - at < 3 || s[at] != u':' || s[at + 1] != u'/' || s[at + 2] != u'/') return 0;
    return at + 3 - p;
}

// A run of host characters from `from`: where it ends, and its last "." that
// has a host character before it and two domain characters after it.
struct HostRun {
    qsizetype end = -1;
    qsizetype lastDot = -1;
};
HostRun hostRun(const char16_t* s, qsizetype n, qsizetype from) {
    HostRun run;
    qsizetype i = from;
    while (i < n && isHostChar(s[i])) {
        if (s[i] == u'.' && i > from && i + 2 < n && isDomainChar(s[i + 1]) && isDomainChar(s[i + 2]))
            run.lastDot = i;
        ++i;
    }
    run.end = i;
    return run;
}

// The end of a candidate whose domain begins after the "." at `dot`.
qsizetype candidateEnd(const char16_t* s, qsizetype n, qsizetype dot, LinkTail tail) {
    qsizetype at = dot + 1;
    while (at < n && at - dot - 1 < 6 && isDomainChar(s[at])) ++at;
    if (tail == LinkTail::words) {
        while (at < n && isWordsTailChar(s[at])) ++at;
        return at;
    }
    if (at + 1 < n && s[at] == u':' && isDigit(s[at + 1])) {
        at += 2;
        while (at < n && isDigit(s[at])) ++at;
    }
    if (at < n && s[at] == u'/') {
        ++at;
        while (at < n && isPathChar(s[at])) ++at;
    }
    return at;
}
}  // namespace

QList<std::pair<int, int>> linkCandidates(const QString& text, LinkTail tail) {
    QList<std::pair<int, int>> out;
    const char16_t* s = reinterpret_cast<const char16_t*>(text.utf16());
    const qsizetype n = text.size();
    // The host run that holds p, computed once from where p entered it: a
    // candidate without a scheme starting at p exists exactly when the run's
    // last usable dot lies after p.
    qsizetype runFrom = 0;
    HostRun run;
    qsizetype p = 0;
    while (p < n) {
        qsizetype end = -1;
        if (const qsizetype scheme = schemeLength(s, n, p)) {
            const HostRun host = hostRun(s, n, p + scheme);
            if (host.lastDot >= 0) end = candidateEnd(s, n, host.lastDot, tail);
        }
        if (end < 0 && isHostChar(s[p])) {
            if (p < runFrom || p >= run.end) {
                runFrom = p;
                run = hostRun(s, n, p);
            }
            if (run.lastDot > p) end = candidateEnd(s, n, run.lastDot, tail);
        }
        if (end < 0) {
            ++p;
            continue;
        }
        out.append({int(p), int(end)});
        p = end;
    }
    return out;
}

QList<std::pair<int, int>> mentionRanges(const QString& text) {
    QList<std::pair<int, int>> out;
    const char16_t* s = reinterpret_cast<const char16_t*>(text.utf16());
    const qsizetype n = text.size();
    qsizetype p = 0;
    while (p < n) {
        if (s[p] != u'@' || p + 1 >= n || isMentionStop(s[p + 1])) {
            ++p;
            continue;
        }
        qsizetype end = p + 1;
        while (end < n && !isMentionStop(s[end])) ++end;
        out.append({int(p), int(end)});
        p = end;
    }
    return out;
}

const QStringList& acceptedDomains() {
    static const QStringList domains{
        QStringLiteral("com"),  QStringLiteral("cn"),     QStringLiteral("net"),  QStringLiteral("org"),
        QStringLiteral("edu"),  QStringLiteral("gov"),    QStringLiteral("io"),   QStringLiteral("co"),
        QStringLiteral("uk"),   QStringLiteral("de"),     QStringLiteral("jp"),   QStringLiteral("fr"),
        QStringLiteral("au"),   QStringLiteral("ru"),     QStringLiteral("ch"),   QStringLiteral("it"),
        QStringLiteral("nl"),   QStringLiteral("se"),     QStringLiteral("no"),   QStringLiteral("es"),
        QStringLiteral("in"),   QStringLiteral("br"),     QStringLiteral("mx"),   QStringLiteral("ca"),
        QStringLiteral("kr"),   QStringLiteral("sg"),     QStringLiteral("nz"),   QStringLiteral("za"),
        QStringLiteral("info"), QStringLiteral("biz"),    QStringLiteral("tv"),   QStringLiteral("cc"),
        QStringLiteral("me"),   QStringLiteral("top"),    QStringLiteral("xyz"),  QStringLiteral("club"),
        QStringLiteral("online"), QStringLiteral("shop"), QStringLiteral("store"), QStringLiteral("tech"),
        QStringLiteral("site"), QStringLiteral("live"),   QStringLiteral("news")};
    return domains;
}

bool containsLink(const QString& text) { return !linkCandidates(text, LinkTail::portAndPath).isEmpty(); }

namespace {
// The accepted domains as a set, and the lengths between which they lie.
struct DomainSet {
    std::unordered_set<std::u16string_view> names;
    qsizetype shortest = 0;
    qsizetype longest = 0;
};
const DomainSet& domainSet() {
    static const DomainSet set = [] {
        DomainSet s;
        for (const QString& domain : acceptedDomains()) {
            s.names.emplace(reinterpret_cast<const char16_t*>(domain.utf16()), std::size_t(domain.size()));
            s.shortest = s.shortest == 0 ? domain.size() : std::min(s.shortest, domain.size());
            s.longest = std::max(s.longest, domain.size());
        }
        return s;
    }();
    return set;
}
}  // namespace

bool isValidUrl(const QString& candidate) {
    if (candidate.size() < 5) return false;
    const QString lower = candidate.toLower();
    if (lower.startsWith(QLatin1String("http://")) || lower.startsWith(QLatin1String("https://"))) return true;
    // ".domain" anywhere: at each dot, the letters after it (as many as the
    // longest domain has) are looked up once per domain length they reach, so
    // the work per dot stays fixed however many dots there are. Every accepted
    // domain is ASCII letters, lower case.
    const DomainSet& domains = domainSet();
    const char16_t* s = reinterpret_cast<const char16_t*>(lower.utf16());
    const qsizetype n = lower.size();
    for (qsizetype dot = lower.indexOf(QLatin1Char('.')); dot >= 0; dot = lower.indexOf(QLatin1Char('.'), dot + 1)) {
        qsizetype letters = 0;
        while (letters < domains.longest && dot + 1 + letters < n && s[dot + 1 + letters] >= u'a' &&
               s[dot + 1 + letters] <= u'z')
            ++letters;
        for (qsizetype length = domains.shortest; length <= letters; ++length)
            if (domains.names.contains(std::u16string_view(s + dot + 1, std::size_t(length)))) return true;
    }
    return false;
}

QList<MatchInfo> filterOverlaps(QList<MatchInfo> sorted) {
    QList<MatchInfo> kept;
    for (MatchInfo& m : sorted) {
        if (kept.isEmpty() || m.start >= kept.last().end) {
            kept.append(std::move(m));
        } else if (m.type == MatchType::link && kept.last().type == MatchType::at) {
            kept.last() = std::move(m);
        }
    }
    return kept;
}

QList<MatchInfo> atAndLinkMatches(const QString& text) {
    QList<MatchInfo> matches;
    for (const auto& [start, end] : mentionRanges(text))
        matches.append({start, end, text.mid(start, end - start), MatchType::at});
    for (const auto& [start, end] : linkCandidates(text, LinkTail::words)) {
        const QString candidate = text.mid(start, end - start);
        if (isValidUrl(candidate)) matches.append({start, end, candidate, MatchType::link});
    }
    std::stable_sort(matches.begin(), matches.end(),
                     [](const MatchInfo& a, const MatchInfo& b) { return a.start < b.start; });
    return filterOverlaps(std::move(matches));
}

QList<LinkSegment> parseLinkSegments(const QString& text) {
    QList<LinkSegment> segments;
    int last = 0;
    for (const auto& [start, end] : linkCandidates(text, LinkTail::portAndPath)) {
        const QString candidate = text.mid(start, end - start);
        if (!isValidUrl(candidate)) continue;
        if (start > last) segments.append({text.mid(last, start - last), false});
        segments.append({candidate, true});
        last = end;
    }
    if (last < text.size() && !segments.isEmpty()) segments.append({text.mid(last), false});
    return segments;
}

namespace {
// Each unit as Qt's case-insensitive search reads it: folded on its own,
// except a low surrogate after a high one, which stands for the low half of
// the folded code point.
std::vector<char16_t> foldedUnits(const QString& text) {
    const char16_t* s = reinterpret_cast<const char16_t*>(text.utf16());
    std::vector<char16_t> out(std::size_t(text.size()));
    for (qsizetype i = 0; i < text.size(); ++i) {
        const char16_t c = s[i];
        if (c < 0x80) {
            out[std::size_t(i)] = c >= u'A' && c <= u'Z' ? char16_t(c + 32) : c;
        } else if (QChar::isLowSurrogate(c) && i > 0 && QChar::isHighSurrogate(s[i - 1])) {
            out[std::size_t(i)] = QChar::lowSurrogate(QChar::toCaseFolded(QChar::surrogateToUcs4(s[i - 1], c)));
        } else {
            out[std::size_t(i)] = char16_t(QChar::toCaseFolded(char32_t(c)));
        }
    }
    return out;
}
}  // namespace

QList<std::pair<int, int>> keywordHits(const QString& text, const QString& keyword) {
    QList<std::pair<int, int>> hits;
    if (keyword.isEmpty() || keyword.size() > text.size()) return hits;
    // One left-to-right pass (Knuth–Morris–Pratt) over the folded units: each
    // hit is the first one starting at or after the end of the one before.
    const std::vector<char16_t> k = foldedUnits(keyword);
    const std::vector<char16_t> t = foldedUnits(text);
    const std::size_t m = k.size();
    std::vector<std::size_t> border(m, 0);  // longest proper border of k[0..i]
    for (std::size_t i = 1, b = 0; i < m; ++i) {
        while (b > 0 && k[i] != k[b]) b = border[b - 1];
        if (k[i] == k[b]) ++b;
        border[i] = b;
    }
    std::size_t matched = 0;
    for (std::size_t i = 0; i < t.size(); ++i) {
        while (matched > 0 && t[i] != k[matched]) matched = border[matched - 1];
        if (t[i] == k[matched]) ++matched;
        if (matched == m) {
            hits.append({int(i + 1 - m), int(i + 1)});
            matched = 0;
        }
    }
    return hits;
}

namespace {
// Plain runs around `marked` (sorted, not overlapping), the marked runs as `kind`.
QList<TextSpan> spansAround(int textLength, const QList<std::pair<int, int>>& marked,
                            const std::function<SpanKind(int)>& kindOf) {
    QList<TextSpan> spans;
    int last = 0;
    for (int i = 0; i < marked.size(); ++i) {
        const auto [start, end] = marked[i];
        if (start > last) spans.append({last, start - last, SpanKind::plain});
        spans.append({start, end - start, kindOf(i)});
        last = end;
    }
    if (last < textLength || spans.isEmpty()) spans.append({last, textLength - last, SpanKind::plain});
    return spans;
}

QList<TextSpan> linkSpans(const QString& text) {
    QList<std::pair<int, int>> links;
    int offset = 0;
    for (const LinkSegment& segment : parseLinkSegments(text)) {
        if (segment.isLink) links.append({offset, offset + int(segment.text.size())});
        offset += int(segment.text.size());
    }
    return spansAround(int(text.size()), links, [](int) { return SpanKind::link; });
}
}  // namespace

QList<TextSpan> buildTextSpans(const QString& text, bool hasMentions, const QString& keyword) {
    const int length = int(text.size());
    if (!keyword.isEmpty()) {
        if (containsLink(text)) return linkSpans(text);
        return spansAround(length, keywordHits(text, keyword), [](int) { return SpanKind::keyword; });
    }
    if (hasMentions) {
        const QList<MatchInfo> matches = atAndLinkMatches(text);
        QList<std::pair<int, int>> ranges;
        for (const MatchInfo& m : matches) ranges.append({m.start, m.end});
        return spansAround(length, ranges, [&matches](int i) {
            return matches[i].type == MatchType::link ? SpanKind::link : SpanKind::mention;
        });
    }
    if (containsLink(text)) return linkSpans(text);
    return {TextSpan{0, length, SpanKind::plain}};
}

int mentionWeight(const ChatMessage& message, const std::optional<QString>& ownUserId) {
    return message.hasAtAll() || message.isAtUser(ownUserId) ? 600 : 400;
}

QString normalizeUrl(const QString& link) {
    const QString trimmed = link.trimmed();
    if (trimmed.startsWith(QLatin1String("http://"), Qt::CaseInsensitive) ||
        trimmed.startsWith(QLatin1String("https://"), Qt::CaseInsensitive))
        return trimmed;
    return QStringLiteral("https://") + trimmed;
}

}  // namespace velora
