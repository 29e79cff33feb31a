// The read members sheet: tab counts, paging with one request per tab, a
// failing page, the one-per-window marker and the shown names.
#include "test_util.h"

#include "features/chat/presentation/widgets/message_row/message_read_members_panel.h"

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QCoroSignal>
#include <QLabel>
#include <QListView>
#include <QTest>

#include <stdexcept>

namespace velora::test {

namespace {

// Ids run from `from` to `from + count - 1`, so members(0, 20) and members(20, 12) join into u0 to
// u31 with no id twice.
QList<ReadMemberInfo> members(int from, int count) {
    QList<ReadMemberInfo> list;
    for (int i = from; i < from + count; ++i) {
        ReadMemberInfo m;
        m.userID = QStringLiteral("u%1").arg(i);
        m.nickName = QStringLiteral("User %1").arg(i);
        list << m;
    }
    return list;
}


// googletest builds a new fixture for each test, so every test starts with its own window and no
// marker left by an earlier sheet. The height of 800 is what the card height in EmptyTabs is
// worked out from.
class ReadMembersPanelTest : public ::testing::Test {
protected:
    void SetUp() override {
        window_.resize(500, 800);
        window_.show();
    }
    MessageReadMembersPanel* open(MessageReadMembersPanel::Args args) {
        // Tests that don't care about the message share "m1". An empty id would look the same as
        // the empty openMessageId() of a window without a sheet.
        if (args.msgId.isEmpty()) args.msgId = QStringLiteral("m1");
        return MessageReadMembersPanel::show(&window_, std::move(args));
    }
    QWidget window_;
};

TEST_F(ReadMembersPanelTest, EmptyTabs) {
    // Both flags promise more while no members are given, which sets the flag against the empty
    // list.
    auto* panel = open({.hasMoreRead = true, .hasMoreUnread = true});
    ASSERT_NE(panel, nullptr);
    EXPECT_EQ(panel->tabLabelText(MessageReadMembersPanel::Read), QStringLiteral("0 已读"));
    EXPECT_EQ(panel->tabLabelText(MessageReadMembersPanel::Unread), QStringLiteral("0 未读"));
    EXPECT_EQ(panel->emptyText(MessageReadMembersPanel::Read)->text(), QStringLiteral("暂无已读成员"));
    EXPECT_EQ(panel->emptyText(MessageReadMembersPanel::Unread)->text(), QStringLiteral("全部已读"));
    EXPECT_FALSE(panel->showsLoadMore(MessageReadMembersPanel::Read));  // whatever the flag says
    EXPECT_EQ(panel->card()->height(), 480);  // 60 % of the window
}

TEST_F(ReadMembersPanelTest, PagingAddsToTheTabWithOneRequestAtATime) {
    int calls = 0;
    QList<ReadMemberInfo> asked;
    std::optional<LoadMoreResult> answer;
    // The loader waits for this object's name to change, so the test decides when the answer
    // arrives and can look at the loading state without timers.
    QObject gate;
    auto* panel = open({.hasMoreRead = true,
                        .loadMoreRead =
                            [&](QList<ReadMemberInfo> current) -> QCoro::Task<LoadMoreResult> {
                                ++calls;
                                asked = current;
                                co_await qCoro(&gate, &QObject::objectNameChanged);
                                // The answer carries the whole new list, not just the added page:
                                // 20 current members plus 12 make 32. The false says that nothing
                                // is left to load.
                                co_return LoadMoreResult{current + members(20, 12), false};
                            },
                        .readMembers = members(0, 20)});
    ASSERT_NE(panel, nullptr);
    const auto read = MessageReadMembersPanel::Read;
    EXPECT_EQ(panel->tabLabelText(read), QStringLiteral("20 已读"));
    EXPECT_TRUE(panel->showsLoadMore(read));
    // 20 members plus one extra row for the load button; once the last page is in, the extra row
    // goes and the count equals the 32 members.
    EXPECT_EQ(panel->listView(read)->model()->rowCount(), 21);
    auto* button = panel->findChild<QAbstractButton*>(QStringLiteral("loadMoreButton"));
    ASSERT_NE(button, nullptr);
    button->click();
    EXPECT_TRUE(panel->isLoading(read));
    // The first request is still held at the gate, so this call has to end without reaching the
    // loader; `calls` staying at 1 shows it.
    auto second = panel->loadMore(read);  // a second quick press
    EXPECT_EQ(calls, 1);
    EXPECT_EQ(asked.size(), 20);
    // The signal is sent only when the name really changes, here from empty to "go".
    gate.setObjectName(QStringLiteral("go"));
    // Only the second task is held by the test. The one started by the click is finished by the
    // gate and the events processed next.
    run(std::move(second));
    QCoreApplication::processEvents();
    EXPECT_EQ(panel->tabLabelText(read), QStringLiteral("32 已读"));
    EXPECT_FALSE(panel->showsLoadMore(read));
    EXPECT_FALSE(panel->isLoading(read));
    EXPECT_EQ(panel->listView(read)->model()->rowCount(), 32);
}

TEST_F(ReadMembersPanelTest, AFailingPageKeepsTheList) {
    auto* panel = open({.hasMoreUnread = true,
                        .loadMoreUnread = [](QList<ReadMemberInfo>) -> QCoro::Task<LoadMoreResult> {
                            throw std::runtime_error("service down");
                            // Never reached, but its co_return makes the lambda a coroutine. The
                            // exception is therefore kept in the task and comes out when it is
                            // awaited, not from the call itself.
                            co_return LoadMoreResult{};
                        },
                        .unreadMembers = members(0, 5)});
    const auto unread = MessageReadMembersPanel::Unread;
    run(panel->loadMore(unread));
    EXPECT_EQ(panel->members(unread).size(), 5);
    EXPECT_TRUE(panel->hasMore(unread));
    EXPECT_FALSE(panel->isLoading(unread));
    EXPECT_TRUE(panel->showsLoadMore(unread));  // the button is back for another try
}

TEST_F(ReadMembersPanelTest, OneSheetPerMessageUntilClosed) {
    auto* first = open({.msgId = QStringLiteral("m1")});
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(open({.msgId = QStringLiteral("m1")}), nullptr);
    first->findChild<QAbstractButton*>(QStringLiteral("readMembersClose"))->click();
    // The marker is already cleared when the click returns, with no events processed in between,
    // so the same message can be opened again at once.
    EXPECT_TRUE(MessageReadMembersPanel::openMessageId(&window_).isEmpty());
    auto* again = open({.msgId = QStringLiteral("m1")});
    ASSERT_NE(again, nullptr);
    // Escape closes it as well.
    QTest::keyClick(again, Qt::Key_Escape);
    // The sheet is still read after Escape closed it, so it may be deleted only later, not inside
    // the key event.
    EXPECT_TRUE(again->isFinished());
    EXPECT_NE(open({.msgId = QStringLiteral("m1")}), nullptr);
}

TEST_F(ReadMembersPanelTest, AnswerAfterCloseIsDropped) {
    QObject gate;
    auto* panel = open({.hasMoreRead = true,
                        .loadMoreRead = [&](QList<ReadMemberInfo> current) -> QCoro::Task<LoadMoreResult> {
                            co_await qCoro(&gate, &QObject::objectNameChanged);
                            co_return LoadMoreResult{current + members(5, 5), false};
                        },
                        .readMembers = members(0, 5)});
    auto loading = panel->loadMore(MessageReadMembersPanel::Read);
    panel->close();
    // Delivers pending deferred deletions now, so the sheet can be gone before the gate opens and
    // the answer finds nobody waiting. `panel` must not be used from here on.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    gate.setObjectName(QStringLiteral("go"));
    run(std::move(loading));  // no crash, nothing stored
}

TEST(ReadMemberNameTest, FirstThatApplies) {
    struct Case {
        const char* name;
        // Set but empty differs from not set. An empty remark or card is passed over, while an
        // empty nickname that is set still wins and shows as an empty name; only a nickname that
        // is not set falls through to the user id.
        std::optional<QString> remark, card, nick;
        QString shown;
    };
    const Case cases[] = {
        {"remark", QStringLiteral("R"), QStringLiteral("C"), QStringLiteral("N"), QStringLiteral("R")},
        {"card", QString(), QStringLiteral("C"), QStringLiteral("N"), QStringLiteral("C")},
        {"nickname", std::nullopt, QString(), QStringLiteral("N"), QStringLiteral("N")},
        {"empty nickname", QString(), QString(), QString(), QString()},
        {"user id", std::nullopt, std::nullopt, std::nullopt, QStringLiteral("u1")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ReadMemberInfo m;
        m.userID = QStringLiteral("u1");
        m.friendRemark = c.remark;
        m.nameCard = c.card;
        m.nickName = c.nick;
        EXPECT_EQ(MessageReadMembersPanel::memberDisplayName(m), c.shown);
    }
}

}  // namespace
}  // namespace velora::test
