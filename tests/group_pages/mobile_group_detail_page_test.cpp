/*
 * Runs the mobile group detail page inside a router and checks what each role sees and may do,
 * where the rows lead, how the notice opens and how quitting ends. Only the group detail route
 * builds a real page; the others are blank widgets, which is enough for comparing locations. A
 * test sets up a group through the base fixture, and open() pushes the page and waits for both of
 * its providers. Clicks handle pending events before they return, so a sheet or dialog can be
 * looked up on the window straight afterwards. The page holds a plain pointer to the container, so
 * the router has to go first.
 */
#include "../groups_state/group_state_fixture.h"

#include "features/contacts/presentation/group_pages/mobile_group_detail_page.h"
#include "features/contacts/presentation/providers/group_detail_provider.h"
#include "features/contacts/presentation/providers/group_members_provider.h"
#include "features/contacts/presentation/widgets/group_notification_views.h"
#include "platform/router/route.h"
#include "platform/router/router.h"
#include "shared/utils/dialog_util.h"
#include "shared/utils/toast_utils.h"

#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <QVBoxLayout>

#include <memory>

namespace velora::test {
namespace {

class MobileGroupDetailPageTest : public GroupStateFixture {
protected:
    void SetUp() override {
        GroupStateFixture::SetUp();
        window_.resize(420, 900);
        container_->setParent(&window_);
        RouterConfig config;
        config.initialLocation = QStringLiteral("/home");
        const PageBuilder blank = [](const RouteState&) -> QWidget* { return new QWidget; };
        // The places that the page's rows and the quit flow lead to. Each path also serves as the
        // name of its route.
        for (const char* path : {"/home", "/conversation", "/chat", "/group_manage/:groupID",
                                 "/chat_history/:conversationID"})
            config.routes.push_back(Route::page(QString::fromLatin1(path), QString::fromLatin1(path), PageKind::Plain,
                                                blank));
        config.routes.push_back(Route::page(QStringLiteral("/group_detail/:groupID"), QStringLiteral("group_detail"),
                                            PageKind::Plain, [this](const RouteState& s) -> QWidget* {
                                                // The id comes out of the path: "/group_detail/g2"
                                                // builds the page for "g2".
                                                return new MobileGroupDetailPage(
                                                    container_.get(), s.pathParameter(QStringLiteral("groupID")));
                                            }));
        router_ = std::make_unique<Router>(config, &window_);
        auto* frame = new QVBoxLayout(&window_);
        frame->setContentsMargins(0, 0, 0, 0);
        frame->addWidget(router_->view());
        window_.show();
    }
    void TearDown() override {
        // Destroys the pages while the container they point to still exists. Only then is
        // container_ taken out of the window, which must not delete what a smart pointer owns.
        router_.reset();
        drainAndDelete();
        container_->setParent(nullptr);
        GroupStateFixture::TearDown();
    }
    // Pushes the page and, unless told otherwise, waits for both lists.
    MobileGroupDetailPage* open(const QString& groupID = QStringLiteral("g"), bool wait = true) {
        router_->push(QStringLiteral("/group_detail/") + groupID);
        // Without the wait no events are handled here, so a test can see the page before its data
        // arrives.
        if (wait) drainEvents();
        // Gives null if the current page is of another type; the early return below then keeps the
        // predicate from using it.
        page_ = qobject_cast<MobileGroupDetailPage*>(router_->currentPage());
        EXPECT_TRUE(page_);
        if (!wait || !page_) return page_;
        EXPECT_TRUE(waitUntil([&] {
            drainEvents();
            // The content may be up while one of the providers is still loading, so the loading
            // flags of both are checked too.
            return page_->body() == "content" && !container_->read(groupDetailProvider, groupID)->state().isLoading &&
                   !container_->read(groupMembersProvider, groupID)->state().isLoading;
        }));
        drainEvents();
        return page_;
    }
    template <typename T = QWidget>
    T* find(const QString& name) {
        // Searches below the current page only and gives null if nothing matches, which the checks
        // for absent parts rely on. Sheets, dialogs and toasts are looked up on window_ instead.
        return page_->findChild<T*>(name);
    }
    QPushButton* button(const QString& name) { return find<QPushButton>(name); }
    void click(QWidget* w) {
        // A missing widget fails the test but only leaves click(); the caller's next lines still
        // run.
        ASSERT_TRUE(w) << "nothing to click";
        QTest::mouseClick(w, Qt::LeftButton, {}, QPoint(w->width() / 2, w->height() / 2));
        drainEvents();
    }
    QString waitForToast() {
        EXPECT_TRUE(waitUntil([&] {
            drainEvents();
            return !ToastUtils::currentText(&window_).isEmpty();
        }));
        return ToastUtils::currentText(&window_);
    }
    ConfirmDialog* confirmDialog() {
        // Still null when the wait runs out, so callers check the result before using it.
        ConfirmDialog* dialog = nullptr;
        EXPECT_TRUE(waitUntil([&] {
            drainEvents();
            return (dialog = DialogUtil::openDialog(&window_)) != nullptr;
        }));
        return dialog;
    }
    static QString dialogText(ConfirmDialog* dialog) {
        // Joins the text of all labels, so a check for a message need not know which label carries
        // it.
        QStringList texts;
        for (QLabel* l : dialog->findChildren<QLabel*>()) texts.append(l->text());
        return texts.join('|');
    }

