// The revoked line, the fallback line and the merged-forward card.
#include "features/chat/presentation/widgets/shared_widgets/bubble_content/merger_message_content.h"
#include "features/chat/presentation/widgets/shared_widgets/bubble_content/revoked_message.h"
#include "features/chat/presentation/widgets/shared_widgets/bubble_content/system_line.h"
#include "features/chat/presentation/widgets/shared_widgets/bubble_content/unknown_message.h"

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QApplication>
#include <QFontMetrics>
#include <QIcon>
#include <QPixmap>
#include <QTest>

namespace velora::test {

namespace {

// One row of the table: the message fields to build from, then the expected sentence and whether a
// re-edit button must exist. The optionals keep a missing value (std::nullopt) apart from a
// present but empty one, and the table uses both.
struct RevokeCase {
    const char* name;
    std::optional<QString> senderID;
    std::optional<QString> senderNickname;
    std::optional<QString> revokerID;
    std::optional<QString> revokerNickname;
    bool ownSide;
    QString sentence;
    bool reedit;
};

// Copies only the identity fields and the side. The expected sentence and the re-edit flag stay in
// the case, so callers that don't check the sentence can leave it empty.
ChatMessage revoked(const RevokeCase& c) {
    ChatMessageFields f;
    f.msgId = QStringLiteral("m1");
    f.conversationID = QStringLiteral("group_g1");
    f.senderID = c.senderID;
    f.senderNickname = c.senderNickname;
    f.revokerID = c.revokerID;
    f.revokerNickname = c.revokerNickname;
    f.isSelf = c.ownSide;
    return ChatMessage(f);
}

// The current user's ID, passed to the widget and also used as sender or revoker in the cases; a
// revoker equal to it turns the sentence into "你".
const QString me = QStringLiteral("me");

}  // namespace

TEST(RevokedMessageTest, SentencesAndReedit) {
    const QString a = QStringLiteral("A"), b = QStringLiteral("B");
    // The sentence depends on who revoked and whose message it was. With sender "a" and revoker
    // "me" it names A as the owner and offers no re-edit; with sender and revoker both "a" the
    // owner part drops out. A revoker without a nickname appears by ID ("b"), while an empty
    // sender nickname leaves the leading space in place.
    const RevokeCase cases[] = {
        {"own message, own revoke", me, QStringLiteral("Me"), me, QStringLiteral("Me"), true,
         QStringLiteral("你撤回了一条消息"), true},
        {"admin revokes A", QStringLiteral("a"), a, me, QStringLiteral("Me"), false,
         QStringLiteral("你撤回了A的一条消息"), false},
        {"A revokes own", QStringLiteral("a"), a, QStringLiteral("a"), a, false, QStringLiteral("A 撤回了一条消息"),
         false},
        {"B revokes A", QStringLiteral("a"), a, QStringLiteral("b"), b, false, QStringLiteral("B 撤回了A的一条消息"),
         false},
        {"no revoker, empty nickname", QStringLiteral("a"), QString(), std::nullopt, std::nullopt, false,
         QStringLiteral(" 撤回了一条消息"), false},
        {"no revoker, own side", me, QStringLiteral("Me"), std::nullopt, std::nullopt, true,
         QStringLiteral("你撤回了一条消息"), false},
        {"revoker without nickname", QStringLiteral("a"), a, QStringLiteral("b"), std::nullopt, false,
         QStringLiteral("b 撤回了A的一条消息"), false},
    };
    for (const RevokeCase& c : cases) {
        SCOPED_TRACE(c.name);
        const ChatMessage m = revoked(c);
        EXPECT_EQ(RevokedMessage::buildRevokedText(m, c.ownSide, me), c.sentence);
        // Both actions are given in every case, so a missing re-edit button comes from the message
        // and not from an absent action.
        RevokedMessage line(m, c.ownSide, me, [] {}, [] {});
        EXPECT_EQ(line.text(), c.sentence);
        EXPECT_EQ(line.reeditButton() != nullptr, c.reedit);
    }
}

TEST(RevokedMessageTest, ActionsRunOnlyWhenGiven) {
    const RevokeCase own{"own", me, QStringLiteral("Me"), me, QStringLiteral("Me"), true, {}, true};
    int reedits = 0, deletes = 0;
    RevokedMessage line(revoked(own), true, me, [&] { ++reedits; }, [&] { ++deletes; });
    line.show();
    QTest::mouseClick(line.reeditButton(), Qt::LeftButton);
    QTest::mouseClick(line.deleteButton(), Qt::LeftButton);
    EXPECT_EQ(reedits, 1);
    EXPECT_EQ(deletes, 1);

    // Past the re-edit window the row gives no action: the link is drawn and does nothing.
    RevokedMessage late(revoked(own), true, me, {}, {});
    late.show();
    // A fatal check, because the next line clicks through this pointer.
    ASSERT_NE(late.reeditButton(), nullptr);
    // There is no counter to compare here: the clicks pass as long as neither button tries to run
    // its missing action.
    QTest::mouseClick(late.reeditButton(), Qt::LeftButton);
    QTest::mouseClick(late.deleteButton(), Qt::LeftButton);
}

// Every revoked row shows the same delete icon. Its button keeps scaled
// copies in the process's pixmap cache keyed by the source pixmap, so rows
// built one after another must share that pixmap: one per row would leave a
// copy behind for every row built while scrolling.
TEST(RevokedMessageTest, RowsShareOneDeleteIcon) {
    const RevokeCase own{"own", me, QStringLiteral("Me"), me, QStringLiteral("Me"), true, {}, true};
    // Holds the key by value, since each row and its button are destroyed at the end of their loop
    // pass.
    qint64 first = 0;
    for (int i = 0; i < 3; ++i) {
        RevokedMessage line(revoked(own), true, me, {}, {});
        const QIcon icon = line.deleteButton()->icon();
        const QPixmap shown = icon.pixmap(line.deleteButton()->iconSize(), line.devicePixelRatioF());
        // Null pixmaps all share the cache key 0, so without this check three missing icons would
        // compare as equal.
        ASSERT_FALSE(shown.isNull());
        if (i == 0) first = shown.cacheKey();
        else EXPECT_EQ(shown.cacheKey(), first) << "row " << i;
    }
}

namespace {

// Passing std::nullopt gives a message of the same type but without a record, which is the
// fallback case.
ChatMessage merged(std::optional<MergerMessage> record) {
    ChatMessageFields f;
    f.msgId = QStringLiteral("m1");
    f.type = 10;
    f.mergerMessage = std::move(record);
    return ChatMessage(f);
}

// Needs both the fallback widget somewhere below `w` and a label in it carrying the fallback text.
// It compares fullText() because text() may hold a shortened form.
bool showsFallback(const QWidget& w) {
    const auto* unknown = w.findChild<UnknownMessage*>();
    if (!unknown) return false;
    for (const ElidedLineLabel* l : unknown->findChildren<ElidedLineLabel*>())
        if (l->fullText() == UnknownMessage::kText) return true;
    return false;
}

}  // namespace

TEST(MergerMessageTest, CardShowsTitleThreeAbstractsAndCount) {
    int taps = 0;
    const QStringList five{QStringLiteral("Bob: 1"), QStringLiteral("Bob: 2"), QStringLiteral("Bob: 3"),
                           QStringLiteral("Bob: 4"), QStringLiteral("Bob: 5")};
    // The empty title makes the card use its default one. Of the five abstracts only the first
    // three become lines, but the count still says 5.
    MergerMessageContent card(merged(MergerMessage{QString(), five}), [&] { ++taps; });
    ASSERT_TRUE(card.showsCard());
    EXPECT_EQ(card.title(), QStringLiteral("聊天记录"));
    EXPECT_EQ(card.abstractLines(), five.mid(0, 3));
    EXPECT_EQ(card.countText(), QStringLiteral("5条消息"));
    EXPECT_LE(card.maximumWidth(), MergerMessageContent::kMaxWidth);
    card.show();
    QTest::mouseClick(&card, Qt::LeftButton);
    EXPECT_EQ(taps, 1);

    // With fewer than three abstracts no filler lines are added: two in, two lines and a count of
    // 2.
    MergerMessageContent titled(merged(MergerMessage{QStringLiteral("Bob和Alice的聊天记录"), five.mid(0, 2)}), {});
    EXPECT_EQ(titled.title(), QStringLiteral("Bob和Alice的聊天记录"));
    EXPECT_EQ(titled.abstractLines().size(), 2);
    EXPECT_EQ(titled.countText(), QStringLiteral("2条消息"));
}

// A record's title and abstracts come from the sender: as long as a message
// and shaped like markup, they show as typed, and a line measures a bounded
// prefix of them.
TEST(MergerMessageTest, LongAndMarkupTitlesAndAbstractsShowAsPlainBoundedLines) {
    // 524,288 characters, far beyond what a label may hold or measure below.
    const QString huge = QString(512 * 1024, QLatin1Char('m'));
    const QString markup = QStringLiteral("<b>x</b><img src=/etc/passwd>&lt;");
    MergerMessageContent card(merged(MergerMessage{huge, {markup, huge, QStringLiteral("Bob: 3")}}), {});
    card.resize(300, 200);
    card.show();
    // Lets the pending show and layout events run, so the labels are checked in their displayed
    // state.
    QApplication::processEvents();
    // The card's accessors return the full strings; the shortening checked below applies only to
    // what the labels hold.
    EXPECT_EQ(card.title(), huge);
    EXPECT_EQ(card.abstractLines(), (QStringList{markup, huge, QStringLiteral("Bob: 3")}));
    for (const ElidedLineLabel* line : card.findChildren<ElidedLineLabel*>()) {
        EXPECT_EQ(line->textFormat(), Qt::PlainText);
        EXPECT_LE(line->text().size(), 513);
        // Bounds the measured width too: a hint computed from the whole title would be far wider
        // than 513 of the font's widest characters.
        EXPECT_LE(line->sizeHint().width(), 513 * QFontMetrics(line->font()).maxWidth());
    }
}

TEST(MergerMessageTest, MessageWithoutRecordShowsTheFallback) {
    int taps = 0;
    // A tap action is supplied on purpose, so the zero count at the end shows that the fallback
    // ignores clicks even when it has something to run.
    MergerMessageContent content(merged(std::nullopt), [&] { ++taps; });
    EXPECT_FALSE(content.showsCard());
    EXPECT_TRUE(showsFallback(content));
    content.show();
    QTest::mouseClick(&content, Qt::LeftButton);
    EXPECT_EQ(taps, 0);
}

}  // namespace velora::test
