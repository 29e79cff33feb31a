// The conversation list page against the chat core in process: start,
// paging, focus, opening a row, the row menu and the model's updates.
#include "conversation_fixture.h"

#include "chat_core_harness.h"
#include "op_faults.h"
#include "test_server.h"
#include "test_util.h"

#include "core/config/app_config.h"
#include "im/im_managers/conversation_manager.h"
#include "core/storage/user_storage.h"
#include "devserver/core/user_store.h"
#include "features/conversation/presentation/providers/current_chat_conversation.h"
#include "features/chat/presentation/widgets/shared_widgets/message_action_menu.h"
#include "app/conversation_column/conversation_page_install.h"
#include "app/conversation_column/desktop_conversation_page.h"
#include "features/conversation/presentation/widgets/conversation_list_model.h"
#include "features/conversation/presentation/widgets/desktop_conversation_item.h"
#include "shared/preferences/font_size_provider.h"
#include "platform/router/router.h"
#include "shared/services/shell_neighbours.h"
#include "shared/utils/dialog_util.h"

#include <QAction>
#include <QApplication>
#include <QImage>
#include <QLabel>
#include <QListView>
#include <QMenu>
#include <QPushButton>
#include <QScrollBar>
#include <QSignalSpy>
#include <QStackedWidget>
#include <QTest>
#include <QToolButton>
#include <QVBoxLayout>
#include <QWheelEvent>

#include <chrono>

namespace velora::test {
namespace {

using std::chrono::milliseconds;

// The page as the first page of a router in a 400 × 600 window, with a
// chat route and a detail route to stack above it.
class ConversationPageTest : public ConversationFixture {
protected:
    void SetUp() override {
        ConversationFixture::SetUp();
        // A fatal failure in the base SetUp returns from that function alone, so this one has to
        // stop by itself before it uses the container.
        if (HasFatalFailure()) return;
        container_->read(fontSizeProvider)->setState(1.0);
        installConversationPage();
        // The notices row stays out of these lists: the user deleted it and no notice is unread.
        UserStorage::instance().setSystemNotificationDeleted(true);
    }

    // The window with the router and the page; the page's start sequence
    // waits for the clock from here on.
    void createPage() {
        // The window owns the router's view and with it the page. It is created here and not in
        // SetUp, so a test can first fill the chat core or change the font scale.
        window_ = new QWidget;
        window_->resize(400, 600);
        RouterConfig config;
        config.initialLocation = QStringLiteral("/home");
        ProviderContainer* container = container_.get();
        config.routes.push_back(Route::page(QStringLiteral("/home"), QStringLiteral("home"), PageKind::Plain,
                                            [this, container](const RouteState&) -> QWidget* {
                                                // The page comes from the ShellNeighbours hook
                                                // instead of a direct constructor call. If the hook
                                                // returned another kind of widget, the cast would
                                                // leave page_ null and the assertion at the end
                                                // would stop the test.
                                                auto* page = ShellNeighbours::current().buildConversationList(
                                                    *container, nullptr);
                                                page_ = qobject_cast<DesktopConversationPage*>(page);
                                                return page;
                                            }));
        for (const char* path : {"/chat", "/detail", "/system_notifications"})
            config.routes.push_back(Route::page(QString::fromLatin1(path), QString::fromLatin1(path + 1),
                                                PageKind::Plain, [](const RouteState&) { return new QWidget; }));
        router_ = new Router(config, window_);
        auto* layout = new QVBoxLayout(window_);
        // Without margins the router's view fills the whole 400 × 600 window, which the expected
        // pixel positions rely on.
        layout->setContentsMargins(0, 0, 0, 0);
        layout->addWidget(router_->view());
        window_->show();
        // An assertion in a helper leaves the helper but not the test, which is why callers wrap
        // this in ASSERT_NO_FATAL_FAILURE.
        ASSERT_TRUE(page_);
    }

    void TearDown() override {
        // The router goes before the window that is its parent; the other way round the window
        // would delete it first and this would be a second delete. Both go before the base
        // TearDown, as the page was built on the fixture's container. In a test that created no
        // page both pointers are null and nothing happens.
        delete router_;
        delete window_;
        // The flag lives in a storage singleton that outlasts the fixture, so it is put back for
        // the tests that follow.
        UserStorage::instance().setSystemNotificationDeleted(false);
        ConversationFixture::TearDown();
    }

