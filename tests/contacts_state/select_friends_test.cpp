/*
 * Operates the select-friends sheet through its widgets, with alice signed in to the dev server
 * and bob, carol, dave and erin as her friends. open() starts the coroutine that shows the sheet
 * and keeps its task in shown_; the test then clicks and types, closes the sheet, and answer()
 * awaits the task for the chosen contacts or nullopt. The typed keyword lives in the contacts
 * state that contactsProvider shares with the rest of the program, so several tests check that
 * closing the sheet clears it.
 */
#include "contacts_fixture.h"
#include "dialog_host.h"

#include "devserver/core/friend_store.h"
#include "features/contacts/presentation/providers/contacts_provider.h"
#include "features/contacts/presentation/widgets/select_friends_bottom_sheet.h"
#include "test_util.h"

#include <QLineEdit>
#include <QListView>
#include <QPushButton>
#include <QRegularExpression>
#include <QTest>

namespace velora::test {
namespace {

// Keeps the order of the contacts, so comparing two of these lists checks the order as well as the
// members.
QStringList idsOf(const QList<Contact>& contacts) {
    QStringList out;
    for (const Contact& c : contacts) out.append(c.userID);
    return out;
}

class SelectFriendsTest : public ContactsFixture {
protected:
    void SetUp() override {
        ContactsFixture::SetUp();
        // A fatal failure in the base SetUp returns from that function only, so without this check
        // the lines below would go on with a half-built fixture.
        if (HasFatalFailure()) return;
        devserver::FriendStore friends(*core_);
        // bob and carol are already alice's friends in the fixture; these two bring the number to
        // four.
        ASSERT_TRUE(friends.makeFriends(QStringLiteral("alice"), QStringLiteral("dave")));
        ASSERT_TRUE(friends.makeFriends(QStringLiteral("alice"), QStringLiteral("erin")));
        signInAlice();
        host_ = std::make_unique<DialogHost>(container_.get());
    }
    void TearDown() override {
        // The host was built on the container, so it goes before the base class takes the
        // container down.
        host_.reset();
        ContactsFixture::TearDown();
    }
    ContactsNotifier* contacts() { return container_->read(contactsProvider); }

    // Returns once the sheet has left its "loading" page, so callers find it on "list" or "empty".
    // The result is null when no sheet opened, which is why callers assert it before use.
    SelectFriendsBottomSheet* open(QStringList excluded = {}) {
        shown_.emplace(SelectFriendsBottomSheet::show(&host_->window, std::move(excluded), QStringLiteral("g1")));
        SelectFriendsBottomSheet* sheet = SelectFriendsBottomSheet::openDialog(&host_->window);
        EXPECT_TRUE(sheet && waitUntil([&] { return sheet->page() != QStringLiteral("loading"); }));
        return sheet;
    }
    // Moves the task out, so it can be called once for each open(), and after the click that
    // closes the sheet: until then the task has nothing to return.
    std::optional<QList<Contact>> answer() { return run(std::move(*shown_)); }

    // Clicks the row of `userID` in the list.
    void clickFriend(SelectFriendsBottomSheet* sheet, const QString& userID) {
        // The model mixes letter headings with friends. Comparing the user id role passes over the
        // headings, and an id that is filtered out or excluded fails the test instead of being
        // ignored.
        LetteredFriendsModel* model = sheet->model();
        for (int row = 0; row < model->rowCount(); ++row) {
            const QModelIndex index = model->index(row);
            if (index.data(LetteredFriendsModel::UserIdRole).toString() != userID) continue;
            const QRect rect = sheet->listView()->visualRect(index);
            // visualRect() is in viewport coordinates, so the click has to go to the viewport and
            // not to the list view itself.
            QTest::mouseClick(sheet->listView()->viewport(), Qt::LeftButton, {}, rect.center());
            return;
        }
        ADD_FAILURE() << "not listed: " << userID.toStdString();
    }
    void type(SelectFriendsBottomSheet* sheet, const QString& keyword) { sheet->searchEdit()->setText(keyword); }
    QStringList selected(SelectFriendsBottomSheet* sheet) { return sheet->selectedIds(); }

