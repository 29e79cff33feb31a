#pragma once

#include <QList>
#include <QString>

#include <optional>

namespace velora {

class ChatMessage;

// How the text of a text bubble is cut into styled runs. Offsets are UTF-16
// code units of the message text.

enum class MatchType { at, link };

struct MatchInfo {
    int start = 0;
    int end = 0;
    QString text;
    MatchType type = MatchType::at;
    bool operator==(const MatchInfo&) const = default;
};

struct LinkSegment {
    QString text;
    bool isLink = false;
    bool operator==(const LinkSegment&) const = default;
};

enum class SpanKind { plain, mention, link, keyword };

struct TextSpan {
    int start = 0;
    int length = 0;
    SpanKind kind = SpanKind::plain;
    bool operator==(const TextSpan&) const = default;
};

// The most text (UTF-16 units) that one bubble lays out: a longer text shows
// its first units up to here followed by "…", while select-all, copy and
// forward still take the whole message.
inline constexpr qsizetype kMaxShownTextUnits = 4000;

// Link candidates, as [start, end) ranges left to right. Every scan here is a
// single pass over the text: a peer's text of any length and shape costs
// time linear in its length. Letters are ASCII, either case (with the Kelvin
// sign and the long s counting as k and s); \w below means ASCII letters,
// digits and "_".
//
// A candidate is an optional "http://" or "https://", a host of letters,
// digits, "." and "-" that ends at its last "." followed by two or more
// letters or dots, and up to six such characters after that dot.
// With mentions a candidate then runs on over "/", "\w", " ", "." and "-";
// elsewhere it takes an optional ":" and digits, then an optional "/" and
// the characters "\w.-=?&%#+/".
enum class LinkTail { words, portAndPath };
QList<std::pair<int, int>> linkCandidates(const QString& text, LinkTail tail);
// "@" and everything up to the next "@" or white space (Unicode spaces too).
QList<std::pair<int, int>> mentionRanges(const QString& text);

// The 43 top-level domains a candidate without a scheme must contain.
const QStringList& acceptedDomains();

// Whether there is a link candidate (port and path tail) anywhere in `text`
// (no validity test).
bool containsLink(const QString& text);
// At least 5 characters and either an http(s) scheme or "." followed by one
// of the accepted domains anywhere in it (a plain substring test).
bool isValidUrl(const QString& candidate);

// Mentions and accepted link candidates, sorted and with overlaps removed: a
// link overlapping the mention kept before it replaces it; every other
// overlapping record is dropped.
QList<MatchInfo> atAndLinkMatches(const QString& text);
QList<MatchInfo> filterOverlaps(QList<MatchInfo> sorted);
// The text cut at the accepted link candidates (port and path tail).
QList<LinkSegment> parseLinkSegments(const QString& text);
// Case-insensitive hits of `keyword` in `text`, left to right, never
// overlapping; each hit's offsets lie inside `text`.
QList<std::pair<int, int>> keywordHits(const QString& text, const QString& keyword);

// The runs of the four drawings, in this order of choice: keyword, mentions
// with links, links, plain. Covers the whole text without gaps.
QList<TextSpan> buildTextSpans(const QString& text, bool hasMentions, const QString& keyword);

// The weight of every mention of `message`: 600 when it mentions everybody
// or the signed-in user, else 400.
int mentionWeight(const ChatMessage& message, const std::optional<QString>& ownUserId);

// Trimmed, with "https://" put in front unless it already starts with
// http:// or https:// (in any case).
QString normalizeUrl(const QString& link);

}  // namespace velora
