// Quitting with a chat open keeps what is typed in it. The test runs the
// server and starts this test program twice as the client's own process on
// one set of data folders: the first signs in, opens the chat with the friend
// from the list, types a draft and quits from the tray's menu, its event loop
// ending as the program's does; the second signs in again and finds the draft
// on the list's row of the chat and, once it is opened, in its input bar.
#include "client_process.h"

#include "features/conversation/presentation/widgets/desktop_conversation_item.h"
#include "platform/desktop/system_tray.h"

#include <QAction>
#include <QApplication>
#include <QMenu>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

namespace velora::test {
namespace {

const QString kDraftTyped = QStringLiteral("下班前没写完的 draft");

// One run of the client as its own process: "quit" or "start".
using QuitDraftChild = ClientProcessTest;

TEST_F(QuitDraftChild, TypeAndQuit) {
    if (role != QLatin1String("quit")) GTEST_SKIP();
    // The program's end leaves this device's data for the next start.
    leaveDataAsItIs = true;
    ASSERT_NO_FATAL_FAILURE(signInAsFirstDemoAccount());
    DesktopChatPage* page = openFromList(chat());
    ASSERT_TRUE(page);
    // A click in the input box, then the keys, as a person types.
    ChatInputEditor* editor = page->inputBar()->editor();
    clickThroughWindow(editor->viewport(), Qt::LeftButton, QPoint(20, 10));
    ASSERT_TRUE(editorHasFocus(page)) << focusHolder();
    typeKeys(page, kDraftTyped);
    ASSERT_EQ(page->inputBar()->getText(), kDraftTyped);

    // ---- The tray's menu, "退出"; the program ends when its event loop returns.
    QMenu* menu = SystemTray::instance().menu();
    ASSERT_TRUE(menu);
    QAction* quit = nullptr;
    for (QAction* action : menu->actions())
        if (action->text() == QStringLiteral("退出")) quit = action;
    ASSERT_TRUE(quit);
    menu->popup(QPoint(100, 100));
    ASSERT_TRUE(waitUntil([&] { return menu->isVisible(); }, kStepMs));
    QTest::mouseClick(menu, Qt::LeftButton, {}, menu->actionGeometry(quit).center());
    // Only a quit that does not come within a generous bound is a failure.
    QTimer::singleShot(60000, [] { QCoreApplication::exit(3); });
    EXPECT_EQ(QApplication::exec(), 0);
}

TEST_F(QuitDraftChild, StartAgain) {
    if (role != QLatin1String("start")) GTEST_SKIP();
    ASSERT_TRUE(awaitPage(QStringLiteral("/welcome")));
    ASSERT_NO_FATAL_FAILURE(signInAsFirstDemoAccount());
    const QString chat = ClientProcessTest::chat();

    // ---- The list's row of the chat shows the draft before the chat is opened.
    DesktopConversationPage* list = nullptr;
    const auto preview = [&] {
        const int row = list->model()->rowOf(chat);
        return row >= 0 ? conversationRowLook(*list->model()->conversationAt(row), false, false).preview : QString();
    };
    ASSERT_TRUE(waitUntil([&] { return (list = listPage()) && list->model()->rowOf(chat) >= 0; }, kStepMs));
    EXPECT_TRUE(waitUntil([&] { return preview() == QStringLiteral("[草稿] ") + kDraftTyped; }, kStepMs))
        << "the row shows \"" << preview().toStdString() << "\"";

    // ---- Opened: the bar holds it.
    DesktopChatPage* page = openFromList(chat);
    ASSERT_TRUE(page);
    EXPECT_TRUE(waitUntil([&] { return page->inputBar()->getText() == kDraftTyped; }, kStepMs))
        << "the bar holds \"" << page->inputBar()->getText().toStdString() << "\"";
}

// The server, and the two client processes on it.
class QuitDraftE2E : public AccountApiTest {
protected:
    QObject owner_;
    QTemporaryDir home_;
};

TEST_F(QuitDraftE2E, e2eADraftTypedBeforeQuittingIsOnTheRowAndInTheBarAtTheNextStart) {
    if (isClientProcess()) GTEST_SKIP();
    ClientProcessStart start;
    start.chat = QStringLiteral("c2c_") + control(QStringLiteral("/accounts"),
                                                  {{QStringLiteral("phone"), QStringLiteral("13800000002")}})
                                              .object()
                                              .value("imUserId")
                                              .toString();
    ASSERT_NE(start.chat, QStringLiteral("c2c_"));

    start.role = QStringLiteral("quit");
    start.test = QStringLiteral("QuitDraftChild.TypeAndQuit");
    const QByteArray quitting = expectClientPassed(startClientProcess(&owner_, server, home_.path(), start), 120000);
    // The draft went out while the session stood.
    EXPECT_FALSE(quitting.contains("设置会话草稿失败")) << quitting.toStdString();

    start.role = QStringLiteral("start");
    start.test = QStringLiteral("QuitDraftChild.StartAgain");
    expectClientPassed(startClientProcess(&owner_, server, home_.path(), start), 120000);
}

}  // namespace
}  // namespace velora::test
