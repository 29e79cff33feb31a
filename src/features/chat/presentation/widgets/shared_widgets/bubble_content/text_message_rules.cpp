#include "features/chat/presentation/widgets/shared_widgets/bubble_content/text_message_rules.h"

#include "features/chat/data/domain/chat_message.h"

#include <algorithm>
#include <functional>

namespace velora {

const QRegularExpression& atLinkPattern() {
    static const QRegularExpression re(QStringLiteral(R"((https?:\/\/)?([\da-z\.-]+)\.([a-z\.]{2,6})([\/\w \.-]*)*\/?)"),
                                       QRegularExpression::CaseInsensitiveOption);
    return re;
}

const QRegularExpression& linkPattern() {
    static const QRegularExpression re(
        QStringLiteral(R"((https?:\/\/)?([\da-z\.-]+)\.([a-z\.]{2,6})(:\d+)?(\/[\w\.\-=?&%#+\/]*)?)"),
        QRegularExpression::CaseInsensitiveOption);
    return re;
}

const QRegularExpression& mentionPattern() {
    static const QRegularExpression re(QStringLiteral(R"(@([^@\s]+))"),
                                       QRegularExpression::UseUnicodePropertiesOption);
    return re;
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

bool containsLink(const QString& text) { return linkPattern().match(text).hasMatch(); }

bool isValidUrl(const QString& candidate) {
    if (candidate.size() < 5) return false;
    const QString lower = candidate.toLower();
    if (lower.startsWith(QLatin1String("http://")) || lower.startsWith(QLatin1String("https://"))) return true;
    for (const QString& domain : acceptedDomains()) {
        if (lower.contains(QLatin1Char('.') + domain)) return true;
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
    for (auto it = mentionPattern().globalMatch(text); it.hasNext();) {
        const auto m = it.next();
        matches.append({int(m.capturedStart()), int(m.capturedEnd()), m.captured(), MatchType::at});
    }
    for (auto it = atLinkPattern().globalMatch(text); it.hasNext();) {
        const auto m = it.next();
        if (isValidUrl(m.captured()))
            matches.append({int(m.capturedStart()), int(m.capturedEnd()), m.captured(), MatchType::link});
    }
    std::stable_sort(matches.begin(), matches.end(),
                     [](const MatchInfo& a, const MatchInfo& b) { return a.start < b.start; });
    return filterOverlaps(std::move(matches));
}

QList<LinkSegment> parseLinkSegments(const QString& text) {
    QList<LinkSegment> segments;
    int last = 0;
    for (auto it = linkPattern().globalMatch(text); it.hasNext();) {
        const auto m = it.next();
        if (!isValidUrl(m.captured())) continue;
        if (m.capturedStart() > last) segments.append({text.mid(last, m.capturedStart() - last), false});
        segments.append({m.captured(), true});
        last = int(m.capturedEnd());
    }
    if (last < text.size() && !segments.isEmpty()) segments.append({text.mid(last), false});
    return segments;
}

QList<std::pair<int, int>> keywordHits(const QString& text, const QString& keyword) {
    QList<std::pair<int, int>> hits;
    if (keyword.isEmpty()) return hits;
    qsizetype from = 0;
    while (from <= text.size()) {
        const qsizetype at = text.indexOf(keyword, from, Qt::CaseInsensitive);
        if (at < 0) break;
        const qsizetype end = qMin(at + keyword.size(), text.size());
        hits.append({int(at), int(end)});
        from = end;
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
