/*
 * Checks the order of the conversation list and its unread total on rows built in memory, without
 * a chat core or storage. Shuffled rows go through sortConversations and their ids are compared
 * with a fixed list; where one row of a sorted list changes, placeConversation has to bring it to
 * its place. Both take the set of local ids, which is part of the sort key, so a list must be
 * sorted and updated with the same set. The last test leaves order aside and adds up unread
 * counts.
 */
#include "features/conversation/presentation/providers/conversation_order.h"

#include <gtest/gtest.h>

#include <QStringList>

#include <algorithm>

namespace velora {
namespace {

// A row with times in seconds (none when absent).
Conversation row(const QString& id, std::optional<qint64> messageSecs, std::optional<qint64> draftSecs = {},
                 bool pinned = false) {
    Conversation c;
    c.conversationID = id;
    c.type = QStringLiteral("c2c");
    // An absent time leaves the field unset instead of setting it to the epoch, so no time and a
    // time of 0 seconds are different inputs.
    if (messageSecs) c.lastMessageTime = QDateTime::fromSecsSinceEpoch(*messageSecs);
    if (draftSecs) {
        c.draftText = QStringLiteral("draft");
        c.draftTime = QDateTime::fromSecsSinceEpoch(*draftSecs);
    }
    c.isPinned = pinned;
    return c;
}

QStringList idsOf(const QList<Conversation>& list) {
    QStringList ids;
    for (const Conversation& c : list) ids << c.conversationID;
    return ids;
}

// No row comes before the one in front of it.
bool inOrder(const QList<Conversation>& list, const QSet<QString>& localKeys) {
    // Starts at the second row, so an empty list or a single row counts as in order. Rows with
    // equal keys pass too, since neither comes before the other.
    for (qsizetype i = 1; i < list.size(); ++i)
        if (conversationSortKey(list.at(i), localKeys).before(conversationSortKey(list.at(i - 1), localKeys)))
            return false;
    return true;
}

TEST(ConversationOrderTest, PinnedThenLocalWithoutTimeThenNewestKeyTime) {
    const QSet<QString> local{QStringLiteral("local"), QStringLiteral("localTimed")};
    const QList<Conversation> rows{
        row(QStringLiteral("old"), 100),
        row(QStringLiteral("plainNoTime"), std::nullopt),
        row(QStringLiteral("newest"), 300),
        row(QStringLiteral("draftOverNewerMessage"), 400, 250),  // the draft time counts, not the message
        row(QStringLiteral("pinnedOld"), 10, std::nullopt, true),
        row(QStringLiteral("local"), std::nullopt),
        row(QStringLiteral("localTimed"), 200),  // a time: sorts among the timed rows
    };
    const QStringList expected{QStringLiteral("pinnedOld"), QStringLiteral("local"),
                               QStringLiteral("newest"),    QStringLiteral("draftOverNewerMessage"),
                               QStringLiteral("localTimed"), QStringLiteral("old"),
                               QStringLiteral("plainNoTime")};
    // The rotation carries on from turn to turn: seven rows give seven different inputs, and the
    // last turn is back at the order written above.
    QList<Conversation> input = rows;
    for (int turn = 0; turn < int(rows.size()); ++turn) {
        std::rotate(input.begin(), input.begin() + 1, input.end());
        QList<Conversation> sorted = input;
        sortConversations(sorted, local);
        EXPECT_EQ(idsOf(sorted), expected) << "input rotated " << turn + 1;
    }
}

// One changed row is moved into place; every position and new time of it
// must leave the whole list in order.
TEST(ConversationOrderTest, OneChangedRowFindsItsPlace) {
    // Sorted, the base reads p, l, a, b, c, d, n: one pinned row, one local row without a time,
    // four timed rows of which b and c tie, and one plain row without a time.
    const QSet<QString> local{QStringLiteral("l")};
    QList<Conversation> base{row(QStringLiteral("p"), 50, std::nullopt, true), row(QStringLiteral("l"), std::nullopt),
                             row(QStringLiteral("a"), 400), row(QStringLiteral("b"), 300),
                             row(QStringLiteral("c"), 300), row(QStringLiteral("d"), 100),
                             row(QStringLiteral("n"), std::nullopt)};
    sortConversations(base, local);
    // The times cover the edges: none, the epoch, a tie with d at 100, a gap at 250, a tie with b
    // and c at 300, and 1000, newer than the rest.
    const QList<std::optional<qint64>> times{std::nullopt, 0, 100, 250, 300, 1000};
    for (qsizetype at = 0; at < base.size(); ++at) {
        for (const auto& t : times) {
            for (bool pinned : {false, true}) {
                // Each case starts from the sorted base, because placeConversation is given a list
                // in which just the row at this position may be out of place.
                QList<Conversation> list = base;
                list[at].lastMessageTime =
                    t ? std::optional<QDateTime>(QDateTime::fromSecsSinceEpoch(*t)) : std::nullopt;
                list[at].isPinned = pinned;
                placeConversation(list, at, local);
                EXPECT_TRUE(inOrder(list, local)) << "row " << at << " time " << t.value_or(-1) << " pinned " << pinned;
                EXPECT_EQ(list.size(), base.size());
            }
        }
    }
}

// Rows whose times are equal (as seeded data often has them) keep one order,
// whatever order they arrive in and whichever of them is updated.
TEST(ConversationOrderTest, EqualTimesKeepOneOrderAcrossUpdates) {
    const QSet<QString> local;
    // Four rows tie at 500 and two have no time. In both groups the expected order is by id, so
    // c2c_bob stands before c2c_carol and group_demo comes last of the four.
    const QList<Conversation> rows{row(QStringLiteral("group_demo"), 500), row(QStringLiteral("c2c_carol"), 500),
                                   row(QStringLiteral("c2c_bob"), 500), row(QStringLiteral("c2c_dave"), 500),
                                   row(QStringLiteral("newer"), 900), row(QStringLiteral("c2c_erin"), std::nullopt),
                                   row(QStringLiteral("c2c_alice"), std::nullopt)};
    const QStringList expected{QStringLiteral("newer"),      QStringLiteral("c2c_bob"),   QStringLiteral("c2c_carol"),
                               QStringLiteral("c2c_dave"),   QStringLiteral("group_demo"), QStringLiteral("c2c_alice"),
                               QStringLiteral("c2c_erin")};
    QList<Conversation> input = rows;
    for (int turn = 0; turn < int(rows.size()); ++turn) {
        std::rotate(input.begin(), input.begin() + 1, input.end());
        // Rotating keeps the rows in the same cyclic order; reversing as well puts tied rows the
        // other way round, which makes 14 inputs in all.
        for (bool reversed : {false, true}) {
            QList<Conversation> sorted = input;
            if (reversed) std::reverse(sorted.begin(), sorted.end());
            sortConversations(sorted, local);
            EXPECT_EQ(idsOf(sorted), expected) << "input rotated " << turn + 1 << (reversed ? ", reversed" : "");
        }
    }
    // An update of one tied row (same time, say a new unread count) leaves
    // every row where it was.
    QList<Conversation> list = rows;
    sortConversations(list, local);
    for (qsizetype at = 0; at < list.size(); ++at) {
        QList<Conversation> updated = list;
        updated[at].unreadCount += 1;
        placeConversation(updated, at, local);
        EXPECT_EQ(idsOf(updated), expected) << "update of row " << at;
    }
}

TEST(ConversationOrderTest, UnreadTotalSkipsMutedRowsButTheNotices) {
    // The muted group's 5 is left out, the notices' 3 counts although that row is muted too, and
    // the chat adds 2, so the total is 3 + 2 = 5.
    Conversation mutedGroup = row(QStringLiteral("group_g"), 100);
    mutedGroup.type = QStringLiteral("group");
    mutedGroup.isMuted = true;
    mutedGroup.unreadCount = 5;
    Conversation mutedNotices = row(QStringLiteral("system_notifications"), 100);
    mutedNotices.type = QStringLiteral("system");
    mutedNotices.isMuted = true;
    mutedNotices.unreadCount = 3;
    Conversation chat = row(QStringLiteral("c2c_bob"), 100);
    chat.unreadCount = 2;
    EXPECT_EQ(calculateTotalUnread({mutedGroup, mutedNotices, chat}), 5);
}

}  // namespace
}  // namespace velora
