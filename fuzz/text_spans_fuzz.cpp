// Feeds one text (and, after its first newline, a search keyword) to the span
// rules of the text bubble. The runs must cover the text exactly, in order,
// and every keyword hit and link must lie inside it.
#include "features/chat/presentation/widgets/shared_widgets/bubble_content/text_message_rules.h"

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
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const QString input = QString::fromUtf8(reinterpret_cast<const char*>(data), qsizetype(size));
    const qsizetype cut = input.indexOf(QLatin1Char('\n'));
    const QString text = cut < 0 ? input : input.left(cut);
    const QString keyword = cut < 0 ? QString() : input.mid(cut + 1);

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
