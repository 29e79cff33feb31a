// A client killed while its user types, and its next start. The test runs the
// server and starts this test program twice more as the client's own process
// on one set of data folders: the first signs in, opens the chat with the
// friend from the list, types, and is killed with SIGKILL once its typing has
// been kept; the second starts against the same running server, meets the
// welcome page with no expiry notice (the earlier session ended quietly),
// signs in, opens the chat from the list and finds the text in the input bar.
#include "client_process.h"

#include "core/storage/user_storage.h"
#include "features/chat/presentation/pages/desktop/chat_draft.h"
#include "features/chat/presentation/pages/desktop/desktop_chat_page.h"
#include "features/chat/presentation/widgets/input_bar/chat_input_editor.h"
#include "features/chat/presentation/widgets/input_bar/desktop_chat_input_bar.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QMessageBox>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

#include <csignal>
#include <cstdio>

namespace velora::test {
namespace {

constexpr const char* kReady = "CRASH-TEST: typing kept";

const QString kTyped = QStringLiteral("写到一半 [DROPFILES] then");

// One run of the client as its own process: "type" or "return".
class CrashRecoveryChild : public ClientProcessTest {
protected:
    // The expiry notice, when one is on screen.
    static bool expiryNoticeShown() {
        for (QWidget* w : QApplication::topLevelWidgets())
            for (QLabel* label : w->findChildren<QLabel*>())
                if (label->isVisible() && label->text().contains(QStringLiteral("登录状态已过期"))) return true;
        return false;
    }
};

TEST_F(CrashRecoveryChild, TypeUntilKilled) {
    if (role != QLatin1String("type")) GTEST_SKIP();
    const QString chat = ClientProcessTest::chat();
    ASSERT_NO_FATAL_FAILURE(signInAsFirstDemoAccount());
    DesktopChatPage* page = openFromList(chat);
    ASSERT_TRUE(page);
    // A click in the input box, then the keys, as a person types.
    ChatInputEditor* editor = page->inputBar()->editor();
    QTest::mouseClick(editor->viewport(), Qt::LeftButton, {}, QPoint(20, 10));
    // Keys go where the window's focus is.
    QWidget* typing = client->engine()->window()->focusWidget();
    ASSERT_EQ(typing, editor);
    // Each character as the key event that carries it (Chinese included).
    const auto type = [typing](const QString& text) {
        for (const QChar c : text) QTest::sendKeyEvent(QTest::Click, typing, Qt::Key_unknown, QString(c), Qt::NoModifier);
    };
    type(kTyped.left(4));
    QTest::qWait(300);
    type(kTyped.mid(4));
    // Within about a second of the last key the text is kept; the chat stays
    // open, and the end comes.
    ASSERT_TRUE(waitUntil([&] {
        const std::optional<LocalDraftCopy::Entry> copy = LocalDraftCopy::read(me(), chat);
        return copy && ChatDraft::restore(copy->draft).body == QList<QuillDraftPiece>{{QStringLiteral("text"), kTyped}};
    }, kStepMs));
    std::printf("%s\n", kReady);
    std::fflush(stdout);
    for (;;) QTest::qWait(100);
}

TEST_F(CrashRecoveryChild, StartAgain) {
    if (role != QLatin1String("return")) GTEST_SKIP();
    // The earlier session ends without a word: the welcome page, signed out.
    ASSERT_TRUE(awaitPage(QStringLiteral("/welcome")));
    ASSERT_TRUE(waitUntil([] { return !UserStorage::instance().getLoginInfo(); }, kStepMs));
    QTest::qWait(1500);  // what the sign-out set off has had its answers
    EXPECT_FALSE(expiryNoticeShown());
    EXPECT_FALSE(client->locations().contains(QStringLiteral("/login")));
    EXPECT_TRUE(client->shows(QStringLiteral("/welcome")));

    ASSERT_NO_FATAL_FAILURE(signInAsFirstDemoAccount());
    DesktopChatPage* page = openFromList(chat());
    ASSERT_TRUE(page);
    EXPECT_TRUE(waitUntil([&] { return page->inputBar()->getText() == kTyped; }, kStepMs))
        << "the bar holds \"" << page->inputBar()->getText().toStdString() << "\"";
    EXPECT_FALSE(expiryNoticeShown());
}

// The server, and the two client processes on it.
class CrashRecoveryE2E : public AccountApiTest {
protected:
    QString imUserOf(const QString& phone) {
        return control(QStringLiteral("/accounts"), {{QStringLiteral("phone"), phone}})
            .object()
            .value("imUserId")
            .toString();
    }

    QObject owner_;
    QTemporaryDir home_;
};

TEST_F(CrashRecoveryE2E, e2eKilledWhileTypingComesBackSignedOutWithTheText) {
    if (isClientProcess()) GTEST_SKIP();
    ClientProcessStart start;
    start.me = imUserOf(QStringLiteral("13800000001"));
    start.chat = QStringLiteral("c2c_") + imUserOf(QStringLiteral("13800000002"));
    ASSERT_FALSE(start.me.isEmpty());

    start.role = QStringLiteral("type");
    start.test = QStringLiteral("CrashRecoveryChild.TypeUntilKilled");
    QProcess* typing = startClientProcess(&owner_, server, home_.path(), start);
    QByteArray said;
    QElapsedTimer clock;
    clock.start();
    while (!said.contains(kReady) && typing->state() != QProcess::NotRunning && clock.elapsed() < 60000) {
        typing->waitForReadyRead(200);
        said += typing->readAll();
    }
    ASSERT_TRUE(said.contains(kReady)) << said.toStdString();
    ASSERT_EQ(::kill(static_cast<pid_t>(typing->processId()), SIGKILL), 0);
    ASSERT_TRUE(typing->waitForFinished(10000));
    EXPECT_EQ(typing->exitStatus(), QProcess::CrashExit);

    start.role = QStringLiteral("return");
    start.test = QStringLiteral("CrashRecoveryChild.StartAgain");
    expectClientPassed(startClientProcess(&owner_, server, home_.path(), start), 90000);
}

}  // namespace
}  // namespace velora::test
