// The contact sidebar of a one-to-one chat over the chat core in process:
// what it shows by friendship, the remark, pin, clearing the history,
// deleting the friend and leaving for a common group's chat.
#include "contacts_fixture.h"
#include "dialog_host.h"
#include "op_faults.h"

#include "im/im_managers/conversation_manager.h"
#include "features/auth/presentation/providers/auth_provider.h"
#include "features/chat/presentation/providers/chat_provider.h"
#include "features/conversation/presentation/providers/current_chat_conversation.h"
#include "features/chat/presentation/widgets/contact_sidebar/chat_contact_sidebar.h"
#include "domain/contacts/friend_remark_util.h"
#include "features/contacts/presentation/providers/user_detail_provider.h"
#include "features/contacts/presentation/widgets/delete_friend_dialog.h"
#include "platform/router/global_key_service.h"
#include "platform/router/route.h"
#include "platform/router/router.h"
#include "shared/utils/dialog_util.h"
#include "shared/utils/toast_utils.h"
#include "shared/widgets/controls.h"
#include "test_util.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <QVBoxLayout>

namespace velora::test {
namespace {

// Puts the sidebar in a real window next to a real router, with alice signed in. Tests call open()
// for a user, act on child widgets found by object name, and then check the toast, the router's
// path or the provider state.
class ChatContactSidebarTest : public ContactsFixture {
protected:
    void SetUp() override {
        ContactsFixture::SetUp();
        // A fatal failure in the base SetUp only returns from that function, so it has to be
        // checked here before anything uses what the base should have built.
        if (HasFatalFailure()) return;
        signInAlice();
        container_->read(authProvider)
            ->setState(AuthState{true, LoginResponse{QStringLiteral("t"), QStringLiteral("alice"), QStringLiteral("s")}});
        host_ = std::make_unique<DialogHost>(container_.get());
        // A root router with the places the sidebar leaves for.
        RouterConfig config;
        config.initialLocation = QStringLiteral("/chat");
        // Every route shows a plain label with its location, so the tests can follow navigation
        // without building the real pages.
        const auto label = [](const RouteState& s) -> QWidget* { return new QLabel(s.location); };
        config.routes.push_back(Route::page(QStringLiteral("/chat"), QStringLiteral("chat"), PageKind::Plain, label));
        config.routes.push_back(
            Route::page(QStringLiteral("/conversation"), QStringLiteral("conversation"), PageKind::Plain, label));
        config.routes.push_back(Route::page(QStringLiteral("/common_groups/:userId/:userName"),
                                            QStringLiteral("common_groups"), PageKind::Plain, label));
        // The sidebar is constructed without a router. Sharing the global navigator key lets code
        // that navigates through that key reach this one.
        config.navigatorKey = &GlobalKeyService::navigatorKey();
        router_ = std::make_unique<Router>(config);
        // Giving a widget a new parent hides it, so show() has to follow.
        router_->view()->setParent(&host_->window);
        router_->view()->setGeometry(0, 0, 400, 700);
        router_->view()->show();
    }
    void TearDown() override {
        // The sidebar and the router's view are children of the host window but also have owners
        // here. They must go before the host, or the window would delete them first and the owners
        // would delete them again. The container they use goes last, with the base class.
        sidebar_.reset();
        router_.reset();
        host_.reset();
        ContactsFixture::TearDown();
    }

