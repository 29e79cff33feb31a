/*
 * Drives the member selection page with real mouse and key events inside a shown window, and
 * checks what it lists, selects, toasts and creates. Friends are usually put straight into the
 * contacts provider, while creation runs against the development server's stores, so the two sides
 * can be made to disagree. The page reports back through its close and openChat callbacks, which
 * the fixture records. Waiting during a creation happens on a virtual clock, so a test must
 * advance it for timed steps to go on.
 */
#include "../groups_state/group_state_fixture.h"

#include "devserver/core/friend_store.h"
#include "devserver/core/group_store.h"
#include "features/contacts/presentation/group_pages/select_members_page.h"
#include "features/contacts/presentation/providers/contacts_provider.h"
#include "features/contacts/presentation/providers/create_group_provider.h"
#include "features/contacts/presentation/widgets/select_friends_bottom_sheet.h"
#include "app/conversation_column/desktop_conversation_page.h"
#include "../contacts_pages/pages_router.h"
#include "shared/utils/toast_utils.h"

#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QPushButton>
#include <QTest>
#include <QVBoxLayout>

#include <chrono>

namespace velora::test {
namespace {

using std::chrono::milliseconds;

Contact friendNamed(const QString& userID, const QString& nickName) {
    Contact c;
    c.userID = userID;
    c.nickName = nickName;
    return c;
}

class SelectMembersPageTest : public GroupStateFixture {
protected:
    void SetUp() override {
        GroupStateFixture::SetUp();
        window_.resize(480, 640);
        // While parented, the container belongs to the window's object tree. TearDown has to
        // detach it again, or the window would delete an object that the fixture also holds by
        // smart pointer.
        container_->setParent(&window_);
        window_.show();
    }
    void TearDown() override {
        // The page goes first, while the container it was built with still exists. If a test has
        // already deleted it, the pointer is null and this does nothing.
        delete page_;
        container_->setParent(nullptr);
        GroupStateFixture::TearDown();
    }
    ContactsNotifier& contacts() { return *container_->read(contactsProvider); }
    // Replaces the whole contacts state without asking the server. A test can therefore list
    // someone the server does not count as a friend, as the failure test does with dave.
    void giveFriends(const QList<Contact>& friends) { contacts().setState(ContactsState(friends, false, QString())); }
    // Friends and any keyword a test wants in place beforehand must be set before this call,
    // because opening the page clears the shared keyword.
    SelectMembersPage* open() {
        SelectMembersPage::Params params;
        params.close = [this] { ++closed_; };
        params.openChat = [this](const QString& id) { opened_.append(id); };
        page_ = new SelectMembersPage(*container_, std::move(params), &window_);
        // Constructing the layout with the window as parent installs it there. The check avoids a
        // second one, since a widget can hold only one layout.
        window_.layout() ? void() : void(new QVBoxLayout(&window_));
        window_.layout()->addWidget(page_);
        page_->show();
        drainEvents();
        return page_;
    }
    QStringList listedIDs() const {
        QStringList ids;
        for (const Contact& c : page_->listed()) ids.append(c.userID);
        return ids;
    }
    QStringList selectedIDs() {
        QStringList ids;
        for (const Contact& c : container_->read(createGroupProvider)->state().selectedMembers) ids.append(c.userID);
        return ids;
    }
    // Finds the row by user id, so tests do not depend on positions in the list. An id that is not
    // listed records a failure but lets the test run on.
    void clickFriend(const QString& userID) {
        LetteredFriendsModel* model = page_->model();
        for (int row = 0; row < model->rowCount(); ++row) {
            if (model->data(model->index(row), LetteredFriendsModel::UserIdRole).toString() != userID) continue;
            QListView* list = page_->listView();
            // A row outside the visible area has its rectangle outside the viewport too, and the
            // click would miss it. Scrolling must therefore come before visualRect().
            list->scrollTo(model->index(row));
            QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, list->visualRect(model->index(row)).center());
            return;
        }
        ADD_FAILURE() << "not listed: " << userID.toStdString();
    }
    // Presses "添加" and lets the creation run on virtual time.
    void pressAdd() {
        // On a disabled button this click has no effect and the method only waits, which the
        // creation test uses after pressing the button itself.
        QTest::mouseClick(page_->addButton(), Qt::LeftButton);
        // Gives the creation at most 50 steps of 100 ms, 5 virtual seconds. Events are drained
        // before each step so that pending work can set its timers first.
        for (int i = 0; i < 50 && container_->read(createGroupProvider)->state().isCreating; ++i) {
            drainEvents();
            clock_->advance(milliseconds(100));
        }
        // The outcome may arrive after isCreating has dropped, so up to 2 more virtual seconds are
        // allowed for a toast or an opened chat.
        for (int i = 0; i < 20 && toast().isEmpty() && opened_.isEmpty(); ++i) {
            drainEvents();
            clock_->advance(milliseconds(100));
        }
    }
    QString toast() { return ToastUtils::currentText(page_); }

