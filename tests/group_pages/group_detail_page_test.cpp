/*
 * Tests the group detail page at two levels. The rule functions for grid cells, name saving and
 * ownership transfer are called directly with small tables, with no window. The page tests build a
 * real page inside a shown window, seed groups in the fixture's core, then send mouse and key
 * events and read back widgets, toasts, provider state and recorded requests. Because replies and
 * redraws arrive through the event loop, the helpers poll while draining events, and a test has to
 * wait before it looks at a result. A page opened by a test hangs off the shared window, so it
 * must be deleted before another is opened.
 */
#include "../groups_state/group_state_fixture.h"

#include "features/chat/presentation/providers/chat_provider.h"
#include "features/contacts/presentation/group_pages/desktop_group_detail_page.h"
#include "features/contacts/presentation/group_pages/group_detail_parts.h"
#include "features/contacts/presentation/providers/group_detail_provider.h"
#include "features/contacts/presentation/providers/group_members_provider.h"
#include "features/contacts/presentation/widgets/select_friends_bottom_sheet.h"
#include "devserver/core/friend_store.h"
#include "devserver/core/group_store.h"
#include "platform/desktop/plain_text_guard.h"
#include "shared/utils/dialog_util.h"
#include "shared/utils/toast_utils.h"
#include "shared/widgets/controls.h"
#include "shared/widgets/elided_label.h"
#include "tool_tip_probe.h"

#include <QApplication>
#include <QDialog>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QPushButton>
#include <QTest>

#include <chrono>

