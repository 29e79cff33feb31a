/*
 * Tests for chat forwarding, from selecting messages to the result toast. The first two tests
 * check the text rules as plain functions. The rest drive a real chat page: an action returns a
 * QCoro task, the test finds the overlay that the task opened, clicks in it, and only then runs
 * the task to its end. Results are read from the page's toast, its selection state and the
 * recorded message.send and message.createMerger arguments. The picker tests reuse the same chat
 * setup and add clicks on list rows.
 */
#include "chat_page_fixture.h"
#include "op_faults.h"

#include "devserver/core/group_store.h"
#include "domain/chat/call_message_data.h"
#include "features/chat/presentation/pages/desktop/chat_selection.h"
#include "features/chat/presentation/pages/desktop/desktop_message_list.h"
#include "features/chat/presentation/pages/desktop/forward_pickers.h"
#include "features/chat/presentation/widgets/message_row/message_bubble.h"
#include "shared/utils/dialog_util.h"
#include "shared/utils/toast_utils.h"

#include <QJsonArray>
#include <QJsonObject>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <QToolButton>

#include <gtest/gtest.h>

namespace velora::test {
namespace {

// The default id depends on the type alone, so message(4, ...) is "m4" and two messages of one
// type share an id. That is fine for the rule tests; pass msgId when a list needs them told apart,
// as with "v1" and "v2" below.
ChatMessage message(int type, std::optional<QString> nick, std::optional<QString> id, QString msgId = {}) {
    ChatMessageFields f;
    f.msgId = msgId.isEmpty() ? QStringLiteral("m%1").arg(type) : msgId;
    f.type = type;
    f.senderNickname = std::move(nick);
    f.senderID = std::move(id);
    return ChatMessage(std::move(f));
}

// Builds a second message from a copy of the fields; the caller's original keeps its old text.
ChatMessage withText(ChatMessage m, const QString& text) {
    ChatMessageFields f = m.fields();
    f.text = text;
    return ChatMessage(std::move(f));
}

// The title names distinct senders in order of first appearance, not sorted: {a, b, a} counts A
// once and gives two names, while {b, a, c} starts with B. From three senders on, the first two
// are named and "等" stands for the others.
TEST(ChatForwardRules, TitlesLinesAndWhatCannotBeForwarded) {
    const ChatMessage a = message(1, QStringLiteral("A"), QStringLiteral("a"));
    const ChatMessage b = message(1, QStringLiteral("B"), QStringLiteral("b"));
    const ChatMessage c = message(1, QStringLiteral("C"), QStringLiteral("c"));
    EXPECT_EQ(chat_forward::mergerTitle({a, a}), QStringLiteral("A的聊天记录"));
    EXPECT_EQ(chat_forward::mergerTitle({a, b, a}), QStringLiteral("A和B的聊天记录"));
    EXPECT_EQ(chat_forward::mergerTitle({b, a, c}), QStringLiteral("B、A等的聊天记录"));
    // Without a nickname the sender id stands in; without either "未知".
    const ChatMessage noNick = message(1, std::nullopt, QStringLiteral("u9"));
    // The nickname here is present but empty, unlike the absent one in noNick, so both forms must
    // count as missing.
    const ChatMessage nobody = message(1, QString(), std::nullopt);
    EXPECT_EQ(chat_forward::mergerTitle({noNick, nobody}), QStringLiteral("u9和未知的聊天记录"));
    EXPECT_EQ(chat_forward::messageAbstract(withText(noNick, QStringLiteral("hi"))), QStringLiteral("u9: hi"));
    EXPECT_EQ(chat_forward::messageAbstract(nobody), QStringLiteral("未知: "));

    // Type 6 is tested with and without a file name. Without one the line keeps its label and the
    // trailing space, so the expected string must keep that space too.
    ChatMessageFields file = message(6, QStringLiteral("A"), {}).fields();
    file.fileName = QStringLiteral("a.pdf");
    const struct {
        ChatMessage m;
        QString line;
    } lines[] = {
        {message(3, QStringLiteral("A"), {}), QStringLiteral("A: [图片]")},
        {message(4, QStringLiteral("A"), {}), QStringLiteral("A: [语音]")},
        {message(5, QStringLiteral("A"), {}), QStringLiteral("A: [视频]")},
        {ChatMessage(file), QStringLiteral("A: [文件] a.pdf")},
        {message(6, QStringLiteral("A"), {}), QStringLiteral("A: [文件] ")},
        {message(7, QStringLiteral("A"), {}), QStringLiteral("A: [位置]")},
        {message(8, QStringLiteral("A"), {}), QStringLiteral("A: [表情]")},
        {message(10, QStringLiteral("A"), {}), QStringLiteral("A: [聊天记录]")},
        {message(2, QStringLiteral("A"), {}), QStringLiteral("A: [消息]")},
        {message(9, QStringLiteral("A"), {}), QStringLiteral("A: [消息]")},
    };
    // The type is streamed into the failure text because the rows share one assertion and could
    // not be told apart otherwise.
    for (const auto& l : lines) EXPECT_EQ(chat_forward::messageAbstract(l.m), l.line) << l.m.type();

    EXPECT_TRUE(chat_forward::isUnforwardable(message(4, {}, {})));
    // Type 2 cannot be judged by its type alone. Both messages carry a custom_elem_data string;
    // the call notice blocks forwarding, the rich_text one does not.
    ChatMessageFields call = message(2, {}, {}).fields();
    call.customData = QJsonObject{{"custom_elem_data", CallMessageData::callBlockedNotice(true).toJsonString()}};
    ChatMessageFields custom = message(2, {}, {}).fields();
    custom.customData = QJsonObject{{"custom_elem_data", QStringLiteral(R"({"type":"rich_text"})")}};
    EXPECT_TRUE(chat_forward::isUnforwardable(ChatMessage(call)));
    EXPECT_FALSE(chat_forward::isUnforwardable(ChatMessage(custom)));
    for (int type : {1, 3, 5, 6, 10}) EXPECT_FALSE(chat_forward::isUnforwardable(message(type, {}, {}))) << type;
}

// The total depends on the mode. Merged and single count targets, muted ones included: {2, 1, 3,
// 1} gives 1/2. One by one counts messages over the unmuted targets: {2, 1, 3, 3} gives (2 - 1) *
// 3 = 3, so 3/3, and {2, 0, 3, 5} gives 5/6. When the muted count equals the targets, the tally is
// dropped for a plain refusal, whatever the mode.
TEST(ChatForwardRules, ResultTexts) {
    const struct {
        ForwardMode mode;
        ForwardTally tally;  // targets, muted, messages, successes
        QString text;
    } cases[] = {
        {ForwardMode::merged, {2, 0, 3, 2}, QStringLiteral("合并转发完成 (2/2)")},
        {ForwardMode::merged, {2, 1, 3, 1}, QStringLiteral("合并转发完成 (1/2)，其中 1 个群已禁言")},
        {ForwardMode::oneByOne, {2, 1, 3, 3}, QStringLiteral("逐条转发完成 (3/3)，其中 1 个群已禁言")},
        {ForwardMode::oneByOne, {2, 0, 3, 5}, QStringLiteral("逐条转发完成 (5/6)")},
        {ForwardMode::single, {3, 0, 1, 2}, QStringLiteral("转发完成 (2/3)")},
        {ForwardMode::single, {3, 1, 1, 2}, QStringLiteral("转发完成 (2/3)，其中 1 个群已禁言")},
        {ForwardMode::merged, {2, 2, 3, 0}, QStringLiteral("该群已禁言，无法转发")},
        {ForwardMode::oneByOne, {1, 1, 3, 0}, QStringLiteral("该群已禁言，无法转发")},
        {ForwardMode::single, {1, 1, 1, 0}, QStringLiteral("该群已禁言，无法转发")},
    };
    for (const auto& c : cases) EXPECT_EQ(chat_forward::resultText(c.mode, c.tally), c.text);
}

// Alice's chat with bob open: bob's "hi from bob", then her "one" and "two".
class ChatSelectionTest : public ChatPageTest {
protected:
    void SetUp() override {
        ChatPageTest::SetUp();
        // A fatal assertion in the base SetUp only returns from that function, so without this
        // check the code below would run on a half-built fixture.
        if (HasFatalFailure()) return;
        router_->view()->show();
        page_ = open(QStringLiteral("c2c_bob"));
        ASSERT_TRUE(page_ && settled(page_));
        ASSERT_TRUE(run(chat()->sendTextMessage(QStringLiteral("one"))));
        ASSERT_TRUE(run(chat()->sendTextMessage(QStringLiteral("two"))));
        ASSERT_EQ(texts(), (QStringList{QStringLiteral("hi from bob"), QStringLiteral("one"), QStringLiteral("two")}));
        // Recording starts after "one" and "two" were sent, so these setup sends are not in sends_
        // and the tests can compare its size directly with what a forward produced.
        recordOpArgs(*core_, QStringLiteral("message.createMerger"), mergers_);
        recordOpArgs(*core_, QStringLiteral("message.send"), sends_);
    }