    // The start sequence: the first frame, half a second, the first load.
    void startPage() {
        ASSERT_NO_FATAL_FAILURE(createPage());
        // The spy has to exist before the clock moves, because it records just the signals sent
        // after its creation.
        QSignalSpy started(page_.data(), &DesktopConversationPage::started);
        // The first frame has to pass before the clock is advanced, since the delay is counted
        // from there.
        drainEvents();
        clock_->advance(milliseconds(DesktopConversationPage::kStartDelayMs));
        ASSERT_TRUE(waitUntil([&] { return started.count() > 0; }));
        drainEvents();
    }

    // A conversation with each of `count` new peers, `step` apart (all at one time with no step).
    void addPeers(int count, milliseconds step = milliseconds(1000)) {
        // A peer needs an account in the server's user store before alice can have a conversation
        // with them.
        devserver::UserStore users(*core_);
        for (int i = 0; i < count; ++i) {
            // Three digits with leading zeros, so 7 becomes peer007 and the ids sort as text in
            // the order of their numbers.
            const QString peer = QStringLiteral("peer%1").arg(i, 3, 10, QLatin1Char('0'));
            ASSERT_TRUE(users.upsert({peer, peer, QString(), {}, 0, {}}));
            // The clock moves before the draft is written, so with a step the last peer added has
            // the newest time and stands at the top.
            clock_->advance(step);
            ASSERT_TRUE(
                run(ConversationManager::setConversationDraft(QStringLiteral("c2c_") + peer, QStringLiteral("d"))).ok);
        }
    }

    // Reads page_, so this and bar() need createPage() to have run.
    QListView* view() { return page_->listView(); }
    QScrollBar* bar() { return view()->verticalScrollBar(); }

