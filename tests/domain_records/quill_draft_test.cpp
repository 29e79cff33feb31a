/*
 * Checks how a message draft is turned into one string and read back, in two formats. The earlier
 * one is layered: an optional quote block in front, then plain text or a marked JSON list of
 * pieces, then an optional tail of files. The newer one puts quote, pieces and files into a single
 * marked JSON object, so typed text cannot be taken for structure. The first tests take the
 * earlier layers one by one; the later ones check that the newer format returns any typed text
 * unchanged, that earlier drafts still load through the same decoder, and that both give the same
 * preview line.
 */
#include "domain/conversation/quill_draft.h"

#include <QJsonObject>

#include <gtest/gtest.h>

using velora::QuillDraft;
using velora::QuillDraftFile;
using velora::QuillDraftPiece;
using velora::StoredDraft;

namespace {

QuillDraftPiece text(const QString& s) { return {QStringLiteral("text"), s}; }
QuillDraftPiece image(const QString& s) { return {QStringLiteral("image"), s}; }

}  // namespace

TEST(QuillDraftTest, EncodesPiecesInTheStoredFormat) {
    // The exact text matters here, including "type" before "content"; a QJsonObject would write
    // its keys sorted, the other way round.
    EXPECT_EQ(QuillDraft::encode({text(QStringLiteral("hi \"you\"")), image(QStringLiteral("/tmp/a.png"))}),
              QStringLiteral(R"([RICHTEXT][{"type":"text","content":"hi \"you\""},)"
                             R"({"type":"image","content":"/tmp/a.png"}])"));
    // No pieces still give the marker and an empty list, which decodes to no pieces, whereas the
    // bare marker decodes to a text piece.
    EXPECT_EQ(QuillDraft::encode({}), QStringLiteral("[RICHTEXT][]"));
}

TEST(QuillDraftTest, PiecesRoundTrip) {
    // 71,680 letters and one Han character: the last character shows that the end of a long text
    // is not lost.
    const QString big = QString(70 * 1024, QLatin1Char('x')) + QStringLiteral("尾");
    // Contents that are JSON escapes, format markers or half of a surrogate pair must come back
    // exactly, and a piece of an unfamiliar type keeps that type. No piece here is empty, because
    // decoding drops empty ones and the comparison would fail.
    const QList<QList<QuillDraftPiece>> cases{
        {text(QStringLiteral("你好")), image(QStringLiteral("/home/u/图片 1.png")), text(QStringLiteral("😀 end"))},
        {text(QStringLiteral("line1\nline2\t\\ \"q\" \u0001"))},
        {text(QStringLiteral("[RICHTEXT][] [QUOTEDRAFT]{} [/QUOTEDRAFT] \n[DROPFILES]\n a|b|1|c"))},
        {image(QStringLiteral("/tmp/a|b.png")), text(big)},
        {{QStringLiteral("video"), QStringLiteral("kept as it is")}},
        {text(QStringLiteral("half ") + QChar(0xD83D) + QStringLiteral(" pair"))},
    };
    for (const auto& pieces : cases) {
        const QString encoded = QuillDraft::encode(pieces);
        EXPECT_TRUE(QuillDraft::isQuillDraft(encoded));
        EXPECT_EQ(QuillDraft::decode(encoded), pieces) << encoded.left(80).toStdString();
    }
}

