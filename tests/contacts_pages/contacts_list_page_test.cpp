// The contacts column against the chat core in process: its body states,
// the global search field and panel, the entry rows, the friend menu and the
// remark dialog; and the lettered-list views it draws with.
#include "conversation_fixture.h"

#include "chat_core_harness.h"
#include "op_faults.h"
#include "test_util.h"

#include "core/storage/user_storage.h"
#include "features/conversation/presentation/providers/current_chat_conversation.h"
#include "app/contacts_column/contacts_list_model.h"
#include "app/contacts_column/contacts_list_page_install.h"
#include "app/contacts_column/desktop_contacts_page.h"
#include "features/contacts/presentation/providers/contacts_provider.h"
#include "features/contacts/presentation/providers/friend_requests_provider.h"
#include "features/contacts/presentation/widgets/contact_list_views.h"
#include "features/contacts/presentation/widgets/delete_friend_dialog.h"
#include "features/search/presentation/providers/search_provider.h"
#include "features/search/presentation/providers/search_state_install.h"
#include "features/search/presentation/widgets/desktop_search_bar.h"
#include "features/search/presentation/widgets/desktop_search_results_overlay.h"
#include "platform/router/router.h"
#include "shared/services/search_focus_controller.h"
#include "shared/services/shell_neighbours.h"
#include "shared/utils/toast_utils.h"
#include "shared/widgets/controls.h"

#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QMenu>
#include <QMouseEvent>
#include <QPushButton>
#include <QTest>
#include <QToolButton>
#include <QVBoxLayout>

#include <chrono>
#include <cmath>

