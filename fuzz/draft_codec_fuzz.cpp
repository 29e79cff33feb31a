// Feeds one text to the draft codec as a stored draft. Nothing may crash, and
// what the codec writes must read back exactly: pieces, a quote block around
// any body, and a quote that itself holds the text.
#include "features/conversation/data/domain/quill_draft.h"

#include <QJsonObject>

#include <cstdint>
#include <cstdio>
#include <cstdlib>

using namespace velora;

namespace {
void check(bool condition, const char* what) {
    if (!condition) {
        std::fprintf(stderr, "draft codec broken: %s\n", what);
        std::abort();
    }
}

void piecesRoundTrip(const QString& draft) {
    const QList<QuillDraftPiece> pieces = QuillDraft::decode(draft);
    QuillDraft::piecesToDisplay(pieces);
    // The user's text is never lost: what is not a rich body is one text piece.
    if (!draft.isEmpty() && !QuillDraft::isQuillDraft(draft))
        check(pieces == QList<QuillDraftPiece>{{QStringLiteral("text"), draft}}, "plain text kept");
    for (const QuillDraftPiece& p : pieces) check(!p.content.isEmpty(), "empty piece kept");
    const QString encoded = QuillDraft::encode(pieces);
    check(QuillDraft::decode(encoded) == pieces, "pieces");
}

void quoteRoundTrip(const QString& draft) {
    const std::optional<QJsonObject> quote = QuillDraft::decodeQuote(draft);
    const QString body = QuillDraft::stripQuotePrefix(draft);
    if (quote) check(body != draft, "quote found but not stripped");
    QuillDraft::toDisplayText(draft);

    // Any body under any quote comes back unchanged.
    const QJsonObject wrapped{{QStringLiteral("text"), draft}, {QStringLiteral("customData"), quote.value_or(QJsonObject())}};
    const QString stored = QuillDraft::encodeWithQuote(draft, wrapped);
    check(QuillDraft::stripQuotePrefix(stored) == draft, "body under a quote");
    check(QuillDraft::decodeQuote(stored) == wrapped, "quote");
    QuillDraft::toDisplayText(stored);

    if (quote) {
        const QString again = QuillDraft::encodeWithQuote(body, *quote);
        check(QuillDraft::decodeQuote(again) == quote, "decoded quote re-encoded");
        check(QuillDraft::stripQuotePrefix(again) == body, "decoded body re-encoded");
    }
}
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const QString draft = QString::fromUtf8(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));
    piecesRoundTrip(draft);
    quoteRoundTrip(draft);
    // The same text as the body after the codec's own prefixes.
    piecesRoundTrip(QuillDraft::richTextPrefix + draft);
    quoteRoundTrip(QuillDraft::quoteStart + draft);
    return 0;
}