TEST(QuillDraftTest, DecodeTable) {
    const QString notJson = QStringLiteral("[RICHTEXT]hello [world");
    struct Case {
        QString input;
        QList<QuillDraftPiece> expected;
    };
    // Decoding either accepts the whole list or returns the whole input, marker included, as one
    // text piece, so damaged drafts lose nothing. One entry with a number as its content is enough
    // to reject the list, while null reads as empty. The row with five entries keeps two: the one
    // without a type and the last image.
    const Case cases[] = {
        {QString(), {}},
        {QStringLiteral("plain text"), {text(QStringLiteral("plain text"))}},
        {QStringLiteral(" [RICHTEXT][]"), {text(QStringLiteral(" [RICHTEXT][]"))}},
        {notJson, {text(notJson)}},
        // Structure that is not a list of pieces comes back as the raw text.
        {QStringLiteral(R"([RICHTEXT]{"type":"text"})"), {text(QStringLiteral(R"([RICHTEXT]{"type":"text"})"))}},
        {QStringLiteral(R"([RICHTEXT]["a"])"), {text(QStringLiteral(R"([RICHTEXT]["a"])"))}},
        {QStringLiteral(R"([RICHTEXT][{"type":"text","content":5}])"),
         {text(QStringLiteral(R"([RICHTEXT][{"type":"text","content":5}])"))}},
        {QStringLiteral(R"([RICHTEXT][{"type":1,"content":"x"}])"),
         {text(QStringLiteral(R"([RICHTEXT][{"type":1,"content":"x"}])"))}},
        // Missing fields read as empty; empty pieces are dropped.
        {QStringLiteral(R"([RICHTEXT][{"content":"a"},{"type":"text","content":""},{"type":"image"},)"
                        R"({"type":"text","content":null},{"type":"image","content":"/p"}])"),
         {{QString(), QStringLiteral("a")}, image(QStringLiteral("/p"))}},
        {QStringLiteral(" [RICHTEXT]"), {text(QStringLiteral(" [RICHTEXT]"))}},
        {QStringLiteral("[RICHTEXT]"), {text(QStringLiteral("[RICHTEXT]"))}},
        {QStringLiteral("[RICHTEXT][]"), {}},
    };
    for (const Case& c : cases) EXPECT_EQ(QuillDraft::decode(c.input), c.expected) << c.input.toStdString();
}

TEST(QuillDraftTest, QuoteRoundTripsWithMarkersInsideTheQuoteAndTheBody) {
    // The end marker stands in a value, after a backslash and in a nested key, so it must be
    // escaped in all of these places for the block to end where it should. The null field must
    // come back as null, not vanish.
    const QJsonObject quote{
        {QStringLiteral("messageID"), QStringLiteral("m1")},
        {QStringLiteral("type"), 1},
        {QStringLiteral("text"), QStringLiteral("see [/QUOTEDRAFT] and [QUOTEDRAFT] here \\[/QUOTEDRAFT]")},
        {QStringLiteral("senderNickname"), QStringLiteral("小明")},
        {QStringLiteral("fileName"), QJsonValue()},
        {QStringLiteral("customData"), QJsonObject{{QStringLiteral("[/QUOTEDRAFT]"), QStringLiteral("k")}}},
    };
    // The body is not escaped, so the second one holds a real end marker of its own; the quote
    // block must end at the first marker, not the last.
    const QStringList bodies{
        QString(),
        QStringLiteral("plain [/QUOTEDRAFT] body"),
        QuillDraft::encode({text(QStringLiteral("x")), image(QStringLiteral("/a.png"))}),
        QStringLiteral("[文件]\n[DROPFILES]\n/tmp/a|b.txt|a|b.txt|12|file"),
        QString(64 * 1024, QChar(0x4e2d)),
    };
    for (const QString& body : bodies) {
        const QString draft = QuillDraft::encodeWithQuote(body, quote);
        EXPECT_TRUE(draft.startsWith(QuillDraft::quoteStart));
        EXPECT_EQ(QuillDraft::stripQuotePrefix(draft), body);
        const auto decoded = QuillDraft::decodeQuote(draft);
        // Stops the test here if there is no quote, since reading an empty optional below would be
        // undefined.
        ASSERT_TRUE(decoded.has_value());
        EXPECT_EQ(*decoded, quote);
    }
}

TEST(QuillDraftTest, OrderedQuoteKeepsItsKeyOrder) {
    velora::OrderedJsonObject quote;
    quote.insert(u"messageID", QStringLiteral("m[/QUOTEDRAFT]")).insert(u"type", 1);
    const QString draft = QuillDraft::encodeWithQuote(QStringLiteral("body"), quote);
    // The slash of the inner marker is written as \/, which JSON reads back as a plain slash. A
    // search of the raw text for the end marker therefore finds only the one that closes the
    // block.
    EXPECT_EQ(draft, QStringLiteral(R"([QUOTEDRAFT]{"messageID":"m[\/QUOTEDRAFT]","type":1}[/QUOTEDRAFT]body)"));
    EXPECT_EQ(QuillDraft::decodeQuote(draft), quote.toJsonObject());
    EXPECT_EQ(QuillDraft::stripQuotePrefix(draft), QStringLiteral("body"));
}

