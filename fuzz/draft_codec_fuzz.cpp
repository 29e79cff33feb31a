// Feeds one text to the draft codec, as text a user typed and as a stored
// draft. Nothing may crash; typed text stored as a draft comes back as that
// same text with no files and no quote, whatever markers it holds; and what
// the codec reads from any stored text writes and reads back the same.
#include "domain/conversation/quill_draft.h"
#include "input_lengths.h"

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

const QString kText = QStringLiteral("text");

// Typed text → stored draft → restored text.
void typedTextRoundTrip(const QString& typed) {
    // The input bar's body: no piece for no text.
    QList<QuillDraftPiece> body;
    if (!typed.isEmpty()) body.append({kText, typed});
    const QString stored = QuillDraft::encodeStored(body, {}, std::nullopt);
    const StoredDraft back = QuillDraft::decodeStored(stored);
    check(back.files.isEmpty(), "typed text gave files");
    check(!back.quote, "typed text gave a quote");
    if (typed.isEmpty()) {
        check(stored.isEmpty() && back.pieces.isEmpty(), "empty text");
    } else {
        check(back.pieces == QList<QuillDraftPiece>{{kText, typed}}, "typed text restored as itself");
        check(QuillDraft::toDisplayText(stored) == typed.trimmed(), "preview of typed text");
    }

    // Beside a quote and a file that both carry the text.
    OrderedJsonObject quote;
    quote.insert(u"messageID", typed).insert(u"text", typed);
    const QuillDraftFile file{QStringLiteral("/d/") + typed, typed, 3, QStringLiteral("file")};
    const StoredDraft full =
        QuillDraft::decodeStored(QuillDraft::encodeStored(body, {file}, quote));
    check(full.files == QList<QuillDraftFile>{file}, "the one file");
    check(full.quote && full.quote->value(QStringLiteral("messageID")).toString() == typed, "the quote");
    check(full.pieces == back.pieces, "text beside quote and file");
}

// Any text as a stored draft, in either format.
void storedDraftRoundTrip(const QString& draft) {
    const StoredDraft decoded = QuillDraft::decodeStored(draft);
    QuillDraft::toDisplayText(draft);
    for (const QuillDraftPiece& p : decoded.pieces)
        check(!p.content.isEmpty() || p.type == QLatin1String("image"), "empty text piece kept");
    std::optional<OrderedJsonObject> quote;
    if (decoded.quote) {
        quote.emplace();
        for (auto it = decoded.quote->begin(); it != decoded.quote->end(); ++it) quote->insertValue(it.key(), it.value());
    }
    const QString again = QuillDraft::encodeStored(decoded.pieces, decoded.files, quote);
    const StoredDraft reread = QuillDraft::decodeStored(again);
    check(reread.pieces == decoded.pieces, "pieces read back");
    check(reread.files == decoded.files, "files read back");
    check(reread.quote.has_value() == decoded.quote.has_value(), "quote read back");
}

// The earlier format's pieces, still read for stored drafts.
void piecesRoundTrip(const QString& draft) {
    const QList<QuillDraftPiece> pieces = QuillDraft::decode(draft);
    if (!draft.isEmpty() && !QuillDraft::isQuillDraft(draft))
        check(pieces == QList<QuillDraftPiece>{{kText, draft}}, "plain text kept");
    check(QuillDraft::decode(QuillDraft::encode(pieces)) == pieces, "pieces");
}
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    fuzz::countInput(size);
    const QString text = QString::fromUtf8(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));
    typedTextRoundTrip(text);
    storedDraftRoundTrip(text);
    storedDraftRoundTrip(QuillDraft::storedPrefix + text);
    piecesRoundTrip(text);
    piecesRoundTrip(QuillDraft::richTextPrefix + text);
    return 0;
}