namespace velora::test {
namespace {

using Kind = MemberGridCell::Kind;

// Fields other than the ID and the role keep their defaults; leaving out the role gives a plain
// member.
GroupMember member(const QString& userID, GroupRoleType role = GroupRoleType::member) {
    GroupMember m;
    m.userID = userID;
    m.role = role;
    return m;
}

// Drops the member carried by a cell and keeps the order, so a table row can be compared by kind
// alone.
QList<Kind> kinds(const QList<MemberGridCell>& cells) {
    QList<Kind> out;
    for (const MemberGridCell& c : cells) out.append(c.kind);
    return out;
}

// The grid has five slots. A manager gives up two of them to add and remove, so five members
// shrink to three: 3 + 2 = 5. With two members, 2 + 2 = 4 and one empty slot pads the row. The
// whitelisted role and a missing member record both count as not managing, so those rows show up
// to five members and no buttons.
TEST(GroupDetailRules, ManagerAndGridCells) {
    const QList<GroupMember> five{member("a"), member("b"), member("c"), member("d"), member("e")};
    const QList<GroupMember> two{member("a"), member("b")};
    const struct {
        const char* name;
        std::optional<GroupMember> me;
        QList<GroupMember> preview;
        QList<Kind> cells;
    } cases[] = {
        {"owner with five", member("me", GroupRoleType::owner), five,
         {Kind::member, Kind::member, Kind::member, Kind::add, Kind::remove}},
        {"admin with five", member("me", GroupRoleType::admin), five,
         {Kind::member, Kind::member, Kind::member, Kind::add, Kind::remove}},
        {"admin with two", member("me", GroupRoleType::admin), two,
         {Kind::member, Kind::member, Kind::add, Kind::remove, Kind::empty}},
        {"whitelisted with five", member("me", GroupRoleType::white), five,
         {Kind::member, Kind::member, Kind::member, Kind::member, Kind::member}},
        {"plain with five", member("me"), five, {Kind::member, Kind::member, Kind::member, Kind::member, Kind::member}},
        {"plain with two", member("me"), two, {Kind::member, Kind::member, Kind::empty, Kind::empty, Kind::empty}},
        {"no member record", std::nullopt, five,
         {Kind::member, Kind::member, Kind::member, Kind::member, Kind::member}},
    };
    for (const auto& c : cases) {
        const QList<MemberGridCell> cells = memberGridCells(c.preview, isGroupManager(c.me));
        EXPECT_EQ(kinds(cells), c.cells) << c.name;
        // The cells must start with the first preview member, not just have the right kinds. This
        // dereference needs a non-empty preview, which the rows above provide.
        EXPECT_EQ(cells.first().member->userID, "a") << c.name;
    }
}

// The typed text is trimmed before it is judged. Three spaces become empty and are rejected with
// an empty name; "  team " becomes "team", equals the current name and needs no request; " new "
// is sent as "new" even when there was no name before.
TEST(GroupDetailRules, NameSaveDecision) {
    using Action = GroupNameSave::Action;
    const struct {
        QString field;
        QString current;
        Action action;
        QString name;
    } cases[] = {
        {"", "team", Action::rejectEmpty, ""},      {"   ", "team", Action::rejectEmpty, ""},
        {"  team ", "team", Action::unchanged, "team"}, {"new", "team", Action::send, "new"},
        {" new ", "", Action::send, "new"},
    };
    // Compares the action and the resulting name together, so a right decision with an untrimmed
    // name still fails.
    for (const auto& c : cases)
        EXPECT_EQ(decideGroupNameSave(c.field, c.current), (GroupNameSave{c.action, c.name})) << c.field.toStdString();
}

// Only the owner is dropped and nothing is sorted by role: m1, own, w, adm becomes m1, w, adm. The
// whitelisted role has no label of its own and reads like a plain member.
TEST(GroupDetailRules, TransferCandidatesKeepServiceOrder) {
    const QList<GroupMember> all{member("m1"), member("own", GroupRoleType::owner), member("w", GroupRoleType::white),
                                 member("adm", GroupRoleType::admin)};
    QStringList ids;
    for (const GroupMember& m : transferCandidates(all)) ids.append(m.userID);
    EXPECT_EQ(ids, (QStringList{"m1", "w", "adm"}));
    EXPECT_EQ(transferRoleText(GroupRoleType::admin), "管理员");
    EXPECT_EQ(transferRoleText(GroupRoleType::white), "普通成员");
    EXPECT_EQ(transferRoleText(GroupRoleType::member), "普通成员");
}

// Keeps one window per test as the parent of the page and as the root under which dialogs and
// toasts are looked up.
class GroupDetailPageTest : public GroupStateFixture {
protected:
    // The base setup runs first because container_ is used right after it. The window is shown
    // here so that the page and its dialogs can become visible and take mouse events.
    void SetUp() override {
        GroupStateFixture::SetUp();
        window_.resize(420, 900);
        container_->setParent(&window_);
        window_.show();
    }
    // The page goes first because it was built on container_, and pending events are drained while
    // both container and window still exist. container_ is then detached: it belongs to the
    // fixture's smart pointer, and a window destroyed with it still attached would delete it as
    // its child too.
    void TearDown() override {
        delete page_;
        drainAndDelete();
        container_->setParent(nullptr);
        GroupStateFixture::TearDown();
    }
    // Opens a page and returns once it can be inspected. The page showing its content is not
    // enough, since the member list may still be loading; the last drain handles what the final
    // state change queued. page_ does not own the page, so overwriting it leaves an older page
    // alive under the window.
    DesktopGroupDetailPage* open(const QString& groupID = QStringLiteral("g")) {
        page_ = new DesktopGroupDetailPage(container_.get(), groupID, &window_);
        page_->resize(window_.size());
        page_->show();
        EXPECT_TRUE(waitUntil([&] {
            drainEvents();
            return page_->body() == "content" && !detail().state().isLoading &&
                   !container_->read(groupMembersProvider, groupID)->state().isLoading;
        }));
        drainEvents();
        return page_;
    }
    GroupDetailNotifier& detail(const QString& groupID = QStringLiteral("g")) {
        return *container_->read(groupDetailProvider, groupID);
    }
    // Searches below the page only and returns null when nothing has that name, which is how the
    // tests check that a card or button is absent.
    template <typename T = QWidget>
    T* find(const QString& name) {
        return page_->findChild<T*>(name);
    }
    QPushButton* button(const QString& name) { return find<QPushButton>(name); }
    // A null widget fails here, but the assertion leaves only this helper, and the calling test
    // runs on. Draining afterwards lets work queued by the click happen before the caller looks.
    void click(QWidget* w) {
        ASSERT_TRUE(w) << "nothing to click";
        QTest::mouseClick(w, Qt::LeftButton, {}, QPoint(w->width() / 2, w->height() / 2));
        drainEvents();
    }
    // Returns the first non-empty toast text, whichever action caused it. A toast left from an
    // earlier step would satisfy it at once, so call clearToast() before triggering the next one.
    QString waitForToast() {
        EXPECT_TRUE(waitUntil([&] {
            drainEvents();
            return !ToastUtils::currentText(&window_).isEmpty();
        }));
        return ToastUtils::currentText(&window_);
    }
    // Deletes at once instead of through deleteLater(), so the old toast is gone before the next
    // action starts.
    void clearToast() {
        if (QWidget* t = ToastUtils::currentToast(&window_)) delete t;
    }
    // Waits for the dialog because it may open some time after the click that asked for it. It
    // also works on a dialog that is already open.
    void confirm(bool yes) {
        ConfirmDialog* dialog = nullptr;
        ASSERT_TRUE(waitUntil([&] {
            drainEvents();
            return (dialog = DialogUtil::openDialog(&window_)) != nullptr;
        }));
        QTest::mouseClick(yes ? dialog->confirmButton() : dialog->cancelButton(), Qt::LeftButton);
        drainEvents();
    }
    // Call this before the action of interest. The returned list is the one handed to the
    // recorder, so later requests show up in it, and an empty list means the operation was not
    // requested.
    std::shared_ptr<QStringList> record(const QString& op) {
        auto log = std::make_shared<QStringList>();
        recordOp(*core_, op, log);
        return log;
    }
    // Until the panel shows the content with every change drawn.
    void settle() {
        ASSERT_TRUE(waitUntil([&] {
            drainEvents();
            // Content on screen may still be the previous drawing while a change waits to be
            // drawn, so both conditions are needed before reading labels.
            return page_->body() == "content" && !page_->isRedrawPending();
        }));
    }

