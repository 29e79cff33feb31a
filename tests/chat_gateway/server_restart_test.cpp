// velora-devserver killed in the middle of a session: the clients report the
// loss, retry with growing waits, and come back when the program returns on
// its data folder, with everything it had stored.
#include "core/config/app_config.h"
#include "chat_core_harness.h"
#include "dev_server_process.h"
#include "devserver/core/chat_core.h"
#include "devserver/core/friend_store.h"
#include "devserver/core/user_sig.h"
#include "devserver/core/user_store.h"
#include "devserver/server/chat_service.h"
#include "gateway_fixture.h"
#include "test_util.h"

#include <QFile>
#include <QSet>
#include <QStandardPaths>

#include <csignal>

namespace velora::test {

namespace {
// The program's data folder made beforehand: its chat secret and two friends.
std::optional<QByteArray> prepareData(const QString& dir, qint64 appID) {
    QString error;
    auto secret = devserver::ChatService::loadOrMakeSecret(devserver::ChatService::secretFile(dir), &error);
    if (!secret) return std::nullopt;
    devserver::CoreConfig config;
    config.appID = appID;
    config.secret = *secret;
    config.databasePath = devserver::ChatService::databaseFile(dir);
    test::checkCoreStatements();
    devserver::ChatCore core(config);
    if (!core.open()) return std::nullopt;
    devserver::UserStore users(core);
    if (!users.upsert({QStringLiteral("alice"), QStringLiteral("Alice"), {}, {}, 0, {}}) ||
        !users.upsert({QStringLiteral("bob"), QStringLiteral("Bob"), {}, {}, 0, {}}) ||
        !devserver::FriendStore(core).makeFriends(QStringLiteral("alice"), QStringLiteral("bob")))
        return std::nullopt;
    return secret;
}

QStringList textsOf(const QList<SdkMessage>& list) {
    QStringList out;
    for (const auto& m : list) out.append(m.textElem ? m.textElem->text : QString());
    return out;
}
}  // namespace

TEST(ServerRestartTest, ClientsReconnectWhenTheKilledServerReturns) {
    QDir(QStandardPaths::writableLocation(QStandardPaths::AppDataLocation) + QStringLiteral("/chat_sdk"))
        .removeRecursively();
    ScopedVirtualClock clock;  // the clients' waits; the program runs on real time
    QTemporaryDir data;
    const qint64 appID = AppConfig::builtIn().chatAppId;
    const auto secret = prepareData(data.path(), appID);
    ASSERT_TRUE(secret);
    auto server = std::make_unique<DevServerProcess>(data.path());
    ASSERT_TRUE(server->start());
    const quint16 port = server->apiPort();
    const QUrl gateway(QStringLiteral("ws://127.0.0.1:%1/chat").arg(port));
    const qint64 expiry = SystemClock().nowSecs() + 3600;
    auto sig = [&](const char* user) {
        return devserver::UserSig::issue(*secret, appID, QString::fromLatin1(user), expiry);
    };
    auto alice = signInAt(gateway, appID, QStringLiteral("alice"), sig("alice"));
    auto bob = signInAt(gateway, appID, QStringLiteral("bob"), sig("bob"));
    ASSERT_EQ(sendText(*alice, QStringLiteral("bob"), QStringLiteral("before")).code, 0);
    ASSERT_TRUE(waitUntil([&] { return bob->rec->received.size() == 1; }));

    ::kill(static_cast<pid_t>(server->pid()), SIGKILL);
    server->stop();
    for (Client* c : {alice.get(), bob.get()}) {
        ASSERT_TRUE(waitUntil([&] { return c->rec->failed == 1; }));
        EXPECT_EQ(c->rec->lastFailCode, SDK_ERR_NETWORK);
        EXPECT_EQ(c->rec->connecting, 1);
    }
    // While the service is away a send fails at once and stays re-sendable.
    const auto offline = sendText(*alice, QStringLiteral("bob"), QStringLiteral("while away"));
    EXPECT_EQ(offline.code, SDK_ERR_NETWORK);
    ASSERT_TRUE(offline.data);
    EXPECT_EQ(offline.data->status, SDK_MSG_STATUS_SEND_FAIL);

    // The first attempt comes after one second, the next two seconds later.
    clock->advance(std::chrono::milliseconds(999));
    drain();
    EXPECT_EQ(alice->rec->connecting, 1);
    clock->advance(std::chrono::milliseconds(1));
    ASSERT_TRUE(waitUntil([&] { return alice->rec->failed == 2 && bob->rec->failed == 2; }));
    EXPECT_EQ(alice->rec->connecting, 2);
    clock->advance(std::chrono::milliseconds(1999));
    drain();
    EXPECT_EQ(alice->rec->connecting, 2);

    server = std::make_unique<DevServerProcess>(data.path());
    ASSERT_TRUE(server->start({QStringLiteral("--port"), QString::number(port)}));
    ASSERT_EQ(server->apiPort(), port);
    clock->advance(std::chrono::milliseconds(1));
    for (Client* c : {alice.get(), bob.get()}) {
        ASSERT_TRUE(waitUntil([&] { return c->rec->connected == 2 && c->rec->syncFinished == 2; }));
        EXPECT_EQ(c->rec->connecting, 3);
        EXPECT_EQ(c->rec->failed, 2);
    }

    // What the killed program stored is all there.
    const auto history = run(bob->sdk->messages().getHistoryMessageList(20, SDK_GET_CLOUD_OLDER_MSG,
                                                                         QStringLiteral("alice"), {}));
    ASSERT_TRUE(history.hasData());
    EXPECT_EQ(textsOf(*history.data), QStringList{QStringLiteral("before")});
    const auto conv = run(bob->sdk->conversations().getConversation(QStringLiteral("c2c_alice")));
    ASSERT_TRUE(conv.hasData());
    EXPECT_EQ(conv.data->unreadCount, 1);

    // And the session goes on: the failed message goes out again, new ones too.
    EXPECT_EQ(run(alice->sdk->messages().reSendMessage(offline.data->msgID)).code, 0);
    ASSERT_EQ(sendText(*bob, QStringLiteral("alice"), QStringLiteral("back")).code, 0);
    ASSERT_TRUE(waitUntil([&] { return bob->rec->received.size() == 2 && alice->rec->received.size() == 1; }));
    EXPECT_EQ(textsOf(bob->rec->received), (QStringList{QStringLiteral("before"), QStringLiteral("while away")}));
    EXPECT_EQ(textsOf(alice->rec->received), QStringList{QStringLiteral("back")});

    // Waits start over after a success.
    ::kill(static_cast<pid_t>(server->pid()), SIGKILL);
    server->stop();
    ASSERT_TRUE(waitUntil([&] { return alice->rec->failed == 3; }));
    clock->advance(std::chrono::seconds(1));
    ASSERT_TRUE(waitUntil([&] { return alice->rec->connecting == 4 && alice->rec->failed == 4; }));
    alice.reset();
    bob.reset();
}

// A test server's ports lie below the range the system hands outgoing
// connections, so that none of those takes one while the server is down:
// a restart finds them again. Two servers never share one.
TEST(ServerRestartTest, TestServersKeepTheirOwnPortsBelowTheOutgoingRangeAcrossARestart) {
    QFile range(QStringLiteral("/proc/sys/net/ipv4/ip_local_port_range"));
    ASSERT_TRUE(range.open(QIODevice::ReadOnly));
    const uint firstOutgoing = range.readAll().simplified().split(' ').value(0).toUInt();
    ASSERT_GT(firstOutgoing, 1024u);
    DevServerProcess one;
    DevServerProcess two;
    ASSERT_TRUE(one.start());
    ASSERT_TRUE(two.start());
    const QList<quint16> ports{one.apiPort(), one.contentPort(), two.apiPort(), two.contentPort()};
    EXPECT_EQ(QSet<quint16>(ports.cbegin(), ports.cend()).size(), 4);
    for (quint16 port : ports) EXPECT_LT(port, firstOutgoing);
    for (int i = 0; i < 3; ++i) {
        ::kill(static_cast<pid_t>(one.pid()), SIGKILL);
        ASSERT_TRUE(one.restart()) << i;
        EXPECT_EQ(one.apiPort(), ports[0]);
        EXPECT_EQ(one.contentPort(), ports[1]);
    }
}

}  // namespace velora::test