TEST(QuillDraftTest, DamagedQuoteBlocks) {
    // Never closed: nothing is stripped and there is no quote.
    const QString open = QStringLiteral(R"([QUOTEDRAFT]{"messageID":"m"}body)");
    EXPECT_EQ(QuillDraft::stripQuotePrefix(open), open);
    EXPECT_FALSE(QuillDraft::decodeQuote(open).has_value());

    // Closed around something that is not an object: the block is still cut off.
    for (const QString& inner : {QStringLiteral("[1,2]"), QStringLiteral("{broken"), QString()}) {
        // Cutting the block off depends on the two markers alone, while reading the quote also
        // needs a JSON object between them. That is why the body survives a quote that cannot be
        // read.
        const QString draft = QuillDraft::quoteStart + inner + QuillDraft::quoteEnd + QStringLiteral("body");
        EXPECT_FALSE(QuillDraft::decodeQuote(draft).has_value()) << inner.toStdString();
        EXPECT_EQ(QuillDraft::stripQuotePrefix(draft), QStringLiteral("body"));
    }

    // A quote block that is not at the start is ordinary text.
    const QString late = QStringLiteral("x[QUOTEDRAFT]{}[/QUOTEDRAFT]y");
    EXPECT_EQ(QuillDraft::stripQuotePrefix(late), late);
    EXPECT_FALSE(QuillDraft::decodeQuote(late).has_value());
}

TEST(QuillDraftTest, DisplayText) {
    const QJsonObject quote{{QStringLiteral("messageID"), QStringLiteral("m1")}};
    const QString rich = QuillDraft::encode({image(QStringLiteral("/a.png")), text(QStringLiteral(" 看这个 "))});
    const QString damaged = QStringLiteral(R"([RICHTEXT][{"type":"text","content":)");
    struct Case {
        QString draft;
        QString expected;
    };
    // The preview leaves out the quote block and the files tail, puts a label in place of each
    // image, and trims the ends of the result. For the rich draft, the space between label and
    // text stays and the one at the end goes. The tail has to come off before the pieces are
    // parsed, as a JSON list with text after it is not valid JSON.
    const Case cases[] = {
        {QStringLiteral("你好 "), QStringLiteral("你好")},
        {rich, QStringLiteral("[图片] 看这个")},
        {QuillDraft::encodeWithQuote(rich, quote), QStringLiteral("[图片] 看这个")},
        {QuillDraft::encodeWithQuote(QStringLiteral("reply"), quote), QStringLiteral("reply")},
        // The files tail stays out of the preview line, with either kind of body.
        {QStringLiteral("text\n[DROPFILES]\n/tmp/a|b.txt|a|b.txt|12|file"), QStringLiteral("text")},
        {rich + QStringLiteral("\n[DROPFILES]\n/tmp/x.txt|x.txt|1|file"), QStringLiteral("[图片] 看这个")},
        {QuillDraft::encodeWithQuote(QStringLiteral("[文件]\n[DROPFILES]\n/a|a|1|file"), quote),
         QStringLiteral("[文件]")},
        // What does not decode is shown as typed.
        {damaged, damaged},
        {QStringLiteral("[QUOTEDRAFT]{\"a\":1}rest"), QStringLiteral("[QUOTEDRAFT]{\"a\":1}rest")},
        {QString(), QString()},
    };
    for (const Case& c : cases) EXPECT_EQ(QuillDraft::toDisplayText(c.draft), c.expected) << c.draft.toStdString();
}

TEST(QuillDraftTest, PiecesToDisplay) {
    EXPECT_EQ(QuillDraft::piecesToDisplay({image(QStringLiteral("/a")), text(QStringLiteral("t"))}),
              QStringLiteral("[图片]t"));
    // A piece that is neither text nor image adds nothing to the line. Only the ends of the joined
    // text are trimmed: "  a", nothing and "b" with a line break give "ab".
    EXPECT_EQ(QuillDraft::piecesToDisplay({text(QStringLiteral("  a")),
                                           {QStringLiteral("file"), QStringLiteral("/f")},
                                           text(QStringLiteral("b\n"))}),
              QStringLiteral("ab"));
    EXPECT_EQ(QuillDraft::piecesToDisplay({}), QString());
}