namespace velora::test {
namespace {

using std::chrono::milliseconds;

Contact person(const QString& id, const QString& nick, const QString& remark = {}) {
    Contact c;
    c.userID = id;
    c.nickName = nick;
    c.remark = remark;
    return c;
}

// ---------------------------------------------------------------- views

TEST(ContactItemRules, NicknameLineOnlyWhenTheNicknameDiffersFromTheRemark) {
    // The rule compares the nickname with the remark and not with the displayed name, which is why
    // u2, without a remark, still gets the second line.
    const struct {
        Contact contact;
        std::optional<QString> line;
    } cases[] = {
        {person("u1", "Bob", "Bob"), std::nullopt},                      // same as the remark: one line
        {person("u2", "Bob", ""), QStringLiteral("昵称: Bob")},          // no remark: the nickname twice
        {person("u3", "Bob", "Boss"), QStringLiteral("昵称: Bob")},      // a remark: name and nickname
        {person("u4", "", "Boss"), std::nullopt},                        // no nickname
        {person("u5", "", ""), std::nullopt},
    };
    for (const auto& c : cases) EXPECT_EQ(ContactItem::nicknameLine(c.contact), c.line) << c.contact.userID.toStdString();
    EXPECT_EQ(person("u2", "Bob").displayName(), QStringLiteral("Bob"));
}

TEST(ContactIndexBarRules, SizingTable) {
    // The numbers fit one computation: 95 % of the height is split into 27 rows, half a row is the
    // letter size, held between 8 and 13, and a row is 1.5 letters high unless 27 of those do not
    // fit. At 600 that is 570 / 27 / 2 = 10.56 for the letter, 15.83 for the row and 427.5 for the
    // bar. At 300 the letter is raised to 8, whose rows of 12 would need 324 of the 285 available,
    // so the row shrinks to 285 / 27.
    const struct {
        double height, letter, row, bar;
    } cases[] = {
        {800, 13, 19.5, 526.5},
        {600, 570.0 / 27 / 2, 570.0 / 27 / 2 * 1.5, 427.5},
        {350, 8, 12, 324},
        {300, 8, 285.0 / 27, 285},
        {2000, 13, 19.5, 526.5},  // never above 13
        {100, 8, 95.0 / 27, 95},  // never below 8
    };
    for (const auto& c : cases) {
        const IndexBarMetrics m = indexBarMetrics(c.height, 8, 13);
        // A small tolerance, since the expected values come from floating-point divisions that
        // need not round identically.
        EXPECT_NEAR(m.letterSize, c.letter, 1e-9) << c.height;
        EXPECT_NEAR(m.rowHeight, c.row, 1e-9) << c.height;
        EXPECT_NEAR(m.barHeight, c.bar, 1e-9) << c.height;
    }
    // The 26 letters and "#", the section for names that start with no letter.
    EXPECT_EQ(indexBarLetters().size(), 27);
    EXPECT_EQ(indexBarLetters().first(), QStringLiteral("A"));
    EXPECT_EQ(indexBarLetters().last(), QStringLiteral("#"));
}

TEST(ContactIndexBarRules, HitTestClampsAndBubbleOffset) {
    // 270 over 27 letters makes each row 10 high, so 9.99 is still row 0 and 10 is row 1. The
    // bottom edge at 270 would be row 27 and is held at 26, as is anything further down; positions
    // above the bar give 0.
    const double bar = 270;  // rows of 10
    EXPECT_EQ(indexBarHit(-40, bar), 0);
    EXPECT_EQ(indexBarHit(0, bar), 0);
    EXPECT_EQ(indexBarHit(9.99, bar), 0);
    EXPECT_EQ(indexBarHit(10, bar), 1);
    EXPECT_EQ(indexBarHit(269.9, bar), 26);
    EXPECT_EQ(indexBarHit(270, bar), 26);
    EXPECT_EQ(indexBarHit(900, bar), 26);
    // The offset is the middle of the row less 30. For row 0 that is -25, so the bubble may start
    // above the bar; for row 16 it is 135.
    EXPECT_DOUBLE_EQ(indexBarBubbleOffset(0, bar), 5 - 30);
    EXPECT_DOUBLE_EQ(indexBarBubbleOffset(16, bar), 165 - 30);
}

// Sends a mouse event of `type` at `y` (the bar's coordinates) with the left button.
void mouseAt(QWidget* w, QEvent::Type type, double y) {
    const QPointF local(5, y);
    // Qt reports the buttons still held after the event, so a release of the only button carries
    // none.
    const Qt::MouseButtons buttons = type == QEvent::MouseButtonRelease ? Qt::NoButton : Qt::LeftButton;
    QMouseEvent event(type, local, w->mapToGlobal(local), Qt::LeftButton, buttons, Qt::NoModifier);
    // sendEvent() delivers before it returns, so the caller can check the bar right away. y may
    // lie outside the widget, as in a drag that has left the bar.
    QCoreApplication::sendEvent(w, &event);
}

TEST(ContactIndexBarView, SelectsScrollsOnlyToPresentLettersAndHidesOnRelease) {
    QWidget host;
    host.resize(300, 600);
    QStringList asked;
    // Only "B" and "#" have sections here; asked collects the letters to which the bar wants the
    // list scrolled.
    auto* bar = new ContactIndexBar({"B", "#"}, [&asked](const QString& l) { asked.append(l); }, &host);
    host.show();
    const IndexBarMetrics m = bar->metrics();
    EXPECT_NEAR(m.barHeight, 427.5, 1e-9);
    // QRect::right() is left + width - 1, hence the extra 1.
    EXPECT_EQ(bar->geometry().right(), 300 - ContactIndexBar::kRightMargin - 1);
    // (600 - 427.5) / 2 = 86.25, rounded down to 86, centres the bar vertically in its host.
    EXPECT_EQ(bar->geometry().top(), int(std::floor((600 - 427.5) / 2)));
    // One row is 427.5 / 27 = 15.83 high. "Q" is letter 16 counting "A" as 0, so a press at 16
    // rows plus 1 falls just inside it.
    const double row = m.barHeight / 27;

    // "Q" has no section: the bubble shows, nothing scrolls.
    mouseAt(bar, QEvent::MouseButtonPress, 16 * row + 1);
    EXPECT_EQ(bar->selectedLetter(), QStringLiteral("Q"));
    EXPECT_TRUE(bar->bubble()->isVisible());
    EXPECT_EQ(bar->bubble()->text(), QStringLiteral("Q"));
    EXPECT_EQ(bar->bubble()->geometry().size(), QSize(60, 90));
    // The bubble is 60 wide and ends 36 before the right edge of the host.
    EXPECT_EQ(bar->bubble()->x(), 300 - 36 - 60);
    // The bubble is placed in the host's coordinates, so the bar's own offset is added to the
    // middle of the row before the 30 are taken off.
    EXPECT_EQ(bar->bubble()->y(), int(std::lround((600 - m.barHeight) / 2 + 16 * row + row / 2 - 30)));
    EXPECT_TRUE(asked.isEmpty());

    // Dragging up to "B" scrolls there; on down past the bottom ends on "#".
    mouseAt(bar, QEvent::MouseMove, row + 1);
    EXPECT_EQ(asked, QStringList{"B"});
    mouseAt(bar, QEvent::MouseMove, m.barHeight + 80);
    EXPECT_EQ(bar->selectedLetter(), QStringLiteral("#"));
    EXPECT_EQ(asked, (QStringList{"B", "#"}));
    // 80 below the bar's end is held at the last row, 26, so the bubble heads for the middle of
    // "#".
    EXPECT_EQ(bar->bubbleTarget().y(), int(std::lround((600 - m.barHeight) / 2 + 26 * row + row / 2 - 30)));

    mouseAt(bar, QEvent::MouseButtonRelease, m.barHeight + 80);
    EXPECT_FALSE(bar->selectedLetter());
    EXPECT_FALSE(bar->bubbleOffset());
    EXPECT_FALSE(bar->bubble()->isVisible());

    // A press cut short (the bar goes away under it) hides the bubble too.
    mouseAt(bar, QEvent::MouseButtonPress, -30);
    // A press 30 above the bar is held at the first row, "A".
    EXPECT_EQ(bar->selectedLetter(), QStringLiteral("A"));
    bar->hide();
    EXPECT_FALSE(bar->selectedLetter());
    EXPECT_FALSE(bar->bubble()->isVisible());
}

// ---------------------------------------------------------------- page

// The page as the first page of a router ("/contacts") in a 400 × 700
// window, with plain pages for every place it leads to.
class ContactsPageTest : public ConversationFixture {
protected:
    void SetUp() override {
        ConversationFixture::SetUp();
        // A failed ASSERT in the base SetUp() only returns from that function, so without this
        // check the setup would go on with a half-built fixture.
        if (HasFatalFailure()) return;
        // Both installs come before createPage(), which gets the contacts page through
        // ShellNeighbours.
        installSearchState();
        installContactsListPage();
    }
    void TearDown() override {
        // The window goes before the base fixture is torn down, because its page works on the
        // container that the fixture owns. Deleting null does nothing, which covers a test without
        // a page and one that deleted the window itself and cleared the pointer.
        delete window_;
        ShellNeighbours::reset();
        ConversationFixture::TearDown();
    }