    // Replaces any sidebar still open and returns once the user's details are loaded. The pointer
    // stays owned by sidebar_ and is valid until the next open(), or until closing the panel when
    // deleteOnClose_ is set.
    ChatContactSidebar* open(const QString& userID, ChatContactSidebar::Params params = {}) {
        sidebar_.reset();
        params.userID = userID;
        // The counting callback is only a default: a test that passes its own onClose leaves
        // closes_ untouched.
        if (!params.onClose)
            params.onClose = [this] {
                ++closes_;
                // The reset comes last because it deletes the sidebar that is in the middle of
                // calling this function.
                if (deleteOnClose_) sidebar_.reset();
            };
        sidebar_.reset(new ChatContactSidebar(container_.get(), std::move(params), &host_->window));
        sidebar_->setGeometry(400, 0, 320, 700);
        sidebar_->show();
        UserDetailNotifier* detail = container_->read(userDetailProvider, userID);
        // Waits for both conditions, since loading may end without a user. EXPECT is used because
        // ASSERT cannot return from a function that has a result.
        EXPECT_TRUE(waitUntil([&] {
            QCoreApplication::processEvents();
            return !detail->state().isLoading && detail->state().user;
        }));
        drain();
        settle();
        return sidebar_.get();
    }
    // processEvents() alone may leave widgets that were released with deleteLater() in place.
    // Sending the deferred deletes removes them, so that find() does not return a card that has
    // already been replaced.
    static void settle() {
        QCoreApplication::processEvents();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
    // Gives null when no child has both the name and the type, which is how the tests check that a
    // card is absent. A sidebar must be open.
    template <typename T = QWidget>
    T* find(const QString& name) const {
        return sidebar_->findChild<T*>(name);
    }
    QString text(const QString& name) const {
        QLabel* label = find<QLabel>(name);
        // The marker makes a missing label fail the comparison with readable text instead of
        // crashing the test.
        return label ? label->text() : QStringLiteral("<none>");
    }
    QString toast() { return ToastUtils::currentText(&host_->window); }
    // Bob writes to alice, who has the chat loaded.
    ChatNotifier* bobsChat() {
        // Each call sends two new messages, so a test that starts with an empty chat finds exactly
        // two.
        auto bob = signIn(QStringLiteral("bob"));
        for (const char* text : {"one", "two"}) {
            const auto created = run(bob->messages().createTextMessage(QString::fromLatin1(text)));
            EXPECT_TRUE(created.hasData());
            EXPECT_EQ(run(bob->messages().sendMessage(*created.data, QStringLiteral("alice"), {})).code, 0);
        }
        drain();
        ChatNotifier* chat = container_->read(chatProvider, QStringLiteral("c2c_bob"));
        // Reloads explicitly, so the returned notifier holds the messages whether or not it was
        // already loaded when they arrived.
        run(chat->reloadMessages());
        return chat;
    }

    std::unique_ptr<DialogHost> host_;
    std::unique_ptr<Router> router_;
    std::unique_ptr<ChatContactSidebar> sidebar_;
    // open() does not reset this count, so a test that opens several sidebars has to set it back
    // to 0 itself.
    int closes_ = 0;
    bool deleteOnClose_ = false;  // closing the panel deletes the sidebar at once
};

// Walks through the card layouts: oneself, oneself marked as a friend, a stranger, and a friend.
TEST_F(ChatContactSidebarTest, CardsFollowTheFriendship) {
    // The own chat: the profile card alone.
    open(QStringLiteral("alice"));
    EXPECT_TRUE(find(QStringLiteral("sidebarProfileCard")));
    for (const char* name : {"sidebarAddCard", "sidebarActionCard", "sidebarSwitchCard", "sidebarDeleteCard"})
        EXPECT_FALSE(find(QString::fromLatin1(name))) << name;
    // Listed as one's own friend: the action card without the remark row.
    UserDetailNotifier* self = container_->read(userDetailProvider, QStringLiteral("alice"));
    // The flag is set straight in the provider's state, without any friend request. It shows that
    // being listed as a friend is not enough for the remark, switch and delete parts when the user
    // is oneself.
    self->setState(self->state().copyWith({.isFriend = true}));
    settle();
    EXPECT_TRUE(find(QStringLiteral("sidebarActionCard")));
    EXPECT_TRUE(find(QStringLiteral("sidebarClearHistory")));
    for (const char* name : {"sidebarRemarkRow", "sidebarSwitchCard", "sidebarDeleteCard", "sidebarAddCard"})
        EXPECT_FALSE(find(QString::fromLatin1(name))) << name;

    // A stranger: the profile and "添加到通讯录".
    open(QStringLiteral("dave"));
    ASSERT_TRUE(find<QPushButton>(QStringLiteral("sidebarAdd")));
    EXPECT_EQ(find<QPushButton>(QStringLiteral("sidebarAdd"))->text(), QStringLiteral("＋ 添加到通讯录"));
    for (const char* name : {"sidebarActionCard", "sidebarSwitchCard", "sidebarDeleteCard"})
        EXPECT_FALSE(find(QString::fromLatin1(name))) << name;

    // A friend without a remark: the display name, and "备注名称" in the row.
    open(QStringLiteral("bob"));
    // open() has waited for the user to be loaded, which is what allows the dereference. The copy
    // keeps the values steady for the comparisons below.
    const Contact bob = *container_->read(userDetailProvider, QStringLiteral("bob"))->state().user;
    ASSERT_TRUE(bob.remark.isEmpty());
    EXPECT_EQ(text(QStringLiteral("sidebarName")), bob.displayName());
    // With plain text, a name such as <b>Bob</b> is shown as typed. QLabel's default format would
    // guess and could render it as markup.
    EXPECT_EQ(find<QLabel>(QStringLiteral("sidebarName"))->textFormat(), Qt::PlainText);
    EXPECT_TRUE(find<QLabel>(QStringLiteral("sidebarName"))->textInteractionFlags() & Qt::TextSelectableByMouse);
    EXPECT_TRUE(text(QStringLiteral("sidebarNickname")).startsWith(QStringLiteral("昵称：")));
    EXPECT_TRUE(text(QStringLiteral("sidebarNumber")).startsWith(QStringLiteral("Velora号：")));
    // With no remark set, the row shows its own title as a prompt in place of a value.
    EXPECT_EQ(text(QStringLiteral("sidebarRemarkRowTrailing")), QStringLiteral("备注名称"));
    for (const char* name : {"sidebarSwitchCard", "sidebarDeleteCard", "sidebarPin", "sidebarMute"})
        EXPECT_TRUE(find(QString::fromLatin1(name))) << name;
    EXPECT_FALSE(find(QStringLiteral("sidebarAddCard")));
}

TEST_F(ChatContactSidebarTest, RemarkSavesChangesOnlyAndKeepsToItsLimit) {
    // Collects the friend.setInfo calls, so its size is the number of times a remark was sent. It
    // is shared because the recorder set up on the core needs it as well.
    auto stores = std::make_shared<QStringList>();
    recordOp(*core_, QStringLiteral("friend.setInfo"), stores);
    open(QStringLiteral("bob"));
    // Opens the remark field through its row and replaces the whole content with the typed text,
    // without saving. The returned field should not be used once editing has ended, so each step
    // fetches a new one.
    const auto edit = [&](const QString& typed) -> QLineEdit* {
        QTest::mouseClick(find<QPushButton>(QStringLiteral("sidebarRemarkRow")), Qt::LeftButton);
        settle();
        QLineEdit* field = sidebar_->remarkEdit();
        EXPECT_TRUE(field);
        if (!field) return nullptr;
        EXPECT_EQ(field->placeholderText(), QStringLiteral("请输入备注名"));
        field->selectAll();
        QTest::keyClicks(field, typed);
        return field;
    };

    QLineEdit* field = edit(QStringLiteral("Bobby"));
    ASSERT_TRUE(field);
    QTest::keyClick(field, Qt::Key_Return);
    ASSERT_TRUE(waitUntil([&] { return toast() == QStringLiteral("备注修改成功"); }));
    drain();
    settle();
    EXPECT_EQ(stores->size(), 1);
    EXPECT_FALSE(sidebar_->isEditingRemark());
    EXPECT_EQ(text(QStringLiteral("sidebarRemarkRowTrailing")), QStringLiteral("Bobby"));
    EXPECT_EQ(text(QStringLiteral("sidebarName")), QStringLiteral("Bobby"));

    // The same remark with spaces around it: nothing sent, no toast. Leaving
    // the field saves as Enter does.
    const QWidget* lastToast = ToastUtils::currentToast(&host_->window);
    field = edit(QStringLiteral("  Bobby "));
    ASSERT_TRUE(field);
    field->clearFocus();
    ASSERT_TRUE(waitUntil([&] { return !sidebar_->isEditingRemark(); }));
    // Nothing is expected to happen, so there is no condition to wait for. The pause gives a late
    // request or toast time to show up before the checks.
    QTest::qWait(50);
    EXPECT_EQ(stores->size(), 1);
    // Compares the toast widget and not its text, because a second toast could carry the same
    // words as the first.
    EXPECT_EQ(ToastUtils::currentToast(&host_->window), lastToast);

    // A 101st character is refused.
    field = edit(QString(FriendRemarkUtil::kMaxFullRemarkCodePoints + 1, QLatin1Char('r')));
    ASSERT_TRUE(field);
    // The letter r takes one UTF-16 unit, so size() equals the number of characters here. That
    // would not hold for emoji.
    EXPECT_EQ(field->text().size(), FriendRemarkUtil::kMaxFullRemarkCodePoints);

    // A refused change: "修改失败" and the old remark in view.
    failOp(*core_, QStringLiteral("friend.setInfo"), 30001, QStringLiteral("refused"));
    // The field still holds the run of r's typed above, which differs from the saved remark, so
    // Enter does send a change. As it is refused, the row must go back to "Bobby".
    QTest::keyClick(field, Qt::Key_Return);
    ASSERT_TRUE(waitUntil([&] { return toast() == QStringLiteral("修改失败"); }));
    settle();
    EXPECT_FALSE(sidebar_->isEditingRemark());
    EXPECT_EQ(text(QStringLiteral("sidebarRemarkRowTrailing")), QStringLiteral("Bobby"));
}

// The remark field counts characters, as the user detail page does: a
// stored remark of 60 emoji (120 UTF-16 units) opens whole and a key typed
// after it keeps it whole; a paste keeps the whole characters that fit and
// never half of one.
TEST_F(ChatContactSidebarTest, TheRemarkCountsCharactersAndNeverKeepsHalfOfOne) {
    const QString emoji = QStringLiteral("😀");
    const QString sixty = emoji.repeated(60);
    // Stored before the recorder is attached and before the sidebar opens, so the list starts
    // empty and the field opens with this remark.
    ASSERT_TRUE(run(container_->read(userDetailProvider, QStringLiteral("bob"))->updateRemark(QStringLiteral("bob"), sixty)));
    auto stores = std::make_shared<QStringList>();
    recordOp(*core_, QStringLiteral("friend.setInfo"), stores);
    open(QStringLiteral("bob"));
    // Reads the remark from the user detail state and not from the text field, so it shows what a
    // save left behind.
    const auto stored = [&] { return container_->read(userDetailProvider, QStringLiteral("bob"))->state().user->fullRemark(); };
    const auto openField = [&]() -> QLineEdit* {
        QTest::mouseClick(find<QPushButton>(QStringLiteral("sidebarRemarkRow")), Qt::LeftButton);
        settle();
        return sidebar_->remarkEdit();
    };

    // Opened and closed unchanged: whole, and nothing stored.
    QLineEdit* field = openField();
    ASSERT_TRUE(field);
    EXPECT_EQ(field->text(), sixty);
    QTest::keyClick(field, Qt::Key_Return);
    ASSERT_TRUE(waitUntil([&] { return !sidebar_->isEditingRemark(); }));
    drain();
    EXPECT_TRUE(stores->isEmpty());
    EXPECT_EQ(stored(), sixty);

    // The cases build on each other: every one opens with the remark saved by the case before. An
    // empty pasted text means that only the key is typed.
    struct Case {
        const char* name;
        QString pasted;  // over the whole field, after the key typed
        QString saved;
    };
    const QString ninetyNine(99, QLatin1Char('r'));
    // The limit is 100 characters. "a" and sixty emoji make 61 characters, though 121 UTF-16
    // units, and stay whole. 120 emoji are cut to 100, which is 200 units. 99 letters and two
    // emoji make 101, so the second emoji is dropped entirely.
    const Case cases[] = {
        {"a key after the long remark", QString(), sixty + QStringLiteral("!")},
        {"a letter and sixty emoji pasted", QStringLiteral("a") + sixty, QStringLiteral("a") + sixty},
        {"120 emoji pasted", emoji.repeated(120), emoji.repeated(100)},
        {"99 letters and two emoji pasted", ninetyNine + emoji + emoji, ninetyNine + emoji},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        field = openField();
        ASSERT_TRUE(field);
        // Moves the cursor to the end without selecting, so the key is appended and does not
        // replace selected text.
        field->end(false);
        QTest::keyClicks(field, QStringLiteral("!"));
        if (!c.pasted.isEmpty()) {
            QGuiApplication::clipboard()->setText(c.pasted);
            // Selecting everything first makes the paste replace the old remark, so the limit
            // applies to the pasted text alone.
            QTest::keyClick(field, Qt::Key_A, Qt::ControlModifier);
            QTest::keyClick(field, Qt::Key_V, Qt::ControlModifier);
        }
        EXPECT_EQ(field->text(), c.saved);
        // Each case saves a remark different from the previous one, so a new request must follow.
        // Waiting for the count to grow as well as for the field to close keeps the check below
        // from running too early.
        const qsizetype before = stores->size();
        QTest::keyClick(field, Qt::Key_Return);
        ASSERT_TRUE(waitUntil([&] { return !sidebar_->isEditingRemark() && stores->size() > before; }));
        drain();
        EXPECT_EQ(stored(), c.saved);
    }
}

// Covers the three outcomes of the clear button: cancelled in the dialog, confirmed, and confirmed
// but refused by the service.
TEST_F(ChatContactSidebarTest, ClearingTheHistoryKeepsItGoneOnTheNextLoad) {
    ChatNotifier* chat = bobsChat();
    ASSERT_EQ(chat->state().messages.size(), 2);
    open(QStringLiteral("bob"));

    // "取消" leaves everything.
    find<QPushButton>(QStringLiteral("sidebarClearHistory"))->click();
    ASSERT_TRUE(waitUntil([&] { return DialogUtil::openDialog(&host_->window) != nullptr; }));
    DialogUtil::openDialog(&host_->window)->cancelButton()->click();
    // Lets pending work finish before counting, so a clear wrongly started by the cancel button
    // would show up here.
    drain();
    EXPECT_EQ(chat->state().messages.size(), 2);

    find<QPushButton>(QStringLiteral("sidebarClearHistory"))->click();
    ASSERT_TRUE(waitUntil([&] { return DialogUtil::openDialog(&host_->window) != nullptr; }));
    ConfirmDialog* dialog = DialogUtil::openDialog(&host_->window);
    EXPECT_EQ(dialog->confirmButton()->text(), QStringLiteral("清空"));
    dialog->confirmButton()->click();
    ASSERT_TRUE(waitUntil([&] { return toast() == QStringLiteral("聊天记录已清除"); }));
    EXPECT_TRUE(chat->state().messages.isEmpty());
    // An empty list could mean that only the local copy was dropped. Loading again shows that the
    // messages do not come back.
    run(chat->reloadMessages());
    EXPECT_TRUE(chat->state().messages.isEmpty());

    // A refusal of the service keeps the list and says so.
    chat = bobsChat();
    // Two and not four: the new messages are there, and the ones cleared above have not returned.
    ASSERT_EQ(chat->state().messages.size(), 2);
    failOp(*core_, QStringLiteral("message.clearC2CHistory"), 6017, QStringLiteral("refused"));
    find<QPushButton>(QStringLiteral("sidebarClearHistory"))->click();
    ASSERT_TRUE(waitUntil([&] { return DialogUtil::openDialog(&host_->window) != nullptr; }));
    DialogUtil::openDialog(&host_->window)->confirmButton()->click();
    ASSERT_TRUE(waitUntil([&] { return toast() == QStringLiteral("清除失败"); }));
    EXPECT_EQ(chat->state().messages.size(), 2);
}

TEST_F(ChatContactSidebarTest, PinSwitchPinsTheConversation) {
    // The messages give alice a c2c_bob conversation, so there is something to pin.
    bobsChat();
    open(QStringLiteral("bob"));
    ToggleSwitch* pin = find<ToggleSwitch>(QStringLiteral("sidebarPin"));
    ASSERT_TRUE(pin);
    EXPECT_FALSE(pin->isChecked());
    pin->click();
    ASSERT_TRUE(waitUntil([&] {
        const auto c = run(ConversationManager::getConversation(QStringLiteral("c2c_bob")));
        // The lookup can come back empty, so the result is tested before its pin flag is read.
        return c && c->isPinned;
    }));
    // The stored conversation and the sidebar are waited for separately, as the sidebar may learn
    // of the change a little later.
    ASSERT_TRUE(waitUntil([&] { return sidebar_->isPinned(); }));
    // The switch is looked up again because the sidebar may have rebuilt its cards after the
    // change, which would leave the earlier pointer dangling.
    EXPECT_TRUE(find<ToggleSwitch>(QStringLiteral("sidebarPin"))->isChecked());
    find<ToggleSwitch>(QStringLiteral("sidebarPin"))->click();
    ASSERT_TRUE(waitUntil([&] { return !sidebar_->isPinned(); }));
    EXPECT_FALSE(run(ConversationManager::getConversation(QStringLiteral("c2c_bob")))->isPinned);
}

TEST_F(ChatContactSidebarTest, DeletingTheFriendClosesThePanelAndLeavesOnlyWithTheChat) {
    bobsChat();
    // Bob's chat is the current one for both cases. Removing carol must not leave it, while
    // removing bob must end with no current conversation.
    container_->read(currentChatConversationProvider)->setConversationId(QStringLiteral("c2c_bob"));
    struct Case {
        const char* user;
        bool keepChat;
        QString location;
    };
    // Carol's chat is kept; bob's goes with him, and with the sidebar, which
    // the closing panel deletes.
    for (const Case& c : {Case{"carol", true, QStringLiteral("/chat")}, Case{"bob", false, QStringLiteral("/conversation")}}) {
        SCOPED_TRACE(c.user);
        // Count and path are set back for each case, so closes_ == 1 and the final location come
        // from this deletion alone.
        closes_ = 0;
        deleteOnClose_ = !c.keepChat;
        router_->go(QStringLiteral("/chat"));
        settle();
        open(QString::fromLatin1(c.user));
        find<QPushButton>(QStringLiteral("sidebarDelete"))->click();
        ASSERT_TRUE(waitUntil([&] { return DeleteFriendDialog::openDialog(&host_->window) != nullptr; }));
        DeleteFriendDialog* dialog = DeleteFriendDialog::openDialog(&host_->window);
        // Keeping the history has to be chosen. Without this click the chat is removed together
        // with the friend.
        if (c.keepChat) dialog->keepHistoryRow()->click();
        dialog->deleteButton()->click();
        ASSERT_TRUE(waitUntil([&] { return closes_ == 1; }));
        drain();
        settle();
        EXPECT_EQ(router_->currentPath(), c.location);
        // Asks the container and not the sidebar, which no longer exists at this point in bob's
        // case.
        EXPECT_FALSE(container_->read(userDetailProvider, QString::fromLatin1(c.user))->state().isFriend);
    }
    EXPECT_EQ(container_->read(currentChatConversationProvider)->currentId(), QString());
}

TEST_F(ChatContactSidebarTest, WithoutAPickerCommonGroupsClosesThePanelAndOpensTheCommonGroupsPage) {
    open(QStringLiteral("bob"));
    find<QPushButton>(QStringLiteral("sidebarCommonGroups"))->click();
    ASSERT_TRUE(waitUntil([&] {
        settle();
        // Only the path up to the user ID is compared. The last segment is the name shown for bob,
        // which this test does not fix.
        return router_->currentPath().startsWith(QStringLiteral("/common_groups/bob/"));
    })) << router_->currentLocation().toStdString();
    EXPECT_EQ(closes_, 1);
}

TEST_F(ChatContactSidebarTest, CommonGroupPickedClosesThePanelAndOpensItsChat) {
    ChatContactSidebar::Params params;
    QStringList asked;
    // The callback captures this string by reference, so assigning it later changes what the
    // second click gets, even though the sidebar received a copy of the parameters.
    QString answer;
    params.openCommonGroups = [&](QString userID, QString name) -> QCoro::Task<QString> {
        asked << userID << name;
        co_return answer;
    };
    open(QStringLiteral("bob"), params);
    // Nothing picked: the panel stays.
    find<QPushButton>(QStringLiteral("sidebarCommonGroups"))->click();
    drain();
    settle();
    // value(0) gives an empty string when the callback was never called, so the test fails here
    // and does not crash.
    EXPECT_EQ(asked.value(0), QStringLiteral("bob"));
    EXPECT_EQ(closes_, 0);

    // The ampersand checks the escaping: unescaped, "group_g1&x" would end the conversation ID at
    // "group_g1". In the location it has to appear as %26.
    answer = QStringLiteral("group_g1&x");
    find<QPushButton>(QStringLiteral("sidebarCommonGroups"))->click();
    ASSERT_TRUE(waitUntil([&] {
        settle();
        return router_->currentLocation() == QStringLiteral("/chat?conversationID=group_g1%26x");
    })) << router_->currentLocation().toStdString();
    EXPECT_EQ(closes_, 1);
}

}  // namespace
}  // namespace velora::test