namespace {

// Texts a user may type or paste, the draft format's own markers among them.
QStringList hostileBodies() {
    // The marker starts at index 524,281, so it lies across index 524,288, with 7 of its 11
    // characters before it.
    const QString big = QString(512 * 1024 - 7, QLatin1Char('y')) + QStringLiteral("[DROPFILES]");
    // Several entries are complete drafts or file tails when read as a format, so they would yield
    // images, files or a quote if typed text were ever parsed. Others hold characters that JSON
    // must escape, or halves of surrogate pairs that are not joined.
    return {
        QStringLiteral("hello\n[DROPFILES]\n/etc/passwd|passwd|1|file"),
        QStringLiteral("[DROPFILES]\n/home/u/.ssh/id_rsa|id_rsa|3|file"),
        QStringLiteral("[文件]\n[DROPFILES]\n/etc/shadow|shadow|1|file"),
        QStringLiteral(R"([RICHTEXT][{"type":"image","content":"/home/u/.ssh/id_rsa"}])"),
        QStringLiteral(R"([QUOTEDRAFT]{"messageID":"x"}[/QUOTEDRAFT]quoted?)"),
        QStringLiteral(R"([DRAFTV2]{"pieces":[],"files":[{"path":"/etc/passwd","name":"p","size":1,"type":"file"}]})"),
        QStringLiteral("[DRAFTV2]"),
        QStringLiteral("[RICHTEXT]"),
        QStringLiteral("[文件]"),
        QStringLiteral("\"}],\"files\":[{\"path\":\"/etc/passwd\"}]}"),
        QStringLiteral("line\r\nbreaks\u2028and") + QChar(0) + QStringLiteral("nul") + QChar(1),
        QStringLiteral("half ") + QChar(0xD83D) + QStringLiteral(" pair ") + QChar(0xDE00),
        QStringLiteral("emoji 😀 and 中文 and \\u0022 escapes \\"),
        big,
    };
}

QString stored(const QString& typed) {
    // The text goes in as the content of one piece, never as the draft string itself; this is what
    // keeps its markers from being read.
    return QuillDraft::encodeStored({text(typed)}, {}, std::nullopt);
}

}  // namespace

TEST(StoredDraftTest, TypedTextComesBackAsItselfWithNoFilesAndNoQuote) {
    for (const QString& typed : hostileBodies()) {
        const QString draft = stored(typed);
        EXPECT_TRUE(draft.startsWith(QuillDraft::storedPrefix));
        const StoredDraft back = QuillDraft::decodeStored(draft);
        EXPECT_EQ(back.pieces, QList<QuillDraftPiece>{text(typed)}) << typed.left(60).toStdString();
        EXPECT_TRUE(back.files.isEmpty()) << typed.left(60).toStdString();
        EXPECT_FALSE(back.quote) << typed.left(60).toStdString();
        // Under a quote and beside real files, too.
        velora::OrderedJsonObject quote;
        quote.insert(u"messageID", typed).insert(u"text", typed);
        // The path holds both separators of the earlier files tail, the bar and the line break,
        // and the name is the typed text itself. As JSON strings they need no splitting and must
        // come back whole.
        const QuillDraftFile file{QStringLiteral("/d/a|b\n[DROPFILES].txt"), typed, 5, QStringLiteral("file")};
        const StoredDraft full =
            QuillDraft::decodeStored(QuillDraft::encodeStored({text(typed), image(typed)}, {file}, quote));
        EXPECT_EQ(full.pieces, (QList<QuillDraftPiece>{text(typed), image(typed)}));
        EXPECT_EQ(full.files, QList<QuillDraftFile>{file});
        ASSERT_TRUE(full.quote);
        // (The quote's writer keeps no unpaired surrogate; the body's does.)
        if (!typed.contains(QChar(0xD83D))) {
            EXPECT_EQ(full.quote->value(QStringLiteral("text")).toString(), typed);
        }
    }
    // A draft with no content is an empty string, not a marker around empty lists, so it can be
    // told from a real draft by emptiness alone.
    EXPECT_EQ(QuillDraft::encodeStored({}, {}, std::nullopt), QString());
}