    QStringList texts() {
        // A message without text becomes an empty string instead of being skipped, so the list
        // also shows how many messages there are.
        QStringList t;
        for (const ChatMessage& m : chat()->state().messages) t << m.text().value_or(QString());
        return t;
    }
    QStringList ids() { return idsOf(chat()->state().messages); }
    // The first message enters selection mode and is selected by that same call, so the loop
    // starts at 1. Call it with a non-empty list and outside selection mode, because toggling an
    // id that is already selected would deselect it.
    void selectAll() {
        const QStringList all = ids();
        page_->handleMultiSelect(chat()->state().messages.first());
        for (qsizetype i = 1; i < all.size(); ++i) page_->toggleMessageSelection(all[i]);
    }
    QString toast() { return ToastUtils::currentText(page_); }
    // The row widget may be the bubble itself or only contain it. Returns null when the row or its
    // bubble is not there. The selection test looks the bubble up again after each drainEvents
    // instead of keeping the old pointer.
    MessageBubble* bubble(const QString& id) {
        QWidget* row = page_->messageList()->messageRow(id);
        if (!row) return nullptr;
        if (auto* self = qobject_cast<MessageBubble*>(row)) return self;
        return row->findChild<MessageBubble*>();
    }

    // The destination page over the chat, once it is open.
    ForwardDestinationPage* destination() {
        // Stays null if the wait gives up, so callers must check the result before using it.
        ForwardDestinationPage* found = nullptr;
        waitUntil([&] { return (found = WindowCard::openIn<ForwardDestinationPage>(page_)) != nullptr; });
        return found;
    }
    // Runs `forward` through the destination page choosing these targets.
    void forwardTo(QCoro::Task<> forward, const QStringList& friends, const QStringList& groups) {
        // QCoro tasks start eagerly, so `forward` has already run up to its first suspension when
        // it is passed in, and here it is waiting for the destination page. A failed ASSERT leaves
        // only this helper, not the calling test.
        ForwardDestinationPage* dest = destination();
        ASSERT_TRUE(dest);
        // Targets are bare ids; the prefix given as the kind turns them into conversation ids, so
        // "carol" becomes "c2c_carol". An empty list leaves no target of that kind.
        dest->replaceKind(QStringLiteral("c2c_"), friends);
        dest->replaceKind(QStringLiteral("group_"), groups);
        dest->sendButton()->click();
        // The click must come first: the task waits for the page's answer, and running it earlier
        // would wait for a click that has not happened yet.
        run(std::move(forward));
    }
    // A group of bob's with alice an ordinary member; muted for all when asked.
    QString memberGroup(const QString& groupID, bool muted) {
        // Drops the six characters of "group_", so "group_g_open" becomes "g_open", the bare form
        // that replaceKind takes and that message.send reports as groupID.
        return addGroup(groupID, SDK_GROUP_MEMBER_ROLE_MEMBER, muted).mid(6);
    }