    QWidget* window_ = nullptr;
    Router* router_ = nullptr;
    QPointer<DesktopConversationPage> page_;
};

TEST_F(ConversationPageTest, WaitsHalfASecondThenShowsTheListOrTheEmptyText) {
    ASSERT_NO_FATAL_FAILURE(createPage());
    drainEvents();
    // One millisecond short of the delay: the list must not be loaded yet, and the empty text
    // stands in meanwhile.
    clock_->advance(milliseconds(DesktopConversationPage::kStartDelayMs - 1));
    drainEvents();
    EXPECT_FALSE(list()->state().isInit);
    EXPECT_EQ(page_->body()->currentWidget(), page_->emptyView());
    EXPECT_EQ(page_->emptyView()->findChild<QLabel*>(QStringLiteral("conversationEmptyText"))->text(),
              QStringLiteral("暂无会话，快去聊天吧"));

    // The message arrives while the page is still waiting, so the first load has to find it in the
    // chat core.
    auto bob = signIn(QStringLiteral("bob"));
    sendText(*bob, QStringLiteral("alice"), QStringLiteral("hi"));
    QSignalSpy started(page_.data(), &DesktopConversationPage::started);
    // This completes the delay, and the load that follows swaps the empty text for the list with
    // bob's row on top.
    clock_->advance(milliseconds(1));
    ASSERT_TRUE(waitUntil([&] { return started.count() > 0; }));
    EXPECT_EQ(page_->body()->currentWidget(), view());
    EXPECT_EQ(page_->model()->rowOf(QStringLiteral("c2c_bob")), 0);
    EXPECT_EQ(page_->addButton()->toolTip(), QStringLiteral("更多"));
}

TEST_F(ConversationPageTest, ScrollingNearTheEndLoadsOnePageAtATime) {
    addPeers(250);
    ASSERT_NO_FATAL_FAILURE(startPage());
    // The first load brings 200 of the 250 conversations, and a row at the end shows that more can
    // follow.
    ASSERT_EQ(page_->model()->conversationCount(), 200);
    ASSERT_TRUE(page_->model()->showsMoreRow());
    // Recording begins after the first load, so the log counts just the fetches that scrolling
    // causes.
    const auto fetches = recordOps({QStringLiteral("conversation.getList")});

    bar()->setValue(bar()->maximum() - 150);  // not near enough yet
    EXPECT_TRUE(fetches->isEmpty());
    // Three moves inside the loading range follow each other before any event is handled. They
    // must lead to a single fetch, or the same page would be asked for more than once.
    bar()->setValue(bar()->maximum() - 100);
    bar()->setValue(bar()->maximum());
    bar()->setValue(bar()->maximum() - 50);
    ASSERT_TRUE(waitUntil([&] { return page_->model()->conversationCount() == 250; }));
    drainEvents();
    EXPECT_EQ(fetches->size(), 1);
    EXPECT_FALSE(list()->state().hasMore);
    EXPECT_FALSE(page_->model()->showsMoreRow());

    bar()->setValue(bar()->maximum());
    drainEvents();
    EXPECT_EQ(fetches->size(), 1);  // nothing more to load
}

// Rows whose times are equal, as seeded data has them: the rows a person has
// seen keep their order while the wheel pages the list on and while a row is
// updated without a new time.
TEST_F(ConversationPageTest, RowsOfEqualTimesKeepTheirOrderAsTheListPagesAndUpdates) {
    // With a step of zero all drafts carry one time, so nothing but the rule for ties decides the
    // order.
    addPeers(250, milliseconds(0));
    ASSERT_NO_FATAL_FAILURE(startPage());
    ASSERT_EQ(page_->model()->conversationCount(), 200);
    const auto shown = [&] {
        QStringList ids;
        for (int r = 0; r < page_->model()->conversationCount(); ++r)
            ids << page_->model()->conversationAt(r)->conversationID;
        return ids;
    };
    // The rows of `before` in the order the list shows them now.
    const auto orderOf = [&](const QStringList& before) {
        // Rows that came in with a later page are dropped, so the result differs from the ids
        // passed in just when the known rows changed places among themselves.
        QStringList ids = shown();
        ids.removeIf([&](const QString& id) { return !before.contains(id); });
        return ids.join(QLatin1Char(' ')).toStdString();
    };
    const QStringList first = shown();

    // The wheel down to the end of the list: the next page comes in.
    for (int notch = 0; notch < 400 && page_->model()->conversationCount() < 250; ++notch) {
        // An angle delta of -120 is one notch of an ordinary wheel towards the end of the list.
        // Draining after each notch lets a fetch finish while the scrolling goes on.
        const QPointF at = view()->viewport()->rect().center();
        QWheelEvent wheel(at, view()->viewport()->mapToGlobal(at), QPoint(), QPoint(0, -120), Qt::NoButton,
                          Qt::NoModifier, Qt::NoScrollPhase, false);
        QApplication::sendEvent(view()->viewport(), &wheel);
        drainEvents();
    }
    ASSERT_EQ(page_->model()->conversationCount(), 250);
    EXPECT_EQ(orderOf(first), first.join(QLatin1Char(' ')).toStdString());

    // A row in the middle changes without a new time (its unread count).
    const QStringList paged = shown();
    const QString middle = paged.at(120);
    // The SDK's own copy is taken and its unread count raised, so the time stays the same and the
    // row has no reason to move.
    list()->addConversations({[&] {
        SdkConversation c = sdkConversation(middle);
        c.unreadCount += 1;
        return c;
    }()});
    drainEvents();
    // These peers have a draft but no messages, so the count goes from 0 to 1. Finding it at row
    // 120 also shows that the changed row stayed there.
    EXPECT_EQ(page_->model()->conversationAt(120)->unreadCount, 1);
    EXPECT_EQ(orderOf(paged), paged.join(QLatin1Char(' ')).toStdString());
}

TEST_F(ConversationPageTest, FocusesTheOpenConversationTwoAndAHalfRowsDown) {
    addPeers(30);
    container_->read(fontSizeProvider)->setState(1.2);
    ASSERT_NO_FATAL_FAILURE(startPage());
    const QList<Conversation> rows = list()->state().conversations;
    ASSERT_EQ(page_->model()->conversationCount(), 30);
    // At scale 1.2 a row of 67 pixels becomes 80.4, which is laid out as 80.
    EXPECT_EQ(view()->visualRect(page_->model()->index(0)).height(), 80);

    container_->read(currentChatConversationProvider)->setConversationId(rows.at(10).conversationID);
    drainEvents();
    // The offset is worked out from the unrounded height: (10 - 2.5) × 80.4 = 603, where whole
    // rows of 80 would give 600.
    EXPECT_EQ(bar()->value(), 603);

    container_->read(currentChatConversationProvider)->setConversationId(rows.at(2).conversationID);
    drainEvents();
    // Row 2 would need (2 - 2.5) × 80.4, about -40, so the list stays at its top.
    EXPECT_EQ(bar()->value(), 0);

    // A scale below 1.0 keeps 67-pixel rows.
    container_->read(fontSizeProvider)->setState(0.8);
    drainEvents();
    EXPECT_EQ(view()->visualRect(page_->model()->index(0)).height(), 67);
    EXPECT_EQ(page_->rows()->avatarRect(QRect(0, 0, 300, 67)).size(), QSize(46, 46));
}

TEST_F(ConversationPageTest, OpeningARowReplacesTheContentWithTheEncodedChat) {
    auto bob = signIn(QStringLiteral("bob"));
    sendText(*bob, QStringLiteral("alice"), QStringLiteral("one"));
    sendText(*bob, QStringLiteral("alice"), QStringLiteral("two"));
    ASSERT_NO_FATAL_FAILURE(startPage());
    // Two pages now lie above the list, so the stack has three entries before the click.
    router_->push(QStringLiteral("/chat?conversationID=c2c_carol"));
    router_->push(QStringLiteral("/detail"));
    drainEvents();

    MessageMenuManager* menus = MessageMenuManager::of(page_);
    bool menuClosed = false;
    menus->registerMenu(page_, [&] { menuClosed = true; });
    menus->markMenuShown();
    // The click has to come after the grace period that markMenuShown() starts, so that it closes
    // the registered menu.
    clock_->advance(milliseconds(MessageMenuManager::kGraceMs));

    const QRect first = view()->visualRect(page_->model()->index(0));
    // The click is sent straight to the list's viewport, so it arrives although other pages are
    // stacked above.
    QTest::mouseClick(view()->viewport(), Qt::LeftButton, {}, first.center());
    drainEvents();
    EXPECT_TRUE(menuClosed);
    // Both pages above the list are gone and one chat has taken their place; a plain push would
    // have left four entries.
    EXPECT_EQ(router_->stackLocations(),
              (QStringList{QStringLiteral("/home"), QStringLiteral("/chat?conversationID=c2c_bob")}));
    // The click leaves the conversation unread: the chat marks it read once
    // it has listed its messages and reported them read.
    EXPECT_EQ(list()->findById(QStringLiteral("c2c_bob"))->unreadCount, 2);
    // The count is read from the chat core as well, so a read report sent behind an unchanged list
    // would show up.
    EXPECT_EQ(run(alice_->conversations().getConversation(QStringLiteral("c2c_bob"))).data->unreadCount, 2);

    // An id with query characters arrives whole.
    Conversation odd;
    // Left as it is, the & would begin a new query parameter and the # a fragment, and the chat
    // would receive just group_a. Encoded they are %26 and %23, and the space is %20.
    odd.conversationID = QStringLiteral("group_a&b#c d");
    odd.type = QStringLiteral("group");
    page_->openConversation(odd);
    drainEvents();
    EXPECT_EQ(router_->stackLocations().last(), QStringLiteral("/chat?conversationID=group_a%26b%23c%20d"));
    EXPECT_EQ(router_->currentQuery().value(QStringLiteral("conversationID")), odd.conversationID);
    // Opening the second chat replaced the first, so there is still one page above the list.
    EXPECT_EQ(router_->stackLocations().size(), 2);
}

TEST_F(ConversationPageTest, NoticesRowOpensTheNoticeListAndItsMenuOnlyDeletes) {
    ASSERT_NO_FATAL_FAILURE(startPage());
    // Puts the row in directly with two unread notices and neither text nor time, so no server is
    // needed. It is the sole row and stands at 0.
    list()->setSystemNotificationConversation(std::nullopt, std::nullopt, 2);
    drainEvents();
    ASSERT_EQ(page_->model()->rowOf(QStringLiteral("system_notifications")), 0);

    const QRect rowRect = view()->visualRect(page_->model()->index(0));
    QMenu* menu = page_->showRowMenu(0, rowRect.center());
    ASSERT_TRUE(menu);
    QStringList labels;
    for (QAction* a : menu->actions()) labels << (a->isSeparator() ? QStringLiteral("-") : a->text());
    // Pinning and muting are absent for this row, while the separator above the delete entry
    // remains.
    EXPECT_EQ(labels, (QStringList{QStringLiteral("-"), QStringLiteral("删除")}));
    // An open popup takes mouse input, so the menu is closed before the row is clicked.
    menu->close();

    QTest::mouseClick(view()->viewport(), Qt::LeftButton, {}, rowRect.center());
    drainEvents();
    EXPECT_EQ(router_->currentLocation(), QStringLiteral("/system_notifications"));
    EXPECT_EQ(container_->read(currentChatConversationProvider)->currentId(), QStringLiteral("system_notifications"));
}

TEST_F(ConversationPageTest, RowMenuOpensInsideTheWindowAndPinsAndDeletesAfterAsking) {
    auto bob = signIn(QStringLiteral("bob"));
    sendText(*bob, QStringLiteral("alice"), QStringLiteral("hello"));
    ASSERT_NO_FATAL_FAILURE(startPage());

    // The point is 5 pixels from the right and bottom edges of the window, where a menu opened at
    // the pointer would stick out.
    const QPoint nearCorner = view()->viewport()->mapFrom(window_, QPoint(395, 595));
    QMenu* menu = page_->showRowMenu(0, nearCorner);
    ASSERT_TRUE(menu);
    const QPoint inWindow = window_->mapFromGlobal(menu->pos());
    // The menu is 150 wide and 3 × 48 + 16 = 160 high and keeps 8 pixels from the edges, which
    // puts it at 242, 432.
    EXPECT_EQ(inWindow, QPoint(400 - 150 - 8, 600 - (3 * 48 + 16) - 8));
    QStringList labels;
    for (QAction* a : menu->actions()) labels << (a->isSeparator() ? QStringLiteral("-") : a->text());
    EXPECT_EQ(labels, (QStringList{QStringLiteral("置顶"), QStringLiteral("关闭通知"), QStringLiteral("-"),
                                   QStringLiteral("删除")}));
    menu->actions().at(0)->trigger();
    ASSERT_TRUE(waitUntil([&] { return list()->findById(QStringLiteral("c2c_bob"))->isPinned; }));

    // The labels are chosen when a menu is made, so a new one is needed to see the entry for
    // unpinning.
    menu = page_->showRowMenu(0, QPoint(10, 10));
    ASSERT_TRUE(menu);
    EXPECT_EQ(menu->actions().at(0)->text(), QStringLiteral("取消置顶"));
    // The separator is an action too and takes index 2, so the delete entry is at 3.
    menu->actions().at(3)->trigger();
    ConfirmDialog* dialog = nullptr;
    // The dialog may open after the trigger returns, so the condition looks for it again each time
    // and stores it once found.
    ASSERT_TRUE(waitUntil([&] { return (dialog = DialogUtil::openDialog(page_)) != nullptr; }));
    QStringList texts;
    for (QLabel* label : dialog->findChildren<QLabel*>()) texts << label->text();
    EXPECT_TRUE(texts.contains(QStringLiteral("确认删除")));
    // The question names the peer by the display name Bob and not by the id bob.
    EXPECT_TRUE(texts.contains(QStringLiteral("确定要删除与 \"Bob\" 的会话吗？")));
    EXPECT_EQ(dialog->confirmButton()->text(), QStringLiteral("删除"));
    dialog->confirmButton()->click();
    ASSERT_TRUE(waitUntil([&] { return !list()->findById(QStringLiteral("c2c_bob")); }));
    drainEvents();
    // That was the last conversation, so the page goes back to the empty text.
    EXPECT_EQ(page_->body()->currentWidget(), page_->emptyView());
}

TEST_F(ConversationPageTest, OneNewMessageMovesOneRowOfTheList) {
    auto bob = signIn(QStringLiteral("bob"));
    auto carol = signIn(QStringLiteral("carol"));
    sendText(*bob, QStringLiteral("alice"), QStringLiteral("from bob"));
    clock_->advance(milliseconds(1000));
    sendText(*carol, QStringLiteral("alice"), QStringLiteral("from carol"));
    ASSERT_NO_FATAL_FAILURE(startPage());
    // Carol wrote a second later, so she starts on top with bob just below, and his next message
    // has to swap the two.
    ASSERT_EQ(page_->model()->rowOf(QStringLiteral("c2c_carol")), 0);

    // The rows from bob's old place to the top take their new content: no
    // row moves, nothing is inserted or reset, so the view lays out no row again.
    QSignalSpy moved(page_->model(), &QAbstractItemModel::rowsMoved);
    QSignalSpy layout(page_->model(), &QAbstractItemModel::layoutChanged);
    QSignalSpy inserted(page_->model(), &QAbstractItemModel::rowsInserted);
    QSignalSpy reset(page_->model(), &QAbstractItemModel::modelReset);
    QSignalSpy changed(page_->model(), &QAbstractItemModel::dataChanged);
    // Bob's chat is the open one: its row shows selected wherever it goes.
    container_->read(currentChatConversationProvider)->setConversationId(QStringLiteral("c2c_bob"));
    // The repaint caused by selecting bob's chat has to be over before painting is recorded, or it
    // would be counted with that of the update.
    drainEvents();
    PaintedRegion painted(view()->viewport());
    clock_->advance(milliseconds(1000));
    sendText(*bob, QStringLiteral("alice"), QStringLiteral("again"));
    list()->addConversations({sdkConversation(QStringLiteral("c2c_bob"))});
    drainEvents();
    EXPECT_EQ(moved.count(), 0);
    EXPECT_EQ(layout.count(), 0);
    EXPECT_EQ(inserted.count(), 0);
    EXPECT_EQ(reset.count(), 0);
    ASSERT_GE(changed.count(), 1);
    // The first two arguments of dataChanged are its first and last index, so one signal covers
    // rows 0 to 1.
    EXPECT_EQ(changed[0][0].toModelIndex().row(), 0);
    EXPECT_EQ(changed[0][1].toModelIndex().row(), 1);
    EXPECT_EQ(page_->model()->rowOf(QStringLiteral("c2c_bob")), 0);
    EXPECT_EQ(page_->model()->rowOf(QStringLiteral("c2c_carol")), 1);
    EXPECT_EQ(page_->model()->conversationAt(0)->unreadCount, 2);
    // On screen: the two rows are painted again, bob's on top as the open chat, carol's below it not.
    const int rowHeight = ConversationRowMetrics::forScale(page_->fontScale()).rowHeight;
    // The painted region has to be taken before the grab below, because grabbing renders the
    // viewport and sends paint events of its own.
    EXPECT_TRUE(painted.take().contains(QRect(0, 0, view()->viewport()->width(), 2 * rowHeight)));
    const QImage shown = view()->viewport()->grab().toImage();
    const QColor selected = conversationRowLook(*page_->model()->conversationAt(0), true, false).background;
    // The samples lie 2 pixels from the left edge at half the height of each row, at 33 and 100
    // for rows of 67 pixels, where the background shows.
    EXPECT_EQ(shown.pixelColor(2, rowHeight / 2), selected);
    EXPECT_NE(shown.pixelColor(2, rowHeight + rowHeight / 2), selected);
}

// Scrolled down the list, the rows under the pointer stay where they are
// while rows outside them move to the top, come or go: the click opens the
// chat under the pointer. At the top of the list the newest row comes in at
// the top, where the person sees it.
TEST_F(ConversationPageTest, RowsChangingOutsideTheViewLeaveTheRowUnderThePointerInPlace) {
    addPeers(40);
    ASSERT_NO_FATAL_FAILURE(startPage());
    ASSERT_EQ(page_->model()->conversationCount(), 40);
    const int rowHeight = view()->visualRect(page_->model()->index(0)).height();
    const auto wheel = [&](int delta) {
        const QPointF at = view()->viewport()->rect().center();
        QWheelEvent event(at, view()->viewport()->mapToGlobal(at), QPoint(), QPoint(0, delta), Qt::NoButton,
                          Qt::NoModifier, Qt::NoScrollPhase, false);
        QApplication::sendEvent(view()->viewport(), &event);
        drainEvents();
    };
    // At least three whole rows must be hidden above the view, so that the case removing row 0
    // changes something outside it.
    for (int notch = 0; notch < 40 && bar()->value() < 3 * rowHeight; ++notch) wheel(-120);
    ASSERT_GE(bar()->value(), 3 * rowHeight);

    const QPoint pointer = view()->viewport()->rect().center();
    const auto underPointer = [&] {
        // A point below the last row gives an invalid index; the id is then empty and the
        // comparison fails without a crash.
        const Conversation* c = page_->model()->conversationAt(view()->indexAt(pointer).row());
        return c ? c->conversationID : QString();
    };
    const auto idAt = [&](int row) { return page_->model()->conversationAt(row)->conversationID; };
    // A draft one second newer than the rest brings its conversation to the top. The update is
    // also handed to the list directly, and the wait ends when the row is at 0.
    const auto draftNow = [&](const QString& conversationID) {
        clock_->advance(milliseconds(1000));
        ASSERT_TRUE(run(ConversationManager::setConversationDraft(conversationID, QStringLiteral("new"))).ok);
        list()->addConversations({sdkConversation(conversationID)});
        ASSERT_TRUE(waitUntil([&] { return page_->model()->rowOf(conversationID) == 0; }));
    };
    struct Case {
        const char* name;
        std::function<void()> change;
        bool atTop;
    };
    // The cases share one list, which goes from 40 rows to 41 and back to 40. Their ids are looked
    // up when a change runs, so idAt(0) means the top row at that moment.
    const QList<Case> cases{
        {"a row from below the view goes to the top", [&] { draftNow(idAt(39)); }, false},
        {"a new conversation comes in at the top",
         [&] {
             ASSERT_TRUE(devserver::UserStore(*core_).upsert({QStringLiteral("newcomer"), QStringLiteral("newcomer"),
                                                              QString(), {}, 0, {}}));
             draftNow(QStringLiteral("c2c_newcomer"));
         },
         false},
        {"a row above the view goes away",
         [&] {
             // The id is copied before the removal, because afterwards row 0 is another
             // conversation.
             const QString first = idAt(0);
             list()->removeFromList(first);
             ASSERT_TRUE(waitUntil([&] { return page_->model()->rowOf(first) < 0; }));
         },
         false},
        {"at the top, a row from below goes to the top", [&] { draftNow(idAt(30)); }, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        if (c.atTop) {
            for (int notch = 0; notch < 40 && bar()->value() > 0; ++notch) wheel(120);
            ASSERT_EQ(bar()->value(), 0);
        }
        // The bar may move and is not checked in these cases: a row inserted above the view takes
        // one more row height of scrolling to keep the pointed row still. The old value is there
        // for the failure message.
        const int scrolled = bar()->value();
        const QString pointed = underPointer();
        // Used at the top of the list, where the pointer ends up on the neighbour: if it was on
        // row 4, what was row 3 is there afterwards.
        const QString abovePointed = idAt(view()->indexAt(pointer).row() - 1);
        ASSERT_NO_FATAL_FAILURE(c.change());
        drainEvents();
        if (c.atTop) {
            // The rows below the new top row moved down by one.
            EXPECT_EQ(bar()->value(), 0);
            EXPECT_EQ(underPointer(), abovePointed);
            continue;
        }
        EXPECT_EQ(underPointer(), pointed) << "was at " << scrolled << ", now at " << bar()->value();
        QTest::mouseClick(view()->viewport(), Qt::LeftButton, {}, pointer);
        drainEvents();
        EXPECT_EQ(router_->currentLocation(), QStringLiteral("/chat?conversationID=") + pointed);
        // Back to the list, which has to be visible again before the next case scrolls and clicks.
        router_->pop();
        drainEvents();
        ASSERT_TRUE(view()->isVisible());
    }
}

TEST_F(ConversationPageTest, PlusMenuHoldsItsThreeEntriesAndMarksAllRead) {
    auto bob = signIn(QStringLiteral("bob"));
    sendText(*bob, QStringLiteral("alice"), QStringLiteral("hello"));
    ASSERT_NO_FATAL_FAILURE(startPage());
    QMenu* menu = page_->showAddMenu();
    QStringList labels;
    for (QAction* a : menu->actions()) labels << a->text();
    EXPECT_EQ(labels,
              (QStringList{QStringLiteral("添加好友"), QStringLiteral("发起群聊"), QStringLiteral("全部已读")}));
    // The menu hangs from the button's left edge, kAddMenuOffset below its top.
    EXPECT_EQ(menu->pos(), page_->addButton()->mapToGlobal(QPoint(0, DesktopConversationPage::kAddMenuOffset)));
    menu->actions().at(2)->trigger();
    ASSERT_TRUE(waitUntil([&] { return list()->state().totalUnreadCount == 0; }));

    // No member selection page yet: the group entry opens nothing.
    menu = page_->showAddMenu();
    menu->actions().at(1)->trigger();
    drainEvents();
    EXPECT_FALSE(window_->findChild<QWidget*>(QStringLiteral("groupCreationDialog")));
    // A large window gets 520 × 760. In one of 500 × 800 the dialog shrinks to stay inside, 40
    // narrower and 80 lower than the window.
    EXPECT_EQ(DesktopConversationPage::groupDialogSize({1000, 900}), QSize(520, 760));
    EXPECT_EQ(DesktopConversationPage::groupDialogSize({500, 800}), QSize(460, 720));
}

}  // namespace
}  // namespace velora::test

namespace velora::test {
namespace {

// The notices row against a REST server that publishes one unread notice.
class ConversationNoticesTest : public ConversationPageTest {
protected:
    void SetUp() override {
        ConversationPageTest::SetUp();
        if (HasFatalFailure()) return;
        // A copy of the saved configuration with just the server's address changed, so the other
        // settings stay as they were.
        AppConfig config = savedConfig_;
        config.apiBaseUrl = api_.base();
        AppConfig::replace(config);
        UserStorage::instance().setLoggedIn(true);
        // The server reports version 3 and one notice with id 7, whose creation time is in
        // milliseconds.
        api_.answer(QStringLiteral("/api/customer/notice/version"),
                    {200, R"({"code":0,"success":true,"data":{"version":3}})", {}});
        api_.answer(QStringLiteral("/api/customer/notice/entry"),
                    {200,
                     R"({"code":0,"success":true,"data":[{"id":7,"title":"停机维护","type":3,)"
                     R"("createdAt":1700000000000,"content":"<p>x</p>"}]})",
                     {}});
    }
    void TearDown() override {
        // Cached notices, their version and the read ids outlast a test. If id 7 stayed among the
        // read ones, the next test would find no unread notice.
        UserStorage& storage = UserStorage::instance();
        storage.saveCachedNotifications({});
        storage.saveCachedNotificationVersion(0);
        storage.saveReadNotificationIds({});
        storage.setLoggedIn(false);
        AppConfig::replace(savedConfig_);
        ConversationPageTest::TearDown();
    }

