/*
 * Checks how friend requests are named, listed and answered, on the desktop page and on the routed
 * detail page, for a signed-in alice. Applications are mostly written straight into the devserver
 * store with applyTo(); the page loads them through friendRequestsProvider, and the tests then
 * answer them and compare toast, panel, stores and chat. Loading and answering are asynchronous,
 * so results are read after waitUntil(), run() or drain(). open() has to come before entryFor()
 * and stateText(), which read the page it creates.
 */
#include "../contacts_state/contacts_fixture.h"
#include "op_faults.h"
#include "pages_router.h"

#include "devserver/core/friend_application_store.h"
#include "devserver/core/friend_store.h"
#include "devserver/core/user_store.h"
#include "features/chat/presentation/providers/chat_provider.h"
#include "features/contacts/presentation/pages/desktop_friend_requests_page.h"
#include "features/contacts/presentation/pages/friend_request_detail_page.h"
#include "features/contacts/presentation/pages/friend_request_display.h"
#include "features/contacts/presentation/providers/contacts_provider.h"
#include "features/contacts/presentation/providers/friend_requests_provider.h"
#include "features/profile/presentation/providers/user_info_provider.h"
#include "platform/chat_sdk/sdk_codes.h"
#include "platform/router/app_router.h"
#include "platform/router/router.h"
#include "shared/utils/toast_utils.h"
#include "shared/widgets/badge/badge_count.h"
#include "test_util.h"

#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QStackedWidget>
#include <QTest>

#include <cstdlib>