    std::unique_ptr<DialogHost> host_;
    // Holds the running task between open() and answer(); the next open() replaces it.
    std::optional<QCoro::Task<std::optional<QList<Contact>>>> shown_;
};

TEST_F(SelectFriendsTest, EveryFriendExcludedGivesAnEmptyListNotTheNoFriendsText) {
    SelectFriendsBottomSheet* sheet =
        open({QStringLiteral("bob"), QStringLiteral("carol"), QStringLiteral("dave"), QStringLiteral("erin")});
    ASSERT_TRUE(sheet);
    EXPECT_EQ(sheet->page(), QStringLiteral("list"));
    EXPECT_EQ(sheet->model()->rowCount(), 0);
    // With no rows "all selected" would hold trivially, but the sheet has to report false.
    EXPECT_FALSE(sheet->isAllSelected());
    EXPECT_EQ(sheet->confirmButton()->text(), QStringLiteral("添加(0)"));
    EXPECT_FALSE(sheet->confirmButton()->isEnabled());
    sheet->cancelButton()->click();
    EXPECT_FALSE(answer());
}

TEST_F(SelectFriendsTest, ListsLetteredFriendsWithoutExcludedOnes) {
    SelectFriendsBottomSheet* sheet = open({QStringLiteral("carol")});
    ASSERT_TRUE(sheet);
    QStringList rows;
    for (int row = 0; row < sheet->model()->rowCount(); ++row)
        rows.append(sheet->model()->index(row).data().toString());
    // Headings are rows of their own. With carol excluded her letter goes too, so there is no "C"
    // between "Bob" and "D".
    EXPECT_EQ(rows, (QStringList{"B", "Bob", "D", "Dave", "E", "Erin"}));
    sheet->closeButton()->click();
    EXPECT_FALSE(answer());
}

// The tick depends on whether the listed friends are all selected, not on a count. A click on an
// unticked button makes the selection exactly the listed friends, and a click on a ticked one
// empties it; hidden friends lose their selection both ways. With bob and carol selected and "e"
// typed, dave and erin are listed, so the button is unticked and the click leaves dave and erin.
TEST_F(SelectFriendsTest, SelectAllTable) {
    struct Case {
        const char* name;
        QStringList before;      // selected, with the keyword empty
        QString keyword;         // then typed
        bool ticked;             // "全选" shows ticked
        QStringList afterClick;  // the selection after clicking "全选"
    };
    const QList<Case> cases{
        {"nothing selected", {}, "", false, {"bob", "carol", "dave", "erin"}},
        {"all selected", {"bob", "carol", "dave", "erin"}, "", true, {}},
        {"some selected", {"carol"}, "", false, {"bob", "carol", "dave", "erin"}},
        // Two hidden selected friends and two listed others: the same count,
        // but not every listed friend is selected.
        {"count only", {"bob", "carol"}, "e", false, {"dave", "erin"}},
        {"listed all selected plus a hidden one", {"bob", "dave", "erin"}, "e", true, {}},
        {"nothing listed", {"bob"}, "zzz", false, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SelectFriendsBottomSheet* sheet = open();
        ASSERT_TRUE(sheet);
        // The clicks come before the keyword, because a friend hidden by the filter has no row to
        // click.
        for (const QString& id : c.before) clickFriend(sheet, id);
        type(sheet, c.keyword);
        EXPECT_EQ(sheet->isAllSelected(), c.ticked);
        sheet->selectAllButton()->click();
        EXPECT_EQ(selected(sheet), c.afterClick);
        EXPECT_EQ(sheet->confirmButton()->text(), QStringLiteral("添加(%1)").arg(c.afterClick.size()));
        EXPECT_EQ(sheet->confirmButton()->isEnabled(), !c.afterClick.isEmpty());
        sheet->cancelButton()->click();
        // Finishes this row's task before the next row opens a sheet.
        EXPECT_FALSE(answer());
    }
}

TEST_F(SelectFriendsTest, HiddenSelectionIsReturnedInListOrderAndTheKeywordIsCleared) {
    SelectFriendsBottomSheet* sheet = open();
    ASSERT_TRUE(sheet);
    // Clicked in the order erin, bob, dave, while the answer has to come as bob, dave, erin.
    clickFriend(sheet, QStringLiteral("erin"));
    clickFriend(sheet, QStringLiteral("bob"));
    type(sheet, QStringLiteral("dav"));  // hides bob and erin
    ASSERT_EQ(idsOf(sheet->listed()), QStringList{"dave"});
    clickFriend(sheet, QStringLiteral("dave"));
    EXPECT_EQ(sheet->confirmButton()->text(), QStringLiteral("添加(3)"));
    // Confirmed with "dav" still typed, so the answer has to include friends who are not listed at
    // that moment.
    sheet->confirmButton()->click();
    const auto chosen = answer();
    ASSERT_TRUE(chosen);
    // The expected order is taken from the contacts state itself; the filter merely removes carol.
    EXPECT_EQ(idsOf(*chosen), idsOf(contacts()->state().contacts()).filter(QRegularExpression("bob|dave|erin")));
    EXPECT_EQ(contacts()->state().searchKeyword, QString());
}

TEST_F(SelectFriendsTest, StaleKeywordIsDroppedOnOpening) {
    run(contacts()->loadContacts());
    // Leaves a keyword in the shared state before the sheet exists. Had it survived the opening,
    // one friend would be listed below instead of four.
    contacts()->search(QStringLiteral("bob"));
    SelectFriendsBottomSheet* sheet = open();
    ASSERT_TRUE(sheet);
    EXPECT_EQ(sheet->listed().size(), 4);
    type(sheet, QStringLiteral("car"));
    EXPECT_EQ(contacts()->state().searchKeyword, QStringLiteral("car"));
    sheet->closeButton()->click();
    EXPECT_FALSE(answer());
    EXPECT_EQ(contacts()->state().searchKeyword, QString());
}

TEST_F(SelectFriendsTest, CloseCancelAndClickOutsideAnswerNothing) {
    for (int way = 0; way < 3; ++way) {
        SCOPED_TRACE(way);
        SelectFriendsBottomSheet* sheet = open();
        ASSERT_TRUE(sheet);
        // With bob selected, an empty answer shows that the selection was discarded, not that
        // there was none.
        clickFriend(sheet, QStringLiteral("bob"));
        type(sheet, QStringLiteral("b"));
        if (way == 0) sheet->closeButton()->click();
        if (way == 1) sheet->cancelButton()->click();
        if (way == 2) host_->clickOutside(sheet);
        EXPECT_FALSE(answer());
        // The sheet must also be gone from the window, or the next round's open() could find the
        // old one.
        EXPECT_FALSE(SelectFriendsBottomSheet::openDialog(&host_->window));
        EXPECT_EQ(contacts()->state().searchKeyword, QString());
    }
}

TEST_F(SelectFriendsTest, NoFriendsShowsTheNoFriendsText) {
    devserver::FriendStore friends(*core_);
    for (const char* id : {"bob", "carol", "dave", "erin"}) friends.remove(QStringLiteral("alice"), QString::fromLatin1(id));
    SelectFriendsBottomSheet* sheet = open();
    ASSERT_TRUE(sheet);
    // Having no friends leads to the "empty" page, unlike the case where all of them are excluded,
    // which stays on "list" with no rows.
    EXPECT_EQ(sheet->page(), QStringLiteral("empty"));
    sheet->cancelButton()->click();
    EXPECT_FALSE(answer());
}

}  // namespace
}  // namespace velora::test
