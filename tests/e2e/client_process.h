#pragma once

// The client run as a process of its own, as each start of the program is:
// the parent test starts this test program again with a filter naming one
// test of a ClientProcessTest fixture, hands it the running server and the
// data folders that all its client processes share (as one user's starts
// do), and reads what it printed.
#include "e2e_fixture.h"

#include "core/storage/user_storage.h"

#include <QByteArray>
#include <QCoreApplication>
#include <QObject>
#include <QProcess>
#include <QProcessEnvironment>
#include <QString>

#include <utility>

namespace velora::test {

namespace client_process {
inline constexpr const char* kRole = "VELORA_E2E_CLIENT_ROLE";
inline constexpr const char* kHome = "VELORA_E2E_CLIENT_HOME";
inline constexpr const char* kApiPort = "VELORA_E2E_CLIENT_API_PORT";
inline constexpr const char* kContentPort = "VELORA_E2E_CLIENT_CONTENT_PORT";
inline constexpr const char* kFeedKey = "VELORA_E2E_CLIENT_FEED_KEY";
inline constexpr const char* kChat = "VELORA_E2E_CLIENT_CHAT";
inline constexpr const char* kMe = "VELORA_E2E_CLIENT_ME";
}  // namespace client_process

// What a client process is started with.
struct ClientProcessStart {
    QString role;  // the part it plays, read by its test
    QString test;  // "Fixture.Name"
    QString chat;  // a conversation id, when the test needs one
    QString me;    // the signed-in user's chat id, when the test needs it
};

// The client's side: its tests are skipped in a run of their own.
class ClientProcessTest : public ClientE2ETest {
protected:
    void SetUp() override {
        using namespace client_process;
        role = qEnvironmentVariable(kRole);
        if (role.isEmpty()) GTEST_SKIP() << "runs as a client process of another test only";
        qunsetenv("DBUS_SESSION_BUS_ADDRESS");
        const QString home = qEnvironmentVariable(kHome);
        for (const auto& [var, sub] : {std::pair{"XDG_DATA_HOME", "data"}, std::pair{"XDG_CONFIG_HOME", "config"},
                                       std::pair{"XDG_CACHE_HOME", "cache"}})
            qputenv(var, (home + QLatin1Char('/') + QLatin1String(sub)).toUtf8());
        AppConfig::replace(configForServer(qEnvironmentVariableIntValue(kApiPort),
                                           qEnvironmentVariableIntValue(kContentPort), qEnvironmentVariable(kFeedKey)));
        UserStorage::instance().setHasPromptedNotificationPermission();
        client = std::make_unique<InProcessClient>();
        toasts = std::make_unique<ToastLog>(*client);
        ASSERT_TRUE(client->start());
    }
    void TearDown() override {
        if (role.isEmpty()) return;
        if (leaveDataAsItIs) {
            toasts.reset();
            client.reset();
            return;
        }
        ClientE2ETest::TearDown();
    }

    static QString chat() { return qEnvironmentVariable(client_process::kChat); }
    static QString me() { return qEnvironmentVariable(client_process::kMe); }

    QString role;
    // Set by a test that ends as the program ends, keeping this device's data for the next start.
    bool leaveDataAsItIs = false;
};

// The parent's side: whether this run is a client process (its parent's test then skips).
inline bool isClientProcess() { return qEnvironmentVariableIsSet(client_process::kRole); }

// This program started as a client process against `server`, its data under
// `home`; the process is owned by `owner`, its two channels merged.
inline QProcess* startClientProcess(QObject* owner, const DevServerProcess& server, const QString& home,
                                    const ClientProcessStart& start) {
    using namespace client_process;
    auto* process = new QProcess(owner);
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QString::fromLatin1(kRole), start.role);
    env.insert(QString::fromLatin1(kHome), home);
    env.insert(QString::fromLatin1(kApiPort), QString::number(server.apiPort()));
    env.insert(QString::fromLatin1(kContentPort), QString::number(server.contentPort()));
    env.insert(QString::fromLatin1(kFeedKey), server.feedKeyPem());
    env.insert(QString::fromLatin1(kChat), start.chat);
    env.insert(QString::fromLatin1(kMe), start.me);
    process->setProcessEnvironment(env);
    process->setProcessChannelMode(QProcess::MergedChannels);
    process->start(QCoreApplication::applicationFilePath(), {QStringLiteral("--gtest_filter=") + start.test});
    return process;
}

// Waits up to `ms` for the process to end and expects its one test to have
// passed; what it printed.
inline QByteArray expectClientPassed(QProcess* process, int ms) {
    const bool ended = process->waitForFinished(ms);
    if (!ended) {
        process->kill();
        process->waitForFinished(10000);
    }
    const QByteArray output = process->readAll();
    EXPECT_TRUE(ended) << "the client process did not end\n" << output.toStdString();
    EXPECT_EQ(process->exitStatus(), QProcess::NormalExit) << output.toStdString();
    EXPECT_EQ(process->exitCode(), 0) << output.toStdString();
    EXPECT_TRUE(output.contains("[  PASSED  ] 1 test")) << output.toStdString();
    return output;
}

}  // namespace velora::test