namespace velora::test {
namespace {

// Type 1, the default, is an application received; 2 is one the user has sent. Nothing is stored
// on the server, so the result suits tests that feed state or a route directly.
ContactApplication application(const QString& userID, const QString& nickname, int type = 1) {
    ContactApplication a;
    a.userID = userID;
    a.nickname = nickname;
    a.type = type;
    return a;
}

Contact profile(const QString& userID, const QString& nick, Contact::CustomInfo custom = {}) {
    Contact c;
    c.userID = userID;
    c.nickName = nick;
    c.customInfo = std::move(custom);
    return c;
}

// The name comes from the profile first, then the application's nickname, then the user ID, then a
// fixed text. The number is the profile's UserName, then the user ID, then "--". Blanks around a
// value are cut before it is judged: " dave " gives "dave", and a nickname of two spaces counts as
// none.
TEST(FriendRequestDisplay, NameAndNumberRules) {
    struct Case {
        const char* name;
        ContactApplication app;
        std::optional<Contact> profile;
        QString shownName;
        QString number;
    };
    const QList<Case> cases{
        {"profile before application", application("dave", "Applied"),
         profile("dave", "Dave", {{"UserName", "v_dave"}}), "Dave", "v_dave"},
        {"profile without UserName", application("dave", "Applied"), profile("dave", "Dave"), "Dave", "dave"},
        {"no profile, nickname", application(" dave ", " Applied "), std::nullopt, "Applied", "dave"},
        {"no profile, no nickname", application("dave", "  "), std::nullopt, "dave", "dave"},
        {"nothing at all", application("", ""), std::nullopt, "未知用户", "--"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(FriendRequestDisplay::name(c.app, c.profile), c.shownName);
        EXPECT_EQ(FriendRequestDisplay::veloraId(c.app, c.profile), c.number);
    }
}

// Puts a desktop page in a real window on top of the signed-in contacts fixture. The window is the
// Qt parent of the page and, for the length of a test, of the container as well.
class FriendRequestsPageTest : public ContactsFixture {
protected:
    void SetUp() override {
        ContactsFixture::SetUp();
        // A fatal assertion in the base SetUp() leaves just that function, so the failure has to
        // be checked here before its members are used.
        if (HasFatalFailure()) return;
        signInAlice();
        UserInfoState me;
        me.userId = QStringLiteral("alice");
        me.nickname = QStringLiteral("Alice");
        container_->read(userInfoProvider)->setState(me);
        window_.resize(1000, 700);
        container_->setParent(&window_);
    }
    // The container belongs to the fixture's own pointer. It is taken out of the window first,
    // because a QWidget deletes its children and the container would then be deleted twice.
    // Clearing page_ drops the reference only; the page itself goes with the window.
    void TearDown() override {
        page_.clear();
        container_->setParent(nullptr);
        ContactsFixture::TearDown();
    }
    // The person applied to comes first, the applicant second: applyTo("alice", "dave") is dave
    // asking alice. The store record has them the other way round. Pass the time where the order
    // of entries matters. An open page learns of the new row by a refresh, as the store is written
    // behind its back.
    void applyTo(const QString& target, const QString& applicant, const QString& wording = QStringLiteral("hi"),
                 qint64 time = 1'700'000'000) {
        ASSERT_TRUE(devserver::FriendApplicationStore(*core_).put({applicant, target, wording, "", "", time}));
    }
    // No layout manages the page, so it gets the window's size by hand. The window is shown
    // because isVisible() is false for children of a hidden one.
    DesktopFriendRequestsPage* open() {
        page_ = new DesktopFriendRequestsPage(container_.get(), &window_);
        page_->resize(window_.size());
        window_.show();
        return page_;
    }
    FriendRequests* requests() { return container_->read(friendRequestsProvider); }
    // Entries carry no user ID here, so they are matched by position: button i belongs to
    // application i. The loop stops at the shorter list, since the state may already have changed
    // while the buttons have not. Null means not listed yet, which callers use as their waiting
    // condition.
    QPushButton* entryFor(const QString& userID) {
        const auto apps = requests()->state().applications;
        const auto entries = page_->entries();
        for (int i = 0; i < apps.size() && i < entries.size(); ++i)
            if (apps[i].userID == userID) return entries[i];
        return nullptr;
    }
    QString toast() { return ToastUtils::currentText(&window_); }
    // Reads the page's stack by index: 0 is the spinner, 1 the empty text, and anything else
    // counts as the list.
    QString stateText() {
        auto* stack = page_->findChild<QStackedWidget*>();
        return stack->currentIndex() == 0 ? QStringLiteral("spinner")
               : stack->currentIndex() == 1 ? QStringLiteral("暂无新朋友")
                                            : QStringLiteral("list");
    }

    QWidget window_;
    // Becomes null by itself when the page is deleted, unlike a plain pointer.
    QPointer<DesktopFriendRequestsPage> page_;
};

TEST_F(FriendRequestsPageTest, BadgeAndEmptyStates) {
    DesktopFriendRequestsPage* page = open();
    EXPECT_EQ(stateText(), QStringLiteral("spinner"));  // first load still running, nothing listed
    ASSERT_TRUE(waitUntil([&] { return !requests()->state().isLoading; }));
    drain();
    EXPECT_EQ(stateText(), QStringLiteral("暂无新朋友"));
    EXPECT_FALSE(page->badge()->isVisible());

    struct Case {
        int count;
        QString text;
    };
    // A small count is shown as it is, while 100 is cut to "99+". The state is copied from the
    // finished load, so the loading flag stays false and the list can appear.
    for (const Case& c : {Case{5, "5"}, Case{100, "99+"}}) {
        FriendRequestsState s = requests()->state();
        s.unreadCount = c.count;
        s.applications = {application("dave", "Dave")};
        requests()->setState(s);
        EXPECT_TRUE(page->badge()->isVisible());
        EXPECT_EQ(page->badge()->text(), c.text);
    }
    EXPECT_EQ(stateText(), QStringLiteral("list"));
}

// The count beside the title and an entry's "查看" keep their own small
// size in the taller bar and row, centred in its height.
TEST_F(FriendRequestsPageTest, TheCountAndTheViewLabelKeepTheirSizeCentredInTheirRow) {
    applyTo("alice", "dave");
    DesktopFriendRequestsPage* page = open();
    ASSERT_TRUE(waitUntil([&] { return entryFor("dave") != nullptr; }));
    drain();
    // Both centres are in the parent's coordinates. One pixel of slack is needed because
    // QRect::center() rounds: a 16 pixel badge at y 14 in a 45 pixel bar has its centre at 21, the
    // bar at 22.
    const auto centredIn = [](const QWidget* w) {
        return std::abs(w->geometry().center().y() - w->parentWidget()->rect().center().y()) <= 1;
    };
    BadgeCount* badge = page->badge();
    ASSERT_TRUE(badge->isVisible());
    EXPECT_EQ(badge->size(), QSize(16, 16));
    EXPECT_TRUE(centredIn(badge)) << badge->y() << " in " << badge->parentWidget()->height();

    auto* view = entryFor("dave")->findChild<QLabel*>(QStringLiteral("friendRequestEntryView"));
    ASSERT_TRUE(view);
    EXPECT_EQ(view->height(), DesktopFriendRequestsPage::kViewLabelHeight);
    EXPECT_LE(view->width(), 64);
    EXPECT_TRUE(centredIn(view)) << view->y() << " in " << view->parentWidget()->height();
}

// Follows one acceptance from the click to its effects: the remark in the store, the refreshed
// contacts, and the greeting both in dave's history and in alice's open chat.
TEST_F(FriendRequestsPageTest, AcceptanceStoresRemarkRefreshesContactsAndGreets) {
    applyTo("alice", "dave", "hello from dave");
    // A second session for dave, so that the greeting can be read from the receiver's side at the
    // end.
    auto bobLike = signIn(QStringLiteral("dave"));
    // An open chat with dave shows the greeting at once.
    ChatNotifier* chat = container_->read(chatProvider, QStringLiteral("c2c_dave"));
    run(chat->reloadMessages());

    DesktopFriendRequestsPage* page = open();
    ASSERT_TRUE(waitUntil([&] { return entryFor("dave") != nullptr; }));
    QTest::mouseClick(entryFor("dave"), Qt::LeftButton);
    ASSERT_TRUE(page->panel());
    // The panel exists right after the click, but the remark field appears later, so it is waited
    // for separately.
    ASSERT_TRUE(waitUntil([&] { return page->remarkEdit() != nullptr; }));
    EXPECT_EQ(page->panel()->findChild<QLabel*>("friendRequestGreeting")->text(), QStringLiteral("hello from dave"));
    // Typed keys respect the field's limit: 40 are sent and 30 stay. The detail page has a lower
    // limit of 20.
    QTest::keyClicks(page->remarkEdit(), QString(40, QLatin1Char('r')));
    EXPECT_EQ(page->remarkEdit()->text(), QString(30, QLatin1Char('r')));
    page->remarkEdit()->setText(QStringLiteral("Davy"));

    QTest::mouseClick(page->panel()->findChild<QPushButton*>("friendRequestAccept"), Qt::LeftButton);
    // Checked without waiting: the busy mark has to be set within the click itself, before the
    // server has answered.
    EXPECT_EQ(page->busyAction(), DesktopFriendRequestsPage::Action::Accept);
    ASSERT_TRUE(waitUntil([&] { return page->busyAction() == DesktopFriendRequestsPage::Action::None; }));
    EXPECT_EQ(toast(), QStringLiteral("已同意好友申请"));
    EXPECT_FALSE(page->selected());
    EXPECT_FALSE(page->panel());

    bool remarked = false;
    for (const auto& row : devserver::FriendStore(*core_).list("alice"))
        if (row.friendID == "dave") remarked = row.remark == "Davy";
    EXPECT_TRUE(remarked);
    // The store already has the remark at this point; the provider gets it by a refresh of its
    // own, so this one is waited for.
    ASSERT_TRUE(waitUntil([&] {
        for (const Contact& c : container_->read(contactsProvider)->state().contacts())
            if (c.userID == "dave" && c.remark == "Davy") return true;
        return false;
    }));

    const auto history =
        run(bobLike->messages().getHistoryMessageList(1, SDK_GET_CLOUD_OLDER_MSG, QStringLiteral("alice"), {}));
    // Exactly one message also proves that the greeting is not sent twice.
    ASSERT_TRUE(history.hasData() && history.data->size() == 1);
    ASSERT_TRUE(history.data->first().textElem);
    EXPECT_EQ(history.data->first().textElem->text, FriendRequestDisplay::kGreeting);
    ASSERT_FALSE(chat->state().messages.isEmpty());
    EXPECT_EQ(chat->state().messages.last().text().value_or(QString()), FriendRequestDisplay::kGreeting);
}

// The remark must be the one written for dave when the acceptance began, even though the selection
// moves to erin and the field is emptied before the server answers.
TEST_F(FriendRequestsPageTest, SelectingAnotherEntryDuringAcceptanceKeepsTheRemarkWithTheFirst) {
    // The later time puts dave first in the list and erin last, which the first() and last() calls
    // below rely on.
    applyTo("alice", "dave", "hi", 1'700'000'001);
    applyTo("alice", "erin", "hi", 1'700'000'000);
    DesktopFriendRequestsPage* page = open();
    ASSERT_TRUE(waitUntil([&] { return entryFor("dave") && entryFor("erin"); }));
    page->selectApplication(requests()->state().applications.first());
    ASSERT_EQ(page->selected()->userID, QStringLiteral("dave"));
    ASSERT_TRUE(waitUntil([&] { return page->remarkEdit() != nullptr; }));
    page->remarkEdit()->setText(QStringLiteral("Dave R"));

    // Keeps the acceptance waiting on alice's link. drain() lets the request get that far, so the
    // selection really changes in the middle of it.
    aliceLink_->hold("friend.acceptApplication");
    QCoro::Task<> accepting = page->handleAccept();
    drain();
    aliceLink_->hold(QString());
    page->selectApplication(requests()->state().applications.last());  // erin: the field empties
    // The busy mark goes with the selected entry, so erin's panel is free although dave's
    // acceptance is still under way.
    EXPECT_EQ(page->busyAction(), DesktopFriendRequestsPage::Action::None);
    aliceLink_->release();
    run(std::move(accepting));
    ASSERT_TRUE(waitUntil([&] { return toast() == QStringLiteral("已同意好友申请"); }));
    EXPECT_FALSE(page->selected());  // the answer closed whatever was open

    // The starting text for erin is overwritten if she has any friend row, so finding it unchanged
    // means there is no row, not merely an empty remark.
    QString daveRemark, erinRemark = QStringLiteral("(none)");
    for (const auto& row : devserver::FriendStore(*core_).list("alice")) {
        if (row.friendID == "dave") daveRemark = row.remark;
        if (row.friendID == "erin") erinRemark = row.remark;
    }
    EXPECT_EQ(daveRemark, QStringLiteral("Dave R"));
    EXPECT_EQ(erinRemark, QStringLiteral("(none)"));  // erin is no friend
}

// Runs five answers through one page. A refused remark does not undo the acceptance, it just
// changes the toast; refused answers close the panel and clear the selection like successful ones.
TEST_F(FriendRequestsPageTest, OutcomeTextsAndThePanelClosesAfterEveryAnswer) {
    struct Case {
        const char* name;
        QString remark;
        QString failedOp;  // "" for none
        bool reject;
        QString toast;
    };
    const QList<Case> cases{
        {"blank remark", "   ", "", false, "已同意好友申请"},
        {"refused remark", "Davy", "friend.setInfo", false, "已同意好友申请，备注保存失败"},
        {"refused acceptance", "", "friend.acceptApplication", false, "操作失败"},
        {"refused rejection", "", "friend.refuseApplication", true, "操作失败"},
        {"rejection", "", "", true, "已拒绝好友申请"},
    };
    // Shared with the fault conditions below, so the three faults are installed once and each case
    // picks the one that fires by changing this string.
    auto failing = std::make_shared<QString>();
    for (const QString op : {"friend.setInfo", "friend.acceptApplication", "friend.refuseApplication"})
        failOp(*core_, op, 6017, "refused", [failing, op](const QJsonObject&) { return *failing == op; });
    open();
    int i = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A new applicant for each case, u0 to u4, because an accepted one is already a friend and
        // a refused answer may leave the old application listed.
        const QString applicant = QStringLiteral("u%1").arg(i++);
        ASSERT_TRUE(devserver::UserStore(*core_).ensure(applicant));
        applyTo("alice", applicant);
        *failing = c.failedOp;
        // The application was written directly to the store, so the page has to load again before
        // the entry can appear.
        run(page_->refreshApplications());
        ASSERT_TRUE(waitUntil([&] { return entryFor(applicant) != nullptr; }));
        QTest::mouseClick(entryFor(applicant), Qt::LeftButton);
        ASSERT_TRUE(waitUntil([&] { return page_->remarkEdit() != nullptr; }));
        page_->remarkEdit()->setText(c.remark);
        // Calls the handlers instead of clicking the buttons, so that run() waits for the whole
        // answer before the toast is read.
        run(c.reject ? page_->handleReject() : page_->handleAccept());
        EXPECT_EQ(toast(), c.toast);
        EXPECT_FALSE(page_->panel());
        EXPECT_FALSE(page_->selected());
    }
}

TEST_F(FriendRequestsPageTest, SentApplicationShowsNoButtons) {
    DesktopFriendRequestsPage* page = open();
    // Lets the first load finish before selecting by hand, so that it cannot interfere with the
    // selection.
    ASSERT_TRUE(waitUntil([&] { return !requests()->state().isLoading; }));
    // Selected without being in the store or the list: the panel is built from the object alone.
    // Type 2 removes the accept button, and missing wording removes the greeting label, while the
    // remark field is still there.
    ContactApplication sent = application("erin", "Erin", 2);
    sent.addWording = QString();
    page->selectApplication(sent);
    ASSERT_TRUE(waitUntil([&] { return page->remarkEdit() != nullptr; }));
    EXPECT_TRUE(page->panel()->findChild<QLabel*>("friendRequestSent"));
    EXPECT_FALSE(page->panel()->findChild<QPushButton*>("friendRequestAccept"));
    EXPECT_FALSE(page->panel()->findChild<QLabel*>("friendRequestGreetingLabel"));
}

TEST_F(FriendRequestsPageTest, DetailRoute) {
    // The router creates its pages from registered routes and is given no container here, so they
    // need the process-wide root. It is set before the router is built.
    ProviderContainer::setRoot(container_.get());
    {
        // The inner block destroys the router and its pages before the root container and the
        // registrations are taken away below.
        std::unique_ptr<Router> router = pagesRouter(nullptr, registerAllContactsRoutes);
        router->go(QStringLiteral("/friend_requests/detail"));
        EXPECT_EQ(router->currentState().name, QStringLiteral("friend_request_detail"));
        EXPECT_EQ(router->currentPage()->objectName(), QStringLiteral("friendRequestMissing"));
        // An argument of the wrong type, here a plain string, leads to the same missing page as no
        // argument at all.
        router->go(QStringLiteral("/friend_requests/detail"), QVariant(QStringLiteral("dave")));
        EXPECT_EQ(router->currentPage()->objectName(), QStringLiteral("friendRequestMissing"));

        router->go(QStringLiteral("/friend_requests"));
        // Pushed on top of the list, so that a successful acceptance has the list page to return
        // to.
        router->push(QStringLiteral("/friend_requests/detail"), QVariant::fromValue(application("dave", "Dave")));
        auto* detail = qobject_cast<FriendRequestDetailPage*>(router->currentPage());
        ASSERT_TRUE(detail);
        ASSERT_TRUE(waitUntil([&] { return detail->profileLoaded(); }));
        QTest::keyClicks(detail->remarkEdit(), QString(25, QLatin1Char('r')));
        EXPECT_EQ(detail->remarkEdit()->text(), QString(20, QLatin1Char('r')));
        detail->remarkEdit()->clear();

        // dave has not applied: the acceptance fails and the page stays.
        run(detail->handleAccept());
        EXPECT_EQ(router->currentPage(), detail);
        EXPECT_EQ(ToastUtils::currentText(detail), QStringLiteral("操作失败"));

        // Now the application exists, and the same open page is used again, which shows that a
        // failed attempt leaves it usable. After success the detail page is left, so the toast is
        // looked up from the router's view.
        applyTo("alice", "dave");
        run(detail->handleAccept());
        drain();
        EXPECT_TRUE(qobject_cast<DesktopFriendRequestsPage*>(router->currentPage()));
        EXPECT_EQ(ToastUtils::currentText(router->view()), QStringLiteral("已同意好友申请"));
    }
    // Both are global, and later tests would otherwise see this test's container and routes.
    ProviderContainer::setRoot(nullptr);
    AppRouter::clearRegistrations();
}

}  // namespace
}  // namespace velora::test

namespace velora::test {
namespace {

// Skipped unless VELORA_SHOT_DIR is set. The folder has to exist already, because save() does not
// create it and the assertion would fail.
TEST_F(FriendRequestsPageTest, Screenshot) {
    const QString dir = qEnvironmentVariable("VELORA_SHOT_DIR");
    if (dir.isEmpty()) GTEST_SKIP() << "VELORA_SHOT_DIR names no folder";
    // The times fix the order: dave's request to alice is first, her own to erin last. The sent
    // one is listed under erin, the other side, not under alice.
    applyTo("alice", "dave", "你好，我是 Dave", 1'700'000'001);
    applyTo("erin", "alice", "我是 Alice", 1'700'000'000);
    DesktopFriendRequestsPage* page = open();
    ASSERT_TRUE(waitUntil([&] { return entryFor("dave") && entryFor("erin"); }));
    page->selectApplication(requests()->state().applications.first());
    ASSERT_TRUE(waitUntil([&] { return page->remarkEdit() != nullptr; }));
    // The condition is never true, so this simply runs the event loop for 200 ms to let the panel
    // settle before the picture. The result is ignored on purpose.
    waitUntil([] { return false; }, 200);
    ASSERT_TRUE(window_.grab().save(dir + "/friend_requests_received.png"));
    page->selectApplication(requests()->state().applications.last());
    ASSERT_TRUE(waitUntil([&] { return page->remarkEdit() != nullptr; }));
    waitUntil([] { return false; }, 200);
    ASSERT_TRUE(window_.grab().save(dir + "/friend_requests_sent.png"));
}

}  // namespace
}  // namespace velora::test
