// The desktop shell: window size, columns, badges, tabs and the keys.
#include "shell_fixture.h"

#include <QKeyEvent>
#include <QTextEdit>

#include "features/profile/presentation/providers/user_info_provider.h"
#include "shared/services/desktop_window_manager.h"
#include "shared/utils/dialog_util.h"
#include "shared/widgets/avatar/user_avatar.h"
#include "shared/widgets/badge/badge_count.h"
#include "shared/widgets/badge/unread_badge.h"
#include "app/shell/desktop_empty_placeholder.h"
#include "shared/widgets/desktop_more_menu.h"
#include "app/shell/desktop_tab_column.h"
#include "app/shell/desktop_profile_dialog.h"
#include "platform/windows/multi_window.h"

#include <QMenu>
#include <QToolButton>
#include <QWidgetAction>

namespace velora {
namespace {

using test::ShellFixture;

class DesktopShellTest : public ShellFixture {
protected:
    // Looks the column up on each call instead of keeping it, because the shell is destroyed when
    // the location leaves it. Call this only while shell() is not null.
    DesktopTabColumn* tabs() const { return shell()->tabColumn(); }
    // A tab with nothing unread has no BadgeCount at all, so a null badge is read as zero.
    int shownCount(DesktopTabButton* tab) const {
        BadgeCount* badge = tab->badge()->badge();
        return badge ? badge->count() : 0;
    }
    QString contentName() const { return shell()->currentContent()->objectName(); }
    // Waits for the row that holds the list column as well as for the window. The layout passes a
    // new width down later, and a column measured too early would still have its old size.
    void resizeWindow(int width) {
        window->resize(width, 600);
        test::waitUntil([&] { return window->width() == width && shell()->listColumn()->parentWidget()->width() == width; });
    }
};

TEST_F(DesktopShellTest, EnteringGivesTheWindowItsWorkingSizeAndAScreenChangeRestoresIt) {
    // This is the working size at scale 1, that is on a 1920 × 1080 screen, the base of the sums
    // further down.
    EXPECT_EQ(window->size(), QSize(968, 711));
    EXPECT_EQ(window->minimumSize(), QSize(700, 500));

    window->resize(1200, 900);  // the user's own size
    ASSERT_TRUE(test::waitUntil([&] { return window->width() == 1200; }));
    // Replacing the reader changes nothing by itself; refreshScreenSize() is what makes the new
    // size be read and passed on.
    PlatformUtil::setScreenReader([]() { return std::optional<QSize>(QSize(1280, 720)); });
    PlatformUtil::refreshScreenSize();
    // 968 × 1280 / 1920 = 645 → at least 700; 711 × 720 / 1080 = 474 → at least 500.
    ASSERT_TRUE(test::waitUntil([&] { return window->size() == QSize(700, 500); }));

    // Gone with the shell: the sign-in pages leave no listener behind.
    go(QStringLiteral("/login"));
    // The shell goes some time after the route changes, so the test waits for it; a screen change
    // sent earlier could still reach a live shell.
    ASSERT_TRUE(test::waitUntil([&] { return shell() == nullptr; }));
    // 800 differs from both 968 and 700, so a listener that outlived the shell would show up as a
    // changed width.
    window->resize(800, 600);
    PlatformUtil::setScreenReader([]() { return std::optional<QSize>(QSize(1920, 1080)); });
    PlatformUtil::refreshScreenSize();
    // There is no event to wait for when nothing should happen, so pending work is given the
    // chance to run before the width is read.
    settle();
    EXPECT_EQ(window->width(), 800);
}

TEST_F(DesktopShellTest, TabBadgesFollowTheUnreadCounts) {
    EXPECT_EQ(tabs()->conversationTab()->badge()->badge(), nullptr);
    conversationUnread()->set(7);
    friendRequestUnread()->set(120);
    EXPECT_EQ(shownCount(tabs()->conversationTab()), 7);
    // Only the text is cut off at 99; the count kept in the badge stays 120, as the last check
    // shows.
    EXPECT_EQ(tabs()->contactsTab()->badge()->badge()->text(), QStringLiteral("99+"));
    conversationUnread()->set(0);
    // Zero takes the badge away instead of showing "0", and leaves the other tab's badge as it
    // was.
    EXPECT_EQ(tabs()->conversationTab()->badge()->badge(), nullptr);
    EXPECT_EQ(shownCount(tabs()->contactsTab()), 120);
}

TEST_F(DesktopShellTest, ActiveTabListColumnAndContentFollowTheLocation) {
    struct Step {
        QString location;
        bool conversationActive;
        bool contactsActive;
        DesktopTabType list;
        QString content;
    };
    // The steps run in order in one shell, so each starts from what the last one left. "/profile"
    // comes after a page with the contacts list, so its conversation list is really chosen and not
    // just left standing. The two "/user_detail/u1" rows differ only in the from parameter, which
    // decides the tab and the list.
    const std::vector<Step> steps{
        {"/conversation", true, false, DesktopTabType::conversation, "placeholder"},
        {"/chat?conversationID=c2c_u1", true, false, DesktopTabType::conversation, "chatPage"},
        {"/contacts", false, true, DesktopTabType::contacts, "placeholder"},
        {"/groups", false, true, DesktopTabType::contacts, "groupsPage"},
        {"/user_detail/u1?from=conversation", true, false, DesktopTabType::conversation, "user_detailPage"},
        {"/user_detail/u1", false, true, DesktopTabType::contacts, "user_detailPage"},
        {"/profile", false, false, DesktopTabType::conversation, "profilePage"},
    };
    for (const Step& s : steps) {
        go(s.location);
        EXPECT_EQ(tabs()->conversationTab()->isActive(), s.conversationActive) << s.location.toStdString();
        EXPECT_EQ(tabs()->contactsTab()->isActive(), s.contactsActive) << s.location.toStdString();
        EXPECT_EQ(shell()->listKind(), s.list) << s.location.toStdString();
        EXPECT_EQ(shell()->listPage()->objectName(),
                  s.list == DesktopTabType::conversation ? QStringLiteral("conversationList") : QStringLiteral("contactsList"));
        // Both empty pages are the same class, so the type has to be checked too: it tells the
        // conversation text from the contacts text.
        if (s.content == QStringLiteral("placeholder")) {
            auto* placeholder = qobject_cast<DesktopEmptyPlaceholder*>(shell()->currentContent());
            ASSERT_NE(placeholder, nullptr) << s.location.toStdString();
            EXPECT_EQ(placeholder->type(), s.list);
        } else {
            EXPECT_EQ(contentName(), s.content) << s.location.toStdString();
        }
    }
    // The same list stays when only the page changes.
    go(QStringLiteral("/conversation"));
    QWidget* list = shell()->listPage();
    push(QStringLiteral("/chat?conversationID=c2c_u2"));
    // Compares pointers, not names: a list rebuilt for the new page would carry the same object
    // name but lose its state, such as the scroll position.
    EXPECT_EQ(shell()->listPage(), list);
}

TEST_F(DesktopShellTest, ListColumnIsClampedAndHidesAtTheMinimumWindowWidth) {
    // 700 is also the window's minimum width, so the list is hidden only at the very smallest size
    // and one pixel more brings it back.
    resizeWindow(700);
    EXPECT_FALSE(shell()->listColumn()->isVisible());
    resizeWindow(701);
    EXPECT_TRUE(shell()->listColumn()->isVisible());
    // The widths fit a quarter of the window held between 180 and 320: 701 / 4 = 175 is raised to
    // 180, 1000 / 4 = 250 stays, and 1600 / 4 = 400 is cut to 320.
    EXPECT_EQ(shell()->listColumn()->width(), 180);
    resizeWindow(1000);
    EXPECT_EQ(shell()->listColumn()->width(), 250);
    resizeWindow(1600);
    EXPECT_EQ(shell()->listColumn()->width(), 320);
    // Checked at the widest window, where a tab column that grew with the window would show it.
    EXPECT_EQ(shell()->tabColumn()->width(), 60);
}

TEST_F(DesktopShellTest, EscapeAsksTheInterceptorFirstAndItsUnregisterOnlyRemovesItself) {
    push(QStringLiteral("/chat?conversationID=c2c_u1"));
    int asked = 0;
    bool take = true;
    // The interceptor is held statically and this lambda refers to locals of the test, so it must
    // not stay registered after the test returns. Returning true takes the key; returning false
    // lets the rest of the Escape chain run.
    auto unregister = DesktopShell::registerEscapeInterceptor([&]() {
        ++asked;
        return take;
    });
    press(Qt::Key_Escape);
    EXPECT_EQ(asked, 1);
    EXPECT_EQ(router->currentPath(), QStringLiteral("/chat"));  // taken: nothing else ran

    // A later registration replaces it; the first one's unregister leaves it.
    int laterAsked = 0;
    auto unregisterLater = DesktopShell::registerEscapeInterceptor([&]() {
        ++laterAsked;
        return false;
    });
    // This is the call a page makes when it goes away late, after its successor has registered. It
    // must not remove the successor's interceptor.
    unregister();
    EXPECT_TRUE(DesktopShell::hasEscapeInterceptor());
    press(Qt::Key_Escape);
    // Still one: the replaced interceptor is not asked again, even though the later one declines
    // the key.
    EXPECT_EQ(asked, 1);
    EXPECT_EQ(laterAsked, 1);
    EXPECT_EQ(router->currentPath(), QStringLiteral("/conversation"));  // declined: the chain went on
    unregisterLater();
    EXPECT_FALSE(DesktopShell::hasEscapeInterceptor());
}

TEST_F(DesktopShellTest, ControlFFocusesTheSearchFieldAndEscapeThenClearsTheSearch) {
    push(QStringLiteral("/chat?conversationID=c2c_u1"));
    rec.openConversation = QStringLiteral("c2c_u1");
    press(Qt::Key_F, Qt::ControlModifier);
    // The field is given the focus after the key press returns, and the pointer may be null until
    // then, so both are part of the wait.
    ASSERT_TRUE(test::waitUntil([&] { return rec.searchField && rec.searchField->hasFocus(); }));

    press(Qt::Key_Escape);
    // Comparing the whole list also proves that nothing else was called, in particular not
    // "clearConversation".
    EXPECT_EQ(rec.calls, QStringList{QStringLiteral("clearSearch")});
    EXPECT_FALSE(rec.searchField->hasFocus());
    EXPECT_EQ(router->currentPath(), QStringLiteral("/chat"));  // handled: the chat stays
    EXPECT_EQ(rec.openConversation, QStringLiteral("c2c_u1"));

    // The next Escape closes the chat; on "/chat" the open conversation stays.
    press(Qt::Key_Escape);
    EXPECT_EQ(router->currentPath(), QStringLiteral("/conversation"));
    // The list has not grown since the first Escape, so leaving the chat page did not forget the
    // conversation.
    EXPECT_EQ(rec.calls, QStringList{QStringLiteral("clearSearch")});
}

TEST_F(DesktopShellTest, ControlFFromAViewThatClaimsItStillReachesTheSearchField) {
    // A text box that claims Ctrl+F, as the chat's input box does to keep
    // shortcuts off it: the window's key handler takes the key first.
    class ClaimingEdit : public QTextEdit {
    public:
        using QTextEdit::QTextEdit;
        int presses = 0;

    protected:
        bool event(QEvent* e) override {
            // Qt sends ShortcutOverride to the focused widget before it tries shortcuts. Accepting
            // it turns the key into a plain key press for that widget, so a QShortcut on Ctrl+F
            // would not fire here.
            if (e->type() == QEvent::ShortcutOverride && static_cast<QKeyEvent*>(e)->key() == Qt::Key_F) {
                e->accept();
                return true;
            }
            return QTextEdit::event(e);
        }
        void keyPressEvent(QKeyEvent* e) override {
            // Counts the presses that get through to the edit. The test expects none, since the
            // window's handler has to take the key before the edit sees it.
            if (e->key() == Qt::Key_F) ++presses;
            QTextEdit::keyPressEvent(e);
        }
    };
    push(QStringLiteral("/chat?conversationID=c2c_u1"));
    // As a child of the shell the edit lies in the same top-level window, so keys sent to that
    // window would normally go to it once it has the focus.
    auto* edit = new ClaimingEdit(shell());
    edit->show();
    edit->setFocus();
    ASSERT_TRUE(test::waitUntil([&] { return edit->hasFocus(); }));
    press(Qt::Key_F, Qt::ControlModifier);
    ASSERT_TRUE(rec.searchField);
    ASSERT_TRUE(test::waitUntil([&] { return rec.searchField->hasFocus(); }));
    EXPECT_EQ(edit->presses, 0);
    EXPECT_FALSE(edit->hasFocus());
    delete edit;
}

TEST_F(DesktopShellTest, EscapeOnContactsForgetsTheConversationSoTheTabShowsThePlaceholder) {
    rec.openConversation = QStringLiteral("c2c_u1");
    go(QStringLiteral("/contacts"));
    press(Qt::Key_Escape);
    // On contacts there is no chat page to close, so Escape drops the remembered conversation and
    // leaves the location alone.
    EXPECT_EQ(rec.calls, QStringList{QStringLiteral("clearConversation")});
    EXPECT_EQ(router->currentPath(), QStringLiteral("/contacts"));

    QTest::mouseClick(tabs()->conversationTab(), Qt::LeftButton);
    settle();
    EXPECT_EQ(router->currentPath(), QStringLiteral("/conversation"));
    // With nothing remembered the tab has no chat to reopen; the next test shows the same click
    // with a conversation still open.
    EXPECT_NE(qobject_cast<DesktopEmptyPlaceholder*>(shell()->currentContent()), nullptr);
}

TEST_F(DesktopShellTest, ConversationTabReopensTheLastConversationAndContactsTabGoesToContacts) {
    // The space in the ID is deliberate: it must be written as "%20" in the location and come back
    // as a space when the parameter is read.
    rec.openConversation = QStringLiteral("group_g 1");
    go(QStringLiteral("/contacts"));
    push(QStringLiteral("/user_detail/u9"));
    QTest::mouseClick(tabs()->conversationTab(), Qt::LeftButton);
    settle();
    EXPECT_EQ(router->currentLocation(), QStringLiteral("/chat?conversationID=group_g%201"));
    EXPECT_EQ(router->currentState().queryParameter(QStringLiteral("conversationID")), QStringLiteral("group_g 1"));
    // The contacts pages were replaced, not covered: pushing the chat on top of "/contacts" and
    // "/user_detail/u9" would have made three entries.
    EXPECT_EQ(router->stackLocations().size(), 2);

    QTest::mouseClick(tabs()->contactsTab(), Qt::LeftButton);
    settle();
    EXPECT_EQ(router->stackLocations(), QStringList{QStringLiteral("/contacts")});
}

TEST_F(DesktopShellTest, EscapeWithADialogOpenClosesTheDialogButNotTheChat) {
    push(QStringLiteral("/chat?conversationID=c2c_u1"));
    // Starts as false, not empty, because an empty answer is what a dismissed dialog gives. An
    // answer that was never written could otherwise pass for a dismissal.
    std::optional<bool> answer{false};
    bool done = false;
    // Everything the coroutine uses comes in as a parameter. Parameters are copied into its frame
    // and last across co_await, while captures would live in the lambda object.
    auto asking = [](QWidget* w, std::optional<bool>* out, bool* finished) -> QCoro::Task<> {
        *out = co_await DialogUtil::showConfirmDialog(w, QStringLiteral("删除"), QStringLiteral("确定删除？"));
        *finished = true;
    };
    auto task = asking(shell(), &answer, &done);
    settle();
    // Makes sure that the dialog is really up; without it the Escape below would go to the chat
    // and the test would check something else.
    ASSERT_NE(DialogUtil::openDialog(shell()), nullptr);
    press(Qt::Key_Escape);
    // The answer is written only when the coroutine resumes, so it must not be read before done is
    // set.
    ASSERT_TRUE(test::waitUntil([&] { return done; }));
    EXPECT_EQ(answer, std::nullopt);
    EXPECT_EQ(router->currentPath(), QStringLiteral("/chat"));
    // The next Escape reaches the chat.
    press(Qt::Key_Escape);
    EXPECT_EQ(router->currentPath(), QStringLiteral("/conversation"));
}

TEST_F(DesktopShellTest, EscapeClosesATopLevelPageOverTheShellFirst) {
    push(QStringLiteral("/user_detail/u1"));
    // "/about" lies over the whole shell while the user page lies inside it, so two Escapes are
    // needed, one for each layer from the top down.
    push(QStringLiteral("/about"));
    press(Qt::Key_Escape);
    EXPECT_EQ(router->currentPath(), QStringLiteral("/user_detail/u1"));
    press(Qt::Key_Escape);
    EXPECT_EQ(router->currentPath(), QStringLiteral("/conversation"));
    // Other keys and other windows are left alone.
    QWidget other;
    other.show();
    // The key below is sent to the QWindow, which exists only once the widget has been shown, so a
    // null handle has to be ruled out first.
    ASSERT_TRUE(test::waitUntil([&] { return other.windowHandle() != nullptr; }));
    QTest::keyClick(other.windowHandle(), Qt::Key_Escape);
    press(Qt::Key_A);
    EXPECT_EQ(router->currentPath(), QStringLiteral("/conversation"));
}

TEST_F(DesktopShellTest, AvatarShowsTheUserAndOpensTheProfileDialog) {
    UserInfoState user;
    user.userId = QStringLiteral("u1");
    user.nickname = QStringLiteral("林晓");
    container->read(userInfoProvider)->setState(user);
    // No wait is needed: the tab column takes over the new user while setState() runs.
    EXPECT_EQ(tabs()->avatarArea()->toolTip(), QStringLiteral("林晓"));
    EXPECT_EQ(tabs()->avatar()->params().name, QStringLiteral("林晓"));
    container->read(userInfoProvider)->clear();
    // Without a user the tooltip falls back to a general label, so it is not left empty.
    EXPECT_EQ(tabs()->avatarArea()->toolTip(), QStringLiteral("个人资料"));

    QTest::mouseClick(tabs()->avatarArea(), Qt::LeftButton);
    settle();
    DesktopProfileDialog* dialog = DesktopProfileDialog::openOver(window);
    ASSERT_NE(dialog, nullptr);
    // Escape closes it as it closes any dialog.
    press(Qt::Key_Escape);
    // openOver() gives null once no dialog is open, and it is asked again here because the old
    // pointer may no longer be valid.
    EXPECT_EQ(DesktopProfileDialog::openOver(window), nullptr);
}

TEST_F(DesktopShellTest, MoreMenuOpensTheSettingsWindow) {
    // The window manager is one object for the whole process. Without this reset a settings window
    // left by another test could satisfy the last check; the resets at the end do the same for the
    // tests that follow.
    DesktopWindowManager::instance().resetForTest();
    // Where the screen has room for the menu beside the column.
    window->move(0, 0);
    // The menu's place is worked out in screen coordinates, so the move has to have arrived before
    // the menu opens.
    ASSERT_TRUE(test::waitUntil([&] { return window->pos() == QPoint(0, 0); }));
    QTest::mouseClick(tabs()->moreButton(), Qt::LeftButton);
    settle();
    // Found by name among the tab column's children, so both the parent and the object name of the
    // menu matter here.
    auto* menu = tabs()->findChild<QMenu*>(QStringLiteral("desktopMoreMenu"));
    ASSERT_NE(menu, nullptr);
    ASSERT_EQ(menu->actions().size(), 1);
    EXPECT_EQ(menu->actions().first()->text(), QStringLiteral("设置"));
    // Against the column's right edge, 100 above its bottom.
    EXPECT_EQ(menu->pos(), tabs()->mapToGlobal(QPoint(60, tabs()->height() - 100)));

    // Escape in the menu closes it, and only it.
    const QPointer<QMenu> escaped = menu;
    // The menu is a window of its own, so the key is sent to its handle and not to the shell's
    // window.
    QTest::keyClick(menu->windowHandle(), Qt::Key_Escape);
    settle();
    EXPECT_TRUE(escaped.isNull() || !escaped->isVisible());
    EXPECT_EQ(router->currentPath(), QStringLiteral("/conversation"));

    QTest::mouseClick(tabs()->moreButton(), Qt::LeftButton);
    settle();
    // Looked up afresh, because the pointer from the first opening may belong to a menu that is
    // already gone.
    menu = tabs()->findChild<QMenu*>(QStringLiteral("desktopMoreMenu"));
    ASSERT_NE(menu, nullptr);
    // The entry is drawn by a widget inside a QWidgetAction, so the click has to go to that
    // widget. The cast is not checked at run time and holds only while the first action is of that
    // class.
    QWidget* item = static_cast<QWidgetAction*>(menu->actions().first())->defaultWidget();
    QTest::mouseClick(item, Qt::LeftButton);
    ASSERT_TRUE(test::waitUntil([] { return DesktopWindowManager::instance().isOpen(WindowType::settings); }));
    DesktopWindowManager::instance().resetForTest();
    MultiWindow::instance().resetForTest();
}

}  // namespace
}  // namespace velora
