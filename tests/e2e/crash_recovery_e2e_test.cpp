// A client killed while its user types, and its next start. The test runs the
// server and starts this test program twice more as the client's own process
// on one set of data folders: the first signs in, opens the chat with the
// friend from the list, types, and is killed with SIGKILL once its typing has
// been kept; the second starts against the same running server, meets the
// welcome page with no expiry notice (the earlier session ended quietly),
// signs in, opens the chat from the list and finds the text in the input bar.
#include "e2e_fixture.h"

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

// What the parent hands its client processes.
constexpr const char* kRole = "VELORA_E2E_CRASH_ROLE";  // "type" or "return"
constexpr const char* kHome = "VELORA_E2E_CRASH_HOME";
constexpr const char* kApiPort = "VELORA_E2E_CRASH_API_PORT";
constexpr const char* kContentPort = "VELORA_E2E_CRASH_CONTENT_PORT";
constexpr const char* kFeedKey = "VELORA_E2E_CRASH_FEED_KEY";
constexpr const char* kChat = "VELORA_E2E_CRASH_CHAT";
constexpr const char* kMe = "VELORA_E2E_CRASH_ME";
constexpr const char* kReady = "CRASH-TEST: typing kept";

const QString kTyped = QStringLiteral("写到一半 [DROPFILES] then");

// One run of the client as its own process, in the role the parent gave it.
class CrashRecoveryChild : public ClientE2ETest {
protected:
    void SetUp() override {
        role = qEnvironmentVariable(kRole);
        if (role.isEmpty()) GTEST_SKIP() << "runs as the client process of CrashRecoveryE2E only";
        qunsetenv("DBUS_SESSION_BUS_ADDRESS");
        // Both runs share the data, settings and cache folders, as one user's
        // two starts do.
        const QString home = qEnvironmentVariable(kHome);
        for (const auto& [var, sub] : {std::pair{"XDG_DATA_HOME", "data"}, std::pair{"XDG_CONFIG_HOME", "config"},
                                       std::pair{"XDG_CACHE_HOME", "cache"}})
            qputenv(var, (home + QLatin1Char('/') + QLatin1String(sub)).toUtf8());
        AppConfig::replace(configForServer(qEnvironmentVariableIntValue(kApiPort),
                                           qEnvironmentVariableIntValue(kContentPort),
                                           qEnvironmentVariable(kFeedKey)));
        UserStorage::instance().setHasPromptedNotificationPermission();
        client = std::make_unique<InProcessClient>();
        toasts = std::make_unique<ToastLog>(*client);
        ASSERT_TRUE(client->start());
    }
    void TearDown() override {
        if (!role.isEmpty()) ClientE2ETest::TearDown();
    }

    // The expiry notice, when one is on screen.
    static bool expiryNoticeShown() {
        for (QWidget* w : QApplication::topLevelWidgets())
            for (QLabel* label : w->findChildren<QLabel*>())
                if (label->isVisible() && label->text().contains(QStringLiteral("登录状态已过期"))) return true;
        return false;
    }

    QString role;
};

TEST_F(CrashRecoveryChild, TypeUntilKilled) {
    if (role != QLatin1String("type")) GTEST_SKIP();
    const QString chat = qEnvironmentVariable(kChat);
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
        const std::optional<LocalDraftCopy::Entry> copy = LocalDraftCopy::read(qEnvironmentVariable(kMe), chat);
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
    DesktopChatPage* page = openFromList(qEnvironmentVariable(kChat));
    ASSERT_TRUE(page);
    EXPECT_TRUE(waitUntil([&] { return page->inputBar()->getText() == kTyped; }, kStepMs))
        << "the bar holds \"" << page->inputBar()->getText().toStdString() << "\"";
    EXPECT_FALSE(expiryNoticeShown());
}

// The server, and the two client processes on it.
class CrashRecoveryE2E : public AccountApiTest {
protected:
    QProcess* client(const QString& role, const QString& filter) {
        auto* process = new QProcess(&owner_);
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QString::fromLatin1(kRole), role);
        env.insert(QString::fromLatin1(kHome), home_.path());
        env.insert(QString::fromLatin1(kApiPort), QString::number(server.apiPort()));
        env.insert(QString::fromLatin1(kContentPort), QString::number(server.contentPort()));
        env.insert(QString::fromLatin1(kFeedKey), server.feedKeyPem());
        env.insert(QString::fromLatin1(kChat), chat_);
        env.insert(QString::fromLatin1(kMe), me_);
        process->setProcessEnvironment(env);
        process->setProcessChannelMode(QProcess::MergedChannels);
        process->start(QCoreApplication::applicationFilePath(),
                       {QStringLiteral("--gtest_filter=CrashRecoveryChild.") + filter});
        return process;
    }
    QString imUserOf(const QString& phone) {
        return control(QStringLiteral("/accounts"), {{QStringLiteral("phone"), phone}})
            .object()
            .value("imUserId")
            .toString();
    }

    QObject owner_;
    QTemporaryDir home_;
    QString chat_;
    QString me_;
};

TEST_F(CrashRecoveryE2E, e2eKilledWhileTypingComesBackSignedOutWithTheText) {
    if (qEnvironmentVariableIsSet(kRole)) GTEST_SKIP();
    me_ = imUserOf(QStringLiteral("13800000001"));
    chat_ = QStringLiteral("c2c_") + imUserOf(QStringLiteral("13800000002"));
    ASSERT_FALSE(me_.isEmpty());

    QProcess* typing = client(QStringLiteral("type"), QStringLiteral("TypeUntilKilled"));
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

    QProcess* again = client(QStringLiteral("return"), QStringLiteral("StartAgain"));
    ASSERT_TRUE(again->waitForFinished(90000));
    const QByteArray output = again->readAll();
    EXPECT_EQ(again->exitCode(), 0) << output.toStdString();
    EXPECT_TRUE(output.contains("[  PASSED  ] 1 test")) << output.toStdString();
}

}  // namespace
}  // namespace velora::test
