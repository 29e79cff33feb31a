/*
 * Runs the development server inside the test process and signs real SDK clients in to it over
 * WebSocket on the loopback address. SetUp clears the SDK's local folder, starts the server and
 * then stores the users through its chat core, so the server has to be running first. Clients
 * reach it by the port that startServer saves in apiPort_. Timers follow the virtual clock while
 * socket traffic needs the event loop, so tests move both, through advance and drain.
 */
#include "gateway_fixture.h"
#include "chat_core_harness.h"

#include "core/config/app_config.h"
#include "devserver/core/chat_core.h"
#include "devserver/core/friend_store.h"
#include "devserver/core/user_store.h"
#include "platform/chat_sdk/web_socket_transport.h"
#include "test_util.h"

#include "devserver/server/api_server.h"

#include <QCoreApplication>
#include <QDir>
#include <QStandardPaths>
#include <QTcpSocket>

#include <algorithm>

namespace velora::test {

// rec is declared after sdk and would be destroyed first, while the SDK still held a pointer to
// it. So the listeners are removed and the SDK is destroyed here, with the recorder still alive.
Client::~Client() {
    if (sdk && rec) {
        sdk->base().removeConnectionListener(rec.get());
        sdk->conversations().removeConversationListener(rec.get());
        sdk->messages().removeAdvancedMsgListener(rec.get());
    }
    sdk.reset();
}

// Makes a fixed 20 rounds, because delivering one event may queue another.
void drain() {
    for (int i = 0; i < 20; ++i) {
        QCoreApplication::sendPostedEvents();
        QCoreApplication::processEvents();
    }
}

std::unique_ptr<ChatSdk> sdkFor(const QUrl& gateway) {
    // The factory keeps its own copy of the URL, since the SDK may ask for a transport after this
    // function has returned; each call makes a new one.
    return std::make_unique<ChatSdk>(
        [gateway]() -> std::unique_ptr<SdkTransport> { return std::make_unique<WebSocketTransport>(gateway); });
}

std::unique_ptr<Client> signInAt(const QUrl& gateway, qint64 appID, const QString& userID, const QString& userSig) {
    auto c = std::make_unique<Client>();
    c->sdk = sdkFor(gateway);
    c->rec = std::make_unique<Recorder>();
    EXPECT_EQ(run(c->sdk->base().initSdk(appID, SDK_LOG_NONE, c->rec.get())).code, 0);
    // Listeners are added before login so that callbacks caused by the login are recorded too.
    c->sdk->conversations().addConversationListener(c->rec.get());
    c->sdk->messages().addAdvancedMsgListener(c->rec.get());
    const SdkCode login = run(c->sdk->base().login(userID, userSig));
    EXPECT_EQ(login.code, 0) << login.desc.toStdString();
    return c;
}

SdkResult<SdkMessage> sendText(Client& from, const QString& to, const QString& text) {
    const auto created = run(from.sdk->messages().createTextMessage(text));
    EXPECT_TRUE(created.hasData());
    if (!created.hasData()) return {};
    return run(from.sdk->messages().sendMessage(*created.data, to, {}));
}

void GatewayTest::SetUp() {
    QDir(QStandardPaths::writableLocation(QStandardPaths::AppDataLocation) + QStringLiteral("/chat_sdk"))
        .removeRecursively();
    ASSERT_TRUE(data_.isValid());
    startServer();
    devserver::UserStore users(server_->chat());
    for (const char* id : {"alice", "bob", "carol"})
        ASSERT_TRUE(users.upsert({QString::fromLatin1(id), QString::fromLatin1(id).toUpper(), {}, {}, 0, {}}));
    ASSERT_TRUE(devserver::FriendStore(server_->chat()).makeFriends(QStringLiteral("alice"), QStringLiteral("bob")));
}

void GatewayTest::TearDown() {
    drain();
    stopServer();
}

void GatewayTest::startServer(quint16 apiPort) {
    devserver::DevServerOptions options;
    options.apiPort = apiPort;
    options.dataDir = data_.path();
    test::checkCoreStatements();
    server_ = std::make_unique<devserver::DevServer>(options);
    const auto error = server_->start();
    ASSERT_FALSE(error) << error->toStdString();
    // Read back after the start, because a requested port of 0 is replaced by the one really
    // taken.
    apiPort_ = server_->apiPort();
}

void GatewayTest::stopServer() {
    server_.reset();
    drain();
}

QUrl GatewayTest::gatewayUrl() const { return QUrl(QStringLiteral("ws://127.0.0.1:%1/chat").arg(apiPort_)); }

qint64 GatewayTest::appID() const { return AppConfig::builtIn().chatAppId; }

QString GatewayTest::sigFor(const QString& userID, qint64 validSecs) const {
    return server_->chat().issueUserSig(userID, validSecs);
}

std::unique_ptr<Client> GatewayTest::signIn(const QString& userID, qint64 validSecs) {
    return signInAt(gatewayUrl(), appID(), userID, sigFor(userID, validSecs));
}

void GatewayTest::advance(Clock::Ms by) {
    // In steps with the event loop in between, so that the clients' pings
    // and the service's pongs travel as they would while time passes.
    constexpr Clock::Ms kStep{5000};
    // 12 s goes as 5, 5 and 2 with a drain after the first two; the caller drains after the last
    // step if it needs to.
    while (by > Clock::Ms::zero()) {
        const Clock::Ms step = std::min(by, kStep);
        clock_->advance(step);
        by -= step;
        if (by > Clock::Ms::zero()) drain();
    }
}

void GatewayTest::pauseServerConnections() {
    // With its signals blocked a socket no longer announces incoming data, yet the TCP connection
    // stays open, so the client sees silence and not a disconnect.
    for (QTcpSocket* connection : server_->api().findChildren<QTcpSocket*>()) connection->blockSignals(true);
}

}  // namespace velora::test