    // A copy of the row as it is now, empty while it is not listed. The tests wait for a value
    // before they look inside.
    std::optional<Conversation> noticesRow() { return list()->findById(QStringLiteral("system_notifications")); }

    // Filled when the fixture is constructed, which is before SetUp() replaces the configuration.
    AppConfig savedConfig_ = AppConfig::instance();
    TestServer api_;
};

TEST_F(ConversationNoticesTest, UnreadNoticesBringTheDeletedRowBackAndOpeningItReadsThem) {
    // The base SetUp marked the row as deleted, so its return has to come from the unread notice.
    ASSERT_TRUE(UserStorage::instance().isSystemNotificationDeleted());
    ASSERT_NO_FATAL_FAILURE(startPage());
    ASSERT_TRUE(waitUntil([&] { return noticesRow().has_value(); }));
    EXPECT_FALSE(UserStorage::instance().isSystemNotificationDeleted());
    EXPECT_EQ(noticesRow()->unreadCount, 1);
    EXPECT_EQ(noticesRow()->showName, QStringLiteral("系统通知"));
    // The row takes the creation time of the notice as its time, read as milliseconds.
    EXPECT_EQ(noticesRow()->lastMessageTime, QDateTime::fromMSecsSinceEpoch(1700000000000));

    // The view has to lay out the new row before its rectangle is read for the click.
    drainEvents();
    const QRect rowRect = view()->visualRect(page_->model()->index(page_->model()->rowOf("system_notifications")));
    QTest::mouseClick(view()->viewport(), Qt::LeftButton, {}, rowRect.center());
    drainEvents();
    EXPECT_EQ(router_->currentLocation(), QStringLiteral("/system_notifications"));
    EXPECT_EQ(noticesRow()->unreadCount, 0);
    // The server sends the id as the number 7, and it is stored as text.
    EXPECT_EQ(UserStorage::instance().getReadNotificationIds(), QStringList{"7"});
}

TEST_F(ConversationNoticesTest, DeletingTheRowReadsEverythingAndKeepsItAway) {
    // Undoes the flag of the base SetUp, so this test starts with the row not deleted.
    UserStorage::instance().setSystemNotificationDeleted(false);
    ASSERT_NO_FATAL_FAILURE(startPage());
    // Waits for the count as well as the row, since the deletion has to meet an unread notice for
    // the check of read ids to mean something.
    ASSERT_TRUE(waitUntil([&] { return noticesRow().has_value() && noticesRow()->unreadCount == 1; }));
    drainEvents();

    QMenu* menu = page_->showRowMenu(page_->model()->rowOf("system_notifications"), QPoint(10, 10));
    ASSERT_TRUE(menu);
    menu->actions().last()->trigger();
    ConfirmDialog* dialog = nullptr;
    ASSERT_TRUE(waitUntil([&] { return (dialog = DialogUtil::openDialog(page_)) != nullptr; }));
    dialog->confirmButton()->click();
    ASSERT_TRUE(waitUntil([&] { return !noticesRow().has_value(); }));
    // The row is marked as deleted and notice 7 as read. Both matter: a notice still unread would
    // bring the row back, as in the test above.
    EXPECT_TRUE(UserStorage::instance().isSystemNotificationDeleted());
    EXPECT_EQ(UserStorage::instance().getReadNotificationIds(), QStringList{"7"});
}

}  // namespace
}  // namespace velora::test