    QWidget window_;
    std::unique_ptr<Router> router_;
    // Empties itself when the router deletes the page after a pop.
    QPointer<MobileGroupDetailPage> page_;
};

TEST_F(MobileGroupDetailPageTest, TitleFollowsTheMemberList) {
    addGroup("g", "alice", {{"alice", kOwner}, {"bob", kMember}});
    // Opened without waiting: with no members loaded the title has no count, and nobody passes for
    // a manager yet.
    open("g", false);
    EXPECT_EQ(page_->title(), "群聊详情");
    EXPECT_FALSE(page_->isManager());
    ASSERT_TRUE(waitUntil([&] {
        drainEvents();
        return page_->title() == "群聊详情（2）";
    }));
}

TEST_F(MobileGroupDetailPageTest, WhatEachRoleMayDo) {
    const struct {
        const char* name;
        int role;
        bool manager;
    } cases[] = {
        {"owner", kOwner, true}, {"admin", kAdmin, true}, {"whitelisted", kWhite, false}, {"plain", kMember, false}};
    int n = 0;
    for (const auto& c : cases) {
        // A new group for each case, g0 to g3, so no case meets provider state left by the one
        // before.
        const QString id = QStringLiteral("g%1").arg(n++);
        Roles roles{{"alice", c.role}};
        // When alice is not the owner, frank takes that part, so each group has exactly one.
        if (c.role != kOwner) roles.append({"frank", kOwner});
        addGroup(id, c.role == kOwner ? "alice" : "frank", roles);
        open(id);
        EXPECT_EQ(button("groupManageRow") != nullptr, c.manager) << c.name;
        EXPECT_EQ(find("groupBanAddStrangers") != nullptr, c.manager) << c.name;
        EXPECT_EQ(button("memberAddButton") != nullptr, c.manager) << c.name;
        click(button("groupNameRow"));
        // The name row can be clicked in every role, but only an owner or admin gets the editor.
        EXPECT_EQ(page_->isEditingName(), c.manager) << c.name;
        EXPECT_TRUE(button("groupEnterChat")) << c.name;
        router_->pop();
        drainEvents();
    }
}

TEST_F(MobileGroupDetailPageTest, OwnerOfTwoSeesBothMembersThenAddAndRemove) {
    addGroup("g", "alice", {{"alice", kOwner}, {"bob", kMember}});
    open();
    // Cells are numbered from 0, so two members fill 0 and 1, and a cell 2 must not exist.
    for (const char* cell : {"memberCell0", "memberCell1"}) EXPECT_TRUE(find(cell)) << cell;
    EXPECT_FALSE(find("memberCell2"));
    EXPECT_TRUE(button("memberAddButton"));
    EXPECT_TRUE(button("memberRemoveButton"));
}

TEST_F(MobileGroupDetailPageTest, RowsPushTheirLocations) {
    addGroup("g", "alice", {{"alice", kOwner}, {"bob", kMember}});
    const struct {
        const char* row;
        // The manage page takes the bare group id, while chat and history take the conversation
        // id, "group_" followed by it.
        QString location;
    } cases[] = {{"groupManageRow", "/group_manage/g"},
                 {"groupEnterChat", "/chat?conversationID=group_g"},
                 {"groupChatHistory", "/chat_history/group_g"}};
    open();
    for (const auto& c : cases) {
        click(button(c.row));
        EXPECT_EQ(router_->currentLocation(), c.location) << c.row;
        // Home, the detail page and the new one: the row pushed its target instead of replacing
        // the page, so pop() returns to the detail for the next case.
        EXPECT_EQ(router_->stackLocations().size(), 3) << c.row;
        router_->pop();
        drainEvents();
    }
}

TEST_F(MobileGroupDetailPageTest, NoticeGoesToTheEditorForManagersAndToThePreviewForOthers) {
    // An owner without a notice: the row shows no text but still opens the editor, so that one can
    // be written.
    addGroup("empty", "alice", {{"alice", kOwner}, {"bob", kMember}});
    open("empty");
    EXPECT_FALSE(find("groupNoticeText"));
    click(button("groupNoticeRow"));
    ASSERT_TRUE(waitUntil([&] {
        drainEvents();
        return EditGroupNotificationSheet::openSheet(&window_) != nullptr;
    }));
    EditGroupNotificationSheet::openSheet(&window_)->closeButton()->click();
    drainEvents();
    router_->pop();
    drainEvents();

    // A plain member and no notice: there is nothing to edit or read, so the click opens neither.
    addGroup("quiet", "frank", {{"frank", kOwner}, {"alice", kMember}});
    open("quiet");
    click(button("groupNoticeRow"));
    EXPECT_FALSE(EditGroupNotificationSheet::openSheet(&window_));
    EXPECT_FALSE(GroupNoticePreview::openDialog(&window_));
    router_->pop();
    drainEvents();

    // Five lines, of which the row shows two and an ellipsis; the preview has to give all five,
    // and its text can be selected.
    const QString notice = "one\ntwo\nthree\nfour\nfive";
    addGroup("long", "frank", {{"frank", kOwner}, {"alice", kMember}}, "team", {}, notice);
    open("long");
    QLabel* shown = find<QLabel>("groupNoticeText");
    ASSERT_TRUE(shown);
    EXPECT_EQ(shown->text(), "one\ntwo…");
    click(button("groupNoticeRow"));
    GroupNoticePreview* preview = GroupNoticePreview::openDialog(&window_);
    ASSERT_TRUE(preview);
    EXPECT_EQ(preview->text()->text(), notice);
    EXPECT_TRUE(preview->text()->textInteractionFlags() & Qt::TextSelectableByMouse);
    EXPECT_FALSE(EditGroupNotificationSheet::openSheet(&window_));
    click(preview->closeButton());
    EXPECT_FALSE(GroupNoticePreview::openDialog(&window_));
}

TEST_F(MobileGroupDetailPageTest, NonMemberSeesOnlyTheInfoCardAndANote) {
    addGroup("g", "bob", {{"bob", kOwner}, {"alice", kMember}}, "public");
    open();
    EXPECT_EQ(page_->title(), "群聊详情（2）");
    // Quits through alice's client and not through the page, as if it had happened elsewhere. The
    // page is then closed and opened anew.
    ASSERT_EQ(run(alice_->base().quitGroup("g")).code, 0);
    router_->go("/home");
    drainEvents();
    open();
    ASSERT_TRUE(find<QLabel>("groupNotMember"));
    EXPECT_EQ(find<QLabel>("groupNotMember")->text(), "你已不在群聊中");
    // The member list read while still in the group no longer counts.
    EXPECT_EQ(page_->title(), "群聊详情");
    EXPECT_TRUE(find("groupInfoCard"));
    // The join button must be missing as well, even though alice could see the group before.
    for (const char* absent : {"groupMembersCard", "groupMySettingsCard", "groupSwitchesCard", "groupActionCard",
                               "groupJoin"})
        EXPECT_FALSE(find(absent)) << absent;
}

TEST_F(MobileGroupDetailPageTest, QuittingUntickedDeletesAndLeavesTickedKeepsAndPops) {
    for (const bool keep : {false, true}) {
        const QString id = keep ? "gk" : "gd";
        addGroup(id, "bob", {{"bob", kOwner}, {"alice", kMember}}, "crew");
        // A message gives the group a conversation, without which keeping and deleting it would
        // look the same.
        sendToGroup(id, "hi");
        router_->go("/home");
        drainEvents();
        open(id);
        // Shared with the recorder, which may hold on to the list after this round of the loop has
        // ended.
        const auto quits = std::make_shared<QStringList>();
        recordOp(*core_, "group.quit", quits);

        // Cancelling the sheet, then the final dialog, sends nothing.
        click(button("groupQuit"));
        ASSERT_TRUE(GroupQuitSheet::openSheet(&window_));
        click(GroupQuitSheet::openSheet(&window_)->cancelButton());
        click(button("groupQuit"));
        GroupQuitSheet* sheet = GroupQuitSheet::openSheet(&window_);
        ASSERT_TRUE(sheet);
        EXPECT_EQ(sheet->findChild<QLabel*>("quitSheetTitle")->text(), "退出群聊 crew");
        // Deleting is the default; ticking the box turns it into keeping, and the dialog's wording
        // follows.
        EXPECT_TRUE(sheet->deletesConversation());
        if (keep) click(sheet->keepBox());
        click(sheet->confirmButton());
        ConfirmDialog* dialog = confirmDialog();
        ASSERT_TRUE(dialog);
        EXPECT_TRUE(dialogText(dialog).contains(keep ? "退出后将保留聊天记录，确定要退出群聊 crew 吗？"
                                                     : "退出后将删除聊天记录，确定要退出群聊 crew 吗？"))
            << dialogText(dialog).toStdString();
        // Cancelling the last dialog is tried in the first round only. It drops the whole attempt,
        // so the sheet has to be opened again from the page.
        if (!keep) {
            click(dialog->cancelButton());
            EXPECT_TRUE(quits->isEmpty());
            click(button("groupQuit"));
            click(GroupQuitSheet::openSheet(&window_)->confirmButton());
            dialog = confirmDialog();
        }
        click(dialog->confirmButton());
        EXPECT_EQ(waitForToast(), keep ? "已退出群组" : "已退出群组并删除会话");
        // Exactly one request, although the sheet was cancelled before and, in the first round,
        // the dialog too.
        EXPECT_EQ(quits->size(), 1);
        EXPECT_EQ(hasConversation(id), keep);
        // With the conversation kept, the page pops back to /home, from where it was pushed. With
        // it deleted, the router goes to the conversation list.
        EXPECT_EQ(router_->currentLocation(), keep ? "/home" : "/conversation");
        // Otherwise the next round's waitForToast() could return this round's text.
        if (QWidget* t = ToastUtils::currentToast(&window_)) delete t;
    }
}

}  // namespace
}  // namespace velora::test