    QWidget window_;
    // Becomes null when the page is deleted, so a test may delete it early without a second delete
    // in TearDown.
    QPointer<SelectMembersPage> page_;
    int closed_ = 0;
    QStringList opened_;
};

TEST_F(SelectMembersPageTest, ShowsTheFirstLoadThenNoFriends) {
    devserver::FriendStore friends(*core_);
    // With both friendships gone, the answer to the held friend.getList is an empty list, which is
    // what the second half of this test needs.
    ASSERT_TRUE(friends.remove(QStringLiteral("alice"), QStringLiteral("bob")));
    ASSERT_TRUE(friends.remove(QStringLiteral("alice"), QStringLiteral("carol")));
    auto ops = holdAlice();
    ops->hold.insert(QStringLiteral("friend.getList"));
    open();
    // The request has to be waiting at the server before the body is checked; until it is released
    // the page must stay in its loading state.
    ASSERT_TRUE(waitUntil([&] { return ops->heldCount(QStringLiteral("friend.getList")) == 1; }));
    drainEvents();
    EXPECT_EQ(page_->shownBody()->objectName(), QStringLiteral("selectMembersLoading"));
    EXPECT_TRUE(page_->shownBody()->isVisible());

    // Clearing the hold first lets later requests through as well; release() then lets go of the
    // one already waiting.
    ops->hold.clear();
    ops->release();
    ASSERT_TRUE(waitUntil([&] { return !contacts().state().isLoading; }));
    drainEvents();
    auto* empty = qobject_cast<QLabel*>(page_->shownBody());
    ASSERT_TRUE(empty);
    EXPECT_TRUE(empty->isVisible());
    EXPECT_EQ(empty->text(), QStringLiteral("暂无好友"));
    EXPECT_EQ(page_->addButton()->text(), QStringLiteral("添加(0)"));
    EXPECT_FALSE(page_->addButton()->isEnabled());
    // A keyword that finds nobody among friends shows the empty list, no text.
    giveFriends({friendNamed("bob", "Bob")});
    QTest::keyClicks(page_->searchEdit(), QStringLiteral("zzz"));
    EXPECT_EQ(page_->shownBody(), page_->listView());
    EXPECT_TRUE(page_->listed().isEmpty());
    // The picture is saved only when the environment variable names a folder. Normal runs skip
    // this block.
    if (const QString dir = qEnvironmentVariable("VELORA_SHOT_DIR"); !dir.isEmpty()) {
        giveFriends({});
        drainEvents();
        window_.grab().save(dir + QStringLiteral("/select-members-no-friends.png"));
    }
}

TEST_F(SelectMembersPageTest, NeverListsMeAndAddsNothingWithNothingSelected) {
    // Alice is the signed-in user. She is put among the friends on purpose, and the page must
    // leave her out.
    giveFriends({friendNamed("alice", "Alice"), friendNamed("bob", "Bob"), friendNamed("carol", "Carol")});
    open();
    EXPECT_EQ(listedIDs(), (QStringList{"bob", "carol"}));
    EXPECT_EQ(page_->addButton()->text(), QStringLiteral("添加(0)"));
    EXPECT_FALSE(page_->addButton()->isEnabled());
    // The disabled button swallows the click, so neither a toast nor a close may follow.
    QTest::mouseClick(page_->addButton(), Qt::LeftButton);
    drainEvents();
    EXPECT_TRUE(toast().isEmpty());
    EXPECT_EQ(closed_, 0);

    clickFriend("bob");
    EXPECT_EQ(selectedIDs(), QStringList{"bob"});
    EXPECT_EQ(page_->addButton()->text(), QStringLiteral("添加(1)"));
    // A click on a selected friend takes the selection back.
    clickFriend("bob");
    EXPECT_TRUE(selectedIDs().isEmpty());
}

TEST_F(SelectMembersPageTest, SelectAllMarksOnlyWhenEveryListedFriendIsSelected) {
    giveFriends({friendNamed("bob", "Bob"), friendNamed("carol", "Carol"), friendNamed("dave", "Dave"),
                 friendNamed("erin", "xErin"), friendNamed("frank", "xFrank"), friendNamed("gina", "xGina")});
    open();
    // The counts are equal on purpose. With three selected and three others listed, comparing 3
    // with 3 would wrongly read as all selected; the ids have to be compared.
    for (const char* id : {"bob", "carol", "dave"}) clickFriend(id);
    // Three listed, three others selected: not all of the listed ones.
    QTest::keyClicks(page_->searchEdit(), "x");
    EXPECT_EQ(listedIDs(), (QStringList{"erin", "frank", "gina"}));
    EXPECT_FALSE(page_->isAllSelected());

    QTest::mouseClick(page_->selectAllButton(), Qt::LeftButton);
    // Selecting all replaces the selection with the listed friends: bob, carol and dave, hidden by
    // the keyword, are dropped.
    EXPECT_EQ(selectedIDs(), (QStringList{"erin", "frank", "gina"}));
    EXPECT_TRUE(page_->isAllSelected());
    QTest::mouseClick(page_->selectAllButton(), Qt::LeftButton);
    EXPECT_TRUE(selectedIDs().isEmpty());

    // Nothing listed never reads as all selected.
    page_->searchEdit()->setText("nobody");
    EXPECT_TRUE(listedIDs().isEmpty());
    EXPECT_FALSE(page_->isAllSelected());
}

TEST_F(SelectMembersPageTest, FailuresAreToastedAndTheSelectionStays) {
    // Dave becomes a known user but gets no friendship, so the page can list him while the
    // friendship check turns him down.
    ASSERT_TRUE(devserver::UserStore(*core_).upsert({"dave", "Dave", {}, {}, 0, {}}));
    giveFriends({friendNamed("bob", "Bob"), friendNamed("dave", "Dave")});
    open();
    clickFriend("dave");  // not a friend on the service's side
    pressAdd();
    EXPECT_EQ(toast(), CreateGroupNotifier::kNoValidMembersDetail);
    EXPECT_EQ(selectedIDs(), QStringList{"dave"});

    // The selection survived the failure, so this click deselects dave. Only bob is left for the
    // second attempt, which reaches the failing check.
    clickFriend("dave");
    clickFriend("bob");
    failOp(*core_, "friend.check", 6012, "timeout");
    pressAdd();
    EXPECT_EQ(toast(), CreateGroupNotifier::kFriendCheckFailed);
    EXPECT_EQ(closed_, 0);
    EXPECT_TRUE(opened_.isEmpty());
}

TEST_F(SelectMembersPageTest, CreatingShowsTheBandThenOpensTheNewGroupsChat) {
    giveFriends({friendNamed("bob", "Bob"), friendNamed("carol", "Carol")});
    open();
    clickFriend("bob");
    clickFriend("carol");
    QTest::mouseClick(page_->addButton(), Qt::LeftButton);
    // Checked before any event is drained: the state must change within the click itself, or a
    // quick second press could slip through.
    EXPECT_TRUE(container_->read(createGroupProvider)->state().isCreating);
    EXPECT_FALSE(page_->creatingBand()->isHidden());
    // A second press while the group is being made does nothing.
    EXPECT_FALSE(page_->addButton()->isEnabled());
    pressAdd();

    ASSERT_EQ(opened_.size(), 1);
    EXPECT_EQ(closed_, 1);
    ASSERT_TRUE(opened_.first().startsWith("group_"));
    // The chat id is "group_" followed by the group id, so skipping 6 characters gives the id the
    // store knows.
    const QString groupID = opened_.first().mid(6);
    QStringList members = devserver::GroupStore(*core_).memberIDs(groupID);
    members.sort();
    EXPECT_EQ(members, (QStringList{"alice", "bob", "carol"}));
    // The new group reaches the joined list by a separate reload that may still be running, so the
    // list is polled until it appears.
    EXPECT_TRUE(waitUntil([&] {
        for (const Group& g : groups().state().groups)
            if (g.groupID == groupID) return true;
        drainEvents();
        return false;
    }));
}

TEST_F(SelectMembersPageTest, TheSharedKeywordIsClearedOnOpeningAndClosing) {
    giveFriends({friendNamed("bob", "Bob"), friendNamed("carol", "Carol")});
    // The keyword lives in the contacts provider, not in the page. Left in place, "bo" would hide
    // carol from the newly opened page.
    contacts().search("bo");
    open();
    EXPECT_EQ(contacts().state().searchKeyword, QString());
    EXPECT_EQ(listedIDs(), (QStringList{"bob", "carol"}));
    QTest::keyClicks(page_->searchEdit(), "car");
    EXPECT_EQ(contacts().state().searchKeyword, QStringLiteral("car"));
    EXPECT_EQ(listedIDs(), QStringList{"carol"});
    delete page_;
    EXPECT_EQ(contacts().state().searchKeyword, QString());
}

TEST_F(SelectMembersPageTest, FillsTheGroupCreationDialogAndTheRoute) {
    ProviderContainer::setRoot(container_.get());
    std::unique_ptr<Router> router = pagesRouter(&window_, [] {
        installGroupPages();
        registerAllContactsRoutes();
    });
    const auto content = GroupCreationDialogSlot::registered().content;
    // The slot is global, so it is emptied as soon as its content is copied, and before the
    // assertion, so that even a failing test leaves nothing registered for the next one.
    GroupCreationDialogSlot::registered().content = nullptr;
    ASSERT_TRUE(content);
    int closed = 0;
    std::unique_ptr<QWidget> dialogPage(content(*container_, [&] { ++closed; }, [](const QString&) {}));
    ASSERT_TRUE(qobject_cast<SelectMembersPage*>(dialogPage.get()));
    QTest::mouseClick(qobject_cast<SelectMembersPage*>(dialogPage.get())->cancelButton(), Qt::LeftButton);
    EXPECT_EQ(closed, 1);

    // The chat route is put underneath first, so the back button has a page to return to.
    router->go("/chat");
    router->push("/select_members");
    drainEvents();
    auto* routed = qobject_cast<SelectMembersPage*>(router->currentPage());
    ASSERT_TRUE(routed);
    QTest::mouseClick(routed->backButton(), Qt::LeftButton);
    drainEvents();
    EXPECT_EQ(router->currentState().name, QStringLiteral("chat"));
    // The router, the registrations and the root container outlive a single test unless undone.
    // The router goes first, while the routes and the container are still in place.
    router.reset();
    AppRouter::clearRegistrations();
    ProviderContainer::setRoot(nullptr);
}

}  // namespace
}  // namespace velora::test