    // Kept out of SetUp() so that a test can prepare contacts, stored flags or refused operations
    // before the page exists. It ends in an ASSERT, so callers wrap it in ASSERT_NO_FATAL_FAILURE
    // to stop when it fails.
    void createPage() {
        window_ = new QWidget;
        window_->resize(400, 700);
        RouterConfig config;
        config.initialLocation = QStringLiteral("/contacts");
        ProviderContainer* container = container_.get();
        config.routes.push_back(Route::page(QStringLiteral("/contacts"), QStringLiteral("contacts"), PageKind::Plain,
                                            [this, container](const RouteState&) -> QWidget* {
                                                QWidget* page =
                                                    ShellNeighbours::current().buildContactsList(*container, &focus_);
                                                // Runs whenever the router builds this route, so
                                                // page_ follows the newest page. It becomes null if
                                                // the widget is of another type and, being a
                                                // QPointer, also once the page is destroyed.
                                                page_ = qobject_cast<DesktopContactsPage*>(page);
                                                return page;
                                            }));
        // The route's name is the path without its leading slash, so "/chat" is named "chat".
        for (const char* path : {"/chat", "/conversation", "/system_notifications", "/add_friend",
                                 "/friend_requests", "/groups", "/user_detail/:userId"})
            config.routes.push_back(Route::page(QString::fromLatin1(path), QString::fromLatin1(path + 1),
                                                PageKind::Plain, [](const RouteState&) { return new QWidget; }));
        router_ = new Router(config, window_);
        auto* layout = new QVBoxLayout(window_);
        layout->setContentsMargins(0, 0, 0, 0);
        layout->addWidget(router_->view());
        window_->show();
        // The router has to have built the start page by now, since the tests use page_ without
        // checking it again.
        ASSERT_TRUE(page_);
    }
    // Several passes, because handling one event can queue the next.
    void settle() {
        for (int i = 0; i < 5; ++i) drainEvents();
    }
    // Lets virtual time run until `done` holds (waits of the conversation list settle).
    template <typename Done>
    void runClockUntil(Done done) {
        // Gives up after 100 steps of 100 ms, ten virtual seconds, without reporting a failure, so
        // the caller has to check the outcome itself.
        for (int i = 0; i < 100 && !done(); ++i) {
            settle();
            clock_->advance(milliseconds(100));
        }
    }
    ContactsNotifier* contacts() { return container_->read(contactsProvider); }
    SearchNotifier* search() { return container_->read(searchProvider); }
    QString toast() { return ToastUtils::currentText(window_); }
    // Entry rows and letter headers are included, so a position in this list is also the row
    // number that activateRow() and contactAt() take.
    QStringList listedTexts() {
        QStringList out;
        const ContactsListModel* m = page_->model();
        for (int i = 0; i < m->rowCount(); ++i) out.append(m->data(m->index(i), Qt::DisplayRole).toString());
        return out;
    }
    // About thirty friends from bob and carol's test accounts and some made up.
    void setFriends(const QList<Contact>& friends, const QString& keyword = {}) {
        // Writes the state straight into the notifier, with loading off and without a request to
        // the chat core. Leaving the keyword out clears an earlier one.
        contacts()->setState(ContactsState(friends, false, keyword));
    }