    // Not owned here. It must be set again or cleared once the router pops the page, as the test
    // that closes the page does.
    DesktopChatPage* page_ = nullptr;
    // Shared pointers, because each list is also handed to the recorder installed in SetUp.
    std::shared_ptr<QList<QJsonObject>> mergers_ = std::make_shared<QList<QJsonObject>>();
    std::shared_ptr<QList<QJsonObject>> sends_ = std::make_shared<QList<QJsonObject>>();
};

TEST_F(ChatSelectionTest, SelectingShowsChecksCountAndToolbarAndTheLastDeselectionLeaves) {
    const QStringList all = ids();
    // Entering the mode selects this message as well, hence the count of 1 before anything is
    // toggled.
    page_->handleMultiSelect(chat()->state().messages[1]);
    EXPECT_TRUE(page_->isSelectionMode());
    EXPECT_EQ(page_->findChild<QLabel*>(QStringLiteral("chatSelectionTitle"))->text(), QStringLiteral("已选 1 条"));
    ASSERT_TRUE(page_->selectionToolbar());
    EXPECT_TRUE(page_->selectionToolbar()->isVisible());
    EXPECT_FALSE(page_->inputArea()->isVisible());
    EXPECT_FALSE(page_->moreButton()->isVisible());

    // A tap on a row toggles it; the rows show their check state.
    drainEvents();
    auto* row = bubble(all[2]);
    ASSERT_TRUE(row && row->selectionCircle());
    QTest::mouseClick(row, Qt::LeftButton, {}, QPoint(row->width() / 2, row->height() / 2));
    EXPECT_EQ(page_->selectedMessageIds(), (QStringList{all[1], all[2]}));
    EXPECT_EQ(page_->findChild<QLabel*>(QStringLiteral("chatSelectionTitle"))->text(), QStringLiteral("已选 2 条"));
    drainEvents();
    // Fetched again because the selection change may have replaced the row's widgets, which would
    // leave the earlier pointer stale.
    row = bubble(all[2]);
    ASSERT_TRUE(row);
    EXPECT_TRUE(row->selectionCircle());

    page_->toggleMessageSelection(all[1]);
    EXPECT_TRUE(page_->isSelectionMode());
    page_->toggleMessageSelection(all[2]);
    EXPECT_FALSE(page_->isSelectionMode()) << "the last deselection leaves";
    EXPECT_TRUE(page_->inputArea()->isVisible());
    EXPECT_FALSE(page_->selectionToolbar()->isVisible());
    drainEvents();
    row = bubble(all[2]);
    ASSERT_TRUE(row);
    EXPECT_FALSE(row->selectionCircle());

    // The cancel icon leaves as well.
    page_->handleMultiSelect(chat()->state().messages[0]);
    static_cast<QToolButton*>(static_cast<SelectionToolbar*>(page_->selectionToolbar())->action(QStringLiteral("取消")))->click();
    EXPECT_FALSE(page_->isSelectionMode());
}

TEST_F(ChatSelectionTest, MergedForwardToTwoFriends) {
    selectAll();
    forwardTo(page_->forwardSelection(ForwardMode::merged), {QStringLiteral("bob"), QStringLiteral("carol")}, {});
    EXPECT_EQ(toast(), QStringLiteral("合并转发完成 (2/2)"));
    // A merged record is created once per target, so two friends give two createMerger calls.
    ASSERT_EQ(mergers_->size(), 2);
    const QJsonObject record = mergers_->first();
    // Bob comes first because his message is the oldest in the list; Alice's two messages add her
    // name once.
    EXPECT_EQ(record.value("title").toString(), QStringLiteral("Bob和Alice的聊天记录"));
    EXPECT_EQ(record.value("abstractList").toArray(),
              (QJsonArray{QStringLiteral("Bob: hi from bob"), QStringLiteral("Alice: one"), QStringLiteral("Alice: two")}));
    EXPECT_FALSE(page_->isSelectionMode());
}

TEST_F(ChatSelectionTest, AForwardGoesOnToEveryTargetWhenThePageGoesAway) {
    // The order of the modes matters. One by one needs exactly the three messages from SetUp for
    // its 2 * 3 = 6 sends, and forwarding to bob writes into this very chat. Merged sends one
    // message per target, so it still gives 2 with a longer list.
    for (const ForwardMode mode : {ForwardMode::oneByOne, ForwardMode::merged}) {
        SCOPED_TRACE(int(mode));
        sends_->clear();
        // The previous round popped the page, so each round opens a new one.
        page_ = open(QStringLiteral("c2c_bob"));
        ASSERT_TRUE(page_ && settled(page_));
        selectAll();
        auto forwarding = page_->forwardSelection(mode);
        ForwardDestinationPage* dest = destination();
        ASSERT_TRUE(dest);
        dest->replaceKind(QStringLiteral("c2c_"), {QStringLiteral("bob"), QStringLiteral("carol")});
        dest->sendButton()->click();
        // The chat page goes away while the first send is on its way.
        const QPointer<DesktopChatPage> gone(page_);
        router_->pop();
        // The QPointer turns null when the page object is destroyed. Waiting for that proves that
        // the rest of the forward runs without its page, not merely behind a hidden one.
        ASSERT_TRUE(waitUntil([&] { return gone.isNull(); }));
        // Cleared so that nothing later in the test reaches the destroyed page.
        page_ = nullptr;
        run(std::move(forwarding));
        drainEvents();
        EXPECT_EQ(sends_->size(), mode == ForwardMode::merged ? 2 : 6) << "every target, every message";
    }
}

TEST_F(ChatSelectionTest, MutedGroupsAreSkippedAndCounted) {
    const QString muted = memberGroup(QStringLiteral("g_muted"), true);
    const QString open = memberGroup(QStringLiteral("g_open"), false);
    struct Case {
        ForwardMode mode;
        QStringList groups;
        QString toast;
        qsizetype sends;
    };
    // Each round selects three messages. The open group alone receives them: three sends one by
    // one, one send merged. The targets are groups, so bob's chat does not grow and the count
    // holds for every round.
    const QList<Case> cases{
        {ForwardMode::oneByOne, {muted, open}, QStringLiteral("逐条转发完成 (3/3)，其中 1 个群已禁言"), 3},
        {ForwardMode::merged, {muted, open}, QStringLiteral("合并转发完成 (1/2)，其中 1 个群已禁言"), 1},
        {ForwardMode::merged, {muted}, QStringLiteral("该群已禁言，无法转发"), 0},
        {ForwardMode::oneByOne, {muted}, QStringLiteral("该群已禁言，无法转发"), 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.toast.toStdString());
        sends_->clear();
        // Selected anew each round because a finished forward ends selection mode.
        selectAll();
        forwardTo(page_->forwardSelection(c.mode), {}, c.groups);
        EXPECT_EQ(toast(), c.toast);
        EXPECT_EQ(sends_->size(), c.sends);
        // Checks that the sends went to the open group. It passes trivially when nothing was sent,
        // so the size check above is needed too.
        for (const QJsonObject& send : *sends_) EXPECT_EQ(send.value("groupID").toString(), open);
    }

    // The single forward of the menu counts the same way.
    sends_->clear();
    // Takes its message directly and needs no selection mode. Two targets with one muted leave a
    // single send to carol, reported as 1/2.
    QCoro::Task<> single = page_->handleForward(chat()->state().messages.last());
    forwardTo(std::move(single), {QStringLiteral("carol")}, {muted});
    EXPECT_EQ(toast(), QStringLiteral("转发完成 (1/2)，其中 1 个群已禁言"));
    EXPECT_EQ(sends_->size(), 1);
}

TEST_F(ChatSelectionTest, OnlyForwardableLoadedMessagesGo) {
    // Two voice messages in the list: nothing to forward, the mode ends.
    ChatState state = chat()->state();
    // The voice messages are put straight into the page's state and do not exist on the server.
    // One set of fields serves for both, with only the id changed in between.
    ChatMessageFields voice = message(4, QStringLiteral("Bob"), QStringLiteral("bob"), QStringLiteral("v1")).fields();
    state.messages.append(ChatMessage(voice));
    voice.msgId = QStringLiteral("v2");
    state.messages.append(ChatMessage(voice));
    chat()->setState(state);
    // Index 3 is "v1", the first entry after the three text messages.
    page_->handleMultiSelect(state.messages[3]);
    page_->toggleMessageSelection(QStringLiteral("v2"));
    // Run without choosing a destination: with nothing left to forward the task must end by
    // itself, before any destination page opens.
    run(page_->forwardSelection(ForwardMode::oneByOne));
    EXPECT_EQ(toast(), QStringLiteral("所选消息不支持转发"));
    EXPECT_FALSE(page_->isSelectionMode());
    EXPECT_FALSE(WindowCard::openIn<ForwardDestinationPage>(page_));

    // A selected message no longer in the list is neither sent nor counted.
    page_->handleMultiSelect(state.messages[1]);
    // The selection holds ids and accepts one that matches no message. Of "one", "gone" and "v1"
    // only the first survives the filter, so one message to one target gives 1/1.
    page_->toggleMessageSelection(QStringLiteral("gone"));
    page_->toggleMessageSelection(QStringLiteral("v1"));
    forwardTo(page_->forwardSelection(ForwardMode::oneByOne), {QStringLiteral("carol")}, {});
    EXPECT_EQ(toast(), QStringLiteral("逐条转发完成 (1/1)"));
    ASSERT_EQ(sends_->size(), 1);
}

TEST_F(ChatSelectionTest, DeleteAsksThenDeletesAndEndsTheMode) {
    const QStringList all = ids();
    page_->handleMultiSelect(chat()->state().messages[1]);
    page_->toggleMessageSelection(all[2]);
    // The task runs eagerly up to its question, so the dialog is already open on the next line and
    // no wait is needed.
    QCoro::Task<> cancelled = page_->deleteSelectedMessages();
    ConfirmDialog* dialog = DialogUtil::openDialog(page_);
    ASSERT_TRUE(dialog);
    QStringList shown;
    for (const QLabel* label : dialog->findChildren<QLabel*>()) shown << label->text();
    EXPECT_TRUE(shown.contains(QStringLiteral("确认删除")));
    EXPECT_TRUE(shown.contains(QStringLiteral("确定要删除选中的 2 条消息吗？")));
    dialog->cancelButton()->click();
    run(std::move(cancelled));
    EXPECT_TRUE(page_->isSelectionMode()) << "a cancel keeps the selection";
    EXPECT_EQ(ids(), all);

    // Starts from the selection that the cancel left in place, so the count is still 2.
    QCoro::Task<> confirmed = page_->deleteSelectedMessages();
    dialog = DialogUtil::openDialog(page_);
    ASSERT_TRUE(dialog);
    dialog->confirmButton()->click();
    run(std::move(confirmed));
    EXPECT_EQ(toast(), QStringLiteral("已删除 2 条消息"));
    // Only bob's first message was unselected, so it is what remains.
    EXPECT_EQ(ids(), QStringList{all[0]});
    EXPECT_FALSE(page_->isSelectionMode());

    // With an empty selection the task ends with a hint. It is run directly, as no dialog needs an
    // answer.
    run(page_->deleteSelectedMessages());
    EXPECT_EQ(toast(), QStringLiteral("请先选择要删除的消息"));
}

// ---- pickers ----

class ForwardPickerTest : public ChatSelectionTest {
protected:
    // Same wait as destination(), for whichever overlay type is asked for; null if it does not
    // open in time.
    template <typename T>
    T* top() {
        T* found = nullptr;
        waitUntil([&] { return (found = WindowCard::openIn<T>(page_)) != nullptr; });
        return found;
    }
    // Waits until the page lists its rows, then clicks the rows of `ids`.
    void clickRows(ForwardChoicePage* picker, const QStringList& ids) {
        // A click toggles its row, so the same helper ticks a row and, called again, unticks it.
        for (const QString& id : ids) {
            ASSERT_TRUE(waitUntil([&] { return picker->rowOf(id) != nullptr; })) << id.toStdString();
            QWidget* row = picker->rowOf(id);
            QTest::mouseClick(row, Qt::LeftButton, {}, QPoint(10, row->height() / 2));
        }
    }
    // Writes a group straight into the server's store, with alice as owner and sole member. It
    // does not touch the open page, so call it before the picker that should list the group is
    // opened.
    QString saveGroup(const QString& groupID, const QString& name) {
        devserver::GroupStore store(*core_);
        devserver::GroupRecord group;
        group.groupID = groupID;
        group.groupType = QStringLiteral("Work");
        group.name = name;
        group.owner = QStringLiteral("alice");
        group.createTime = 1'700'000'000;
        // EXPECT rather than ASSERT, because gtest's fatal assertions need a function that returns
        // void.
        EXPECT_TRUE(store.insertGroup(group));
        devserver::MemberRecord member;
        member.groupID = groupID;
        member.userID = QStringLiteral("alice");
        member.role = SDK_GROUP_MEMBER_ROLE_SUPER;
        member.joinTime = 1'700'000'001;
        EXPECT_TRUE(store.saveMember(member));
        return groupID;
    }
};

TEST_F(ForwardPickerTest, ChoicesOfBothKindsAddUpAndTheBackArrowKeepsChanges) {
    saveGroup(QStringLiteral("g7"), QStringLiteral("seven"));
    QCoro::Task<std::optional<QStringList>> picking = page_->pickForwardDestinations();
    ForwardDestinationPage* dest = top<ForwardDestinationPage>();
    ASSERT_TRUE(dest);
    EXPECT_FALSE(dest->bottomBar()->isVisible()) << "nothing chosen yet";

    QTest::mouseClick(dest->contactsRow(), Qt::LeftButton);
    auto* contacts = top<ContactsSelectionPage>();
    ASSERT_TRUE(contacts);
    clickRows(contacts, {QStringLiteral("bob"), QStringLiteral("carol")});
    EXPECT_EQ(contacts->confirmButton()->text(), QStringLiteral("确定(2)"));
    contacts->confirmButton()->click();
    // The choice reaches the destination page only after the friends page has closed, so the test
    // waits for the count instead of reading it at once.
    ASSERT_TRUE(waitUntil([&] { return dest->selectedConversationIds().size() == 2; }));

    QTest::mouseClick(dest->groupsRow(), Qt::LeftButton);
    auto* groups = top<GroupsSelectionPage>();
    ASSERT_TRUE(groups);
    clickRows(groups, {QStringLiteral("g7")});
    groups->confirmButton()->click();
    ASSERT_TRUE(waitUntil([&] { return dest->selectedConversationIds().size() == 3; }));

    // Back in the friends: both are still ticked; one is unticked and the back arrow returns.
    QTest::mouseClick(dest->contactsRow(), Qt::LeftButton);
    contacts = top<ContactsSelectionPage>();
    ASSERT_TRUE(contacts);
    EXPECT_EQ(contacts->selectedIds(), (QStringList{QStringLiteral("bob"), QStringLiteral("carol")}));
    clickRows(contacts, {QStringLiteral("carol")});
    contacts->backButton()->click();
    ASSERT_TRUE(waitUntil([&] { return dest->selectedConversationIds().size() == 2; }));
    // The group now comes first: replacing the friends takes out both old c2c entries and adds the
    // new ones at the end, so bob moves behind g7.
    EXPECT_EQ(dest->selectedConversationIds(), (QStringList{QStringLiteral("group_g7"), QStringLiteral("c2c_bob")}));
    EXPECT_TRUE(dest->bottomBar()->isVisible());
    EXPECT_EQ(dest->countLabel()->text(), QStringLiteral("已选择 2 个会话"));

    dest->sendButton()->click();
    EXPECT_EQ(run(std::move(picking)), (QStringList{QStringLiteral("group_g7"), QStringLiteral("c2c_bob")}));
}

TEST_F(ForwardPickerTest, TheBackButtonOrAClosedPickerForwardsNothing) {
    QCoro::Task<> forward = page_->handleForward(chat()->state().messages.last());
    ForwardDestinationPage* dest = top<ForwardDestinationPage>();
    ASSERT_TRUE(dest);
    dest->replaceKind(QStringLiteral("c2c_"), {QStringLiteral("carol")});
    // Unlike the back arrow of the friends page, which hands its changes over, the one on the
    // destination page gives up the whole forward.
    dest->backButton()->click();
    run(std::move(forward));
    EXPECT_TRUE(sends_->isEmpty());

    // Closed from outside (the shell's Escape closes the top overlay): nothing either,
    // and a closed friends page leaves the choice as it was.
    QCoro::Task<> again = page_->handleForward(chat()->state().messages.last());
    dest = top<ForwardDestinationPage>();
    ASSERT_TRUE(dest);
    dest->replaceKind(QStringLiteral("c2c_"), {QStringLiteral("carol")});
    QTest::mouseClick(dest->contactsRow(), Qt::LeftButton);
    auto* contacts = top<ContactsSelectionPage>();
    ASSERT_TRUE(contacts);
    clickRows(contacts, {QStringLiteral("bob")});
    contacts->close();
    // The choice is expected to stay the same, so there is no change to wait for; draining the
    // events gives a wrong update the chance to show up.
    drainEvents();
    EXPECT_EQ(dest->selectedConversationIds(), QStringList{QStringLiteral("c2c_carol")});
    dest->close();
    run(std::move(again));
    EXPECT_TRUE(sends_->isEmpty());
}

TEST_F(ForwardPickerTest, SearchHidesRowsButNotTheirSelection) {
    QCoro::Task<std::optional<QStringList>> picking = ContactsSelectionPage::pick(page_, container_.get(), {});
    auto* contacts = top<ContactsSelectionPage>();
    ASSERT_TRUE(contacts);
    clickRows(contacts, {QStringLiteral("bob")});
    // The blanks and capitals are deliberate: the search trims its text and ignores case, so this
    // still finds carol.
    contacts->searchEdit()->setText(QStringLiteral("  CAR "));
    EXPECT_EQ(contacts->visibleIds(), QStringList{QStringLiteral("carol")});
    // Bob is hidden by the filter but remains ticked, so he still counts.
    EXPECT_EQ(contacts->confirmButton()->text(), QStringLiteral("确定(1)"));
    EXPECT_TRUE(contacts->clearButton()->isVisibleTo(contacts));

    // "全选" acts on the visible rows only.
    QTest::mouseClick(contacts->selectAllRow(), Qt::LeftButton);
    // The first click adds carol to the hidden bob. The second finds the visible rows ticked and
    // unticks only those, which leaves bob.
    EXPECT_EQ(contacts->selectedIds(), (QStringList{QStringLiteral("bob"), QStringLiteral("carol")}));
    QTest::mouseClick(contacts->selectAllRow(), Qt::LeftButton);
    EXPECT_EQ(contacts->selectedIds(), QStringList{QStringLiteral("bob")});

    contacts->searchEdit()->setText(QStringLiteral("bob_id_is_not_searched_zz"));
    EXPECT_EQ(contacts->placeholderText(), QStringLiteral("未找到匹配的联系人"));
    EXPECT_FALSE(contacts->selectAllRow()->isVisibleTo(contacts));
    contacts->clearButton()->click();
    EXPECT_EQ(contacts->visibleIds().size(), 2);

    contacts->confirmButton()->click();
    EXPECT_EQ(run(std::move(picking)), QStringList{QStringLiteral("bob")});
}

TEST_F(ForwardPickerTest, AGroupWithoutNameIsListedByItsId) {
    saveGroup(QStringLiteral("g_nameless_42"), QString());
    saveGroup(QStringLiteral("g8"), QStringLiteral("Eight"));
    QCoro::Task<std::optional<QStringList>> picking = GroupsSelectionPage::pick(page_, container_.get(), {});
    auto* groups = top<GroupsSelectionPage>();
    ASSERT_TRUE(groups);
    ASSERT_TRUE(waitUntil([&] { return groups->rowOf(QStringLiteral("g_nameless_42")) != nullptr; }));
    EXPECT_EQ(groups->rowOf(QStringLiteral("g_nameless_42"))->findChild<QLabel*>(QStringLiteral("forwardRowName"))->text(),
              QStringLiteral("g_nameless_42"));
    // The count matches the one member that saveGroup stores.
    EXPECT_EQ(groups->rowOf(QStringLiteral("g8"))->findChild<QLabel*>(QStringLiteral("forwardRowSubtitle"))->text(),
              QStringLiteral("1人"));
    // Groups are searched by id as well as by name: "LESS_4" matches inside "g_nameless_42"
    // regardless of case, and "eig" below matches the name "Eight".
    groups->searchEdit()->setText(QStringLiteral("LESS_4"));
    EXPECT_EQ(groups->visibleIds(), QStringList{QStringLiteral("g_nameless_42")});
    groups->searchEdit()->setText(QStringLiteral("eig"));
    EXPECT_EQ(groups->visibleIds(), QStringList{QStringLiteral("g8")});
    groups->close();
    // No value is different from an empty list: it tells the caller that the picker was dismissed
    // without an answer.
    EXPECT_EQ(run(std::move(picking)), std::nullopt) << "closed otherwise than by its buttons";
}

TEST_F(ForwardPickerTest, AGroupLoadErrorShowsItsText) {
    // Must be in place before the picker opens, since opening it starts the load that has to fail.
    failOp(*core_, QStringLiteral("group.getJoinedList"), 10007, QStringLiteral("no access"));
    QCoro::Task<std::optional<QStringList>> picking = GroupsSelectionPage::pick(page_, container_.get(), {});
    auto* groups = top<GroupsSelectionPage>();
    ASSERT_TRUE(groups);
    // Waits for the prefix only, so that a wrong error text fails in the comparison below, which
    // prints it, and not as a timeout.
    ASSERT_TRUE(waitUntil([&] { return groups->placeholderText().startsWith(QStringLiteral("加载失败")); }));
    EXPECT_EQ(groups->placeholderText(), QStringLiteral("加载失败: no access"));
    // The picker stays open after a load error, so it has to be closed for the task to finish.
    groups->close();
    run(std::move(picking));
}

}  // namespace
}  // namespace velora::test