    QWidget window_;
    // Turns null when the page is deleted, so a test may delete its page itself and TearDown() can
    // delete again without harm.
    QPointer<DesktopGroupDetailPage> page_;
};

// Opens the page as alice in four roles. Managing and owning are separate matters: an admin gets
// the add button and the manage row but still quits like a plain member, while only the owner can
// transfer or disband.
TEST_F(GroupDetailPageTest, WhatEachRoleSees) {
    const struct {
        const char* name;
        int role;
        bool manager;
        QString actions;
    } cases[] = {
        {"owner", kOwner, true, "groupTransfer,groupDisband"},
        {"admin", kAdmin, true, "groupQuit"},
        {"whitelisted", kWhite, false, "groupQuit"},
        {"plain", kMember, false, "groupQuit"},
    };
    int n = 0;
    for (const auto& c : cases) {
        // A new group per role, g0 to g3, keeps provider state of one case out of the next.
        const QString id = QStringLiteral("g%1").arg(n++);
        Roles roles{{"alice", c.role}, {"bob", kMember}, {"carol", kMember}, {"dave", kMember}, {"erin", kMember}};
        // When alice is not the owner, frank is added so that the group still has one. Either way
        // there are at least five members, enough to fill the grid.
        if (c.role != kOwner) roles.append({"frank", kOwner});
        addGroup(id, c.role == kOwner ? "alice" : "frank", roles);
        open(id);
        EXPECT_EQ(page_->isManager(), c.manager) << c.name;
        EXPECT_EQ(button("memberAddButton") != nullptr, c.manager) << c.name;
        EXPECT_EQ(button("groupManageRow") != nullptr, c.manager) << c.name;
        // Cells count from zero, so this is the fifth member. A manager's grid stops at
        // memberCell2, with add and remove in the last two slots.
        EXPECT_EQ(find("memberCell4") != nullptr, !c.manager) << c.name;
        // Checks both directions: a listed action must have its button and an unlisted one must
        // not. For the owner, groupQuit has to be missing.
        for (const QString a : {"groupTransfer", "groupDisband", "groupQuit"})
            EXPECT_EQ(button(a) != nullptr, c.actions.split(',').contains(a)) << c.name << " " << a.toStdString();
        EXPECT_TRUE(find("groupMySettingsCard")) << c.name;
        EXPECT_FALSE(button("groupJoin")) << c.name;
        delete page_;
    }
}

// The member grid cuts names to its cells; the mouse resting on one shows
// the whole name card exactly as its member typed it.
TEST_F(GroupDetailPageTest, MemberNameToolTipsShowTheNameExactly) {
    // Installed before the first page opens, so it is in force for the tooltips shown in the loop.
    installPlainTextGuard(qobject_cast<QApplication*>(QCoreApplication::instance()));
    int n = 0;
    for (const QString& name : markupLikeTexts()) {
        const QString id = QStringLiteral("t%1").arg(n++);
        addGroup(id, "alice", {{"alice", kOwner}, {"bob", kMember}});
        // The name card is written straight to the store before the page opens, so the page loads
        // it with the member list. member() yields a record to edit, and saveMember() puts the
        // change back.
        devserver::GroupStore store(*core_);
        std::optional<devserver::MemberRecord> bob = store.member(id, QStringLiteral("bob"));
        ASSERT_TRUE(bob);
        bob->nameCard = name;
        ASSERT_TRUE(store.saveMember(*bob));
        open(id);
        ElidedLabel* caption = nullptr;
        // Matches on the full text because the visible caption may be shortened with an ellipsis.
        for (ElidedLabel* label : page_->findChildren<ElidedLabel*>())
            if (label->fullText() == name) caption = label;
        ASSERT_TRUE(caption) << "no member cell shows " << name.toStdString();
        const std::optional<ShownToolTip> shown = hoverToolTip(caption);
        ASSERT_TRUE(shown) << name.toStdString();
        EXPECT_EQ(shown->text, name);
        // Qt tooltips normally guess the format, and a name that looks like markup would then be
        // rendered instead of shown. Plain text rules that out.
        EXPECT_EQ(shown->format, Qt::PlainText) << name.toStdString();
        delete page_;
    }
}

// A page that counts its redraws.
class CountingGroupDetailPage : public DesktopGroupDetailPage {
public:
    using DesktopGroupDetailPage::DesktopGroupDetailPage;
    int redraws = 0;

protected:
    // Runs after a redraw. The test reads differences against a starting value, so the drawings
    // made while loading don't count.
    void rebuilt() override { ++redraws; }
};

// A hundred renames arrive in five bursts: the panel draws at most once per
// burst, and then the last name.
TEST_F(GroupDetailPageTest, AStormOfChangesIsDrawnOncePerBurstEndingWithTheLast) {
    addGroup("g", "alice", {{"alice", kOwner}, {"bob", kMember}});
    // Built by hand because open() creates the ordinary page class. The separate pointer is kept
    // because page_ has the base type, which lacks the counter.
    auto* counting = new CountingGroupDetailPage(container_.get(), QStringLiteral("g"), &window_);
    page_ = counting;
    page_->resize(window_.size());
    page_->show();
    settle();
    // The loop below dereferences the group, so it must have arrived, and loading must be over or
    // a late reply could add redraws.
    ASSERT_TRUE(waitUntil([&] {
        drainEvents();
        return !detail().state().isLoading && detail().state().group &&
               !container_->read(groupMembersProvider, QStringLiteral("g"))->state().isLoading;
    }));
    settle();
    const int before = counting->redraws;
    for (int burst = 0; burst < 5; ++burst) {
        // Twenty updates run with no event processing between them, so their redraws can merge
        // into one. The numbers run from 0 to 4 * 20 + 19 = 99, the name expected at the end.
        for (int i = 0; i < 20; ++i)
            detail().updateGroup(detail().state().group->copyWith({.groupName = QStringLiteral("名字 %1").arg(burst * 20 + i)}));
        QCoreApplication::processEvents();
    }
    settle();
    // One redraw for each of the five bursts, plus one that may still be pending when settle()
    // runs.
    EXPECT_LE(counting->redraws - before, 6);
    EXPECT_EQ(find<QLabel>("groupNameValue")->text(), QStringLiteral("名字 99"));
}

TEST_F(GroupDetailPageTest, NonMemberSeesTheInfoCardWhoseRowsDoNothing) {
    // The service shows a group to its former members only.
    addGroup("g", "bob", {{"bob", kOwner}, {"alice", kMember}}, "public");
    ASSERT_EQ(run(alice_->base().quitGroup("g")).code, 0);
    open();
    EXPECT_FALSE(detail().state().isMember);
    for (const char* absent : {"groupMembersCard", "groupMySettingsCard", "groupSwitchesCard", "groupActionCard",
                               "groupManageRow"})
        EXPECT_FALSE(find(absent)) << absent;
    EXPECT_TRUE(find("groupInfoCard"));
    EXPECT_EQ(find<QLabel>("groupIdValue")->text(), "g");
    // The rows are still there as buttons, since click() fails on null, but they must neither
    // start editing nor open a dialog.
    click(button("groupNameRow"));
    click(button("groupAvatarRow"));
    EXPECT_FALSE(page_->isEditingName());
    EXPECT_FALSE(window_.findChild<QDialog*>());
    click(button("groupJoin"));
    EXPECT_EQ(waitForToast(), "功能开发中");
}

// Goes through rejected, unchanged, refused and accepted saves on one page, so each step starts
// from the editing state the previous one left.
TEST_F(GroupDetailPageTest, GroupNameSaving) {
    addGroup("g", "alice", {{"alice", kOwner}, {"bob", kMember}}, "team");
    const auto sets = record("group.setInfo");
    open();
    // Opens the editor only if it is closed, because a rejected or refused name leaves it open.
    // Selecting everything makes the typed text replace the old, and the toast is cleared just
    // before Return so the next one belongs to this save.
    auto edit = [&](const QString& text) {
        if (!page_->isEditingName()) click(button("groupNameRow"));
        ASSERT_TRUE(page_->isEditingName());
        QLineEdit* field = page_->nameEdit();
        ASSERT_TRUE(field);
        field->setFocus();
        field->selectAll();
        QTest::keyClicks(field, text);
        clearToast();
        QTest::keyClick(field, Qt::Key_Return);
    };

    edit("   ");
    EXPECT_EQ(waitForToast(), "群名称不能为空");
    EXPECT_TRUE(page_->isEditingName());

    edit("  team  ");
    // An unchanged name gives no toast to wait for; the editor closes and no request is recorded.
    drainEvents();
    EXPECT_FALSE(page_->isEditingName());
    EXPECT_TRUE(sets->isEmpty());

    auto refuse = std::make_shared<bool>(true);
    // The condition is looked up at each request, so flipping the shared flag lets later saves
    // through without removing the failure. On refusal the service's own message is shown and the
    // typed text stays for another try.
    failOp(*core_, "group.setInfo", 10007, "没有权限", [refuse](const QJsonObject&) { return *refuse; });
    edit("other");
    EXPECT_EQ(waitForToast(), "没有权限");
    EXPECT_TRUE(page_->isEditingName());
    EXPECT_EQ(page_->nameEdit()->text(), "other");

    *refuse = false;
    edit("renamed");
    EXPECT_EQ(waitForToast(), "群名称修改成功");
    settle();
    EXPECT_FALSE(page_->isEditingName());
    EXPECT_EQ(find<QLabel>("groupNameValue")->text(), "renamed");
}

TEST_F(GroupDetailPageTest, ClickElsewhereLeavesNameEditingWithoutSaving) {
    addGroup("g", "alice", {{"alice", kOwner}}, "team");
    const auto sets = record("group.setInfo");
    open();
    click(button("groupNameRow"));
    // The edited name now differs from "team", so a save on leaving would have sent a request.
    QTest::keyClicks(page_->nameEdit(), "x");
    QWidget* column = find("groupDetailColumn");
    // Aims near the bottom left corner of the column, away from the name editor.
    QTest::mouseClick(column, Qt::LeftButton, {}, QPoint(5, column->height() - 5));
    drainEvents();
    EXPECT_FALSE(page_->isEditingName());
    EXPECT_TRUE(sets->isEmpty());
}

TEST_F(GroupDetailPageTest, ClearedNameCardShowsUnsetAndRefusedClearKeepsMessages) {
    addGroup("g", "alice", {{"alice", kOwner}, {"bob", kMember}});
    sendToGroup("g", "hello");
    // Set before the page opens, so that there is a name card to clear.
    ASSERT_TRUE(run(detail().updateMyNameCard("Ali")).first);
    open();
    EXPECT_EQ(find<QLabel>("groupMyNameCardValue")->text(), "Ali");

    click(button("groupMyNameCard"));
    GroupNameCardDialog* dialog = GroupNameCardDialog::openDialog(&window_);
    ASSERT_TRUE(dialog);
    EXPECT_EQ(dialog->field()->text(), "Ali");
    dialog->field()->clear();
    // Spaces alone count as cleared: the save succeeds and the row shows the unset text.
    QTest::keyClicks(dialog->field(), "   ");
    QTest::mouseClick(dialog->confirmButton(), Qt::LeftButton);
    EXPECT_EQ(waitForToast(), "群昵称修改成功");
    EXPECT_FALSE(BusyCard::openCard(&window_));
    settle();
    EXPECT_EQ(find<QLabel>("groupMyNameCardValue")->text(), "未设置");

    // The conversation ID is "group_" followed by the group ID. The message is loaded first so
    // that the refused clear has something it could wrongly remove.
    ChatNotifier& chat = *container_->read(chatProvider, QStringLiteral("group_g"));
    run(chat.reloadMessages());
    ASSERT_EQ(chat.state().messages.size(), 1);
    failOp(*core_, "message.clearGroupHistory", 6017, "refused");
    // The name card toast may still be up and would otherwise be taken for the answer to the
    // clear.
    clearToast();
    click(button("groupClearHistory"));
    confirm(true);
    EXPECT_EQ(waitForToast(), "清除失败");
    EXPECT_EQ(chat.state().messages.size(), 1);
}

TEST_F(GroupDetailPageTest, ClearingTheHistoryEmptiesTheLoadedMessages) {
    addGroup("g", "alice", {{"alice", kOwner}, {"bob", kMember}});
    sendToGroup("g", "hello");
    open();
    ChatNotifier& chat = *container_->read(chatProvider, QStringLiteral("group_g"));
    run(chat.reloadMessages());
    // Without a loaded message the empty list at the end would prove nothing.
    ASSERT_EQ(chat.state().messages.size(), 1);
    click(button("groupClearHistory"));
    confirm(true);
    EXPECT_EQ(waitForToast(), "聊天记录已清除");
    EXPECT_TRUE(chat.state().messages.isEmpty());
}

// Covers a friendship that ends between ticking and confirming: the remaining friends are still
// invited, and the toast reports the partial result.
TEST_F(GroupDetailPageTest, InvitingThroughThePicker) {
    addGroup("g", "alice", {{"alice", kOwner}, {"dave", kMember}});
    const auto invites = record("group.invite");
    open();
    struct Case {
        const char* name;
        // Runs after the friends are ticked and before the invitation is confirmed, so the picker
        // still holds the old list.
        std::function<void()> before;
        QString toast;
        int members;
    };
    const QList<Case> cases{
        {"carol is no longer a friend", [&] { ASSERT_TRUE(devserver::FriendStore(*core_).remove("carol", "alice")); },
         "部分用户已不是好友，已邀请其余好友", 3},
    };
    for (const Case& c : cases) {
        settle();
        click(button("memberAddButton"));
        SelectFriendsBottomSheet* sheet = nullptr;
        ASSERT_TRUE(waitUntil([&] {
            drainEvents();
            sheet = SelectFriendsBottomSheet::openDialog(&window_);
            return sheet && sheet->page() == "list";
        }));
        QStringList listed;
        for (const Contact& contact : sheet->listed()) listed.append(contact.userID);
        // Someone already in the group must not be offered.
        EXPECT_FALSE(listed.contains("dave")) << c.name;
        sheet->selectAllButton()->click();
        c.before();
        clearToast();
        sheet->confirmButton()->click();
        EXPECT_EQ(waitForToast(), c.toast) << c.name;
        // The member list may catch up after the toast, so it is polled. The group starts with
        // alice and dave, so a size of 3 means exactly one friend joined and carol did not.
        ASSERT_TRUE(waitUntil([&] {
            drainEvents();
            return container_->read(groupMembersProvider, "g")->state().members.size() == c.members;
        })) << c.name;
    }
    EXPECT_EQ(invites->size(), 1);

    // Closing the picker sends nothing (once the page shows the new members).
    settle();
    click(button("memberAddButton"));
    SelectFriendsBottomSheet* sheet = nullptr;
    ASSERT_TRUE(waitUntil([&] {
        drainEvents();
        return (sheet = SelectFriendsBottomSheet::openDialog(&window_)) != nullptr;
    }));
    sheet->closeButton()->click();
    drainEvents();
    EXPECT_EQ(invites->size(), 1);
}

// Deleting the conversation is the default, and ticking the box keeps it. Alice leaves the group
// each time, so the two rounds use separate groups.
TEST_F(GroupDetailPageTest, QuittingUntickedDeletesTheConversationTickedKeepsIt) {
    for (const bool keep : {false, true}) {
        const QString id = keep ? "gk" : "gd";
        addGroup(id, "bob", {{"bob", kOwner}, {"alice", kMember}});
        sendToGroup(id, "hi");
        ASSERT_TRUE(hasConversation(id));
        open(id);
        click(button("groupQuit"));
        GroupQuitDialog* dialog = GroupQuitDialog::openDialog(&window_);
        ASSERT_TRUE(dialog);
        EXPECT_EQ(dialog->card()->width(), 360);
        EXPECT_TRUE(dialog->deletesConversation());
        if (keep) click(dialog->keepBox());
        EXPECT_EQ(dialog->deletesConversation(), !keep);
        clearToast();
        QTest::mouseClick(dialog->quitButton(), Qt::LeftButton);
        // Checked with no draining since the click, so the quit is still under way when cancel is
        // pressed on the next line.
        EXPECT_TRUE(dialog->isQuitting());
        QTest::mouseClick(dialog->cancelButton(), Qt::LeftButton);  // ignored while quitting
        EXPECT_FALSE(dialog->isFinished());
        EXPECT_EQ(waitForToast(), keep ? "已退出群组" : "已退出群组并删除会话") << keep;
        EXPECT_FALSE(GroupQuitDialog::openDialog(&window_));
        EXPECT_EQ(hasConversation(id), keep);
        // The page stays open after the quit and redraws for a former member, with a join button.
        settle();
        EXPECT_EQ(button("groupJoin") != nullptr, true);
        delete page_;
    }
}

TEST_F(GroupDetailPageTest, RefusedQuitLetsTheDialogBeUsedAgain) {
    addGroup("g", "bob", {{"bob", kOwner}, {"alice", kMember}});
    // The refusal carries no message, so the page falls back to its own failure text. The dialog
    // stays open and is no longer busy, which allows a second try.
    failOp(*core_, "group.quit", 10009, "");
    open();
    click(button("groupQuit"));
    GroupQuitDialog* dialog = GroupQuitDialog::openDialog(&window_);
    QTest::mouseClick(dialog->quitButton(), Qt::LeftButton);
    EXPECT_EQ(waitForToast(), "退出失败");
    EXPECT_FALSE(dialog->isQuitting());
    EXPECT_FALSE(dialog->isFinished());
}

TEST_F(GroupDetailPageTest, DismissalAsksFirst) {
    addGroup("g", "alice", {{"alice", kOwner}, {"bob", kMember}}, "crew");
    sendToGroup("g", "hi");
    const auto dismissals = record("group.dismiss");
    open();
    click(button("groupDisband"));
    ConfirmDialog* dialog = DialogUtil::openDialog(&window_);
    ASSERT_TRUE(dialog);
    // The warning wraps to three lines at the card's width, and the card
    // gives it the height of all three, above the buttons.
    const auto* warning = dialog->findChild<QLabel*>(QStringLiteral("confirmContent"));
    ASSERT_TRUE(warning);
    // Sizes are only meaningful once the dialog has been laid out and shown.
    ASSERT_TRUE(waitUntil([&] { return dialog->isVisible(); }));
    drainEvents();
    EXPECT_GE(warning->heightForWidth(warning->width()), 3 * warning->fontMetrics().lineSpacing());
    EXPECT_GE(warning->height(), warning->heightForWidth(warning->width()));
    // geometry() is relative to the parent widget, so this comparison holds only while the label
    // and the button share one.
    EXPECT_LE(warning->geometry().bottom(), dialog->cancelButton()->geometry().top());
    EXPECT_TRUE(dialog->card()->rect().contains(dialog->cancelButton()->geometry()));
    // Answers the dialog already open. Declining must leave no request and no toast; the second
    // round then sends exactly one.
    confirm(false);
    EXPECT_TRUE(dismissals->isEmpty());
    EXPECT_TRUE(ToastUtils::currentText(&window_).isEmpty());

    click(button("groupDisband"));
    confirm(true);
    EXPECT_EQ(waitForToast(), "群聊已解散");
    EXPECT_EQ(dismissals->size(), 1);
    EXPECT_FALSE(hasConversation("g"));
}

TEST_F(GroupDetailPageTest, TransferCandidatesAndConfirmation) {
    addGroup("solo", "alice", {{"alice", kOwner}});
    // An owner alone has nobody to hand the group to, so a toast answers and the dialog does not
    // open.
    open("solo");
    click(button("groupTransfer"));
    EXPECT_EQ(waitForToast(), "没有可转让的成员");
    EXPECT_FALSE(GroupTransferDialog::openDialog(&window_));
    delete page_;

    addGroup("g", "alice", {{"alice", kOwner}, {"bob", kAdmin}, {"dave", kWhite}, {"carol", kMember}});
    const auto transfers = record("group.transferOwner");
    open();
    // Opens the dialog, checks its rows, then clicks the given row; a negative row cancels
    // instead. The rows leave out alice as owner and show bob as admin, while whitelisted dave
    // reads as an ordinary member.
    auto pick = [&](int row) {
        click(button("groupTransfer"));
        GroupTransferDialog* dialog = nullptr;
        ASSERT_TRUE(waitUntil([&] {
            drainEvents();
            return (dialog = GroupTransferDialog::openDialog(&window_)) != nullptr;
        }));
        QStringList lines;
        for (QPushButton* r : dialog->rows())
            lines.append(r->findChild<QLabel*>("transferName")->text() + ":" +
                         r->findChild<QLabel*>("transferRole")->text());
        EXPECT_EQ(lines, (QStringList{"Bob:管理员", "dave:普通成员", "Carol:普通成员"}));
        if (row < 0)
            dialog->cancelButton()->click();
        else
            dialog->rows().at(row)->click();
        drainEvents();
    };
    pick(-1);
    // Row 2 is Carol. Picking her only leads to a confirmation, so declining it still sends
    // nothing.
    pick(2);
    confirm(false);
    EXPECT_TRUE(transfers->isEmpty());

    pick(2);
    confirm(true);
    EXPECT_EQ(waitForToast(), "转让成功");
    settle();
    EXPECT_EQ(transfers->size(), 1);
    // The local state must follow the transfer: alice is now a plain member, and her page offers
    // quitting instead of transferring.
    EXPECT_EQ(detail().state().group->role, GroupRoleType::member);
    EXPECT_TRUE(button("groupQuit"));
    EXPECT_FALSE(button("groupTransfer"));
}

}  // namespace
}  // namespace velora::test