    // The page is given this object's address, so the page has to go first. TearDown() sees to
    // that, as it runs before the fixture's members are destroyed.
    SearchFocusController focus_;
    QWidget* window_ = nullptr;
    Router* router_ = nullptr;
    QPointer<DesktopContactsPage> page_;
};

TEST_F(ContactsPageTest, FirstLoadShowsTheSpinnerAloneThenTheLetteredList) {
    contacts()->setState(ContactsState({}, true, QString()));  // a first load in flight
    // Gives the page a search to clear; otherwise the empty keyword checked below would hold
    // without the page doing anything.
    run(search()->search(QStringLiteral("left over")));
    ASSERT_NO_FATAL_FAILURE(createPage());
    EXPECT_EQ(focus_.field(), page_->searchBar()->field());
    EXPECT_EQ(page_->bodyState(), QStringLiteral("loading"));
    EXPECT_TRUE(page_->findChild<QWidget*>(QStringLiteral("contactsLoading"))->isVisible());
    EXPECT_FALSE(page_->listView()->isVisible());
    settle();  // after the first frame: no global search is left over
    EXPECT_TRUE(search()->state().keyword.isEmpty());

    runClockUntil([&] { return !contacts()->state().isLoading; });
    EXPECT_EQ(page_->bodyState(), QStringLiteral("list"));
    // Rows 0 to 2 are the fixed entries, 3 is the header "B", 4 Bob, 5 the header "C" and 6 Carol.
    // Hence the header row 5 below and the seven texts after the refresh.
    EXPECT_EQ(listedTexts(), (QStringList{"新的朋友", "群聊", "系统通知", "B", "Bob", "C", "Carol"}));
    EXPECT_EQ(page_->model()->headerRow(QStringLiteral("C")), 5);

    // A refresh keeps the list, with the small spinner on top until it ends.
    page_->refresh();
    // Checked before any events are drained, while the refresh is still in flight.
    EXPECT_TRUE(page_->isRefreshing());
    EXPECT_TRUE(contacts()->state().isLoading);
    EXPECT_EQ(page_->bodyState(), QStringLiteral("list"));
    EXPECT_TRUE(page_->refreshSpinner()->isVisible());
    runClockUntil([&] { return !page_->isRefreshing(); });
    EXPECT_FALSE(page_->refreshSpinner()->isVisible());
    EXPECT_EQ(listedTexts().size(), 7);

    // Handed to another focus controller, the field leaves the first one; gone, it leaves the second.
    SearchFocusController other;
    page_->setSearchFocusController(&other);
    EXPECT_EQ(focus_.field(), nullptr);
    EXPECT_EQ(other.field(), page_->searchBar()->field());
    // Deleted while the second controller is still alive, to see that the page takes its field
    // back from it. The pointer is cleared so that TearDown() does not delete the window again.
    delete window_;
    window_ = nullptr;
    EXPECT_EQ(other.field(), nullptr);
}

TEST_F(ContactsPageTest, EmptyMessagesAndLetterOrder) {
    setFriends({person("zed", "Zed"), person("7", "7up"), person("amy", "Amy"), person("al", "Al", "Alan")});
    ASSERT_NO_FATAL_FAILURE(createPage());
    settle();
    // Friends are grouped by the name they are shown under, so the one with nickname "Al" appears
    // as "Alan". Amy stays before Alan as in the given list, so these two are not sorted
    // alphabetically. "7up" starts with no letter and goes under "#", after "Z".
    EXPECT_EQ(listedTexts(), (QStringList{"新的朋友", "群聊", "系统通知", "A", "Amy", "Alan", "Z", "Zed", "#", "7up"}));

    // A friend picker's keyword left behind that matches nobody.
    contacts()->search(QStringLiteral("nobody"));
    EXPECT_EQ(page_->bodyState(), QStringLiteral("empty"));
    EXPECT_EQ(page_->emptyText(), QStringLiteral("未找到相关联系人"));
    EXPECT_EQ(listedTexts(), (QStringList{"新的朋友", "群聊", "系统通知"}));
    // The empty state does not replace the list: its three entry rows stay in view when no friend
    // matches.
    EXPECT_TRUE(page_->listView()->isVisible());

    // This also drops the keyword "nobody", so the text changes from no match to having no
    // contacts at all.
    setFriends({});
    EXPECT_EQ(page_->emptyText(), QStringLiteral("暂无联系人"));
    setFriends({person("amy", "Amy")});
    settle();
    EXPECT_EQ(page_->bodyState(), QStringLiteral("list"));
    // More than three entry rows high, which leaves room for the header and the friend below the
    // entries.
    EXPECT_GT(page_->listView()->height(), 3 * ContactsListModel::kEntryHeight);
}

TEST_F(ContactsPageTest, SearchFieldDebouncesAndThePanelFollowsTheResults) {
    setFriends({person("bob", "bob"), person("carol", "carol")});
    ASSERT_NO_FATAL_FAILURE(createPage());
    settle();
    // Recording starts after the page has settled, so only searches caused by the field are
    // counted.
    const auto searches = recordOps({QStringLiteral("message.search")});
    QLineEdit* field = page_->searchBar()->field();

    // The second key restarts the wait. 200 + 299 ms after the first key nothing has been sent; 1
    // ms later, 300 ms after the second key, a single search for "bo" goes out.
    QTest::keyClick(field, Qt::Key_B);
    clock_->advance(milliseconds(200));
    QTest::keyClick(field, Qt::Key_O);
    clock_->advance(milliseconds(299));
    EXPECT_TRUE(searches->isEmpty());
    clock_->advance(milliseconds(1));
    settle();
    EXPECT_EQ(searches->size(), 1);
    EXPECT_EQ(search()->state().keyword, QStringLiteral("bo"));
    ASSERT_TRUE(page_->overlayHost()->overlay());  // bob was found
    EXPECT_TRUE(page_->overlayHost()->overlay()->isVisible());

    // A keyword without any hit closes the panel; the text stays in the field.
    field->setText(QStringLiteral("qqqq"));
    clock_->advance(milliseconds(300));
    settle();
    EXPECT_EQ(search()->state().keyword, QStringLiteral("qqqq"));
    EXPECT_FALSE(search()->state().hasAnyResults());
    EXPECT_FALSE(page_->overlayHost()->overlay());
    // A keyword with hits brings the panel back, so closing it for an empty result is not final.
    field->setText(QStringLiteral("car"));
    clock_->advance(milliseconds(300));
    settle();
    EXPECT_TRUE(page_->overlayHost()->overlay());

    // Spaces only: cleared at once, no timer left to search.
    field->setText(QStringLiteral("   "));
    EXPECT_TRUE(search()->state().keyword.isEmpty());
    // The keyword is gone without any clock movement, while the panel is checked after the pending
    // events have run.
    settle();
    EXPECT_FALSE(page_->overlayHost()->overlay());
    // Counted after the clearing. 1000 ms is well past the 300 ms wait, so a timer left running
    // would show up as one more search.
    const qsizetype before = searches->size();
    clock_->advance(milliseconds(1000));
    EXPECT_EQ(searches->size(), before);
    // The friend list is not filtered by this field.
    EXPECT_TRUE(contacts()->state().searchKeyword.isEmpty());
}

TEST_F(ContactsPageTest, RequestBadge) {
    setFriends({person("bob", "bob")});
    ASSERT_NO_FATAL_FAILURE(createPage());
    settle();
    FriendRequests* requests = container_->read(friendRequestsProvider);
    // The table covers both sides of the limit: 99 is written out and 100 becomes "99+". The model
    // keeps the exact number, so 250 stays 250 there and only its text is cut; zero gives an empty
    // text.
    const struct {
        int unread;
        QString text;
    } cases[] = {{0, ""}, {5, "5"}, {99, "99"}, {100, "99+"}, {250, "99+"}};
    for (const auto& c : cases) {
        requests->setState(requests->state().copyWith(std::nullopt, false, c.unread));
        EXPECT_EQ(page_->model()->requestBadge(), c.unread);
        EXPECT_EQ(ContactsListModel::badgeText(page_->model()->requestBadge()), c.text) << c.unread;
    }
}

TEST_F(ContactsPageTest, EntryRowsAndFriendClicks) {
    setFriends({person("bob", "bob")});
    ASSERT_NO_FATAL_FAILURE(createPage());
    settle();
    page_->activateRow(0);
    EXPECT_EQ(router_->currentLocation(), QStringLiteral("/friend_requests"));
    // Each click starts from the contacts page again, and settle() lets the route change finish
    // before page_ is used.
    router_->go(QStringLiteral("/contacts"));
    settle();
    page_->activateRow(1);
    EXPECT_EQ(router_->currentLocation(), QStringLiteral("/groups"));
    router_->go(QStringLiteral("/contacts"));
    settle();
    page_->activateRow(4);  // bob, under "B"
    EXPECT_EQ(router_->currentLocation(), QStringLiteral("/user_detail/bob"));

    // The add-friend button takes the place of the top page.
    router_->go(QStringLiteral("/contacts"));
    settle();
    QTest::mouseClick(page_->addButton(), Qt::LeftButton);
    // A single location means that the contacts page was replaced; a push would have left
    // "/contacts" underneath.
    EXPECT_EQ(router_->stackLocations(), QStringList{"/add_friend"});
}

TEST_F(ContactsPageTest, SystemNoticesLandInTheConversationsTab) {
    setFriends({person("bob", "bob")});
    // Marked as deleted beforehand, so the checks below show that opening the notices clears the
    // mark and lists the conversation again.
    UserStorage::instance().setSystemNotificationDeleted(true);
    ASSERT_NO_FATAL_FAILURE(createPage());
    settle();
    // A detour through a pushed page: nothing of it may remain in the stack that is checked at the
    // end.
    router_->push(QStringLiteral("/groups"));
    settle();
    router_->go(QStringLiteral("/contacts"));
    settle();
    page_->activateRow(2);
    settle();
    // The notices lie on top of the conversation list, so going back from them leads there and not
    // to the contacts.
    EXPECT_EQ(router_->stackLocations(), (QStringList{"/conversation", "/system_notifications"}));
    EXPECT_FALSE(UserStorage::instance().isSystemNotificationDeleted());
    EXPECT_EQ(container_->read(currentChatConversationProvider)->currentId(), QStringLiteral("system_notifications"));
    const QStringList ids = listedIds();
    EXPECT_TRUE(ids.contains(QStringLiteral("system_notifications")));
}

TEST_F(ContactsPageTest, LongPressAndRightClickOpenTheFriendMenu) {
    setFriends({person("bob", "Bob", "Boss"), person("carol", "carol")});
    ASSERT_NO_FATAL_FAILURE(createPage());
    settle();
    QListView* list = page_->listView();
    // Row 4 is bob, under the header "B". visualRect() gives viewport coordinates, so the mouse
    // events go to the viewport and not to the list itself.
    const QPoint bob = list->visualRect(page_->model()->index(4)).center();

    // Held for 499 ms: nothing; at 500 ms the sheet, and the release is no click.
    QTest::mousePress(list->viewport(), Qt::LeftButton, {}, bob);
    // The hold is timed by the virtual clock, which lets the limit be tested to the millisecond.
    clock_->advance(milliseconds(499));
    EXPECT_FALSE(FriendMenuSheet::openDialog(window_));
    clock_->advance(milliseconds(1));
    FriendMenuSheet* sheet = FriendMenuSheet::openDialog(window_);
    ASSERT_TRUE(sheet);
    QTest::mouseRelease(list->viewport(), Qt::LeftButton, {}, bob);
    // A release taken for a click would have opened "/user_detail/bob".
    EXPECT_EQ(router_->currentLocation(), QStringLiteral("/contacts"));
    EXPECT_EQ(sheet->contact().userID, QStringLiteral("bob"));
    EXPECT_EQ(sheet->findChild<QLabel*>(QStringLiteral("friendMenuName"))->text(), QStringLiteral("Boss"));
    EXPECT_EQ(sheet->findChild<QLabel*>(QStringLiteral("friendMenuNickname"))->text(), QStringLiteral("昵称: Bob"));
    EXPECT_EQ(sheet->card()->geometry().bottom(), window_->height() - 1);  // at the bottom edge

    // "删除好友" closes the sheet and opens the delete dialog for bob.
    QTest::mouseClick(sheet->button(FriendMenuAction::deleteFriend), Qt::LeftButton);
    settle();
    EXPECT_FALSE(FriendMenuSheet::openDialog(window_));
    DeleteFriendDialog* confirm = DeleteFriendDialog::openDialog(window_);
    ASSERT_TRUE(confirm);
    // Cancelled so that bob stays a friend and no dialog is left open for the right clicks below.
    QTest::mouseClick(confirm->cancelButton(), Qt::LeftButton);
    settle();

    // A right click on a friend opens the sheet at once; elsewhere the list menu.
    QTest::mouseClick(list->viewport(), Qt::RightButton, {}, bob);
    ASSERT_TRUE(FriendMenuSheet::openDialog(window_));
    // Closed before the next right click, so that a sheet found after that click could not be this
    // one.
    FriendMenuSheet::openDialog(window_)->finish(false);
    settle();
    // Row 1 is the groups entry, so there is no friend under the pointer and the list's own menu
    // opens.
    QTest::mouseClick(list->viewport(), Qt::RightButton, {}, list->visualRect(page_->model()->index(1)).center());
    EXPECT_FALSE(FriendMenuSheet::openDialog(window_));
    QMenu* menu = page_->findChild<QMenu*>(QStringLiteral("contactsListMenu"));
    ASSERT_TRUE(menu);
    ASSERT_EQ(menu->actions().size(), 1);
    EXPECT_EQ(menu->actions().first()->text(), QStringLiteral("刷新"));
    menu->close();
}

TEST_F(ContactsPageTest, SendMessageOpensTheChatEvenWhenEnsuringFails) {
    setFriends({person("dave", "dave")});
    // With both operations refused the conversation cannot be prepared, and the chat has to open
    // all the same.
    failOp(*core_, QStringLiteral("conversation.get"), 6017, QStringLiteral("refused"));
    failOp(*core_, QStringLiteral("conversation.setDraft"), 6017, QStringLiteral("refused"));
    ASSERT_NO_FATAL_FAILURE(createPage());
    settle();
    FriendMenuSheet* sheet = page_->openFriendMenu(4);
    ASSERT_TRUE(sheet);
    QTest::mouseClick(sheet->button(FriendMenuAction::sendMessage), Qt::LeftButton);
    // The refusals are handled over virtual time, so the clock has to move before the chat
    // appears. currentPath() leaves out the query that stackLocations() keeps.
    runClockUntil([&] { return router_->currentPath() == QStringLiteral("/chat"); });
    // The conversation id is "c2c_" followed by the friend's user id.
    EXPECT_EQ(router_->stackLocations(), QStringList{"/chat?conversationID=c2c_dave"});
    EXPECT_EQ(container_->read(currentChatConversationProvider)->currentId(), QStringLiteral("c2c_dave"));
}

TEST_F(ContactsPageTest, RemarkDialog) {
    ASSERT_NO_FATAL_FAILURE(createPage());
    // The friends come from the chat core here and not from setFriends(), because the remark is
    // saved through the core and read back afterwards.
    runClockUntil([&] { return !contacts()->state().contacts().isEmpty(); });
    // A copy, so it stays as it is while the saves below change the contact list.
    const Contact bob = *page_->model()->contactAt(4);
    ASSERT_EQ(bob.userID, QStringLiteral("bob"));

    // Blank: the toast, and the dialog stays.
    page_->editRemark(bob);
    RemarkDialog* dialog = RemarkDialog::openDialog(window_);
    ASSERT_TRUE(dialog);
    EXPECT_TRUE(dialog->field()->hasFocus());
    dialog->field()->setText(QStringLiteral("   "));
    QTest::mouseClick(dialog->confirmButton(), Qt::LeftButton);
    EXPECT_EQ(toast(), QStringLiteral("备注不能为空"));
    // The same object as before, so the dialog really stayed open and was not closed and opened
    // anew.
    EXPECT_EQ(RemarkDialog::openDialog(window_), dialog);

    // Saved: trimmed, and the success toast.
    dialog->field()->setText(QStringLiteral("  Bobby  "));
    QTest::mouseClick(dialog->confirmButton(), Qt::LeftButton);
    // The dialog closes at once, before the clock has moved; the outcome of the save shows only
    // later, in the toast.
    EXPECT_FALSE(RemarkDialog::openDialog(window_));
    runClockUntil([&] { return toast() == QStringLiteral("备注修改成功"); });
    EXPECT_EQ(toast(), QStringLiteral("备注修改成功"));
    EXPECT_EQ(contacts()->state().contacts().first().remark, QStringLiteral("Bobby"));

    // The dialog opens on the full remark; a refused change shows nothing.
    failOp(*core_, QStringLiteral("friend.setInfo"), 30001, QStringLiteral("refused"));
    clock_->advance(milliseconds(5000));  // the last toast has gone
    settle();
    // Without this the success toast of the earlier save could be taken for a reaction to the
    // refused change.
    ASSERT_TRUE(toast().isEmpty());
    page_->editRemark(contacts()->state().contacts().first());
    dialog = RemarkDialog::openDialog(window_);
    ASSERT_TRUE(dialog);
    EXPECT_EQ(dialog->field()->text(), QStringLiteral("Bobby"));
    dialog->field()->setText(QStringLiteral("Robert"));
    // The Return key confirms the dialog just as the button does.
    QTest::keyClick(dialog->field(), Qt::Key_Return);
    // The condition never holds, so this runs all ten virtual seconds and gives the refusal time
    // to come back before the checks.
    runClockUntil([] { return false; });
    EXPECT_TRUE(toast().isEmpty());
    // The refused remark must not remain in the local list either.
    EXPECT_EQ(contacts()->state().contacts().first().remark, QStringLiteral("Bobby"));

    // Cancel: nothing is sent.
    page_->editRemark(contacts()->state().contacts().first());
    QTest::mouseClick(RemarkDialog::openDialog(window_)->cancelButton(), Qt::LeftButton);
    EXPECT_FALSE(RemarkDialog::openDialog(window_));
}

}  // namespace
}  // namespace velora::test