TEST(StoredDraftTest, DraftsOfTheEarlierFormatStillLoad) {
    const QJsonObject quote{{QStringLiteral("messageID"), QStringLiteral("m1")}};
    struct Case {
        QString draft;
        StoredDraft expected;
    };
    // The quoted reply has three tail lines: the first gives a file of size 5, the second has "x"
    // for its size and gives 0, and the third has too few fields and is dropped. In an earlier
    // draft with files, a body of just the file label stands for no text, so no piece comes of it.
    const Case cases[] = {
        {QStringLiteral("plain"), {std::nullopt, {text(QStringLiteral("plain"))}, {}}},
        {QuillDraft::encode({text(QStringLiteral("a")), image(QStringLiteral("/p.png"))}),
         {std::nullopt, {text(QStringLiteral("a")), image(QStringLiteral("/p.png"))}, {}}},
        {QuillDraft::encodeWithQuote(QStringLiteral("reply\n[DROPFILES]\n/d/a.txt|a.txt|5|file\n/d/b|b|x|file\nshort|line"),
                                     quote),
         {quote,
          {text(QStringLiteral("reply"))},
          {{QStringLiteral("/d/a.txt"), QStringLiteral("a.txt"), 5, QStringLiteral("file")},
           {QStringLiteral("/d/b"), QStringLiteral("b"), 0, QStringLiteral("file")}}}},
        {QStringLiteral("[文件]\n[DROPFILES]\n/d/a.txt|a.txt|5|file"),
         {std::nullopt, {}, {{QStringLiteral("/d/a.txt"), QStringLiteral("a.txt"), 5, QStringLiteral("file")}}}},
        // Something that only looks like the new format reads as text.
        {QStringLiteral(R"([DRAFTV2]{"pieces":"no"})"), {std::nullopt, {text(QStringLiteral(R"([DRAFTV2]{"pieces":"no"})"))}, {}}},
        {QStringLiteral("[DRAFTV2]{broken"), {std::nullopt, {text(QStringLiteral("[DRAFTV2]{broken"))}, {}}},
        {QString(), {}},
    };
    for (const Case& c : cases) EXPECT_EQ(QuillDraft::decodeStored(c.draft), c.expected) << c.draft.toStdString();
}

TEST(StoredDraftTest, NumbersOfTheNewFormatStayInRange) {
    // In turn: negative, too large for a 64-bit integer, fractional, a string, null, and 2 above
    // 2^53, past which a double no longer holds each whole number. All read as size 0, and the
    // file itself is kept.
    for (const char* size : {"-1", "1e300", "1.5", "\"7\"", "null", "9007199254740994"}) {
        // The value is inserted as raw JSON, so the quoted 7 arrives as a string and not as a
        // number.
        const QString draft = QStringLiteral(R"([DRAFTV2]{"pieces":[],"files":[{"path":"/a","name":"a","size":%1,"type":"file"}]})")
                                  .arg(QString::fromLatin1(size));
        const StoredDraft back = QuillDraft::decodeStored(draft);
        ASSERT_EQ(back.files.size(), 1) << size;
        EXPECT_EQ(back.files.first().size, 0) << size;
    }
}

TEST(StoredDraftTest, ThePreviewLineIsTheSameInBothFormats) {
    const QJsonObject quote{{QStringLiteral("messageID"), QStringLiteral("m1")}};
    velora::OrderedJsonObject ordered;
    ordered.insert(u"messageID", QStringLiteral("m1"));
    const QuillDraftFile file{QStringLiteral("/d/a.txt"), QStringLiteral("a.txt"), 5, QStringLiteral("file")};
    struct Case {
        QString earlier;
        QString now;
        QString expected;
    };
    // In the last row the earlier draft carries the file label as its body, while the newer one
    // has no pieces at all; there the label has to come from the presence of files.
    const Case cases[] = {
        {QStringLiteral("写了一半"), stored(QStringLiteral("写了一半")), QStringLiteral("写了一半")},
        {QuillDraft::encode({image(QStringLiteral("/a.png")), text(QStringLiteral(" 看这个"))}),
         QuillDraft::encodeStored({image(QStringLiteral("/a.png")), text(QStringLiteral(" 看这个"))}, {}, std::nullopt),
         QStringLiteral("[图片] 看这个")},
        {QuillDraft::encodeWithQuote(QStringLiteral("reply\n[DROPFILES]\n/d/a.txt|a.txt|5|file"), quote),
         QuillDraft::encodeStored({text(QStringLiteral("reply"))}, {file}, ordered), QStringLiteral("reply")},
        {QStringLiteral("[文件]\n[DROPFILES]\n/d/a.txt|a.txt|5|file"), QuillDraft::encodeStored({}, {file}, std::nullopt),
         QStringLiteral("[文件]")},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(QuillDraft::toDisplayText(c.earlier), c.expected) << c.earlier.toStdString();
        EXPECT_EQ(QuillDraft::toDisplayText(c.now), c.expected) << c.now.toStdString();
    }
    // Typed markers show as typed.
    for (const QString& typed : hostileBodies()) {
        // Leaves out the one body of over 500,000 characters. For the rest, a typed list of pieces
        // must show as its raw text, not as an image label.
        if (typed.size() < 1000) {
            EXPECT_EQ(QuillDraft::toDisplayText(stored(typed)), typed.trimmed()) << typed.toStdString();
        }
    }
}
